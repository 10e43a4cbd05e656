#include "UnParamsPQ.h"

TPQGetTabelaParams::TPQGetTabelaParams(IPtr<IGestor> gestor) : TKestQuery(std::move(gestor)) { Define(); }

void TPQGetTabelaParams::Define() {
  Name = "GetTabelaParams";
  Number = 1;
  SQL = "select nome, valor from params ";
}

TPQUpdateInsertParams::TPQUpdateInsertParams(IPtr<IGestor> gestor) : TKestQuery(std::move(gestor)) {
  Define();
}

void TPQUpdateInsertParams::Define() {
  Name = "UpdateInsertParams";
  Number = 2;
  SQL = "update or insert into params(nome, valor, filial) values(:Nome, :Valor, :Filial)";
}
