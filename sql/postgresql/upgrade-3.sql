-- Schema version 3: the gate. Being a member of VELTA_USER gives nothing by itself: any member
-- may SET ROLE "VELTA_USER" from psql, so the role cannot be what keeps the data. Instead:
--   - every table carries row-level security whose policy asks, once per statement, whether
--     this database session passed the gate (velta.sessao_habilitada());
--   - the gate's list of sessions (velta.portao_sessao) is private and written only by
--     velta.portao_confere, a definer function, after a challenge-response on the role's
--     password: the client asks velta.papel_desafio for a one-time server nonce and the salt
--     and rounds of the stored hash, and sends back HMAC-SHA-256(hash, nonce) in hex. The
--     password itself never reaches the server, so no log, error or trace can show it;
--   - a failed answer costs a second (pg_sleep), one failure at a time on the server, and the
--     nonce: guessing online is slow, and nothing else checks a password;
--   - sequences are reached only through velta.proximo_valor, which asks the gate; the views
--     ask it in their conditions (they read their tables with the owner's rights);
--   - the owner of the schema (the role that ran init-db) and superusers pass the gate: they
--     own the tables anyway.
-- velta.set_role_resposta(role, answer) is what the module calls: it passes the gate and then
-- switches the session to the role, whose grants the tables keep.
-- Role passwords are stored as the client hashes them ("pbkdf2-sha256$ROUNDS$SALT$HASH",
-- base64); a database made by an earlier version keeps its "sha256$ROUNDS$SALT$HASH" (hex)
-- until the password is set again, and the client answers either.

UPDATE velta.velta_versao SET versao = 3;

-- The old entry points took the password in the clear.
DROP FUNCTION velta.set_role(text, text);
DROP FUNCTION velta.papel_senha_confere(text, text);
DROP FUNCTION velta.papel_define_senha(text, text);
DROP FUNCTION velta.hash_senha(text, bytea, integer);

-- Sessions that passed the gate, under velta.sessao_atual() (backend pid and start time).
CREATE TABLE velta.portao_sessao (
  sessao    text NOT NULL PRIMARY KEY,
  papel     text NOT NULL,
  desde     timestamptz NOT NULL DEFAULT clock_timestamp()
);

-- The nonce each session was handed last; used once, valid for a minute.
CREATE TABLE velta.portao_desafio (
  sessao    text NOT NULL PRIMARY KEY,
  papel     text NOT NULL,
  nonce     bytea NOT NULL,
  criado    timestamptz NOT NULL DEFAULT clock_timestamp()
);

CREATE FUNCTION velta.hmac_sha256(chave bytea, mensagem bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  k bytea := chave;
  interna bytea;
  externa bytea;
BEGIN
  IF length(k) > 64 THEN
    k := sha256(k);
  END IF;
  k := k || decode(repeat('00', 64 - length(k)), 'hex');
  interna := k;
  externa := k;
  FOR i IN 0..63 LOOP
    interna := set_byte(interna, i, get_byte(k, i) # 54);
    externa := set_byte(externa, i, get_byte(k, i) # 92);
  END LOOP;
  RETURN sha256(externa || sha256(interna || mensagem));
END $$;

-- Whether this session passed the gate. The policies call it as "(SELECT ...)", which the
-- planner runs once per statement.
CREATE FUNCTION velta.sessao_habilitada() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM velta.portao_sessao WHERE sessao = velta.sessao_atual())
      OR pg_has_role(session_user, (SELECT nspowner FROM pg_namespace WHERE nspname = 'velta'),
                     'USAGE')
$$;

-- The challenge: "ALGORITHM$ROUNDS$SALT$NONCE" (the nonce in hex). A role without a stored
-- password gets a challenge too, which no answer meets.
CREATE FUNCTION velta.papel_desafio(p_papel text) RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_sessao text := velta.sessao_atual();
  guardada text;
  partes text[];
  v_nonce bytea := decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''),
                          'hex');
BEGIN
  IF v_sessao IS NULL THEN
    RAISE EXCEPTION 'A sessão não pode ser identificada.' USING ERRCODE = '42501';
  END IF;
  SELECT senha INTO guardada FROM velta.papel_senha WHERE papel = p_papel;
  partes := string_to_array(guardada, '$');
  IF guardada IS NULL OR array_length(partes, 1) <> 4 THEN
    partes := ARRAY['pbkdf2-sha256', '20000',
                    encode(decode(md5(coalesce(p_papel, '') || v_sessao), 'hex'), 'base64'), ''];
  END IF;
  INSERT INTO velta.portao_desafio (sessao, papel, nonce) VALUES (v_sessao, p_papel, v_nonce)
  ON CONFLICT ON CONSTRAINT portao_desafio_pkey DO UPDATE
    SET papel = EXCLUDED.papel, nonce = EXCLUDED.nonce, criado = EXCLUDED.criado;
  RETURN partes[1] || '$' || partes[2] || '$' || partes[3] || '$' || encode(v_nonce, 'hex');
END $$;

-- The gate: true when the answer matches this session's nonce and the role's stored hash,
-- and the session's user was granted the role; the session then joins the list. A wrong
-- answer waits a second and returns false (not an error, so the used nonce stays used).
CREATE FUNCTION velta.portao_confere(p_papel text, p_resposta text) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_sessao text := velta.sessao_atual();
  pendente velta.portao_desafio%ROWTYPE;
  guardada text;
  partes text[];
  chave bytea;
  resposta bytea;
BEGIN
  DELETE FROM velta.portao_desafio d WHERE d.sessao = v_sessao RETURNING * INTO pendente;
  SELECT senha INTO guardada FROM velta.papel_senha WHERE papel = p_papel;
  partes := string_to_array(guardada, '$');
  BEGIN
    resposta := decode(p_resposta, 'hex');
    IF partes[1] = 'pbkdf2-sha256' THEN
      chave := decode(partes[4], 'base64');
    ELSIF partes[1] = 'sha256' THEN
      chave := decode(partes[4], 'hex');
    END IF;
  EXCEPTION WHEN OTHERS THEN
    resposta := NULL;
  END;
  IF v_sessao IS NULL OR pendente.nonce IS NULL OR pendente.papel IS DISTINCT FROM p_papel
     OR pendente.criado < clock_timestamp() - interval '1 minute'
     OR chave IS NULL OR resposta IS NULL
     OR velta.hmac_sha256(chave, pendente.nonce) <> resposta THEN
    -- One failure at a time on the whole server, so more connections guess no faster.
    PERFORM pg_advisory_xact_lock(hashtext('velta.portao_confere'));
    PERFORM pg_sleep(1);
    RETURN false;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_auth_members m
                  WHERE m.roleid = (SELECT oid FROM pg_roles WHERE rolname = p_papel)
                    AND m.member = (SELECT oid FROM pg_roles WHERE rolname = session_user)) THEN
    RAISE EXCEPTION 'O usuário % não recebeu o papel %.', session_user, p_papel
      USING ERRCODE = '42501';
  END IF;
  -- Sessions that have ended leave the list, their nonces and their staged rows.
  DELETE FROM velta.portao_sessao s
   WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a
                      WHERE s.sessao = a.pid::text || '@' || a.backend_start::text);
  DELETE FROM velta.portao_desafio d
   WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a
                      WHERE d.sessao = a.pid::text || '@' || a.backend_start::text);
  PERFORM velta.clausula_in_limpa();
  INSERT INTO velta.portao_sessao (sessao, papel) VALUES (v_sessao, p_papel)
  ON CONFLICT ON CONSTRAINT portao_sessao_pkey DO UPDATE SET papel = EXCLUDED.papel;
  RETURN true;
