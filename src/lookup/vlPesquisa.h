#pragma once
// The lookup button: resolves a code typed into an edit to its description, or lets the
// user pick the code from a search list (TF_PesquisaGlobal5).
#include "db/Connection.h"
#include "db/Param.h"
#include "lookup/EditEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVariant>
#include <vector>

namespace velta::db {
class ClientDataSet;
}

namespace velta {

class TvlPesquisa;
class TF_PesquisaGlobal5;

// The operators a search starts with, in the order of the search dialog's operator list.
enum class TOperador {
    Iniciado,
    Finalizado,
    Contendo,
    Igual,
    Menor,
    MenorIgual,
    Maior,
    MaiorIgual,
    Diferente
};
// The 1-based position of an operator in the search dialog's list.
inline int OperatorIndex(TOperador op) { return int(op) + 1; }

// The SQL literal for a substituted value: text in single quotes with quotes doubled,
// numbers as numbers (negative ones in parentheses), dates as their day count (days since
// 30/12/1899, the time of day as fraction). Empty for any other type or no value.
QString ParamLiteral(const QVariant& value, db::Backend backend = db::Backend::SQLite);

// The parameters of a lookup statement: one entry per marker, in order, so a name used twice
// is there twice. Names are found without regard to case.
class LookupParams {
public:
    int Count() const { return int(items_.size()); }
    db::Param& operator[](int i) { return items_[size_t(i)]; }
    const db::Param& operator[](int i) const { return items_[size_t(i)]; }
    // Appends an entry (also when the name is there already).
    db::Param& Add(const QString& name);
    // The first entry of that name; DbError when there is none.
    db::Param& ParamByName(const QString& name);
    db::Param* FindParam(const QString& name);
    void Clear() { items_.clear(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<db::Param> items_;
};

// The options of a lookup button.
class TCorvanta : public QObject {
    Q_OBJECT
public:
    explicit TCorvanta(TvlPesquisa* owner);
    ~TCorvanta() override;

    // Design aid: true runs SQL once as a test, tells "SQL Executado com Sucesso !", and
    // falls back to false. Query errors propagate.
    bool Active() const { return false; }
    void setActive(bool active);

    int PacketRecords = -1;                  // rows per fetch of the search; -1: all, local
    QPointer<db::Connection> SQLConnection;  // connection of the lookup's statements
    QString MsgNotFound = tr("...Não Encontrado");

    // The edit that holds the code. Setting it chains ReturnExit and ReturnKeyDown into the
    // edit's exit and key-down events; the edit's previous handlers are called from them.
    QLineEdit* Return() const { return return_; }
    void setReturn(QLineEdit* edit);

    // The lookup statement; columns are numbered from 1. Setting it empties Params, takes
    // the parameter names of the new text and sets Active to false.
    const QStringList& SQL() const { return sql_; }
    void setSQL(const QStringList& lines);
    // Sets the lines and the parameter names as given, without parsing the text.
    void setSQL(const QStringList& lines, const QStringList& paramNames);

    int Result = 0;                          // number of the code column
    int Default = 1;                         // column the search offers first
    TOperador Operator = TOperador::Contendo;
    QPointer<QLabel> Description;            // label that shows the description
    int ResultDesc = 0;                      // number of the description column
    int Width = 468;                         // width of the search dialog

    // Named values substituted into SQL before each run (one entry per marker found).
    LookupParams& Params() { return params_; }
    const LookupParams& Params() const { return params_; }

    // Copies SQL (and its parameter names), SQLConnection, Default, PacketRecords,
    // Description and Operator.
    void Assign(const TCorvanta& source);

    // Appends to Params one entry per ":NAME" marker of `text` (repeated names repeatedly);
    // markers are found as db::findNamedParameters finds them, so text inside quotes and
    // comments holds none.
    void ParseParams(const QString& text);
    // `text` with, for each entry of Params in order, the first marker of that name (whole
    // name, case ignored) not yet replaced replaced by the entry's value as a literal.
    // Entries without a value of a usable type leave their marker in place.
    QString ApplyParams(const QString& text) const;

    // Shows the description of the code in Return: from the rows of the last search (after
    // a search), or by running the statement for the typed code (otherwise).
    void ResolveDescription();
    // The handlers chained into Return.
    void ReturnExit(QObject* Sender);
    void ReturnKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);

    // Whether the next ResolveDescription reads the rows of the last search.
    bool SearchResultMode() const { return searchResultMode_; }

private:
    friend class TvlPesquisa;
    void rememberSearch(TF_PesquisaGlobal5* dialog, const QVariant& value);
    void resolveFromSearch();
    void resolveByQuery();
    // Writes `text` into Description, widening a label placed by hand to its text.
    void showDescription(const QString& text);
    db::Backend backend() const;

    TvlPesquisa* owner_;
    QPointer<QLineEdit> return_;
    QStringList sql_;
    LookupParams params_;
    TNotifyEvent previousExit_;
    TKeyEvent previousKeyDown_;
    QVariant lastValue_;
    QPointer<TF_PesquisaGlobal5> lastSearch_;
    bool searchResultMode_ = false;
};

// The lookup button: a small flat button next to the edit.
class TvlPesquisa : public QToolButton {
    Q_OBJECT
public:
    explicit TvlPesquisa(QWidget* parent = nullptr);
    ~TvlPesquisa() override;

    TCorvanta& CorvantaOptions() { return *options_; }
    const TCorvanta& CorvantaOptions() const { return *options_; }
    // Copies another options block (see TCorvanta::Assign).
    void setCorvantaOptions(const TCorvanta& options) { options_->Assign(options); }

    // Raised before every search and every validation, so the screen can set Params.
    TNotifyEvent OnParam;
    // The button's ordinary click event; fires after every search, confirmed or not.
    TNotifyEvent OnClick;

    // The search: the button's click (and F3 in Return). Errors propagate.
    void Click();
    virtual void DoParam();

private:
    TCorvanta* options_;
};

// The search dialog of the latest lookup search.
inline QPointer<TF_PesquisaGlobal5> F_PesquisaGlobal5;

} // namespace velta
