/*
 * Implements the lookup button and its options. A click, or F3 in the chained edit, runs the
 * statement in a search dialog after ApplyParams has substituted Params as SQL literals. The
 * chosen code goes into the edit, and the dialog is kept so that ResolveDescription can read the
 * description from its rows. Leaving the edit after typing a code instead runs the statement
 * again, filtered to that code, and shows the description column in the label. setReturn splices
 * the options' handlers in front of the edit's own, and the destructor puts the saved ones back.
 */
#include "lookup/vlPesquisa.h"

#include "db/ClientDataSet.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "framework/DialogService.h"
#include "framework/data/DataAware.h"
#include "lookup/F_PesquisaGlobal5.h"
#include "lookup/SearchSql.h"

#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QSqlField>
#include <cmath>

namespace velta {

// --- markers and literals ---------------------------------------------------------------

namespace {

// Day count of the date-time convention: days since 30/12/1899, time as fraction.
const QDate kDayZero(1899, 12, 30);

QString numberLiteral(double v)
{
    // NaN and infinities have no literal; the empty result makes ApplyParams leave the marker in
    // place.
    if (!std::isfinite(v))
        return {};
    // Shortest round-trip form: 0.1 gives "0.1" and -2.5 gives "(-2.5)".
    const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // A negative number after a minus sign of the statement would start a comment.
    return v < 0 ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

template <class Int>
QString integerLiteral(Int v)
{
    const QString text = QString::number(v);
    return v < 0 ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

} // namespace

QString ParamLiteral(const QVariant& value, db::Backend backend)
{
    // No value, or a null one, gives an empty literal, which leaves the marker unreplaced.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return QuoteText(value.toString(), backend);
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return integerLiteral(value.toLongLong());
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values cannot be negative, so they never need the parentheses.
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return numberLiteral(value.toDouble());
    case QMetaType::QDate:
        // Day count from kDayZero: 31/12/1899 gives 1 and 01/01/1900 gives 2; earlier dates are
        // negative and so parenthesized.
        return integerLiteral(kDayZero.daysTo(value.toDate()));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Days plus the time as a fraction of 86 400 000 ms: noon on 01/01/1900 gives 2.5.
        return numberLiteral(double(kDayZero.daysTo(dt.date()))
                             + dt.time().msecsSinceStartOfDay() / 86400000.0);
    }
    default:
        return {};
    }
}

// --- LookupParams ---------------------------------------------------------------------

db::Param& LookupParams::Add(const QString& name)
{
    // The returned reference lasts only until the next Add or Clear, since the vector may
    // reallocate.
    items_.emplace_back(name);
    return items_.back();
}

db::Param* LookupParams::FindParam(const QString& name)
{
    // The first match wins, so with a name entered twice the later entry is reachable only by
    // index.
    for (db::Param& p : items_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

db::Param& LookupParams::ParamByName(const QString& name)
{
    if (db::Param* p = FindParam(name))
        return *p;
    throw db::DbError(QObject::tr("Parâmetro %1 não encontrado.").arg(name));
}

// --- TCorvanta --------------------------------------------------------------------------

TCorvanta::TCorvanta(TvlPesquisa* owner)
    : QObject(owner)
    , owner_(owner)
{
    setObjectName(QStringLiteral("CorvantaOptions"));
}

TCorvanta::~TCorvanta()
{
    // Hand the edit its own handlers back if it outlives the lookup.
    if (return_) {
        // return_ is a QPointer, null once the edit is destroyed. find gives null when the edit
        // has no event record, and then nothing is restored.
        if (EditEvents* events = EditEvents::find(return_)) {
            events->OnExit = previousExit_;
            events->OnKeyDown = previousKeyDown_;
        }
    }
    delete lastSearch_.data();
}

db::Backend TCorvanta::backend() const
{
    // Without a connection, literals are quoted the SQLite way.
    return SQLConnection ? SQLConnection->backend() : db::Backend::SQLite;
}

void TCorvanta::setActive(bool active)
{
    // Only true does anything. Active() reports false regardless, so setting true again repeats
    // the test.
    if (!active)
        return;
    if (!SQLConnection)
        throw db::DbError(tr("Conexão não informada."));
    // The statement is opened and closed only to prove it runs; a failure throws before the
    // success message.
    db::Query q(*SQLConnection, ApplyParams(sql_.join(QLatin1Char('\n'))));
    q.Open();
    q.Close();
    ShowMessage(tr("SQL Executado com Sucesso !"), QString(), QMessageBox::Information);
}

void TCorvanta::setReturn(QLineEdit* edit)
{
    // Re-hooking the same edit would save this object's own handlers as the previous ones, and
    // ReturnExit would then call itself.
    if (edit == return_)
        return;
    if (return_) {
        // The old edit gets back the handlers it had before it was hooked.
        EditEvents& old = EditEvents::of(return_);
        old.OnExit = previousExit_;
        old.OnKeyDown = previousKeyDown_;
    }
    previousExit_ = nullptr;
    previousKeyDown_ = nullptr;
    return_ = edit;
    if (!edit)
        return;
    EditEvents& events = EditEvents::of(edit);
    // The edit's current handlers are saved so that ReturnExit and ReturnKeyDown can pass each
    // event on.
    previousExit_ = events.OnExit;
    previousKeyDown_ = events.OnKeyDown;
    events.OnExit = [this](QObject* sender) { ReturnExit(sender); };
    events.OnKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        ReturnKeyDown(sender, key, shift);
    };
}

void TCorvanta::setSQL(const QStringList& lines)
{
    sql_ = lines;
    params_.Clear();
    ParseParams(sql_.join(QLatin1Char('\n')));
}

void TCorvanta::setSQL(const QStringList& lines, const QStringList& paramNames)
{
    sql_ = lines;
    params_.Clear();
    for (const QString& name : paramNames)
        params_.Add(name);
}

void TCorvanta::Assign(const TCorvanta& source)
{
    // Without this guard, Clear would empty the source's own params before they are read.
    if (&source == this)
        return;
    sql_ = source.sql_;
    params_.Clear();
    // Only names are copied, so bound values start unset. Return, Result, ResultDesc, Width and
    // MsgNotFound keep their current values.
    for (const db::Param& p : source.params_)
        params_.Add(p.Name());
    SQLConnection = source.SQLConnection;
    Default = source.Default;
    PacketRecords = source.PacketRecords;
    Description = source.Description;
    Operator = source.Operator;
}

void TCorvanta::ParseParams(const QString& text)
{
    // Names are trimmed. A name used twice gets two entries, matching ApplyParams, which replaces
    // one marker per entry.
    for (const db::NamedParameter& m : db::findNamedParameters(text))
        params_.Add(m.name.trimmed());
}

QString TCorvanta::ApplyParams(const QString& text) const
{
    QString out = text;
    const db::Backend be = backend();
    for (const db::Param& p : params_) {
        // Unbound entries, and values with no literal, keep their marker.
        if (!p.Bound())
            continue;
        const QString literal = ParamLiteral(p.Value(), be);
        if (literal.isEmpty())
            continue;
        // Markers are searched again in the text as changed so far, because each replacement
        // shifts positions. A replaced marker is gone, so with entries A = 1 and A = 2, "x = :A or
        // y = :A" becomes "x = 1 or y = 2".
        for (const db::NamedParameter& m : db::findNamedParameters(out)) {
            if (m.name.compare(p.Name(), Qt::CaseInsensitive) == 0) {
                out.replace(m.position, m.length, literal);
                break;
            }
        }
    }
    return out;
}

void TCorvanta::ResolveDescription()
{
    // searchResultMode_ is set only by rememberSearch after a confirmed search and cleared by
    // resolveFromSearch, so one search yields one read of its rows.
    if (searchResultMode_)
        resolveFromSearch();
    else
        resolveByQuery();
}

void TCorvanta::rememberSearch(TF_PesquisaGlobal5* dialog, const QVariant& value)
{
    // A different earlier dialog is freed; the same dialog is kept.
    if (lastSearch_ && lastSearch_ != dialog)
        lastSearch_->deleteLater();
    lastSearch_ = dialog;
    lastValue_ = value;
    searchResultMode_ = true;
}

void TCorvanta::resolveFromSearch()
{
    QPointer<TF_PesquisaGlobal5> dialog = lastSearch_;
    // Runs on every exit, early returns and exceptions included. The mode goes back to query and
    // the dialog is released, so the next exit resolves by query.
    auto finish = qScopeGuard([&] {
        searchResultMode_ = false;
        if (dialog) {
            dialog->Rows().Close();
            // Nothing reads a dialog's rows again once its description is shown.
            dialog->deleteLater();
        }
        lastSearch_.clear();
    });
    if (!dialog)
        return;
    db::ClientDataSet& rows = dialog->Rows();
    rows.Open();
    if (rows.IsEmpty() || Result < 1 || Result > rows.FieldCount())
        return;
    const QString code = rows.FieldAt(Result - 1).FieldName();
    // All packets are fetched first, because PacketRecords may have left rows unread and Locate
    // would miss them.
    while (!rows.allFetched())
        rows.GetNextPacket();
    rows.setIndexFieldNames(code);
    // A code not among the rows falls back to the description in the first row.
    if (!rows.Locate(code, lastValue_))
        rows.First();
    if (Description && ResultDesc >= 1 && ResultDesc <= rows.FieldCount())
        showDescription(rows.FieldAt(ResultDesc - 1).AsString());
}

void TCorvanta::resolveByQuery()
{
    // The screen fills Params here, before they are substituted.
    owner_->DoParam();
    if (!SQLConnection)
        throw db::DbError(tr("Conexão não informada."));
    const QString wrapped = WrapSubquery(ApplyParams(sql_.join(QLatin1Char('\n'))));

    QString column;
    QVariant code;
    {
        // A WHERE that matches nothing returns only column names and types, which pick the code
        // column and how to compare it.
        db::Query probe(*SQLConnection, wrapped + QLatin1String(" WHERE 1 = 0"));
        probe.Open();
        const QSqlRecord rec = probe.record();
        if (Result < 1 || Result > rec.count())
            throw db::DbError(tr("Coluna %1 não existe na pesquisa.").arg(Result));
        column = rec.fieldName(Result - 1);
        // Text and numbers compare with the typed text; a date or binary column cannot.
        switch (rec.field(Result - 1).metaType().id()) {
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
        case QMetaType::QByteArray:
        case QMetaType::Bool:
            // These column types are compared with an empty string instead of the typed text.
            code = QString();
            break;
        default:
            code = return_ ? return_->text() : QString();
        }
        probe.Close();
    }

    db::Query q(*SQLConnection,
                wrapped + QLatin1String(" WHERE ") + QuoteIdentifier(column) + QLatin1String(" = :campo"));
    // The code is bound as text whatever the column type.
    q.bind(QStringLiteral("campo"), code.toString());
    q.Open();
    // With no row, the message is shown, the label shows MsgNotFound, and the focus returns to the
    // edit so that the code can be corrected.
    if (!q.next()) {
        ShowMessage(MsgNotFound, QString(), QMessageBox::Critical);
        showDescription(MsgNotFound);
        if (return_)
            return_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Description && ResultDesc >= 1 && ResultDesc <= q.record().count())
        showDescription(q.value(ResultDesc - 1).toString());
}

void TCorvanta::showDescription(const QString& text)
{
    if (!Description)
        return;
    Description->setText(text);
    // A label placed by hand (no layout manages it) takes the width of its text.
    const QWidget* parent = Description->parentWidget();
    if (!parent || !parent->layout() || parent->layout()->indexOf(Description) < 0)
        Description->adjustSize();
}

void TCorvanta::ReturnExit(QObject* Sender)
{
    // An empty edit resolves nothing and also skips the previous exit handler.
    if (!return_ || return_->text().isEmpty())
        return;
    ResolveDescription();
    // The edit's earlier handler runs after the description is shown, and not at all if resolving
    // throws.
    if (previousExit_)
        previousExit_(Sender);
}

void TCorvanta::ReturnKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    // The earlier handler runs first and gets Key by reference, so a change made there can keep F3
    // from opening the search.
    if (previousKeyDown_)
        previousKeyDown_(Sender, Key, Shift);
    if (Key == Qt::Key_F3)
        owner_->Click();
}

// --- TvlPesquisa ------------------------------------------------------------------------

TvlPesquisa::TvlPesquisa(QWidget* parent)
    : QToolButton(parent)
    , options_(new TCorvanta(this))
{
    setAutoRaise(true);
    // NoFocus keeps the button out of the Tab order and leaves the focus in the edit when the
    // button is clicked.
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("..."));
    setToolTip(tr("Pesquisa"));
    connect(this, &QToolButton::clicked, this, [this] { guarded([this] { Click(); }); });
}

