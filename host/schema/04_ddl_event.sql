-- Hosts keep the answers of catalogue reads (does "parametros" have this column?) until DDL changes the
-- catalogue; this event tells every attached host, on commit, that someone's DDL did.
set term ^ ;

create trigger kest_ddl after any ddl statement
as
begin
  post_event 'kest_ddl';
end^

set term ; ^
