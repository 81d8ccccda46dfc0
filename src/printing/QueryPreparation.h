#pragma once
// Query preparation for a template run: the named data objects of each data query of a
// template ("RBspd_" dataset, "RBds_" data source and, for report templates, "RBpp_" report
// pipeline, + the query's NOME), their parameters typed and defaulted, the master/detail link,
// the panel's values copied in, value lists staged in VELTA.CLAUSULA_IN, and the withdrawal of
// the objects at the end of a run.
//
// The objects are children of an owner object (the printing screen, or the preparation itself
// when nothing else owns them) and are found there by name. The printing screen and the
// headless `velta-docs print` share this class, so both prepare a template the same way.
#include "db/Connection.h"
#include "db/DataSource.h"
#include "report/Pipeline.h"
#include "session/Statements.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

namespace velta::db {
class SimpleDataSet;
}

namespace velta {

// One input of the parameter panel, as the preparation reads it.
struct PanelValue {
    enum class Kind { Text, Date, List };
    QString name;      // the control's name (the parameter's NOME)
    Kind kind = Kind::Text;
    QString text;      // Text: the edit's text; Date: the date as shown; List: lines joined by "\n"
    QDate date;        // Date: the input's date
    QStringList lines; // List: the lines, in order
    qint32 key = 0;    // List: the staging key (the parameter's ORDEM)
    bool numeric = false; // Text: the input of a "Numérico" parameter (the text is a number
                          // typed the local way)

    static PanelValue textInput(QString name, QString text);
    static PanelValue numberInput(QString name, QString text);
    static PanelValue dateInput(QString name, QDate date);
    static PanelValue listInput(QString name, QStringList lines, qint32 key);
};
using PanelValues = std::vector<PanelValue>;

// The panel's kind of input for a parameter row's TIPO, compared in upper case (accents
// included): "CARACTER" and "NUMÉRICO" give a text edit, "DATA" a date input, "LISTA DE
// VALORES" a list input; anything else gives no input (false).
bool panelKindOf(const QString& tipo, PanelValue::Kind* kind);
// Whether TIPO is "Numérico" (compared as panelKindOf does).
bool isNumericTipo(const QString& tipo);

// A number typed the local way, read by `locale` (the process's locale by default: "1,5" and
// "1.234,56" under pt_BR), or, only when the locale refuses the text, in the plain form "1.5"
// without group separators that stored defaults and scripts use. Blanks around it are ignored.
// Nothing for an empty text or one that is no number ("abc", "1.2.3").
std::optional<double> parseLocalNumber(const QString& text, const QLocale& locale = QLocale());

// The value a "Numérico" parameter is bound with: the number read by parseLocalNumber, a null
// number for an empty text, and a db::DbError naming the parameter for a text that is no number.
QVariant numericParameterValue(const QString& name, const QString& text);

// A visible parameter row of a template, in panel order (ORDEM).
struct ParameterRow {
    QString name;          // NOME
    QString label;         // LABEL
    QString tipo;          // TIPO as stored
    QString defaultValue;  // VALOR_DEFAULT
    int width = 50;        // TAMANHO
    int order = 0;         // ORDEM
    bool hasLookup = false;   // PESQUISA_DESCRICAO = 1
    double lookupQueryId = 0; // ID_MODELO_DOCUMENTO_QUERY
    QString templateKind;     // TIPO of the template (TIPO_MODELO)
};
// `statement`: the catalogue entry that reads them (the printing screen's by default).
std::vector<ParameterRow> readParameterRows(db::Connection& conn, double templateId,
                                            Stmt statement = Stmt::PrintParameters);

// The date a date input opens with: VALOR_DEFAULT when it holds a date (dd/mm/yyyy or
// yyyy-mm-dd), else today's date.
QDate defaultDateOf(const QString& defaultValue);

// The panel a template shows before the user touches it: text inputs hold VALOR_DEFAULT,
// date inputs defaultDateOf(VALOR_DEFAULT), list inputs nothing.
PanelValues defaultPanelValues(const std::vector<ParameterRow>& rows);

// Opens the dataset of a template's query; a database error names the query ("A consulta
// PEDIDO do modelo falhou: ...").
void openNamingQuery(db::ClientDataSet& dataSet, const QString& queryName);

// A report pipeline over a data source: user name = the query's NOME; it opens its dataset
// when the report first needs data. Field values are those of the dataset's current record.
class DataSetPipeline : public QObject, public report::Pipeline {
    Q_OBJECT
public:
    DataSetPipeline(QString userName, db::DataSource* source, QObject* parent = nullptr);
    db::DataSource* dataSource() const { return source_; }

