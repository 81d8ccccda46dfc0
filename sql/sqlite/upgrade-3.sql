-- Schema version 3. The step gates the PostgreSQL role behind a challenge on its password;
-- the embedded database is gated by the file itself (whoever can open it holds every row), so
-- here only the version moves.
UPDATE VELTA.VELTA_VERSAO SET VERSAO = 3;
