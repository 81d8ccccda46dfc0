// Demo ERP content for velta-docs init-db --demo: customers, products, orders and their items
// (the same rows every time), and report templates that use every kind of parameter.
#include "db/DbError.h"
#include "db/Query.h"
#include "session/DemoTemplates.h"
#include "session/InitDb.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"

#include <QDate>
#include <QStringList>

#include <cstdint>
#include <map>

namespace velta {

namespace {

// Fetches this connection's backend-specific text for statement id, binds each name/value pair and
// executes it; any result set is not read.
void exec(db::Connection& conn, Stmt id, const db::Bindings& bindings)
{
    db::Query q(conn, sqlOf(id, conn));
    for (const auto& [name, value] : bindings)
        q.bind(name, value);
    q.Execute();
}

// A small deterministic generator (the demo rows are the same on every machine).
class Lcg {
public:
    // Two generators with the same seed yield the same sequence, which keeps the seeded rows
    // identical between runs.
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    // Advances a 32-bit linear congruential state, where unsigned arithmetic wraps modulo 2^32,
    // and returns a value in 0..bound-1. The lowest 8 bits, which repeat with short periods in
    // such generators, are dropped before the modulo. Example: next(4) yields 0, 1, 2 or 3, and
    // next(max + 1) can reach max itself.
    int next(int bound)
    {
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ >> 8) % std::uint32_t(bound));
    }

private:
    std::uint32_t state_;
};

// Twenty names taken in turn by customer number at index (c - 1) % 20, so customer 21 gets the
// same first name as customer 1, paired with a randomly drawn last name.
const char* const kFirstNames[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela",
                                   "Heitor", "Isabela", "João", "Larissa", "Marcos", "Natália",
                                   "Otávio", "Paula", "Rafael", "Sofia", "Tiago", "Vitória",
                                   "Wagner"};
// Last names are drawn by the generator, one draw per customer right after that customer's city
// draw.
const char* const kLastNames[] = {"Souza", "Lima", "Oliveira", "Santos", "Pereira", "Costa",
                                  "Almeida", "Ribeiro", "Carvalho", "Gomes", "Martins", "Rocha"};
struct City {
    const char* name;
    const char* uf;
};
// The city is the first draw made for each customer; the state code is plain ASCII and is read
// with fromLatin1.
const City kCities[] = {{"Rio de Janeiro", "RJ"}, {"Niterói", "RJ"},      {"São Paulo", "SP"},
                        {"Campinas", "SP"},       {"Belo Horizonte", "MG"}, {"Curitiba", "PR"},
                        {"Porto Alegre", "RS"},   {"Salvador", "BA"}};
struct Product {
    const char* name;
    double price;
};
// A product's id is its position + 1, both for the inserted product rows and for the items that
// reference them. Reordering or inserting entries here therefore renumbers the products and
// changes which product each seeded item points to. Each item copies its product's price
// unchanged.
const Product kProducts[] = {
    {"Caneta esferográfica azul", 2.50},  {"Caderno universitário", 18.90},
    {"Resma de papel A4", 32.00},         {"Grampeador", 27.40},
    {"Pasta suspensa", 4.75},             {"Calculadora de mesa", 59.90},
    {"Cartucho de tinta preta", 89.00},   {"Marca-texto amarelo", 3.80},
    {"Envelope pardo", 0.95},             {"Etiqueta adesiva (cx)", 24.60},
    {"Clips nº 2 (cx)", 5.20},            {"Fita adesiva", 6.30},
    {"Agenda 2024", 42.00},               {"Quadro branco 60x90", 149.00},
    {"Apagador", 12.50},                  {"Pincel para quadro", 7.90},
    {"Arquivo morto", 8.40},              {"Perfurador", 35.70},
    {"Tesoura", 11.20},                   {"Cola bastão", 4.10}};

// ---- layouts of the demo report templates ---------------------------------------------------

const char* const kLayoutClientesPedidos = R"VRL(VeltaReport 1
report name="Clientes e pedidos" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
title id=1 height=12
  text id=2 rect=0,0,180,10 text="Clientes e pedidos" size=16 bold=yes align=center
