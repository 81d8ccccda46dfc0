// The demo templates: four report templates over the ERP tables that use every kind of
// parameter (their layouts are the .vrl files of reports/), and a customer contract as a
// document template.
#include "db/DbError.h"
#include "db/Query.h"
#include "demo/DemoStatements.h"
#include "demo/DemoTemplates.h"
#include "demo/OdtWriter.h"
#include "session/SharedRoutines.h"

#include <QDate>
#include <QFile>
#include <QStringList>

#include <map>

namespace velta::demo {

namespace {

// A customer's contract: the customer query's fields and the contract date, as placeholders.
const QStringList kContractText = {
    QStringLiteral("Contrato nº <<ID_CLIENTE>>"),
    QStringLiteral("CONTRATANTE: <<NOME>>, estabelecido(a) em <<CIDADE>> - <<UF>>."),
    QStringLiteral("CONTRATADA: Velta Distribuidora de Material de Escritório Ltda."),
    QStringLiteral("Cláusula 1ª - A CONTRATADA fornecerá à CONTRATANTE material de escritório "
                   "conforme os pedidos emitidos, dos quais <<PEDIDOS>> constam registrados até "
                   "esta data."),
    QStringLiteral("Cláusula 2ª - Os preços são os da tabela em vigor na data de cada pedido."),
    QStringLiteral("Cláusula 3ª - Fica eleito o foro da comarca de <<CIDADE>> para dirimir "
                   "qualquer dúvida deste contrato."),
    QStringLiteral("<<CIDADE>>, <<DATA_CONTRATO>>."),
    QString(),
    QStringLiteral("______________________________________"),
    QStringLiteral("<<NOME>>"),
};

// One contract for the chosen customer (a blank customer: one for every customer); the date
// parameter as dd/mm/yyyy text on either backend.
const char* const kContractSql =
    "SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, C.UF,\n"
    "  (SELECT COUNT(*) FROM VELTA.PEDIDO P WHERE P.ID_CLIENTE = C.ID_CLIENTE) AS PEDIDOS,\n"
    "  SUBSTR(D.DIA, 9, 2) || '/' || SUBSTR(D.DIA, 6, 2) || '/' || SUBSTR(D.DIA, 1, 4) AS DATA_CONTRATO\n"
    "FROM VELTA.CLIENTE C,\n"
    "  (SELECT CAST(DATE(:DATA_CONTRATO) AS VARCHAR(10)) AS DIA) D\n"
    "WHERE C.ID_CLIENTE = COALESCE(:ID_CLIENTE, C.ID_CLIENTE)\n"
    "ORDER BY C.ID_CLIENTE";

// The customers, as the lookups of the customer parameters list them.
const char* const kCustomersLookupSql =
    "SELECT C.ID_CLIENTE \"Código\", C.NOME \"Nome\" FROM VELTA.CLIENTE C ORDER BY C.NOME";

// A date default written as the day the demo content is made, less three months.
const char* const kThreeMonthsBack = "hoje-3m";

// A default equal to kThreeMonthsBack is replaced by a date, and qstrcmp compares text rather than
// pointers. Run on 15/05 it gives 15/02 of the same year. When the target month is shorter, Qt
// uses its last valid day, so 31/05 gives 28/02 or 29/02. Any other default passes through as
// UTF-8, and "" stays empty.
QString defaultValueOf(const DemoParam& p)
{
    if (qstrcmp(p.defaultValue, kThreeMonthsBack) == 0)
        return QDate::currentDate().addMonths(-3).toString(QStringLiteral("dd/MM/yyyy"));
    return QString::fromUtf8(p.defaultValue);
}

// Finds a folder key by its description through the FolderId statement and reads only the first
// row returned. A missing folder throws, which stops seedTemplate before the template row is
// inserted, although its sequence value has already been drawn.
double folderId(db::Connection& conn, const char* folder)
{
    db::Query q(conn, sqlOf(DemoStmt::FolderId, conn));
    q.bind(QStringLiteral("DESCRICAO"), QString::fromUtf8(folder));
    q.Open();
    if (!q.next())
        throw db::DbError(QStringLiteral("Pasta de demonstração %1 não encontrada.")
                              .arg(QString::fromUtf8(folder)));
    return q.value(0).toDouble();
}

// Reads the whole layout from the Qt resource path that layoutResource builds. If the resources
// were not registered or the name is wrong, open fails and this throws with that path.
QByteArray readLayout(const char* fileName)
{
    QFile file(layoutResource(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("Layout de demonstração %1 não encontrado.")
                              .arg(file.fileName()));
    return file.readAll();
}

} // namespace

// The vector is a function-local static, built on the first call and shared by every caller, so
// the contract document is zipped only once per process.
const std::vector<DemoTemplate>& demoTemplates()
{
    // Order inside an entry matters to seedTemplate. A query's master must be listed before that
    // query, as PEDIDO follows CLIENTE. A parameter's lookup may name any query of the template.
    // Parameter fields run: name, kind, label, default, order, width, internal flag, lookup query.
    // Report entries name a layout file; the document entry carries its bytes and file name
    // instead.
    static const std::vector<DemoTemplate> templates = {
        {"Clientes e pedidos", "PEDIDOS",
         {{"CLIENTE",
           "SELECT C.ID_CLIENTE, C.NOME, C.CIDADE, C.UF FROM VELTA.CLIENTE C ORDER BY C.UF, C.NOME",
           0, nullptr},
          {"PEDIDO",
           "SELECT P.ID_PEDIDO, P.ID_CLIENTE, P.DATA_PEDIDO, P.VALOR_TOTAL FROM VELTA.PEDIDO P "
           "WHERE P.ID_CLIENTE = :ID_CLIENTE ORDER BY P.DATA_PEDIDO, P.ID_PEDIDO",
           0, "CLIENTE"}},
         {{"ID_CLIENTE", "Numérico", "Cliente", "", 1, 60, 1, nullptr}},
         "R",
         "clientes_e_pedidos.vrl"},
        {"Pedidos por período", "PEDIDOS",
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
          // "%", the default, stands for every city, and the lookup says so.
          {"CIDADES",
           "SELECT '%' \"Cidade\", 'Todas' \"UF\"\n"
           "UNION SELECT DISTINCT C.CIDADE \"Cidade\", C.UF \"UF\" FROM VELTA.CLIENTE C ORDER BY 1",
           1, nullptr}},
         // From three months before the demo content was written (its orders go back a year).
         {{"DATA_INI", "Data", "Data inicial", kThreeMonthsBack, 1, 90, 0, nullptr},
          {"DATA_FIM", "Data", "Data final", "", 2, 90, 0, nullptr},
          {"UFS", "Lista de Valores", "Estados", "", 3, 60, 0, "ESTADOS"},
          {"CIDADE", "Caracter", "Cidade", "%", 4, 120, 0, "CIDADES"}},
         "R",
         "pedidos_por_periodo.vrl"},
        {"Pedidos do cliente", "PEDIDOS",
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
          {"CLIENTES", kCustomersLookupSql, 1, nullptr}},
         {{"ID_CLIENTE", "Numérico", "Cliente", "1", 1, 60, 0, "CLIENTES"},
          {"ID_PEDIDO", "Numérico", "Pedido", "", 2, 60, 1, nullptr}},
         "R",
         "pedidos_do_cliente.vrl"},
        {"Faturamento por estado", "RECIBOS",
         {{"FATURAMENTO",
           "SELECT C.UF, COUNT(P.ID_PEDIDO) AS PEDIDOS, SUM(P.VALOR_TOTAL) AS VALOR\n"
           "FROM VELTA.CLIENTE C JOIN VELTA.PEDIDO P ON P.ID_CLIENTE = C.ID_CLIENTE\n"
           "GROUP BY C.UF ORDER BY C.UF",
           0, nullptr}},
         {},
         "R",
         "faturamento_por_estado.vrl"},
        {"Contrato de fornecimento", "CONTRATOS",
         {{"CLIENTE", kContractSql, 0, nullptr}, {"CLIENTES", kCustomersLookupSql, 1, nullptr}},
         {{"ID_CLIENTE", "Numérico", "Cliente", "1", 1, 60, 0, "CLIENTES"},
          {"DATA_CONTRATO", "Data", "Data do contrato", "", 2, 90, 0, nullptr}},
         "D",
         nullptr,
         makeOdtDocument(kContractText, QStringLiteral("CONTRATO DE FORNECIMENTO")),
         "contrato.odt"},
    };
    return templates;
}