    QString userName() const override { return userName_; }
    QStringList fieldNames() const override;
    void open() override;
    bool isOpen() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(int field) const override;
    // A layout's link over the query chain: it agrees when `master` is the pipeline of this
    // query's master query and masterField is a field of it that this query's parameters take
    // (":FIELD" in its SQL); the detail field must be one of this query's fields (checked when
    // it opens). A link that does not agree is a report::ReportError that says which link
    // the chain makes. The records follow the master through the chain either way.
    void linkToMaster(report::Pipeline* master, const QString& masterField,
                      const QString& detailField) override;

private:
    db::ClientDataSet* dataSet() const;
    QString userName_;
    QPointer<db::DataSource> source_;
    QString linkedField_; // the detail field of an agreeing link, checked at open
};

class QueryPreparation : public QObject {
    Q_OBJECT
public:
    static inline const QString kDataSetPrefix = QStringLiteral("RBspd_");
    static inline const QString kDataSourcePrefix = QStringLiteral("RBds_");
    static inline const QString kPipelinePrefix = QStringLiteral("RBpp_");

    // `owner` holds the data objects (nullptr: this object holds them).
    explicit QueryPreparation(db::Connection* connection, QObject* owner = nullptr,
                               QObject* parent = nullptr);

    // One data query of a template: its NOME, its master's NOME (empty for a top-level query)
    // and its COMANDO_SQL.
    struct QueryRow {
        QString name;
        QString master;
        QString sql;
    };

    db::Connection& connection() const { return *conn_; }
    QObject* owner() const { return owner_; }

    // The catalogue entries the preparation runs to type a template's parameters and to find
    // the details of a master; the template designer gives its own (its program number).
    Stmt ParameterStatement = Stmt::PrintQueryParameters;
    Stmt DetailStatement = Stmt::PrintDetailQueries;

    // The template's data queries (every query but the lookup ones), top-level first.
    std::vector<QueryRow> DataQueries(double TemplateId);
    // Creates the objects of every data query of the template (Kind "R" adds the pipelines),
    // types their parameters and gives them their defaults. A second query of the same name
    // fails (DbError) while the first's objects exist.
    void CreateQueryDataSources(const QString& Kind, double TemplateId);
    // The same for the given queries, in their order: a detail is linked to the data source
    // of its master when the master was made earlier. Command texts are used as stored.
    void CreateDataSources(const std::vector<QueryRow>& Queries, const QString& Kind,
                           double TemplateId);
    // Withdraws the objects of the named queries that exist.
    void RemoveDataSources(const QStringList& QueryNames);
    // Closes every query dataset of the template, copies the panel's values into their
    // parameters, and stages every list input in CLAUSULA_IN.
    void ApplyParameterValues(const QString& Kind, double TemplateId, const PanelValues& panel);
    // The same for the datasets of the named queries that exist.
    void ApplyValues(const QStringList& QueryNames, const PanelValues& panel);
    // Withdraws the objects of the template's data queries (nothing for template 0).
    void RemoveQueryDataSources(double TemplateId);
    // After-scroll handler of top-level query datasets: opens or re-runs their details.
    void RefreshDetailDataSets(db::ClientDataSet* DataSet);
    // The lookup SQL of a list parameter with the panel's values written in as literals;
    // also stages every list input in CLAUSULA_IN.
    QString BuildListLookupSql(const QString& ParameterName, qint32 TemplateId,
                               const PanelValues& panel);

    // Stages every list input of the panel under its key, in panel order.
    void StageLists(const PanelValues& panel);

    // The data objects by name (nullptr when there is none).
    db::SimpleDataSet* findDataSet(const QString& queryName) const;
    db::DataSource* findDataSource(const QString& queryName) const;
    DataSetPipeline* findPipeline(const QString& queryName) const;
    // Every pipeline of the owner, in creation order.
    std::vector<DataSetPipeline*> pipelines() const;

private:
    QObject* findObject(const QString& name) const;
    void typeParameters(db::SimpleDataSet& ds, double templateId);

    db::Connection* conn_;
    QObject* owner_;
};

// Writes the panel's values into `sql` for the markers ":" + a control's name (exact case,
// whole names only; markers inside quoted literals and "::" casts are left alone). The first
// control of a name gives the value. Numbers go in as numbers (a numeric input read by
// parseLocalNumber, written in the plain form; DbError naming it when it is no number), other texts and a list's first
// line as quoted literals with quotes doubled, dates as date literals of the backend. The
// text is scanned once, so a value written in is never read again as SQL.
QString substitutePanelValues(const QString& sql, const PanelValues& panel, db::Backend backend);

// A date as a literal of the backend ("DATE '2024-03-05'" / "'2024-03-05'").
QString dateLiteral(const QDate& date, db::Backend backend);

} // namespace velta
