-- Per-user configuration values (the library keeps grid column layouts here too), one per connected
-- user, section and key.
create table config_usuario (
  usuario varchar(63) not null,
  secao varchar(100) not null,
  chave varchar(100) not null,
  valor varchar(8000),
  constraint pk_config_usuario primary key (usuario, secao, chave)
);

set term ^ ;

create procedure config_getconfig (secao varchar(100), chave varchar(100))
returns (valor varchar(8000))
as
begin
  for select c.valor from config_usuario c
      where c.usuario = current_user and c.secao = :secao and c.chave = :chave
      into :valor
  do
    suspend;
end^

create procedure config_setconfig (secao varchar(100), valor varchar(8000), chave varchar(100))
as
begin
  update or insert into config_usuario (usuario, secao, chave, valor)
  values (current_user, :secao, :chave, :valor)
  matching (usuario, secao, chave);
end^

set term ; ^