END $$;

-- What the module calls: the gate, then SET ROLE (which a definer function may not do).
CREATE FUNCTION velta.set_role_resposta(p_papel text, p_resposta text) RETURNS boolean
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT velta.portao_confere(p_papel, p_resposta) THEN
    RETURN false;
  END IF;
  PERFORM set_config('role', p_papel, false);
  RETURN true;
END $$;

-- Administration (init-db): stores a hash the client made; not granted to anyone.
CREATE FUNCTION velta.papel_define_hash(p_papel text, p_hash text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF array_length(string_to_array(p_hash, '$'), 1) <> 4
     OR split_part(p_hash, '$', 1) <> 'pbkdf2-sha256' THEN
    RAISE EXCEPTION 'Hash de senha malformado.' USING ERRCODE = '22023';
  END IF;
  INSERT INTO velta.papel_senha (papel, senha) VALUES (p_papel, p_hash)
  ON CONFLICT (papel) DO UPDATE SET senha = EXCLUDED.senha;
END $$;

-- The next value of one of the schema's sequences ('VELTA.SQ_...'), for a session that passed
-- the gate.
CREATE FUNCTION velta.proximo_valor(p_sequencia text) RETURNS double precision
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  seq regclass;
BEGIN
  IF NOT velta.sessao_habilitada() THEN
    RAISE EXCEPTION 'A sessão não habilitou o papel VELTA_USER.' USING ERRCODE = '42501';
  END IF;
  seq := to_regclass(p_sequencia);
  IF seq IS NULL OR NOT EXISTS (SELECT 1 FROM pg_class c
                                 WHERE c.oid = seq AND c.relkind = 'S'
                                   AND c.relnamespace = 'velta'::regnamespace) THEN
    RAISE EXCEPTION 'A sequência % não existe.', p_sequencia USING ERRCODE = '42P01';
  END IF;
  RETURN nextval(seq)::double precision;
END $$;

-- Row-level security on every table of the schema, the ones added after this step too
-- (init-db runs this again after writing the content it was given). The data tables let a
-- session that passed the gate do what the grants allow; the gate's own tables and the stored
-- hashes have no policy and no grant, so only their owner reaches them. Administration: not
-- granted to anyone.
CREATE FUNCTION velta.portao_protege() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  tabela text;
BEGIN
  FOR tabela IN SELECT c.relname FROM pg_catalog.pg_class c
                 WHERE c.relnamespace = 'velta'::regnamespace AND c.relkind IN ('r', 'p') LOOP
    EXECUTE format('ALTER TABLE velta.%I ENABLE ROW LEVEL SECURITY', tabela);
    IF tabela NOT IN ('papel_senha', 'portao_sessao', 'portao_desafio')
       AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_policies
                        WHERE schemaname = 'velta' AND tablename = tabela
                          AND policyname = 'portao') THEN
      EXECUTE format('CREATE POLICY portao ON velta.%I USING ((SELECT velta.sessao_habilitada()))'
                     ' WITH CHECK ((SELECT velta.sessao_habilitada()))', tabela);
    END IF;
  END LOOP;
