/*
 * FieldDataLink ties a widget to one named field of a db::DataSource. It turns the source's
 * signals into refresh (re-read the field), stateChanged, and updateData (write pending input
 * now). DBEdit, DBText, DBCheckBox and DBRadioGroup each own a link, show the field on refresh,
 * and write user changes back after link.edit() has put the dataset into edit state. A showing_
 * flag, set while a widget loads itself from the field, keeps the change signals it raises from
 * being written back. In DBEdit, modified_ marks typed text that is not yet in the field and keeps
 * refreshes from overwriting it.
 */
#include "framework/data/DataAware.h"

#include "framework/data/FieldText.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velta::data {

// ---------------------------------------------------------------------------------------
// FieldDataLink

FieldDataLink::FieldDataLink(QObject* parent)
    : QObject(parent)
{
}

void FieldDataLink::setDataSource(db::DataSource* source)
{
    // Setting the same source is a no-op. Otherwise connections are replaced and both signals
    // fire, so the widget re-reads the field.
    if (source_ == source)
        return;
    source_ = source;
    relink();
    emit stateChanged();
    emit refresh();
}

void FieldDataLink::setDataField(const QString& name)
{
    // No relink is needed, because field() looks the name up on every call.
    fieldName_ = name;
    emit refresh();
}

db::Field* FieldDataLink::field() const
{
    // Null without a source, a dataset or a field name, and while the dataset is inactive.
    if (!source_ || !source_->DataSet() || fieldName_.isEmpty())
        return nullptr;
    if (source_->State() == db::DataSetState::Inactive)
        return nullptr;
    return source_->DataSet()->FindField(fieldName_);
}

bool FieldDataLink::canModify() const
{
    db::Field* f = field();
    return f && !f->ReadOnly();
}

bool FieldDataLink::edit()
{
    // canModify() is tested first, so Edit() is never called for a missing or read-only field.
    return canModify() && source_->Edit();
}

void FieldDataLink::relink()
{
    // Drops the connections to the previous source, so it no longer drives this link.
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    if (!source_)
        return;
    links_ << connect(source_, &db::DataSource::dataChanged, this, [this](db::Field* f) {
        // A null field means the whole record changed. Field names compare without case.
        if (!f || f->FieldName().compare(fieldName_, Qt::CaseInsensitive) == 0)
            emit refresh();
    });
    links_ << connect(source_, &db::DataSource::dataSetChanged, this, &FieldDataLink::refresh);
    links_ << connect(source_, &db::DataSource::scrolled, this, &FieldDataLink::refresh);
    links_ << connect(source_, &db::DataSource::stateChanged, this, [this] {
        emit stateChanged();
        emit refresh();
    });
    links_ << connect(source_, &db::DataSource::dataSetReplaced, this, &FieldDataLink::refresh);
    links_ << connect(source_, &db::DataSource::updateData, this, &FieldDataLink::updateData);
}

// ---------------------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
    , link_(this)
{
    // A refresh is ignored while typed text is pending, so it is not replaced by the field's old
    // value.
    connect(&link_, &FieldDataLink::refresh, this, [this] {
        if (!modified_)
            showField();
    });
    connect(&link_, &FieldDataLink::stateChanged, this, [this] {
        const auto s = link_.DataSource() ? link_.DataSource()->State() : db::DataSetState::Inactive;
        // Browse or Inactive means the row was posted or cancelled, so pending text is dropped.
        // Every state change re-shows the field, and read-only status follows the state.
        if (s == db::DataSetState::Browse || s == db::DataSetState::Inactive)
            modified_ = false; // posted or cancelled: show what the field holds
        showField();
    });
    connect(&link_, &FieldDataLink::updateData, this, &DBEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onEdited);
    showField();
}

void DBEdit::setCharCase(CharCase c)
{
    charCase_ = c;
}

