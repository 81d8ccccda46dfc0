-- The server's services on PostgreSQL, in schema velta.
-- Part of version 1 of the schema (see schema.sql): later changes go into an upgrade step.
--
-- Users are login roles named in upper case (so SESSION_USER matches the names stored in
-- GRUPO_DOCUMENTO_USUARIO). The rights on the schema belong to the role VELTA_USER; users
-- are members of it without inheriting its rights (NOINHERIT), so a session reaches the
-- tables only after velta.set_role('VELTA_USER', password) has checked the role's password
-- and switched the session to the role. VELTA_ADMIN is held by the users who may edit
-- template SQL; only direct grants count (pg_auth_members).

-- The roles belong to the whole server; another database may have made them already.
DO $$
BEGIN
  BEGIN
    CREATE ROLE "VELTA_USER" NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
  END;
  BEGIN
    CREATE ROLE "VELTA_ADMIN" NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
  END;
END $$;

-- The session's key for private rows: backend pid and start time, so a later session that
-- reuses the pid does not see them. Runs with the owner's rights: after SET ROLE the session's
-- own row of pg_stat_activity no longer shows its start time to the session.
CREATE FUNCTION velta.sessao_atual() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT pg_backend_pid()::text || '@' || (SELECT backend_start FROM pg_catalog.pg_stat_activity
                                           WHERE pid = pg_backend_pid())::text
$$;

ALTER TABLE velta.clausula_in_sessao ALTER COLUMN sessao SET DEFAULT velta.sessao_atual();

CREATE VIEW velta.clausula_in AS
  SELECT chave, numero, caracter, data FROM velta.clausula_in_sessao
   WHERE sessao = velta.sessao_atual();

-- Rows of sessions that have ended; removed when a session enables its role.
CREATE FUNCTION velta.clausula_in_limpa() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  DELETE FROM velta.clausula_in_sessao s
   WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                      WHERE s.sessao = a.pid::text || '@' || a.backend_start::text)
$$;

-- Password-protected roles: salted, iterated SHA-256 of the password
-- ("sha256$ROUNDS$SALT_HEX$HASH_HEX"). Readable by the owner only.
CREATE TABLE velta.papel_senha (
  papel     text NOT NULL PRIMARY KEY,
  senha     text NOT NULL
);

CREATE FUNCTION velta.hash_senha(senha text, sal bytea, rodadas integer) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  h bytea := sha256(sal || convert_to(senha, 'UTF8'));
BEGIN
  FOR i IN 2..rodadas LOOP
    h := sha256(h || sal);
  END LOOP;
  RETURN h;
END $$;

