-- The document schema in the embedded database. The file is attached as VELTA, so the
-- module's statements name the tables VELTA.TABLE as they stand.
-- This is version 1 of the schema, as the first builds made it, and stays so: every later
-- version is an upgrade step (upgrade-N.sql, for version N) that init-db runs after this
-- script and services.sql, and upgrade-db runs on a database made by an earlier build.
-- Identifiers are REAL, so they read back as doubles; whole-number flags are INTEGER.

CREATE TABLE VELTA.GRUPO_DOCUMENTO (
  ID_GRUPO_DOCUMENTO          REAL NOT NULL PRIMARY KEY,
  DESCRICAO                   VARCHAR(40)
);

CREATE TABLE VELTA.GRUPO_DOCUMENTO_PASTA (
  ID_GRUPO_DOCUMENTO_PASTA    REAL NOT NULL PRIMARY KEY,
  ID_GRUPO_DOCUMENTO          REAL,
  DESCRICAO                   VARCHAR(40)
);
CREATE INDEX VELTA.GRUPO_DOCUMENTO_PASTA_GRUPO ON GRUPO_DOCUMENTO_PASTA (ID_GRUPO_DOCUMENTO);

CREATE TABLE VELTA.GRUPO_DOCUMENTO_USUARIO (
  ID_GRUPO_DOCUMENTO_USUARIO  REAL NOT NULL PRIMARY KEY,
  ID_GRUPO_DOCUMENTO          REAL,
  USUARIO                     VARCHAR(30)
);
CREATE INDEX VELTA.GRUPO_DOCUMENTO_USUARIO_GRUPO ON GRUPO_DOCUMENTO_USUARIO (ID_GRUPO_DOCUMENTO);

CREATE TABLE VELTA.MODELO_DOCUMENTO (
  ID_MODELO_DOCUMENTO         REAL NOT NULL PRIMARY KEY,
  ID_GRUPO_DOCUMENTO_PASTA    REAL,
  DESCRICAO                   VARCHAR(40),
  TIPO                        VARCHAR(1) DEFAULT 'D',
  NOME_ARQUIVO                VARCHAR(100),
  MODELO                      BLOB
);
CREATE INDEX VELTA.MODELO_DOCUMENTO_PASTA ON MODELO_DOCUMENTO (ID_GRUPO_DOCUMENTO_PASTA);

CREATE TABLE VELTA.MODELO_DOCUMENTO_QUERY (
  ID_MODELO_DOCUMENTO_QUERY   REAL NOT NULL PRIMARY KEY,
  ID_MODELO_DOCUMENTO         REAL,
  NOME                        VARCHAR(40),
  PESQUISA                    INTEGER DEFAULT 0,
  COMANDO_SQL                 TEXT,
  ID_QUERY_MASTER             REAL
);
CREATE INDEX VELTA.MODELO_DOCUMENTO_QUERY_MODELO ON MODELO_DOCUMENTO_QUERY (ID_MODELO_DOCUMENTO);

CREATE TABLE VELTA.MODELO_DOCUMENTO_PARAMETRO (
  ID_MODELO_DOCUMENTO_PARAMETRO REAL NOT NULL PRIMARY KEY,
  ID_MODELO_DOCUMENTO         REAL,
  ID_MODELO_DOCUMENTO_QUERY   REAL,
  NOME                        VARCHAR(30),
  TIPO                        VARCHAR(16),
  VALOR_DEFAULT               VARCHAR(30),
  LABEL                       VARCHAR(40),
  ORDEM                       INTEGER,
  TAMANHO                     REAL DEFAULT 50,
  PARAMETRO_INTERNO           INTEGER DEFAULT 0,
  PESQUISA_DESCRICAO          INTEGER DEFAULT 0
);
CREATE INDEX VELTA.MODELO_DOCUMENTO_PARAMETRO_MODELO ON MODELO_DOCUMENTO_PARAMETRO (ID_MODELO_DOCUMENTO);

-- Staged value lists. Shared by everyone who opens the file (the embedded database is one
-- user's); rows are grouped by CHAVE.
CREATE TABLE VELTA.CLAUSULA_IN (
  CHAVE                       INTEGER,
  NUMERO                      REAL,
  CARACTER                    VARCHAR(4000),
  DATA                        DATE
);
CREATE INDEX VELTA.CLAUSULA_IN_CHAVE ON CLAUSULA_IN (CHAVE);
