set term ^ ;
create procedure p as begin x = 'a;b'; /* c */ end^
set term ; ^
select q'{it's}', x'41', _UTF8 'x', "N""ame" from t -- end
