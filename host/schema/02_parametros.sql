-- The legacy parameter table: one column per parameter, values in its one row.
create table parametros (
  empresa_nome varchar(100),
  usa_nfe char(1),
  limite integer,
  taxa numeric(15, 4),
  hora_abertura varchar(8),
  flag_minusculo char(1)
);

insert into parametros (empresa_nome, usa_nfe, limite, taxa, hora_abertura, flag_minusculo)
values ('Kest Comércio Ltda', 'S', 500, 2.75, '08:30:00', 's');
