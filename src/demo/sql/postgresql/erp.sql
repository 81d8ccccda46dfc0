-- Demo ERP tables (velta-docs init-db --demo): customers, products, orders and their items,
-- for the demo report templates.

CREATE TABLE velta.cliente (
  id_cliente                  double precision NOT NULL PRIMARY KEY,
  nome                        varchar(60),
  cidade                      varchar(40),
  uf                          varchar(2)
);

CREATE TABLE velta.produto (
  id_produto                  double precision NOT NULL PRIMARY KEY,
  descricao                   varchar(60),
  preco                       double precision
);

CREATE TABLE velta.pedido (
  id_pedido                   double precision NOT NULL PRIMARY KEY,
  id_cliente                  double precision NOT NULL,
  data_pedido                 date,
  valor_total                 double precision
);
CREATE INDEX pedido_cliente ON velta.pedido (id_cliente);

CREATE TABLE velta.pedido_item (
  id_pedido_item              double precision NOT NULL PRIMARY KEY,
  id_pedido                   double precision NOT NULL,
  id_produto                  double precision NOT NULL,
  quantidade                  double precision,
  preco_unitario              double precision
);
CREATE INDEX pedido_item_pedido ON velta.pedido_item (id_pedido);

GRANT SELECT ON velta.cliente, velta.produto, velta.pedido, velta.pedido_item TO "VELTA_USER";