end
pageHeader id=3 height=8
  system id=4 rect=0,0,60,5 value=printDate size=8
  text id=5 rect=60,0,60,5 text="Pedidos por cliente" size=8 align=center
  system id=6 rect=120,0,60,5 value=pageOfPages size=8 align=right
  line id=7 rect=0,6,180,0 pen=0.3
end
section id=8 pipeline="CLIENTE"
  group id=9 field="UF"
    header id=10 height=8 repeat=yes
      rect id=11 rect=0,0,180,7 pen=0 fill=#dddddd
      text id=12 rect=2,1,20,5 text="Estado:" bold=yes
      field id=13 rect=22,1,40,5 pipeline="CLIENTE" field="UF" bold=yes
    end
    footer id=14 height=8
      text id=15 rect=80,1,60,5 text="Total do estado" align=right
      total id=16 rect=140,1,40,5 func=sum pipeline="PEDIDO" field="VALOR_TOTAL" reset=group format="#,##0.00" bold=yes align=right
    end
  end
  detail id=17 height=7 keepTogether=yes
    field id=18 rect=0,1,15,5 pipeline="CLIENTE" field="ID_CLIENTE" align=right
    field id=19 rect=20,1,90,5 pipeline="CLIENTE" field="NOME" bold=yes
    field id=20 rect=115,1,65,5 pipeline="CLIENTE" field="CIDADE"
  end
  section id=21 pipeline="PEDIDO"
    group id=22
      footer id=23 height=7
        total id=24 rect=30,1,50,5 func=count pipeline="PEDIDO" reset=group format="0 pedido(s)"
        total id=25 rect=140,1,40,5 func=sum pipeline="PEDIDO" field="VALOR_TOTAL" reset=group format="#,##0.00" align=right
        line id=26 rect=140,0,40,0
      end
    end
    detail id=27 height=5
      field id=28 rect=30,0,25,5 pipeline="PEDIDO" field="ID_PEDIDO"
      field id=29 rect=60,0,30,5 pipeline="PEDIDO" field="DATA_PEDIDO" format="dd/MM/yyyy"
      field id=30 rect=140,0,40,5 pipeline="PEDIDO" field="VALOR_TOTAL" format="#,##0.00" align=right
    end
  end
end
summary id=31 height=10
  total id=32 rect=0,2,60,6 func=count pipeline="CLIENTE" format="0 clientes"
  text id=33 rect=80,2,40,6 text="Total geral" size=12 bold=yes align=right
  total id=34 rect=120,2,60,6 func=sum pipeline="PEDIDO" field="VALOR_TOTAL" format="R$ #,##0.00" size=12 bold=yes align=right
end
pageFooter id=35 height=6
  system id=36 rect=0,0,180,5 value=page size=8 align=center
end
)VRL";

// A flat list over the single PEDIDOS pipeline. Its field names must match the column names of the
// PEDIDOS query in demoTemplates, which already joins in the customer's name and state.
const char* const kLayoutPedidosPeriodo = R"VRL(VeltaReport 1
report name="Pedidos por período" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
title id=1 height=12
  text id=2 rect=0,0,180,10 text="Pedidos por período" size=16 bold=yes align=center
end
pageHeader id=3 height=8
  text id=4 rect=0,0,20,5 text="Pedido" size=8 bold=yes
  text id=5 rect=22,0,25,5 text="Data" size=8 bold=yes
  text id=6 rect=50,0,70,5 text="Cliente" size=8 bold=yes
  text id=7 rect=122,0,15,5 text="UF" size=8 bold=yes
  text id=8 rect=140,0,40,5 text="Valor" size=8 bold=yes align=right
  line id=9 rect=0,6,180,0 pen=0.3
end
section id=10 pipeline="PEDIDOS"
  detail id=11 height=5
    field id=12 rect=0,0,20,5 pipeline="PEDIDOS" field="ID_PEDIDO"
    field id=13 rect=22,0,25,5 pipeline="PEDIDOS" field="DATA_PEDIDO" format="dd/MM/yyyy"
    field id=14 rect=50,0,70,5 pipeline="PEDIDOS" field="NOME"
    field id=15 rect=122,0,15,5 pipeline="PEDIDOS" field="UF"
    field id=16 rect=140,0,40,5 pipeline="PEDIDOS" field="VALOR_TOTAL" format="#,##0.00" align=right
  end
