// The demo ERP tables (sql/<backend>/erp.sql) and their rows: customers, products, orders and
// their items, the same rows every time for the same sizes (the orders dated back from the day
// they are written).
#include "db/DbError.h"
#include "demo/DemoContent.h"
#include "demo/DemoStatements.h"
#include "demo/DemoTemplates.h"

#include <QDate>
#include <QFile>

#include <cstdint>
#include <vector>

namespace velta::demo {

namespace {

// Any backend other than PostgreSQL gets the SQLite script. A script missing from the resources
// raises DbError instead of running empty text.
QString erpScript(db::Backend backend)
{
    registerResources();
    QFile file(backend == db::Backend::PostgreSQL ? QStringLiteral(":/velta/demo/sql/postgresql/erp.sql")
                                                  : QStringLiteral(":/velta/demo/sql/sqlite/erp.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("O script %1 não existe.").arg(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// A small deterministic generator (the demo rows are the same on every machine).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    // A 32-bit linear congruential step: the multiply and add wrap modulo 2^32 in std::uint32_t,
    // and the low 8 bits are dropped before taking the remainder. From seed 7730 the state becomes
    // 367806339, so the first next(8) gives 1436743 % 8 = 7. bound must be positive.
    int next(int bound)
    {
        state_ = state_ * 1103515245u + 12345u;
        return int((state_ >> 8) % std::uint32_t(bound));
    }

private:
    std::uint32_t state_;
};

const char* const kFirstNames[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela",
                                   "Heitor", "Isabela", "João", "Larissa", "Marcos", "Natália",
                                   "Otávio", "Paula", "Rafael", "Sofia", "Tiago", "Vitória",
                                   "Wagner"};
const char* const kLastNames[] = {"Souza", "Lima", "Oliveira", "Santos", "Pereira", "Costa",
                                  "Almeida", "Ribeiro", "Carvalho", "Gomes", "Martins", "Rocha"};
struct City {
    const char* name;
    const char* uf;
};
const City kCities[] = {{"Rio de Janeiro", "RJ"}, {"Niterói", "RJ"},      {"São Paulo", "SP"},
                        {"Campinas", "SP"},       {"Belo Horizonte", "MG"}, {"Curitiba", "PR"},
                        {"Porto Alegre", "RS"},   {"Salvador", "BA"}};
struct Product {
    const char* name;
    double price;
};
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

void seedErpRows(db::Connection& conn, int customers, int ordersPerCustomerMax)
{
    int id = 0;
    // Product IDs run from 1 to 20 in table order, which is why an item stores product + 1.
    for (const Product& p : kProducts)
        execute(conn, DemoStmt::InsertProduto,
                {{QStringLiteral("ID"), double(++id)},
                 {QStringLiteral("DESCRICAO"), QString::fromUtf8(p.name)},
                 {QStringLiteral("PRECO"), p.price}});
    // Every later row depends on the exact sequence of rng calls: city, last name and order count,
    // then for each order its line count, products, quantities and date. Adding, removing or
    // reordering a call changes all rows after it.
    Lcg rng(7730);
    int order = 0, item = 0;
    // The orders fall within the year up to the day the demo content is written, so that the
    // period reports find them whatever the day.
    const QDate today = QDate::currentDate();
    for (int c = 1; c <= customers; ++c) {
        // First names cycle through the table by customer number, so customer 21 is Ana again;
        // city and last name are drawn.
        const City& city = kCities[rng.next(int(std::size(kCities)))];
        const QString name = QStringLiteral("%1 %2")
                                 .arg(QString::fromUtf8(kFirstNames[(c - 1) % std::size(kFirstNames)]),
                                      QString::fromUtf8(kLastNames[rng.next(int(std::size(kLastNames)))]));
        execute(conn, DemoStmt::InsertCliente,
                {{QStringLiteral("ID"), double(c)},
                 {QStringLiteral("NOME"), name},
                 {QStringLiteral("CIDADE"), QString::fromUtf8(city.name)},
                 {QStringLiteral("UF"), QString::fromLatin1(city.uf)}});
        // next(max + 1) gives from 0 to max orders, so a customer may have none.
        const int orders = rng.next(ordersPerCustomerMax + 1);
        for (int o = 0; o < orders; ++o) {
            // Order and item IDs keep counting across customers, so each is unique over the whole
            // run, starting at 1.
            const int orderId = ++order;
            const int lines = 1 + rng.next(4);
            double total = 0;
            // The items are gathered before the order is written because the order's VALOR is
            // their total.
            std::vector<db::Bindings> items;
            for (int l = 0; l < lines; ++l) {
                const int product = rng.next(int(std::size(kProducts)));
                const double quantity = 1 + rng.next(10);
                const double price = kProducts[product].price;
                // For 3 × 2.50 and 2 × 18.90 the total is 45.30.
                total += quantity * price;
                items.push_back({{QStringLiteral("ID"), double(++item)},
                                 {QStringLiteral("PEDIDO"), double(orderId)},
                                 {QStringLiteral("PRODUTO"), double(product + 1)},
                                 {QStringLiteral("QUANTIDADE"), quantity},
                                 {QStringLiteral("PRECO"), price}});
            }
            // Dates run from today back to 362 days before it, and qRound64(total * 100) / 100.0
            // rounds the summed doubles to whole cents. The items are inserted after the order row
            // they refer to by PEDIDO.
            execute(conn, DemoStmt::InsertPedido,
                    {{QStringLiteral("ID"), double(orderId)},
                     {QStringLiteral("CLIENTE"), double(c)},
                     {QStringLiteral("DATA"), today.addDays(-rng.next(363)).toString(Qt::ISODate)},
                     {QStringLiteral("VALOR"), qRound64(total * 100) / 100.0}});
            for (const db::Bindings& b : items)
                execute(conn, DemoStmt::InsertPedidoItem, b);
        }
    }
}

} // namespace

void seedErp(db::Connection& admin, const ErpSize& size)
{
    // The script runs first, since the rows are written into the tables it defines.
    runScript(admin, erpScript(admin.backend()));
    seedErpRows(admin, size.customers, size.ordersPerCustomerMax);
}

} // namespace velta::demo
