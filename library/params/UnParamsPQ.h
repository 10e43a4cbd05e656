#pragma once

#include "UnKestQueries.h"

// The two statements on the table of named, per-branch parameters.

// Every row of `params` (nome, valor).
class TPQGetTabelaParams : public TKestQuery {
 public:
  TPQGetTabelaParams();

 protected:
  void Define() override;
};

// Writes one parameter of the current branch; expects the entries "Nome" and "Valor" as SQL literals.
class TPQUpdateInsertParams : public TKestQuery {
 public:
  TPQUpdateInsertParams();

 protected:
  void Define() override;
};