end
summary id=17 height=10
  total id=18 rect=0,2,60,6 func=count pipeline="PEDIDOS" format="0 pedido(s)"
  total id=19 rect=120,2,60,6 func=sum pipeline="PEDIDOS" field="VALOR_TOTAL" format="R$ #,##0.00" bold=yes align=right
end
pageFooter id=20 height=6
  system id=21 rect=0,0,180,5 value=pageOfPages size=8 align=center
end
)VRL";

// Each order gets a kept-together detail line followed by its items from the nested ITEM section.
// The group without a field closes after each order's items, so its footer sums one order, while
// the summary sums items across all orders.
const char* const kLayoutPedidosCliente = R"VRL(VeltaReport 1
report name="Pedidos do cliente" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
title id=1 height=12
  text id=2 rect=0,0,180,10 text="Pedidos do cliente" size=16 bold=yes align=center
end
section id=3 pipeline="PEDIDO"
  detail id=4 height=8 keepTogether=yes
    text id=5 rect=0,2,20,5 text="Pedido" bold=yes
    field id=6 rect=20,2,20,5 pipeline="PEDIDO" field="ID_PEDIDO" bold=yes
    field id=7 rect=45,2,30,5 pipeline="PEDIDO" field="DATA_PEDIDO" format="dd/MM/yyyy"
    field id=8 rect=80,2,100,5 pipeline="PEDIDO" field="NOME"
  end
  section id=9 pipeline="ITEM"
    group id=10
      footer id=11 height=7
        text id=12 rect=100,1,40,5 text="Total do pedido" align=right
        total id=13 rect=140,1,40,5 func=sum pipeline="ITEM" field="VALOR" reset=group format="#,##0.00" bold=yes align=right
      end
    end
    detail id=14 height=5
      field id=15 rect=10,0,80,5 pipeline="ITEM" field="DESCRICAO"
      field id=16 rect=92,0,15,5 pipeline="ITEM" field="QUANTIDADE" format="0" align=right
      field id=17 rect=110,0,25,5 pipeline="ITEM" field="PRECO_UNITARIO" format="#,##0.00" align=right
      field id=18 rect=140,0,40,5 pipeline="ITEM" field="VALOR" format="#,##0.00" align=right
    end
  end
end
summary id=19 height=10
  text id=20 rect=80,2,40,6 text="Total geral" bold=yes align=right
  total id=21 rect=120,2,60,6 func=sum pipeline="ITEM" field="VALOR" format="R$ #,##0.00" bold=yes align=right
end
)VRL";

// One line per state; the grouping and counting happen in the FATURAMENTO query, and the summary
// only adds up the per-state values.
const char* const kLayoutFaturamentoUf = R"VRL(VeltaReport 1
report name="Faturamento por estado" locale=pt_BR
page paper=a4 orientation=portrait margins=15,10,15,10
title id=1 height=12
  text id=2 rect=0,0,180,10 text="Faturamento por estado" size=16 bold=yes align=center
end
section id=3 pipeline="FATURAMENTO"
  detail id=4 height=6
    field id=5 rect=0,0,20,5 pipeline="FATURAMENTO" field="UF" bold=yes
    field id=6 rect=40,0,40,5 pipeline="FATURAMENTO" field="PEDIDOS" format="0 pedido(s)"
    field id=7 rect=120,0,60,5 pipeline="FATURAMENTO" field="VALOR" format="#,##0.00" align=right
  end
end
summary id=8 height=10
  total id=9 rect=120,2,60,6 func=sum pipeline="FATURAMENTO" field="VALOR" format="R$ #,##0.00" bold=yes align=right
end
)VRL";

