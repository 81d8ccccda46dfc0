#pragma once
// A data-aware SQL editor: the text of one field of a data source's current row, in a
// monospaced editor that colours SQL (key words, numbers, strings, operators and comments),
// numbers its lines in a four-digit gutter, draws a right-margin line, keeps tabs four columns
// wide, does not highlight the caret's line, and offers key words and names (tables, columns)
// to complete as the user types. Enter inserts a line break (the screen holding it must let
// Enter through: see entered() / exited()).
//
// Typing puts the dataset into edit state; the text is written into the field when the editor
// loses the focus and before the dataset posts.
#include "framework/data/DataAware.h"

#include <Qsci/qsciscintilla.h>

class QsciLexerSQL;

namespace velta::data {

class DBSqlEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit DBSqlEditor(QWidget* parent = nullptr);
    ~DBSqlEditor() override;

    db::DataSource* DataSource() const { return link_.DataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    const QString& DataField() const { return link_.DataField(); }
    void setDataField(const QString& name) { link_.setDataField(name); }
    db::Field* field() const { return link_.field(); }

    // The words offered for completion: SELECT and WHERE, and the names given here.
    void setCompletionNames(const QStringList& names);
    QStringList completionWords() const;
    // The completion entries for a partial word (as the editor's list would show them).
    QStringList completionsFor(const QString& partial) const;

    // The right-margin column.
    static constexpr int kEdgeColumn = 80;
    QsciLexerSQL* sqlLexer() const { return lexer_; }

    // Writes the typed text into the field now (also done on leaving the editor and before
    // the dataset posts).
    void updateRecord();

signals:
    // The editor received or lost the input focus (not to its own completion list).
    void entered();
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void onTextChanged();
    void onCharAdded(int ch);
    // Whether the text at `position` stands on one of the screens (the completion list is
    // placed against the screen under the start of the word being completed).
    bool onScreen(long position) const;

    FieldDataLink link_;
    QsciLexerSQL* lexer_ = nullptr;
    class Words;
    Words* words_ = nullptr;
    bool modified_ = false;
    bool showing_ = false;
    QString shownRowKey_;
};

} // namespace velta::data