void DBEdit::showField()
{
    showing_ = true;
    db::Field* f = link_.field();
    const QString shown = f ? fieldText(*f) : QString();
    if (shown != text()) // the same text keeps the user's selection and cursor
        setText(shown);
    // Setting the length, even to the same value, sets the text again and drops the user's
    // selection: set it only when it changes.
    const int length = f && f->DataType() == db::FieldType::String && f->Size() > 0
        ? f->Size()
        : 32767; // QLineEdit's own limit
    // For example, a String field of size 40 gets a length of 40. Other types, and a size of 0,
    // get 32767.
    if (length != maxLength())
        setMaxLength(length);
    // Read-only follows canModify(), which covers a missing field, an inactive dataset and a
    // read-only field.
    setReadOnly(!link_.canModify());
    showing_ = false;
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint();
    const bool erasing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste);
    // Esc is taken only when there is pending text. Otherwise QLineEdit handles it.
    if (event->key() == Qt::Key_Escape && modified_ && link_.DataSource()
        && link_.DataSource()->DataSet()) {
        // Esc drops what was typed in the edit.
        modified_ = false;
        showField();
        event->accept();
        return;
    }
    if ((printable || erasing) && !isReadOnly()) {
        // If the dataset cannot enter edit state, the key is ignored and the text stays unchanged.
        if (!link_.edit()) {
            event->ignore();
            return;
        }
        if (printable && charCase_ != CharCase::Normal) {
            const QString cased = charCase_ == CharCase::UpperCase ? t.toUpper() : t.toLower();
            if (cased != t) {
                // A copy of the event carries the cased text. For example, with UpperCase, "a"
                // arrives as "A".
                QKeyEvent changed(event->type(), event->key(), event->modifiers(), cased,
                                  event->isAutoRepeat(), ushort(event->count()));
                QLineEdit::keyPressEvent(&changed);
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::onEdited(const QString& text)
{
    if (showing_)
        return;
    // Cases text that did not come through keyPressEvent's path, such as pasted text, and keeps
    // the cursor position.
    if (charCase_ != CharCase::Normal) {
        const QString cased = charCase_ == CharCase::UpperCase ? text.toUpper() : text.toLower();
        if (cased != text) {
            const int pos = cursorPosition();
            showing_ = true;
            setText(cased);
            setCursorPosition(pos);
            showing_ = false;
        }
    }
    modified_ = true;
}

void DBEdit::updateRecord()
{
    if (!modified_)
        return;
    db::Field* f = link_.field();
    if (!f)
        return;
    // On failure, modified_ is restored and the exception rethrown, so the text stays pending and
    // the caller sees the error.
    modified_ = false; // before writing: the field's change notification shows it again
    try {
        setFieldText(*f, text());
    } catch (...) {
        modified_ = true;
        throw;
    }
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The field is written only while the dataset is in Edit or Insert.
    if (modified_ && link_.field()
        && (link_.DataSource()->State() == db::DataSetState::Edit
            || link_.DataSource()->State() == db::DataSetState::Insert)) {
        try {
            updateRecord();
        } catch (const std::exception&) {
            // An invalid value stays in the edit; posting reports it.
            modified_ = true;
        }
    }
}

// ---------------------------------------------------------------------------------------
// DBText

DBText::DBText(QWidget* parent)
    : QLabel(parent)
    , link_(this)
{
    // Display only: the label shows the field's text on each refresh and never writes.
    connect(&link_, &FieldDataLink::refresh, this, [this] {
        db::Field* f = link_.field();
        setText(f ? fieldText(*f) : QString());
    });
}

// ---------------------------------------------------------------------------------------
// DBCheckBox

namespace {
// Compares a field value with the checked value. Null never matches. If either side is bool, both
// compare by truth text: "TRUE", "1", "S" or "T" after trimming and upper-casing, so "s" matches
// true. Otherwise two numbers compare numerically ("1.0" equals 1), and anything else compares as
// text without case.
bool sameText(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return false;
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) {
        auto truth = [](const QVariant& v) {
            const QString t = v.toString().trimmed().toUpper();
            return t == QLatin1String("TRUE") || t == QLatin1String("1") || t == QLatin1String("S")
                || t == QLatin1String("T");
        };
        return truth(a) == truth(b);
    }
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}
} // namespace

DBCheckBox::DBCheckBox(QWidget* parent)
    : QCheckBox(parent)
    , link_(this)
{
    connect(&link_, &FieldDataLink::refresh, this, &DBCheckBox::showField);
    connect(this, &QCheckBox::toggled, this, &DBCheckBox::onToggled);
}

void DBCheckBox::showField()
{
    showing_ = true;
    db::Field* f = link_.field();
    // A missing field or a null value shows as unchecked.
    setChecked(f && sameText(f->Value(), checked_));
    setEnabled(link_.canModify());
    showing_ = false;
}

void DBCheckBox::onToggled(bool on)
{
    if (showing_)
        return;
    // If edit state cannot be entered, the box is reset to the field's value.
    if (!link_.edit()) {
        showField();
        return;
    }
    // Writes checked_ or unchecked_, never the bool itself.
    link_.field()->setValue(on ? checked_ : unchecked_);
}

// ---------------------------------------------------------------------------------------
// DBRadioGroup

DBRadioGroup::DBRadioGroup(QWidget* parent)
    : QGroupBox(parent)
    , link_(this)
    , group_(new QButtonGroup(this))
{
    new QGridLayout(this);
    connect(&link_, &FieldDataLink::refresh, this, &DBRadioGroup::showField);
    connect(group_, &QButtonGroup::idClicked, this, &DBRadioGroup::onClicked);
}

void DBRadioGroup::setItems(const QStringList& captions)
{
    items_ = captions;
    placeItems();
}

void DBRadioGroup::setColumns(int columns)
{
    // At least one column, because placeItems() divides by columns_.
    columns_ = std::max(1, columns);
    placeItems();
}

void DBRadioGroup::placeItems()
{
    // Old buttons are removed from the group and deleted before the new set is built.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    auto* grid = static_cast<QGridLayout*>(layout());
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        b->setObjectName(objectName() + QString::number(i));
        group_->addButton(b, i);
        // Items fill rows first. With 2 columns, item 3 lands in row 1, column 1.
        grid->addWidget(b, i / columns_, i % columns_);
    }
    // Rechecks the button matching the field among the new items.
    showField();
}

// An item's value comes from values_ when it has an entry there, and otherwise from its caption.
// With values_ {"A"} and items {"Yes", "No"}, 0 gives "A" and 1 gives "No". A negative index gives
// an empty string.
QString DBRadioGroup::valueOf(int index) const
{
    if (index < 0)
        return {};
    if (index < values_.size())
        return values_[index];
    return index < items_.size() ? items_[index] : QString();
}

int DBRadioGroup::ItemIndex() const
{
    return group_->checkedId();
}

void DBRadioGroup::setItemIndex(int index)
{
    if (index == ItemIndex())
        return;
    // Writes the item's value through onClicked(), then shows the field, so a failed edit leaves
    // the old selection.
    onClicked(index);
    showField();
}

void DBRadioGroup::showField()
{
    showing_ = true;
    db::Field* f = link_.field();
    int found = -1;
    if (f && !f->IsNull()) {
        const QString v = f->AsString();
        // The first item whose value equals the field's text is selected.
        for (int i = 0; i < items_.size() && found < 0; ++i)
            if (valueOf(i) == v)
                found = i;
    }
    const int before = group_->checkedId();
    if (found < 0) {
        // An exclusive group keeps one button checked, so exclusivity is lifted to clear them all.
        group_->setExclusive(false);
        for (QAbstractButton* b : group_->buttons())
            b->setChecked(false);
        group_->setExclusive(true);
    } else if (QAbstractButton* b = group_->button(found)) {
        b->setChecked(true);
    }
    for (QAbstractButton* b : group_->buttons())
        b->setEnabled(link_.canModify());
    showing_ = false;
    // Emitted only when the checked item changed, and only after showing_ is cleared.
    if (before != group_->checkedId())
        emit itemIndexChanged(group_->checkedId());
}

void DBRadioGroup::onClicked(int index)
{
    if (showing_)
        return;
    if (!link_.edit()) {
        showField();
        return;
    }
    // onClicked() goes through link_.edit() first, so the field exists here.
    link_.field()->setValue(valueOf(index));
    emit itemIndexChanged(index);
}

} // namespace velta::data