// Built once on first call and shared afterwards. seedDemoTemplate resolves master names while
// walking each template's queries in order, so a master must be listed before its detail (CLIENTE
// before PEDIDO, PEDIDO before ITEM); otherwise map::at throws std::out_of_range. A parameter's
// lookup query may sit anywhere in the list, because parameters are inserted only after all
// queries.
const std::vector<DemoTemplate>& demoTemplates()
{
    // In the period query the state condition lets every state through while VELTA.CLAUSULA_IN
    // holds no row with CHAVE 3, and a CIDADE bound to "%" matches every city under LIKE.
    static const std::vector<DemoTemplate> templates = {
        {"Clientes e pedidos", "PEDIDOS", kLayoutClientesPedidos,
         {{"CLIENTE",
           "SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, C.UF FROM VELTA.CLIENTE C ORDER BY C.UF, C.NOME",
           0, nullptr},
          {"PEDIDO",
           "SELECT P.ID_PEDIDO, P.ID_CLIENTE, P.DATA_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
           "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO",
           0, "CLIENTE"}},
         {{"ID_CLIENTE", "Numérico", "Cliente", "", 1, 60, 1, nullptr}}},
        {"Pedidos por período", "PEDIDOS", kLayoutPedidosPeriodo,
         {{"PEDIDOS",
           "SELECT P.ID_PEDIDO, P.DATA_PEDIDO, C.NOME, C.CIDADE, C.UF, P.VALOR_TOTAL\n"
           "FROM VELTA.PEDIDO P JOIN VELTA.CLIENTE C ON C.ID_CLIENTE = P.ID_CLIENTE\n"
           "WHERE P.DATA_PEDIDO BETWEEN DATE(:DATA_INI) AND DATE(:DATA_FIM)\n"
           "  AND (C.UF IN (SELECT CARACTER FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3)\n"
           "       OR NOT EXISTS (SELECT 1 FROM VELTA.CLAUSULA_IN WHERE CHAVE = 3))\n"
           "  AND C.CIDADE LIKE :CIDADE\n"
           "ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO",
           0, nullptr},
          {"ESTADOS",
           "SELECT DISTINCT C.UF \"UF\", C.UF \"Estado\" FROM VELTA.CLIENTE C ORDER BY 1", 1,
           nullptr},
          {"CIDADES",
           "SELECT DISTINCT C.CIDADE \"Cidade\", C.UF \"UF\" FROM VELTA.CLIENTE C ORDER BY 1", 1,
           nullptr}},
         {{"DATA_INI", "Data", "Data inicial", "", 1, 90, 0, nullptr},
          {"DATA_FIM", "Data", "Data final", "", 2, 90, 0, nullptr},
          {"UFS", "Lista de Valores", "Estados", "", 3, 60, 0, "ESTADOS"},
          {"CIDADE", "Caracter", "Cidade", "%", 4, 120, 0, "CIDADES"}}},
        {"Pedidos do cliente", "PEDIDOS", kLayoutPedidosCliente,
         {{"PEDIDO",
           "SELECT P.ID_PEDIDO, P.DATA_PEDIDO, P.VALOR_TOTAL, C.NOME FROM VELTA.PEDIDO P\n"
           "JOIN VELTA.CLIENTE C ON C.ID_CLIENTE = P.ID_CLIENTE\n"
           "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO",
           0, nullptr},
          {"ITEM",
           "SELECT I.ID_PEDIDO, PR.DESCRICAO, I.QUANTIDADE, I.PRECO_UNITARIO,\n"
           "  I.QUANTIDADE * I.PRECO_UNITARIO AS VALOR\n"
           "FROM VELTA.PEDIDO_ITEM I JOIN VELTA.PRODUTO PR ON PR.ID_PRODUTO = I.ID_PRODUTO\n"
           "WHERE I.ID_PEDIDO = :ID_PEDIDO ORDER BY I.ID_PEDIDO_ITEM",
           0, "PEDIDO"},
          {"CLIENTES",
           "SELECT C.ID_CLIENTE \"Código\", C.NOME \"Nome\" FROM VELTA.CLIENTE C ORDER BY C.NOME",
           1, nullptr}},
         {{"ID_CLIENTE", "Numérico", "Cliente", "1", 1, 60, 0, "CLIENTES"},
          {"ID_PEDIDO", "Numérico", "Pedido", "", 2, 60, 1, nullptr}}},
        {"Faturamento por estado", "RECIBOS", kLayoutFaturamentoUf,
         {{"FATURAMENTO",
           "SELECT C.UF, COUNT(P.ID_PEDIDO) AS PEDIDOS, SUM(P.VALOR_TOTAL) AS VALOR\n"
           "FROM VELTA.CLIENTE C JOIN VELTA.PEDIDO P ON P.ID_CLIENTE = C.ID_CLIENTE\n"
           "GROUP BY C.UF ORDER BY C.UF",
           0, nullptr}},
         {}},
    };
    return templates;
}