END $$;
SELECT velta.portao_protege();

-- The views read their tables with their owner's rights, which row-level security does not
-- hold back: they ask the gate themselves.
CREATE OR REPLACE VIEW velta.clausula_in AS
  SELECT chave, numero, caracter, data FROM velta.clausula_in_sessao
   WHERE sessao = velta.sessao_atual() AND (SELECT velta.sessao_habilitada())
  WITH CHECK OPTION;
CREATE OR REPLACE VIEW velta.all_users AS
  SELECT rolname::text AS username FROM pg_catalog.pg_roles
   WHERE rolcanlogin AND (SELECT velta.sessao_habilitada());

-- Rights. Anyone may ask for a challenge and answer it; VELTA_USER keeps the tables and the
-- session routines; sequences only through velta.proximo_valor; the rest belongs to the owner.
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA velta FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA velta FROM "VELTA_USER";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA velta FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA velta FROM "VELTA_USER";
REVOKE ALL ON velta.papel_senha, velta.portao_sessao, velta.portao_desafio
  FROM PUBLIC, "VELTA_USER";
GRANT EXECUTE ON FUNCTION velta.papel_desafio(text), velta.portao_confere(text, text),
  velta.set_role_resposta(text, text), velta.sessao_habilitada(), velta.sessao_atual()
  TO PUBLIC;
GRANT EXECUTE ON FUNCTION velta.proximo_valor(text), velta.set_nls_parameters(),
  velta.pkg_velta_set_empresa(double precision), velta.pkg_velta_get_empresa(),
  velta.pkg_velta_get_no_insert(), velta.pkg_velta_get_no_update(),
  velta.pkg_velta_get_no_delete()
  TO "VELTA_USER";