// The file name is appended as is, so "contrato.vrl" gives ":/velta/demo/reports/contrato.vrl", a
// Qt resource path.
QString layoutResource(const char* fileName)
{
    return QStringLiteral(":/velta/demo/reports/") + QString::fromUtf8(fileName);
}

// Writes the template row, then its queries, then its parameters. Query rows take the template key
// as MODELO. The MASTER and QUERY columns take keys of query rows already written, found by name,
// so this order of steps cannot change.
void seedTemplate(db::Connection& conn, const DemoTemplate& t)
{
    const double modelo = NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO"));
    // A template with a layout stores that file's bytes as MODELO; otherwise it stores document,
    // which is empty for a report without a layout. A missing fileName is bound as a null of type
    // QString rather than as an empty string.
    execute(conn, DemoStmt::InsertModelo,
            {{QStringLiteral("ID"), modelo},
             {QStringLiteral("PASTA"), folderId(conn, t.folder)},
             {QStringLiteral("DESCRICAO"), QString::fromUtf8(t.description)},
             {QStringLiteral("TIPO"), QString::fromUtf8(t.tipo)},
             {QStringLiteral("NOME_ARQUIVO"), t.fileName ? QVariant(QString::fromUtf8(t.fileName))
                                                         : QVariant(QMetaType::fromType<QString>())},
             {QStringLiteral("MODELO"), t.layout ? readLayout(t.layout) : t.document}});
    // Maps each query name to its key, filled while the queries are written. A name used twice
    // keeps the later key.
    std::map<QString, double> queryIds;
    for (const DemoQuery& q : t.queries) {
        const double id = NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_QUERY"));
        // The key is entered before MASTER is resolved, so a master can be found only among this
        // and earlier queries. at() throws std::out_of_range if, for example, PEDIDO is listed
        // before CLIENTE.
        queryIds[QString::fromUtf8(q.name)] = id;
        execute(conn, DemoStmt::InsertQuery,
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("MODELO"), modelo},
                 {QStringLiteral("NOME"), QString::fromUtf8(q.name)},
                 {QStringLiteral("PESQUISA"), q.pesquisa},
                 {QStringLiteral("COMANDO_SQL"), QString::fromUtf8(q.sql)},
                 {QStringLiteral("MASTER"), q.master ? QVariant(queryIds.at(QString::fromUtf8(q.master)))
                                                     : QVariant(QMetaType::fromType<double>())}});
    }
    // Parameters come after every query has been written, so any query of the template can serve
    // as a lookup.
    for (const DemoParam& p : t.params) {
        // PESQUISA is 1 exactly when the parameter has a lookup query. A missing lookup binds
        // QUERY as a null of type double.
        execute(conn, DemoStmt::InsertParametro,
                {{QStringLiteral("ID"),
                  NextSequenceValue(conn, QStringLiteral("VELTA.SQ_MODELO_DOCUMENTO_PARAMETRO"))},
                 {QStringLiteral("MODELO"), modelo},
                 {QStringLiteral("QUERY"), p.lookupQuery
                                               ? QVariant(queryIds.at(QString::fromUtf8(p.lookupQuery)))
                                               : QVariant(QMetaType::fromType<double>())},
                 {QStringLiteral("NOME"), QString::fromUtf8(p.name)},
                 {QStringLiteral("TIPO"), QString::fromUtf8(p.tipo)},
                 {QStringLiteral("VALOR_DEFAULT"), defaultValueOf(p)},
                 {QStringLiteral("LABEL"), QString::fromUtf8(p.label)},
                 {QStringLiteral("ORDEM"), p.order},
                 {QStringLiteral("TAMANHO"), double(p.width)},
                 {QStringLiteral("INTERNO"), p.internal},
                 {QStringLiteral("PESQUISA"), p.lookupQuery ? 1 : 0}});
    }
}

} // namespace velta::demo