CREATE FUNCTION velta.papel_senha_confere(p_papel text, p_senha text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  guardada text;
  partes text[];
BEGIN
  SELECT senha INTO guardada FROM velta.papel_senha WHERE papel = p_papel;
  IF guardada IS NULL THEN
    RETURN true; -- a role without a password
  END IF;
  partes := string_to_array(guardada, '$');
  RETURN encode(velta.hash_senha(coalesce(p_senha, ''), decode(partes[3], 'hex'),
                                 partes[2]::integer), 'hex') = partes[4];
END $$;

-- Administration (init-db): roles, users, grants; not granted to anyone.
CREATE FUNCTION velta.papel_define_senha(p_papel text, p_senha text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  sal bytea := decode(md5(random()::text || clock_timestamp()::text), 'hex');
BEGIN
  INSERT INTO velta.papel_senha (papel, senha)
  VALUES (p_papel, 'sha256$1000$' || encode(sal, 'hex') || '$'
                   || encode(velta.hash_senha(p_senha, sal, 1000), 'hex'))
  ON CONFLICT (papel) DO UPDATE SET senha = EXCLUDED.senha;
END $$;

-- A role or login user (NOINHERIT, see above), created when absent.
CREATE FUNCTION velta.cria_papel(p_papel text, p_senha text, p_login boolean) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = p_papel) THEN
    RETURN;
  END IF;
  IF p_login THEN
    EXECUTE format('CREATE ROLE %I LOGIN NOINHERIT PASSWORD %L', p_papel, p_senha);
  ELSE
    EXECUTE format('CREATE ROLE %I NOLOGIN', p_papel);
  END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
  NULL; -- made meanwhile by another session
END $$;

CREATE FUNCTION velta.concede_papel(p_papel text, p_beneficiario text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m
              JOIN pg_catalog.pg_roles r ON r.oid = m.roleid
              JOIN pg_catalog.pg_roles b ON b.oid = m.member
             WHERE r.rolname = p_papel AND b.rolname = p_beneficiario) THEN
    RETURN;
  END IF;
  FOR tentativa IN 1..5 LOOP
    BEGIN
      EXECUTE format('GRANT %I TO %I', p_papel, p_beneficiario);
      RETURN;
    EXCEPTION WHEN internal_error OR unique_violation THEN
      -- "tuple concurrently updated": another session granted at the same moment
      PERFORM pg_sleep(0.05 * tentativa);
    END;
  END LOOP;
  EXECUTE format('GRANT %I TO %I', p_papel, p_beneficiario);
END $$;

-- SET ROLE ... IDENTIFIED BY ...: checks the password, then switches the session to the role.
CREATE FUNCTION velta.set_role(p_papel text, p_senha text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT velta.papel_senha_confere(p_papel, p_senha) THEN
    RAISE EXCEPTION 'Senha inválida para o papel %.', p_papel USING ERRCODE = '28P01';
  END IF;
  IF NOT pg_has_role(session_user, p_papel, 'MEMBER') THEN
    RAISE EXCEPTION 'O usuário % não recebeu o papel %.', session_user, p_papel
      USING ERRCODE = '42501';
  END IF;
  PERFORM set_config('role', p_papel, false);
  PERFORM velta.clausula_in_limpa();
END $$;

-- National-language settings of the session: dates as day/month/year, ISO output.
CREATE FUNCTION velta.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM set_config('DateStyle', 'ISO, DMY', false);
  PERFORM set_config('client_encoding', 'UTF8', false);
END $$;

-- The session's company.
CREATE FUNCTION velta.pkg_velta_set_empresa(p_empresa double precision) RETURNS void
LANGUAGE sql AS $$
  SELECT set_config('velta.empresa', coalesce(p_empresa, 0)::text, false)
$$;

CREATE FUNCTION velta.pkg_velta_get_empresa() RETURNS double precision
LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('velta.empresa', true), ''), '0')::double precision
$$;

-- Screen permissions per user: 1 forbids inserting, updating or deleting on list screens.
-- A user without a row may do everything.
CREATE TABLE velta.velta_permissao (
  usuario   varchar(30) NOT NULL PRIMARY KEY,
  no_insert integer,
  no_update integer,
  no_delete integer
);

CREATE FUNCTION velta.pkg_velta_get_no_insert() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT no_insert FROM velta.velta_permissao WHERE usuario = session_user $$;
CREATE FUNCTION velta.pkg_velta_get_no_update() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT no_update FROM velta.velta_permissao WHERE usuario = session_user $$;
CREATE FUNCTION velta.pkg_velta_get_no_delete() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT no_delete FROM velta.velta_permissao WHERE usuario = session_user $$;

-- The server's list of users: login roles.
CREATE VIEW velta.all_users AS
  SELECT rolname::text AS username FROM pg_catalog.pg_roles WHERE rolcanlogin;

-- Rights. Anyone may reach the schema and call set_role; the tables, sequences and the other
-- routines belong to VELTA_USER.
REVOKE ALL ON SCHEMA velta FROM PUBLIC;
GRANT USAGE ON SCHEMA velta TO PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA velta FROM PUBLIC;
GRANT EXECUTE ON FUNCTION velta.set_role(text, text), velta.papel_senha_confere(text, text)
  TO PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA velta TO "VELTA_USER";
REVOKE EXECUTE ON FUNCTION velta.papel_define_senha(text, text),
  velta.cria_papel(text, text, boolean), velta.concede_papel(text, text) FROM "VELTA_USER";
GRANT SELECT, INSERT, UPDATE, DELETE ON velta.grupo_documento, velta.grupo_documento_pasta,
  velta.grupo_documento_usuario, velta.modelo_documento, velta.modelo_documento_query,
  velta.modelo_documento_parametro, velta.clausula_in TO "VELTA_USER";
GRANT SELECT ON velta.all_users, velta.velta_permissao TO "VELTA_USER";
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA velta TO "VELTA_USER";