TvlPesquisa::~TvlPesquisa()
{
    // The options go first so that they can give the edit its handlers back.
    delete options_;
}

void TvlPesquisa::DoParam()
{
    if (OnParam)
        OnParam(this);
}

void TvlPesquisa::Click()
{
    TCorvanta& o = *options_;
    DoParam();
    auto* dialog = new TF_PesquisaGlobal5(this);
    // The global pointer follows the latest dialog; the button owns the dialog until it is
    // deleted.
    F_PesquisaGlobal5 = dialog;
    dialog->resize(o.Width, dialog->height());
    dialog->setConnection(o.SQLConnection);
    QVariant value;
    try {
        // An error from Open frees the dialog before propagating, so OnClick is not raised.
        value = dialog->Open(o.ApplyParams(o.SQL().join(QLatin1Char('\n'))), o.Result, o.Default,
                             OperatorIndex(o.Operator), true, o.PacketRecords, QString());
    } catch (...) {
        dialog->deleteLater();
        throw;
    }
    // A null or empty result counts as cancelled: the dialog is freed and nothing is written.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        dialog->deleteLater();
    } else {
        QLineEdit* ret = o.Return();
        // A data-aware edit gets the value through its field, with its dataset put into edit mode
        // first when browsing; a plain edit takes the value as text.
        if (auto* dbEdit = qobject_cast<data::DBEdit*>(ret)) {
            if (db::DataSource* src = dbEdit->DataSource(); src && src->State() == db::DataSetState::Browse)
                src->Edit();
            if (db::Field* f = dbEdit->field())
                f->setValue(value);
        } else if (ret) {
            ret->setText(value.toString());
        }
        // The dialog is kept so that ResolveDescription reads the description from rows already
        // fetched instead of querying again.
        o.rememberSearch(dialog, value);
        o.ResolveDescription();
        if (ret)
            ret->setFocus(Qt::OtherFocusReason);
    }
    if (OnClick)
        OnClick(this);
}

} // namespace velta