// Looks up a folder's id by its description and returns the first column of the first row. When
// there is no row, seeding stops with a DbError naming the folder.
double folderId(db::Connection& conn, const char* folder)
{
    db::Query q(conn, sqlOf(Stmt::DemoFolderId, conn));
    q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(folder));
    q.Open();
    if (!q.next())
        throw db::DbError(QStringLiteral("Pasta de demonstração %1 não encontrada.")
                              .arg(QString::fromUtf8(folder)));
    return q.value(0).toDouble();
}

// Inserts all products first, with ids 1..20, then for each customer 1..customers one customer row
// followed by that customer's orders and their items. Every value after the product list comes
// from one generator, so the order of the next() calls below is part of the output: moving or
// adding a call changes every row after it.
void seedErpRows(db::Connection& conn, int customers, int ordersPerCustomerMax)
{
    int id = 0;
    for (const Product& p : kProducts)
        exec(conn, Stmt::DemoInsertProduto,
             {{QStringLiteral("ID"), double(++id)},
              {QStringLiteral("DESCRICAO"), QString::fromUtf8(p.name)},
              {QStringLiteral("PRECO"), p.price}});
    Lcg rng(7730);
    // Order and item ids keep counting across customers instead of restarting, so they stay
    // unique.
    int order = 0, item = 0;
    // Every order date falls within the 363 days starting here.
    const QDate start(2024, 1, 2);
    for (int c = 1; c <= customers; ++c) {
        // The customer's id equals c; the city draw comes before the last-name draw.
        const City& city = kCities[rng.next(int(std::size(kCities)))];
        const QString name = QStringLiteral("%1 %2")
                                 .arg(QString::fromUtf8(kFirstNames[(c - 1) % std::size(kFirstNames)]),
                                      QString::fromUtf8(kLastNames[rng.next(int(std::size(kLastNames)))]));
        exec(conn, Stmt::DemoInsertCliente,
             {{QStringLiteral("ID"), double(c)},
              {QStringLiteral("NOME"), name},
              {QStringLiteral("CIDADE"), QString::fromUtf8(city.name)},
              {QStringLiteral("UF"), QString::fromLatin1(city.uf)}});
        // Between 0 and ordersPerCustomerMax orders, so some customers get none.
        const int orders = rng.next(ordersPerCustomerMax + 1);
        for (int o = 0; o < orders; ++o) {
            const int orderId = ++order;
            // Each order has 1 to 4 lines, each with a quantity of 1 to 10.
            const int lines = 1 + rng.next(4);
            // The items are collected and the total summed before anything is written, because the
            // order row carries the total and is inserted ahead of its items.
            double total = 0;
            std::vector<db::Bindings> items;
            for (int l = 0; l < lines; ++l) {
                const int product = rng.next(int(std::size(kProducts)));
                const double quantity = 1 + rng.next(10);
                const double price = kProducts[product].price;
                total += quantity * price;
                items.push_back({{QStringLiteral("ID"), double(++item)},
                                 {QStringLiteral("PEDIDO"), double(orderId)},
                                 {QStringLiteral("PRODUTO"), double(product + 1)},
                                 {QStringLiteral("QUANTIDADE"), quantity},
                                 {QStringLiteral("PRECO"), price}});
            }
            // The date draw comes after all of this order's item draws. The date is written as an
            // ISO string, and the total is rounded to cents: 3 × 2.50 + 2 × 18.90 gives 45.30.
            exec(conn, Stmt::DemoInsertPedido,
                 {{QStringLiteral("ID"), double(orderId)},
                  {QStringLiteral("CLIENTE"), double(c)},
                  {QStringLiteral("DATA"), start.addDays(rng.next(363)).toString(Qt::ISODate)},
                  {QStringLiteral("VALOR"), qRound64(total * 100) / 100.0}});
            // Items are written after their order row, in the order they were drawn.
            for (const db::Bindings& b : items)
                exec(conn, Stmt::DemoInsertPedidoItem, b);
        }
    }
}

} // namespace

