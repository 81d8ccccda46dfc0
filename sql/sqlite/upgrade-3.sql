-- Schema version 3: staged value lists private to the connection that staged them.
--
-- Every process that opens the file used to share one CLAUSULA_IN, so two prints at once with
-- different list values read each other's rows. The rows now live in CLAUSULA_IN_SESSAO under
-- the key of the connection that staged them (VELTA_SESSAO(), a function the module registers
-- on every connection, unique to it); CLAUSULA_IN is a view that shows, takes and deletes only
-- the current connection's rows, with the columns CHAVE, NUMERO, CARACTER, DATA that template
-- SQL reads ("SELECT NUMERO FROM VELTA.CLAUSULA_IN WHERE CHAVE = 1"). The module's statements
-- are the same as on PostgreSQL, where the key is the server session's.
--
-- A connection's rows outlive it (SQLite cannot tell when another process has ended); rows
-- staged more than a day ago are removed whenever a list is staged. Every run stages its
-- lists anew just before reading them, so no live run reads a row that old.
-- Staged rows are work in progress of the runs, not data: the old table is dropped.

DROP TABLE VELTA.CLAUSULA_IN;

CREATE TABLE VELTA.CLAUSULA_IN_SESSAO (
  SESSAO                      TEXT NOT NULL,
  CHAVE                       INTEGER,
  NUMERO                      REAL,
  CARACTER                    VARCHAR(4000),
  DATA                        DATE,
  CRIADO                      REAL NOT NULL DEFAULT (julianday('now'))
);
CREATE INDEX VELTA.CLAUSULA_IN_SESSAO_CHAVE ON CLAUSULA_IN_SESSAO (SESSAO, CHAVE);
CREATE INDEX VELTA.CLAUSULA_IN_SESSAO_CRIADO ON CLAUSULA_IN_SESSAO (CRIADO);

CREATE VIEW VELTA.CLAUSULA_IN AS
  SELECT CHAVE, NUMERO, CARACTER, DATA FROM CLAUSULA_IN_SESSAO WHERE SESSAO = VELTA_SESSAO();

CREATE TRIGGER VELTA.CLAUSULA_IN_INSERE INSTEAD OF INSERT ON CLAUSULA_IN
BEGIN
  DELETE FROM CLAUSULA_IN_SESSAO WHERE CRIADO < julianday('now') - 1;
  INSERT INTO CLAUSULA_IN_SESSAO (SESSAO, CHAVE, NUMERO, CARACTER, DATA)
    VALUES (VELTA_SESSAO(), NEW.CHAVE, NEW.NUMERO, NEW.CARACTER, NEW.DATA);
END;

-- A view row has no identity of its own: the rows of the connection equal to it in every
-- column are the ones meant (equal rows are indistinguishable to whoever reads the view).
CREATE TRIGGER VELTA.CLAUSULA_IN_EXCLUI INSTEAD OF DELETE ON CLAUSULA_IN
BEGIN
  DELETE FROM CLAUSULA_IN_SESSAO
   WHERE SESSAO = VELTA_SESSAO() AND CHAVE IS OLD.CHAVE AND NUMERO IS OLD.NUMERO
     AND CARACTER IS OLD.CARACTER AND DATA IS OLD.DATA;
END;

CREATE TRIGGER VELTA.CLAUSULA_IN_ALTERA INSTEAD OF UPDATE ON CLAUSULA_IN
BEGIN
  UPDATE CLAUSULA_IN_SESSAO
     SET CHAVE = NEW.CHAVE, NUMERO = NEW.NUMERO, CARACTER = NEW.CARACTER, DATA = NEW.DATA
   WHERE SESSAO = VELTA_SESSAO() AND CHAVE IS OLD.CHAVE AND NUMERO IS OLD.NUMERO
     AND CARACTER IS OLD.CARACTER AND DATA IS OLD.DATA;
END;

INSERT INTO VELTA.VELTA_VERSAO (VERSAO) VALUES (3);
