-- Demo ERP tables (velta-docs init-db --demo): customers, products, orders and their items,
-- for the demo report templates. Dates are ISO texts (YYYY-MM-DD).

CREATE TABLE VELTA.CLIENTE (
  ID_CLIENTE                  REAL NOT NULL PRIMARY KEY,
  NOME                        VARCHAR(60),
  CIDADE                      VARCHAR(40),
  UF                          VARCHAR(2)
);

CREATE TABLE VELTA.PRODUTO (
  ID_PRODUTO                  REAL NOT NULL PRIMARY KEY,
  DESCRICAO                   VARCHAR(60),
  PRECO                       REAL
);

CREATE TABLE VELTA.PEDIDO (
  ID_PEDIDO                   REAL NOT NULL PRIMARY KEY,
  ID_CLIENTE                  REAL NOT NULL,
  DATA_PEDIDO                 DATE,
  VALOR_TOTAL                 REAL
);
CREATE INDEX VELTA.PEDIDO_CLIENTE ON PEDIDO (ID_CLIENTE);

CREATE TABLE VELTA.PEDIDO_ITEM (
  ID_PEDIDO_ITEM              REAL NOT NULL PRIMARY KEY,
  ID_PEDIDO                   REAL NOT NULL,
  ID_PRODUTO                  REAL NOT NULL,
  QUANTIDADE                  REAL,
  PRECO_UNITARIO              REAL
);
CREATE INDEX VELTA.PEDIDO_ITEM_PEDIDO ON PEDIDO_ITEM (ID_PEDIDO);
