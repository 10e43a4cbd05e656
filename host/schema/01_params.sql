-- Named parameters, one row per name and branch. The library writes them with
-- "update or insert into params(nome, valor, filial) values('n', 'v', 1)": without MATCHING that statement
-- needs the primary key, and the branch code arrives unquoted, so it is a number.
create table params (
  nome varchar(100) not null,
  valor varchar(1000),
  filial integer not null,
  constraint pk_params primary key (nome, filial)
);

-- The single-value read looks a name up across every branch.
create index ix_params_nome on params (nome);