// Inserts one report template: a model row with an id from SQ_MODELO_DOCUMENTO in the folder found
// by description, then one row per query and one per parameter, each with its own sequence value.
// Query ids are remembered by name, so a detail query's MASTER and a parameter's QUERY can point
// to rows inserted earlier. Absent optional names are written as typed nulls: a null string for
// the file name and a null double for ids.
void seedDemoTemplate(db::Connection& conn, const DemoTemplate& t)
{
    const double modelo = NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    exec(conn, Stmt::DemoInsertModelo,
         {{QStringLiteral("ID"), modelo},
          {QStringLiteral("PASTA"), folderId(conn, t.folder)},
          {QStringLiteral("DESCRICAO"), QString::fromUtf8(t.description)},
          {QStringLiteral("TIPO"), QString::fromUtf8(t.tipo)},
          {QStringLiteral("NOME_ARQUIVO"), t.fileName ? QVariant(QString::fromUtf8(t.fileName))
                                                      : QVariant(QMetaType::fromType<QString>())},
          {QStringLiteral("MODELO"), t.modelo}});
    // Keyed by query name; a repeated name overwrites the earlier id, so later references point to
    // the last query with that name.
    std::map<QString, double> queryIds;
    for (const DemoQuery& q : t.queries) {
        const double id = NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_QUERY"));
        queryIds[QString::fromUtf8(q.name)] = id;
        exec(conn, Stmt::DemoInsertQuery,
             {{QStringLiteral("ID"), id},
              {QStringLiteral("MODELO"), modelo},
              {QStringLiteral("NOME"), QString::fromUtf8(q.name)},
              {QStringLiteral("PESQUISA"), q.pesquisa},
              {QStringLiteral("COMANDO_SQL"), QString::fromUtf8(q.sql)},
              {QStringLiteral("MASTER"), q.master ? QVariant(queryIds.at(QString::fromUtf8(q.master)))
                                                  : QVariant(QMetaType::fromType<double>())}});
    }
    // PESQUISA is 1 exactly when the parameter names a lookup query, and QUERY then holds that
    // query's id; a name missing from queryIds makes at() throw std::out_of_range.
    for (const DemoParam& p : t.params) {
        exec(conn, Stmt::DemoInsertParametro,
             {{QStringLiteral("ID"),
               NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_PARAMETRO"))},
              {QStringLiteral("MODELO"), modelo},
              {QStringLiteral("QUERY"), p.lookupQuery
                                            ? QVariant(queryIds.at(QString::fromUtf8(p.lookupQuery)))
                                            : QVariant(QMetaType::fromType<double>())},
              {QStringLiteral("NOME"), QString::fromUtf8(p.name)},
              {QStringLiteral("TIPO"), QString::fromUtf8(p.tipo)},
              {QStringLiteral("VALOR_DEFAULT"), QString::fromUtf8(p.defaultValue)},
              {QStringLiteral("LABEL"), QString::fromUtf8(p.label)},
              {QStringLiteral("ORDEM"), p.order},
              {QStringLiteral("TAMANHO"), double(p.width)},
              {QStringLiteral("INTERNO"), p.internal},
              {QStringLiteral("PESQUISA"), p.lookupQuery ? 1 : 0}});
    }
}


// Lists the demo templates by description, in the same order seedDemoErp seeds them.
QStringList demoReportTemplates()
{
    QStringList names;
    for (const DemoTemplate& t : demoTemplates())
        names << QString::fromUtf8(t.description);
    return names;
}

// The order of steps matters: the demo schema script runs first, then the ERP rows, then the
// templates (whose folder lookup throws DbError when a folder is absent), and last the demo
// documents, all on the admin connection. The same customers and ordersPerCustomerMax give the
// same rows every time.
void seedDemoErp(db::Connection& admin, int customers, int ordersPerCustomerMax)
{
    runScript(admin, schemaScript(admin.backend(), QStringLiteral("demo")));
    seedErpRows(admin, customers, ordersPerCustomerMax);
    for (const DemoTemplate& t : demoTemplates())
        seedDemoTemplate(admin, t);
    seedDemoDocuments(admin);
}

} // namespace velta
