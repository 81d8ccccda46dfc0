-- Schema version 2: nothing dangling. Foreign keys tie folders and authorised users to their
-- group, templates to their folder, queries and parameters to their template, a query to its
-- master and a parameter to its search query:
--   - deleting a group deletes its folders and users, and is refused while one of its folders
--     holds a template;
--   - a folder that holds templates cannot be deleted;
--   - deleting a template deletes its queries and parameters;
--   - deleting a query leaves the queries it was master of top-level and the parameters it
--     looked up without a search.
-- The refusals carry the texts below (the triggers speak first; the keys stand behind them).
-- The version table records the schema's version from here on.

CREATE TABLE velta.velta_versao (
  versao                      integer NOT NULL
);
INSERT INTO velta.velta_versao (versao) VALUES (2);
GRANT SELECT ON velta.velta_versao TO "VELTA_USER";

ALTER TABLE velta.grupo_documento_pasta ADD CONSTRAINT grupo_documento_pasta_grupo_fk
  FOREIGN KEY (id_grupo_documento) REFERENCES velta.grupo_documento (id_grupo_documento)
  ON DELETE CASCADE;
ALTER TABLE velta.grupo_documento_usuario ADD CONSTRAINT grupo_documento_usuario_grupo_fk
  FOREIGN KEY (id_grupo_documento) REFERENCES velta.grupo_documento (id_grupo_documento)
  ON DELETE CASCADE;
ALTER TABLE velta.modelo_documento ADD CONSTRAINT modelo_documento_pasta_fk
  FOREIGN KEY (id_grupo_documento_pasta)
  REFERENCES velta.grupo_documento_pasta (id_grupo_documento_pasta) ON DELETE RESTRICT;
ALTER TABLE velta.modelo_documento_query ADD CONSTRAINT modelo_documento_query_modelo_fk
  FOREIGN KEY (id_modelo_documento) REFERENCES velta.modelo_documento (id_modelo_documento)
  ON DELETE CASCADE;
ALTER TABLE velta.modelo_documento_query ADD CONSTRAINT modelo_documento_query_master_fk
  FOREIGN KEY (id_query_master)
  REFERENCES velta.modelo_documento_query (id_modelo_documento_query) ON DELETE SET NULL;
CREATE INDEX modelo_documento_query_master ON velta.modelo_documento_query (id_query_master);
ALTER TABLE velta.modelo_documento_parametro ADD CONSTRAINT modelo_documento_parametro_modelo_fk
  FOREIGN KEY (id_modelo_documento) REFERENCES velta.modelo_documento (id_modelo_documento)
  ON DELETE CASCADE;
ALTER TABLE velta.modelo_documento_parametro ADD CONSTRAINT modelo_documento_parametro_query_fk
  FOREIGN KEY (id_modelo_documento_query)
  REFERENCES velta.modelo_documento_query (id_modelo_documento_query) ON DELETE SET NULL;
CREATE INDEX modelo_documento_parametro_query
  ON velta.modelo_documento_parametro (id_modelo_documento_query);

-- The refusals in words a user reads (SQLSTATE 23503, as the keys would raise).
CREATE FUNCTION velta.grupo_documento_exclui() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM velta.grupo_documento_pasta p JOIN velta.modelo_documento m
               ON m.id_grupo_documento_pasta = p.id_grupo_documento_pasta
              WHERE p.id_grupo_documento = OLD.id_grupo_documento) THEN
    RAISE EXCEPTION 'O grupo não pode ser excluído: há modelos de documento em suas pastas. Exclua os modelos ou mova-os para uma pasta de outro grupo antes.'
      USING ERRCODE = '23503';
  END IF;
  RETURN OLD;
END $$;
CREATE TRIGGER grupo_documento_exclui BEFORE DELETE ON velta.grupo_documento
  FOR EACH ROW EXECUTE FUNCTION velta.grupo_documento_exclui();

CREATE FUNCTION velta.grupo_documento_pasta_exclui() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM velta.modelo_documento m
              WHERE m.id_grupo_documento_pasta = OLD.id_grupo_documento_pasta) THEN
    RAISE EXCEPTION 'A pasta não pode ser excluída: há modelos de documento nela. Exclua os modelos ou mova-os para outra pasta antes.'
      USING ERRCODE = '23503';
  END IF;
  RETURN OLD;
END $$;
CREATE TRIGGER grupo_documento_pasta_exclui BEFORE DELETE ON velta.grupo_documento_pasta
  FOR EACH ROW EXECUTE FUNCTION velta.grupo_documento_pasta_exclui();
REVOKE ALL ON FUNCTION velta.grupo_documento_exclui(), velta.grupo_documento_pasta_exclui()
  FROM PUBLIC;
