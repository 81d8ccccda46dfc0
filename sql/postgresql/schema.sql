-- The document schema on PostgreSQL: schema velta. Unquoted names fold to lower case, so the
-- module's statements (VELTA.MODELO_DOCUMENTO, ...) resolve as written.
-- This is version 1 of the schema, as the first builds made it, and stays so: every later
-- version is an upgrade step (upgrade-N.sql, for version N) that init-db runs after this
-- script and services.sql, and upgrade-db runs on a database made by an earlier build.
-- Identifiers are double precision, so they read back as doubles; flags are integer.

CREATE SCHEMA velta;

CREATE TABLE velta.grupo_documento (
  id_grupo_documento          double precision NOT NULL PRIMARY KEY,
  descricao                   varchar(40)
);

CREATE TABLE velta.grupo_documento_pasta (
  id_grupo_documento_pasta    double precision NOT NULL PRIMARY KEY,
  id_grupo_documento          double precision,
  descricao                   varchar(40)
);
CREATE INDEX grupo_documento_pasta_grupo ON velta.grupo_documento_pasta (id_grupo_documento);

CREATE TABLE velta.grupo_documento_usuario (
  id_grupo_documento_usuario  double precision NOT NULL PRIMARY KEY,
  id_grupo_documento          double precision,
  usuario                     varchar(30)
);
CREATE INDEX grupo_documento_usuario_grupo ON velta.grupo_documento_usuario (id_grupo_documento);

CREATE TABLE velta.modelo_documento (
  id_modelo_documento         double precision NOT NULL PRIMARY KEY,
  id_grupo_documento_pasta    double precision,
  descricao                   varchar(40),
  tipo                        varchar(1) DEFAULT 'D',
  nome_arquivo                varchar(100),
  modelo                      bytea
);
CREATE INDEX modelo_documento_pasta ON velta.modelo_documento (id_grupo_documento_pasta);

CREATE TABLE velta.modelo_documento_query (
  id_modelo_documento_query   double precision NOT NULL PRIMARY KEY,
  id_modelo_documento         double precision,
  nome                        varchar(40),
  pesquisa                    integer DEFAULT 0,
  comando_sql                 text,
  id_query_master             double precision
);
CREATE INDEX modelo_documento_query_modelo ON velta.modelo_documento_query (id_modelo_documento);

CREATE TABLE velta.modelo_documento_parametro (
  id_modelo_documento_parametro double precision NOT NULL PRIMARY KEY,
  id_modelo_documento         double precision,
  id_modelo_documento_query   double precision,
  nome                        varchar(30),
  tipo                        varchar(16),
  valor_default               varchar(30),
  label                       varchar(40),
  ordem                       integer,
  tamanho                     double precision DEFAULT 50,
  parametro_interno           integer DEFAULT 0,
  pesquisa_descricao          integer DEFAULT 0
);
CREATE INDEX modelo_documento_parametro_modelo ON velta.modelo_documento_parametro (id_modelo_documento);

CREATE SEQUENCE velta.sq_grupo_documento;
CREATE SEQUENCE velta.sq_grupo_documento_pasta;
CREATE SEQUENCE velta.sq_grupo_documento_usuario;
CREATE SEQUENCE velta.sq_modelo_documento;
CREATE SEQUENCE velta.sq_modelo_documento_query;
CREATE SEQUENCE velta.sq_modelo_documento_parametro;

-- Staged value lists, private to the database session that staged them. The rows live in
-- clausula_in_sessao under the session's key; velta.clausula_in shows, takes and deletes only
-- the current session's rows, with the columns CHAVE, NUMERO, CARACTER, DATA that template
-- SQL reads ("SELECT NUMERO FROM VELTA.CLAUSULA_IN WHERE CHAVE = 1").
CREATE TABLE velta.clausula_in_sessao (
  sessao                      text NOT NULL,
  chave                       integer,
  numero                      double precision,
  caracter                    varchar(4000),
  data                        timestamp(0)
);
CREATE INDEX clausula_in_sessao_chave ON velta.clausula_in_sessao (sessao, chave);
