/*
 * Prepares the data objects a template run needs. For each stored data query it creates a named
 * dataset and data source, plus a report pipeline for kind "R", as children of an owner object. It
 * types and defaults their parameters from catalogue rows and links each detail to its master.
 * Panel values built from parameter rows reach the datasets through ApplyValues, or reach SQL text
 * as literals through substitutePanelValues, and list inputs are staged through
 * ClearInClause/AddInClauseValue. Every object is found later only by its name among the owner's
 * direct children. Creation must come before applying values, refreshing or removal, and a master
 * must be created before its details.
 */
#include "printing/QueryPreparation.h"

#include "db/ClientDataSet.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlResult>

#include <sqlite3.h>

#include <cmath>

namespace velta {

namespace {

// The bind name under which every catalogue query here receives the template id.
const QString kIdModelo = QStringLiteral("ID_MODELO_DOCUMENTO");

// Lets catalogue NOME values match dataset parameter names regardless of surrounding blanks and
// case.
QString upperName(const QString& s)
{
    return s.trimmed().toUpper();
}

// Reads through double so that numbers stored as text or float both convert; 3.7 gives 3. A null
// or non-numeric value gives `fallback`, so a null TAMANHO becomes 50 rather than 0.
int intOf(const QVariant& v, int fallback = 0)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && !v.isNull() ? int(d) : fallback;
}

// A linear scan in which the first control of a name wins. The pointer points into `panel` and is
// valid only while the panel is unchanged.
const PanelValue* findControl(const PanelValues& panel, const QString& name,
                              Qt::CaseSensitivity cs)
{
    for (const PanelValue& p : panel)
        if (p.name.compare(name, cs) == 0)
            return &p;
    return nullptr;
}

// Doubles inner quotes, so O'Brien becomes 'O''Brien'.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// isLetterOrNumber also accepts non-ASCII letters, so accented parameter names count as one
// marker.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// SQLite keeps dates as ISO texts and reports such columns as text: the columns of `sql` that
// come straight from a column declared DATE, DATETIME or TIMESTAMP are declared on the dataset
// as dates, so that it reads them into dates as PostgreSQL delivers them. A statement that
// does not compile declares nothing (its open reports the error).
void declareDateColumns(db::Connection& conn, db::ClientDataSet& ds, const QString& sql)
{
    if (conn.backend() != db::Backend::SQLite)
        return;
    try {
        db::Query q(conn, sql);
        q.Prepare();
        // The QSqlResult handle of the prepared statement; only the SQLite driver stores a
        // sqlite3_stmt* in it.
        const QVariant handle = q.raw().result()->handle();
        // Checking the type name first makes the cast of constData below match what the variant
        // holds.
        if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
            return;
        sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
        if (!stmt)
            return;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const char* declared = sqlite3_column_decltype(stmt, i);
            if (!declared)
                continue;
            // Compared trimmed and upper-cased, so "timestamp with time zone" still counts as
            // DateTime.
            const QByteArray type = QByteArray(declared).trimmed().toUpper();
            db::FieldType fieldType;
            if (type == "DATE")
                fieldType = db::FieldType::Date;
            else if (type == "DATETIME" || type.startsWith("TIMESTAMP"))
                fieldType = db::FieldType::DateTime;
            else
                continue;
            // Quotes are removed so that a quoted alias matches the field name the dataset uses.
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i)).remove(QLatin1Char('"'));
            // A field the dataset already declares keeps its own type.
            if (!ds.FindField(name))
                ds.AddField(name, fieldType);
        }
    } catch (const std::exception&) {
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Panel values

PanelValue PanelValue::textInput(QString name, QString text)
{
    PanelValue v;
    v.name = std::move(name);
    v.kind = Kind::Text;
    v.text = std::move(text);
    return v;
}

PanelValue PanelValue::numberInput(QString name, QString text)
{
    // Built on textInput, so the kind stays Text; the numeric flag alone switches ApplyValues and
    // substitutePanelValues to number handling.
    PanelValue v = textInput(std::move(name), std::move(text));
    v.numeric = true;
    return v;
}

PanelValue PanelValue::dateInput(QString name, QDate date)
{
    PanelValue v;
    v.name = std::move(name);
    v.kind = Kind::Date;
    v.date = date;
    // The text keeps the dd/MM/yyyy form; ApplyValues binds it as a string to a parameter that is
    // not DateTime.
    v.text = date.toString(QStringLiteral("dd/MM/yyyy"));
    return v;
}

PanelValue PanelValue::listInput(QString name, QStringList lines, qint32 key)
{
    PanelValue v;
    v.name = std::move(name);
    v.kind = Kind::List;
    v.lines = std::move(lines);
    v.text = v.lines.join(QLatin1Char('\n'));
    v.key = key;
    return v;
}

bool panelKindOf(const QString& tipo, PanelValue::Kind* kind)
{
    const QString t = tipo.toUpper(); // QString::toUpper maps é to É as well
    // No trimming, so "Caracter" matches but "Caracter " gives no input.
    if (t == QStringLiteral("CARACTER") || t == QStringLiteral("NUMÉRICO"))
        *kind = PanelValue::Kind::Text;
    else if (t == QStringLiteral("DATA"))
        *kind = PanelValue::Kind::Date;
    else if (t == QStringLiteral("LISTA DE VALORES"))
        *kind = PanelValue::Kind::List;
    else
        return false;
    return true;
}

bool isNumericTipo(const QString& tipo)
{
    return tipo.toUpper() == QStringLiteral("NUMÉRICO");
}

std::optional<double> parseLocalNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Whatever the locale accepts wins, so "1.500" under a locale with "." as group separator
    // reads as 1500.
    double value = locale.toDouble(t, &ok);
    if (!ok) {
        // The fallback refuses group separators, so "1,234" is not read as 1234 here.
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        value = plain.toDouble(t, &ok);
    }
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QVariant numericParameterValue(const QString& name, const QString& text)
{
    // A null that still carries the double type, so the parameter is bound as a typed NULL.
    if (text.trimmed().isEmpty())
        return QVariant(QMetaType::fromType<double>());
    if (const std::optional<double> value = parseLocalNumber(text))
        return *value;
    throw db::DbError(QCoreApplication::translate("velta::QueryPreparation",
                                                  "O valor \"%1\" do parâmetro %2 não é um número.")
                          .arg(text, name));
}

std::vector<ParameterRow> readParameterRows(db::Connection& conn, double templateId,
                                            Stmt statement)
{
    db::Query q(conn, sqlOf(statement, conn));
    q.bind(kIdModelo, templateId);
    q.Open();
    std::vector<ParameterRow> rows;
    while (q.next()) {
        ParameterRow r;
        r.name = q.value(QStringLiteral("NOME")).toString();
        r.label = q.value(QStringLiteral("LABEL")).toString();
        r.tipo = q.value(QStringLiteral("TIPO")).toString();
        r.defaultValue = q.value(QStringLiteral("VALOR_DEFAULT")).toString();
        // A null or non-numeric TAMANHO gives the width 50.
        r.width = intOf(q.value(QStringLiteral("TAMANHO")), 50);
        r.order = intOf(q.value(QStringLiteral("ORDEM")));
        // Only the value 1 means a lookup; null or any other number means none.
        r.hasLookup = intOf(q.value(QStringLiteral("PESQUISA_DESCRICAO"))) == 1;
        r.lookupQueryId = q.value(QStringLiteral("ID_MODELO_DOCUMENTO_QUERY")).toDouble();
        r.templateKind = q.value(QStringLiteral("TIPO_MODELO")).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

// "05/03/2024" is read day-first; "2024-03-05" through the ISO form; an empty or unreadable text
// gives today.
QDate defaultDateOf(const QString& defaultValue)
{
    const QString t = defaultValue.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : QDate::currentDate();
}

PanelValues defaultPanelValues(const std::vector<ParameterRow>& rows)
{
    PanelValues panel;
    for (const ParameterRow& r : rows) {
        PanelValue::Kind kind;
        // A row whose TIPO has no input is dropped, so the panel can be shorter than `rows`.
        if (!panelKindOf(r.tipo, &kind))
            continue;
        switch (kind) {
        case PanelValue::Kind::Text:
            panel.push_back(isNumericTipo(r.tipo) ? PanelValue::numberInput(r.name, r.defaultValue)
                                                  : PanelValue::textInput(r.name, r.defaultValue));
            break;
        case PanelValue::Kind::Date:
            panel.push_back(PanelValue::dateInput(r.name, defaultDateOf(r.defaultValue)));
            break;
        case PanelValue::Kind::List:
            // ORDEM becomes the staging key under which StageLists later writes the lines.
            panel.push_back(PanelValue::listInput(r.name, {}, r.order));
            break;
        }
    }
    return panel;
}

// ---------------------------------------------------------------------------------------------
// Pipeline over a data source

void openNamingQuery(db::ClientDataSet& dataSet, const QString& queryName)
{
    // Only DbError is rewrapped, keeping its native code; other exceptions pass through unchanged.
    try {
        dataSet.Open();
    } catch (const db::DbError& e) {
        throw db::DbError(QCoreApplication::translate("velta::QueryPreparation",
                                                      "A consulta %1 do modelo falhou: %2")
                              .arg(queryName, e.text()),
                          e.nativeCode());
    }
}

DataSetPipeline::DataSetPipeline(QString userName, db::DataSource* source, QObject* parent)
    : QObject(parent), userName_(std::move(userName)), source_(source)
{
}

db::ClientDataSet* DataSetPipeline::dataSet() const
{
    // source_ is a QPointer, so after RemoveDataSources deletes the data source this throws a
    // ReportError instead of reaching freed memory.
    db::ClientDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds)
        throw report::ReportError(
            QStringLiteral("O pipeline %1 não tem conjunto de dados.").arg(userName_));
    return ds;
}

QStringList DataSetPipeline::fieldNames() const
{
    db::ClientDataSet* ds = dataSet();
    // Field names are known only once the dataset has run.
    if (!ds->Active())
        openNamingQuery(*ds, userName_);
    return ds->FieldNames();
}

void DataSetPipeline::open()
{
    db::ClientDataSet* ds = dataSet();
    if (!ds->Active())
        openNamingQuery(*ds, userName_);
    // linkedField_ is set only by an agreeing linkToMaster, and the check waits for open because
    // fields exist only then.
    if (!linkedField_.isEmpty() && !ds->FindField(linkedField_))
        throw report::ReportError(
            QStringLiteral("O layout liga a consulta %1 pelo campo %2, que ela não tem (campos: %3).")
                .arg(userName_, linkedField_, ds->FieldNames().join(QStringLiteral(", "))));
}

void DataSetPipeline::linkToMaster(report::Pipeline* master, const QString& masterField,
                                   const QString& detailField)
{
    db::ClientDataSet* ds = dataSet();
    db::DataSource* chainSource = ds->MasterSource();
    db::ClientDataSet* chainMaster = chainSource ? chainSource->DataSet() : nullptr;
    const auto* masterPipe = dynamic_cast<const DataSetPipeline*>(master);
    const QString masterName = master ? master->userName() : QString();
    const QString given = QStringLiteral("link detail=\"%1\" master=\"%2\" masterField=\"%3\" "
                                         "detailField=\"%4\"")
                              .arg(userName_, masterName, masterField, detailField);
    // The chain's own master query and the fields of it that this query's parameters take.
    QString chainMasterName;
    // The master's query name is its dataset object name without the prefix: "RBspd_PEDIDO" gives
    // "PEDIDO".
    if (chainMaster)
        chainMasterName = chainMaster->objectName().mid(QueryPreparation::kDataSetPrefix.size());
    QStringList taken;
    for (const db::Param& p : ds->Params()) // a parameter without a value takes the master's
        if (!p.Bound() && !taken.contains(p.Name(), Qt::CaseInsensitive))
            taken << p.Name();
    // The master is compared by dataset, not by name.
    const bool sameMaster = chainMaster && masterPipe && masterPipe->source_
        && masterPipe->source_->DataSet() == chainMaster;
    // When the link agrees, nothing else is linked here, because the records already follow the
    // chain's master.
    if (sameMaster && taken.contains(masterField, Qt::CaseInsensitive)) {
        linkedField_ = detailField;
        return;
    }
    // Otherwise the error explains the chain: not a detail, a detail taking no master field, or
    // the links that would agree.
    QString chain;
    if (!chainMaster) {
        chain = QStringLiteral("a consulta %1 não é detalhe de outra consulta do modelo, e não "
                               "leva link").arg(userName_);
    } else if (taken.isEmpty()) {
        chain = QStringLiteral("a consulta %1 é detalhe de %2, mas não recebe nenhum campo dela "
                               "(nenhum parâmetro :CAMPO no seu SQL)").arg(userName_, chainMasterName);
    } else {
        // Each suggested link uses the taken field on both sides. For ITENS under PEDIDO taking
        // ID_PEDIDO, it suggests masterField="ID_PEDIDO" detailField="ID_PEDIDO".
        QStringList lines;
        for (const QString& field : taken)
            lines << QStringLiteral("link detail=\"%1\" master=\"%2\" masterField=\"%3\" "
                                    "detailField=\"%3\"")
                         .arg(userName_, chainMasterName, field);
        chain = QStringLiteral("a cadeia de consultas do modelo liga %1 a %2 por %3: %4")
                    .arg(userName_, chainMasterName, taken.join(QStringLiteral(", ")),
                         lines.join(QStringLiteral(" ou ")));
    }
    throw report::ReportError(QStringLiteral("O layout diz %1, mas %2.").arg(given, chain));
}

bool DataSetPipeline::isOpen() const
{
    // Unlike dataSet(), this never throws; a withdrawn source reads as closed.
    return source_ && source_->DataSet() && source_->DataSet()->Active();
}

void DataSetPipeline::first()
{
    // Opening here lets a report start with first() without calling open().
    open();
    dataSet()->First();
}

void DataSetPipeline::next()
{
    dataSet()->Next();
}

bool DataSetPipeline::eof() const
{
    db::ClientDataSet* ds = dataSet();
    // Reading never opens: an inactive or empty dataset counts as ended.
    return !ds->Active() || ds->IsEmpty() || ds->Eof();
}

QVariant DataSetPipeline::value(int field) const
{
    // At the end, or with an index out of range, the result is an invalid QVariant.
    if (eof())
        return {};
    db::ClientDataSet* ds = dataSet();
    if (field < 0 || field >= ds->FieldCount())
        return {};
    return ds->FieldAt(field).Value();
}

// ---------------------------------------------------------------------------------------------
// Preparation

QueryPreparation::QueryPreparation(db::Connection* connection, QObject* owner, QObject* parent)
    : QObject(parent), conn_(connection), owner_(owner ? owner : this)
{
    // owner_ falls back to this object, so the data objects then become its own children.
    setObjectName(QStringLiteral("QueryPreparation"));
}

QObject* QueryPreparation::findObject(const QString& name) const
{
    // An empty name never matches, which also keeps withdrawn objects, whose names are cleared,
    // out of reach.
    if (name.isEmpty())
        return nullptr;
    // Only direct children are searched, exact case, and the first match wins.
    for (QObject* child : owner_->children())
        if (child->objectName() == name)
            return child;
    return nullptr;
}

db::SimpleDataSet* QueryPreparation::findDataSet(const QString& queryName) const
{
    // qobject_cast gives nullptr when the child of that name has another type.
    return qobject_cast<db::SimpleDataSet*>(findObject(kDataSetPrefix + queryName));
}

db::DataSource* QueryPreparation::findDataSource(const QString& queryName) const
{
    return qobject_cast<db::DataSource*>(findObject(kDataSourcePrefix + queryName));
}

DataSetPipeline* QueryPreparation::findPipeline(const QString& queryName) const
{
    return qobject_cast<DataSetPipeline*>(findObject(kPipelinePrefix + queryName));
}

std::vector<DataSetPipeline*> QueryPreparation::pipelines() const
{
    std::vector<DataSetPipeline*> all;
    // children() keeps insertion order, which is creation order here.
    for (QObject* child : owner_->children())
        if (auto* p = qobject_cast<DataSetPipeline*>(child);
            p && p->objectName().startsWith(kPipelinePrefix))
            all.push_back(p);
    return all;
}

std::vector<QueryPreparation::QueryRow> QueryPreparation::DataQueries(double TemplateId)
{
    db::Query q(*conn_, sqlOf(Stmt::PrintQueryDataSources, *conn_));
    q.bind(kIdModelo, TemplateId);
    q.Open();
    std::vector<QueryRow> rows; // read whole: the caller runs statements of its own
    while (q.next())
        rows.push_back({q.value(QStringLiteral("NOME")).toString(),
                        q.value(QStringLiteral("NOME_MASTER")).toString(),
                        q.value(QStringLiteral("COMANDO_SQL")).toString()});
    return rows;
}

void QueryPreparation::CreateQueryDataSources(const QString& Kind, double TemplateId)
{
    CreateDataSources(DataQueries(TemplateId), Kind, TemplateId);
}

void QueryPreparation::CreateDataSources(const std::vector<QueryRow>& Queries,
                                         const QString& Kind, double TemplateId)
{
    for (const QueryRow& row : Queries) {
        const QString& name = row.name;
        const QString& master = row.master;
        // All three names are checked before anything is made for this row, so a clash throws with
        // no object of this row created, while earlier rows stay created.
        for (const QString& prefix : {kDataSetPrefix, kDataSourcePrefix, kPipelinePrefix})
            if (findObject(prefix + name))
                throw db::DbError(
                    tr("Já existe um componente chamado %1.").arg(prefix + name));

        auto* ds = new db::SimpleDataSet(conn_, owner_);
        ds->setObjectName(kDataSetPrefix + name);
        ds->setCommandText(row.sql);
        // Dates are declared before parameters are typed, so they come from the command text as
        // stored.
        declareDateColumns(*conn_, *ds, row.sql);
        if (!master.isEmpty()) {
            // The details follow their master through RefreshDetailDataSets.
            ds->setRefreshOnMasterScroll(false);
            // When the master is not made yet or does not exist, findDataSource gives nullptr.
            ds->setMasterSource(findDataSource(master));
        } else {
            // Only top-level datasets drive their details, through this handler capturing this
            // preparation.
            ds->AfterScroll = [this](db::ClientDataSet* d) { RefreshDetailDataSets(d); };
        }
        // Runs the template's parameter catalogue query once per dataset.
        typeParameters(*ds, TemplateId);

        auto* source = new db::DataSource(ds, owner_);
        source->setObjectName(kDataSourcePrefix + name);
        // Exact case: only "R" creates a pipeline.
        if (Kind == QLatin1String("R")) {
            auto* pipe = new DataSetPipeline(name, source, owner_);
            pipe->setObjectName(kPipelinePrefix + name);
        }
    }
}

void QueryPreparation::typeParameters(db::SimpleDataSet& ds, double templateId)
{
    db::Query q(*conn_, sqlOf(ParameterStatement, *conn_));
    q.bind(kIdModelo, templateId);
    q.Open();
    while (q.next()) {
        try {
            const QString name = upperName(q.value(QStringLiteral("NOME")).toString());
            db::Param* param = nullptr;
            for (db::Param& p : ds.Params())
                if (p.Name().toUpper() == name) {
                    param = &p;
                    break;
                }
            // Catalogue rows for parameters this dataset's SQL does not have are skipped.
            if (!param)
                continue;
            const QString tipo = q.value(QStringLiteral("TIPO")).toString();
            // Compared in stored case, unlike panelKindOf; any other TIPO leaves the parameter's
            // type as it is.
            if (tipo == QStringLiteral("Caracter"))
                param->setDataType(db::ParamType::String);
            else if (tipo == QStringLiteral("Numérico"))
                param->setDataType(db::ParamType::Float);
            else if (tipo == QStringLiteral("Data"))
                param->setDataType(db::ParamType::DateTime);
            // Internal parameters, with a non-zero flag, keep their value and get no default.
            if (intOf(q.value(QStringLiteral("PARAMETRO_INTERNO"))) == 0) {
                const QString def = q.value(QStringLiteral("VALOR_DEFAULT")).toString();
                const std::optional<double> number = param->DataType() == db::ParamType::Float
                    ? parseLocalNumber(def)
                    : std::nullopt;
                // For a Float parameter under pt_BR, "1,5" binds 1.5, "abc" binds the text "abc",
                // and an empty default binds a null value.
                param->setValue(def.isEmpty() ? QVariant()
                                : number     ? QVariant(*number)
                                             : QVariant(def));
            }
        } catch (const std::exception&) {
            // One parameter row that cannot be handled leaves the others as they are.
        }
    }
}

void QueryPreparation::ApplyParameterValues(const QString& /*Kind*/, double TemplateId,
                                             const PanelValues& panel)
{
    db::Query q(*conn_, sqlOf(Stmt::PrintApplyQueries, *conn_));
    q.bind(kIdModelo, TemplateId);
    q.Open();
    QStringList names;
    // Only the query names come from the catalogue; ApplyValues does the work.
    while (q.next())
        names << q.value(QStringLiteral("NOME")).toString();
    ApplyValues(names, panel);
}

void QueryPreparation::ApplyValues(const QStringList& QueryNames, const PanelValues& panel)
{
    for (const QString& name : QueryNames) {
        db::SimpleDataSet* ds = findDataSet(name);
        if (!ds)
            continue;
        // Closing first makes the next open run with the new values.
        ds->Close();
        for (db::Param& p : ds->Params()) {
            const PanelValue* control = findControl(panel, p.Name(), Qt::CaseInsensitive);
            if (!control)
                continue;
            // A date binds as a midnight QDateTime only to a DateTime parameter; otherwise its
            // dd/MM/yyyy text is bound as a string.
            if (p.DataType() == db::ParamType::DateTime && control->kind == PanelValue::Kind::Date)
                p.setValue(QDateTime(control->date, QTime(0, 0)));
            else if (control->kind == PanelValue::Kind::Text
                     && (control->numeric || p.DataType() == db::ParamType::Float))
                // Read once, the local way, and bound as a number.
                p.setValue(numericParameterValue(control->name, control->text));
            else
                p.setAsString(control->text);
        }
    }
    // Lists are staged once, after all datasets have their values.
    StageLists(panel);
}

void QueryPreparation::StageLists(const PanelValues& panel)
{
    for (const PanelValue& p : panel) {
        if (p.kind != PanelValue::Kind::List)
            continue;
        // Clearing first replaces the lines of an earlier run; two list inputs with the same key
        // leave only the second's lines.
        ClearInClause(*conn_, p.key);
        for (const QString& line : p.lines)
            AddInClauseValue(*conn_, p.key, line);
    }
}

void QueryPreparation::RemoveQueryDataSources(double TemplateId)
{
    // Template 0 stands for none, so no catalogue query runs.
    if (TemplateId == 0)
        return;
    db::Query q(*conn_, sqlOf(Stmt::PrintRemoveQueries, *conn_));
    q.bind(kIdModelo, TemplateId);
    q.Open();
    QStringList names;
    while (q.next())
        names << q.value(QStringLiteral("NOME")).toString();
    RemoveDataSources(names);
}

void QueryPreparation::RemoveDataSources(const QStringList& QueryNames)
{
    for (const QString& name : QueryNames)
        for (const QString& prefix : {kDataSetPrefix, kDataSourcePrefix, kPipelinePrefix})
            if (QObject* o = findObject(prefix + name)) {
                // Withdrawn: no longer found by name, so the next run can take the name.
                o->setObjectName(QString());
                delete o;
            }
}

void QueryPreparation::RefreshDetailDataSets(db::ClientDataSet* DataSet)
{
    // The master's query name is its dataset object name without the prefix.
    const QString master = DataSet->objectName().mid(kDataSetPrefix.size());
    db::Query q(*conn_, sqlOf(DetailStatement, *conn_));
    q.bind(QStringLiteral("NOME"), master);
    q.Open();
    QStringList details;
    while (q.next())
        details << q.value(QStringLiteral("NOME")).toString();
    for (const QString& name : details) {
        db::SimpleDataSet* ds = findDataSet(name);
        if (!ds)
            continue;
        try {
            // Opening a closed detail reads it with the master's current values already.
            if (!ds->Active())
                ds->Open();
            else
                ds->Refresh();
        } catch (const std::exception&) {
            // A detail that fails here fails again, visibly, when the report reads it.
        }
    }
}

QString QueryPreparation::BuildListLookupSql(const QString& ParameterName, qint32 TemplateId,
                                              const PanelValues& panel)
{
    db::Query q(*conn_, sqlOf(Stmt::PrintListLookupSql, *conn_));
    q.bind(QStringLiteral("NOME"), ParameterName);
    q.bind(kIdModelo, TemplateId);
    q.Open();
    QString sql;
    // With no catalogue row, the SQL stays empty and substitution returns it empty.
    if (q.next())
        sql = q.value(QStringLiteral("COMANDO_SQL")).toString();
    sql = substitutePanelValues(sql, panel, conn_->backend());
    // Staged before returning, so the lists are in place when the caller runs the SQL.
    StageLists(panel);
    return sql;
}

// ---------------------------------------------------------------------------------------------
// Substitution

QString dateLiteral(const QDate& date, db::Backend backend)
{
    // 2024-03-05 gives DATE '2024-03-05' for PostgreSQL and '2024-03-05' otherwise.
    const QString iso = quoted(date.toString(Qt::ISODate));
    return backend == db::Backend::PostgreSQL ? QStringLiteral("DATE ") + iso : iso;
}

QString substitutePanelValues(const QString& sql, const PanelValues& panel, db::Backend backend)
{
    // Plain numbers only: "42" and "-3.5" match, while "1,5" and "1e3" do not.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    auto literalOf = [&](const PanelValue& p) -> QString {
        switch (p.kind) {
        case PanelValue::Kind::Date:
            return dateLiteral(p.date, backend);
        case PanelValue::Kind::List:
            // Only the first line is used; an empty list gives ''.
            return quoted(p.lines.isEmpty() ? QString() : p.lines.first());
        case PanelValue::Kind::Text:
            break;
        }
        if (p.numeric) {
            const QVariant v = numericParameterValue(p.name, p.text);
            // An empty numeric input writes NULL; "1,5" under pt_BR writes 1.5.
            return v.isNull() ? QStringLiteral("NULL")
                              : QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        }
        const QString t = p.text.trimmed();
        // A text input that already looks like a plain number goes in unquoted.
        return number.match(t).hasMatch() ? t : quoted(p.text);
    };

    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // An unclosed quote copies the rest of the text. A doubled quote ends one literal and
        // opens the next, so it is still copied whole.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) { // copy a quoted literal whole
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            out += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // Copying "::" whole keeps x::date from being read as the marker :date.
        if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) { // a cast
            out += QStringLiteral("::");
            i += 2;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isIdentChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // A name with no control is copied unchanged, so ":ID" stays for the database to bind.
            if (const PanelValue* p = findControl(panel, name, Qt::CaseSensitive))
                out += literalOf(*p);
            else
                out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace velta
