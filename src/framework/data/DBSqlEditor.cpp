#include "framework/data/DBSqlEditor.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexersql.h>

namespace velta::data {

// The component's SQL lexer with the key words it lacks that the module's queries use.
class SqlLexer : public QsciLexerSQL {
public:
    using QsciLexerSQL::QsciLexerSQL;
    const char* keywords(int set) const override
    {
        if (set != 1)
            return QsciLexerSQL::keywords(set);
        static const QByteArray words =
            QByteArray(QsciLexerSQL::keywords(1)) + " between exists ilike nulls recursive";
        return words.constData();
    }
};

// The completion list: the key words and the names the screen gave, matched by their start
// without regard to case.
class DBSqlEditor::Words : public QsciAbstractAPIs {
public:
    explicit Words(QsciLexer* lexer) : QsciAbstractAPIs(lexer) {}

    QStringList words{QStringLiteral("SELECT"), QStringLiteral("WHERE")};

    QStringList matches(const QString& partial) const
    {
        QStringList out;
        if (partial.isEmpty())
            return out;
        for (const QString& w : words)
            if (w.startsWith(partial, Qt::CaseInsensitive) && !out.contains(w))
                out << w;
        return out;
    }

    void updateAutoCompletionList(const QStringList& context, QStringList& list) override
    {
        if (!context.isEmpty())
            list << matches(context.last());
    }
    QStringList callTips(const QStringList&, int, QsciScintilla::CallTipsStyle,
                         QList<int>&) override
    {
        return {};
    }
};

DBSqlEditor::DBSqlEditor(QWidget* parent) : QsciScintilla(parent), link_(this)
{
    lexer_ = new SqlLexer(this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    lexer_->setDefaultFont(mono);
    lexer_->setFont(mono, -1);
    lexer_->setDefaultPaper(Qt::white);
    lexer_->setPaper(Qt::white, -1);
    lexer_->setDefaultColor(Qt::black);
    lexer_->setColor(Qt::black, QsciLexerSQL::Default);
    lexer_->setColor(Qt::black, QsciLexerSQL::Identifier);
    QFont bold = mono;
    bold.setBold(true);
    lexer_->setColor(QColor(0, 0, 128), QsciLexerSQL::Keyword);
    lexer_->setFont(bold, QsciLexerSQL::Keyword);
    lexer_->setColor(QColor(0, 0, 128), QsciLexerSQL::PlusKeyword);
    lexer_->setColor(QColor(0, 128, 128), QsciLexerSQL::Number);
    lexer_->setColor(QColor(163, 21, 21), QsciLexerSQL::DoubleQuotedString);
    lexer_->setColor(QColor(163, 21, 21), QsciLexerSQL::SingleQuotedString);
    lexer_->setColor(QColor(128, 0, 128), QsciLexerSQL::QuotedIdentifier);
    lexer_->setColor(QColor(128, 0, 0), QsciLexerSQL::Operator);
    lexer_->setFont(bold, QsciLexerSQL::Operator);
    QFont italic = mono;
    italic.setItalic(true);
    for (int style : {int(QsciLexerSQL::Comment), int(QsciLexerSQL::CommentLine),
                      int(QsciLexerSQL::CommentDoc), int(QsciLexerSQL::CommentLineHash)}) {
        lexer_->setColor(QColor(0, 128, 0), style);
        lexer_->setFont(italic, style);
    }
    setLexer(lexer_);
    words_ = new Words(lexer_);

    // Line numbers in a gutter wide enough for four digits; no other margin.
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginsFont(mono);
    setMarginWidth(0, QStringLiteral("00000"));
    setMarginsBackgroundColor(QColor(236, 236, 236));
    setMarginsForegroundColor(QColor(96, 96, 96));
    setMarginWidth(1, 0);
    setMarginWidth(2, 0);
    setTabWidth(4);
    setIndentationsUseTabs(false);
    setEdgeMode(QsciScintilla::EdgeLine);
    setEdgeColumn(kEdgeColumn);
    setEdgeColor(QColor(192, 192, 192));
    setCaretLineVisible(false);
    setWrapMode(QsciScintilla::WrapNone);
    // The horizontal scroll bar only when a line is wider than the editor.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    setUtf8(true);
    setEolMode(QsciScintilla::EolUnix);
    // Completion from the word list after two characters of a word. The editor starts it
    // itself (threshold 0 keeps the component from doing so): the component places its list
    // against the screen under the word and fails when the word is on no screen at all (a
    // window partly outside the desktop), so the list is not offered there.
    setAutoCompletionSource(QsciScintilla::AcsAPIs);
    setAutoCompletionThreshold(0);
    setAutoCompletionCaseSensitivity(false);
    setAutoCompletionUseSingle(QsciScintilla::AcusNever);
    setAutoCompletionReplaceWord(true);
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, &DBSqlEditor::onCharAdded);

    connect(this, &QsciScintilla::textChanged, this, &DBSqlEditor::onTextChanged);
    connect(&link_, &FieldDataLink::refresh, this, [this] {
        if (!modified_)
            showField();
    });
    connect(&link_, &FieldDataLink::stateChanged, this, [this] {
        const auto s = link_.DataSource() ? link_.DataSource()->State() : db::DataSetState::Inactive;
        if (s == db::DataSetState::Browse || s == db::DataSetState::Inactive)
            modified_ = false; // posted or cancelled: show what the field holds
        if (!modified_)
            showField();
    });
    connect(&link_, &FieldDataLink::updateData, this, &DBSqlEditor::updateRecord);
    showField();
}

DBSqlEditor::~DBSqlEditor() = default;

void DBSqlEditor::setCompletionNames(const QStringList& names)
{
    QStringList words{QStringLiteral("SELECT"), QStringLiteral("WHERE")};
    for (const QString& n : names)
        if (!n.isEmpty() && !words.contains(n, Qt::CaseInsensitive))
            words << n;
    words_->words = words;
}

QStringList DBSqlEditor::completionWords() const
{
    return words_->words;
}

QStringList DBSqlEditor::completionsFor(const QString& partial) const
{
    return words_->matches(partial);
}

void DBSqlEditor::showField()
{
    db::Field* f = link_.field();
    const QString shown = f && !f->IsNull() ? f->AsString() : QString();
    // The undo history belongs to one row's text: a new row starts a new history.
    db::ClientDataSet* ds = f ? f->DataSet() : nullptr;
    const QString rowKey = ds ? QString::number(ds->GetBookmark()) + QLatin1Char('/')
                                    + QString::number(int(ds->State()))
                              : QString();
    showing_ = true;
    if (shown != text()) {
        setText(shown);
        if (rowKey != shownRowKey_)
            SendScintilla(SCI_EMPTYUNDOBUFFER);
    }
    shownRowKey_ = rowKey;
    setReadOnly(!link_.canModify());
    showing_ = false;
}

void DBSqlEditor::onTextChanged()
{
    if (showing_ || modified_)
        return;
    // The first change of the user's: from now on the editor's text is the row's (the
    // dataset goes into edit state, which must not show the field's old text again).
    modified_ = true;
    if (!link_.edit()) {
        modified_ = false;
        showField();
    }
}

bool DBSqlEditor::onScreen(long pos) const
{
    auto* self = const_cast<DBSqlEditor*>(this);
    const int x = int(self->SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(self->SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
    return QGuiApplication::screenAt(viewport()->mapToGlobal(QPoint(x, y))) != nullptr;
}

void DBSqlEditor::onCharAdded(int)
{
    if (isListActive() || isReadOnly())
        return;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long start = SendScintilla(SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 1L);
    if (pos - start >= 2 && onScreen(start) && onScreen(pos))
        autoCompleteFromAPIs();
}

void DBSqlEditor::updateRecord()
{
    if (!modified_)
        return;
    db::Field* f = link_.field();
    if (!f)
        return;
    modified_ = false; // before writing: the field's change notification shows it again
    const QString t = text();
    try {
        f->setValue(t.isEmpty() ? QVariant() : QVariant(t));
    } catch (...) {
        modified_ = true;
        throw;
    }
}

void DBSqlEditor::focusInEvent(QFocusEvent* event)
{
    QsciScintilla::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit entered();
}

void DBSqlEditor::focusOutEvent(QFocusEvent* event)
{
    QsciScintilla::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (modified_ && link_.field()
        && (link_.DataSource()->State() == db::DataSetState::Edit
            || link_.DataSource()->State() == db::DataSetState::Insert)) {
        try {
            updateRecord();
        } catch (const std::exception&) {
            modified_ = true; // posting reports it
        }
    }
    emit exited();
}

} // namespace velta::data
