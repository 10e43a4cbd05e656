/*
 * Defines two named, numbered statements on `params`: one reads every name and value, the other
 * updates or inserts one value for a branch.
 */
#include "UnParamsPQ.h"

TPQGetTabelaParams::TPQGetTabelaParams() { Define(); }

void TPQGetTabelaParams::Define() {
  Name = "GetTabelaParams";
  Number = 1;
  SQL = "select nome, valor from params ";
}

TPQUpdateInsertParams::TPQUpdateInsertParams() { Define(); }

void TPQUpdateInsertParams::Define() {
  Name = "UpdateInsertParams";
  Number = 2;
  SQL = "update or insert into params(nome, valor, filial) values(:Nome, :Valor, :Filial)";
}
