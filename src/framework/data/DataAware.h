#pragma once
// Data-aware controls: each shows one field of its data source's current row and writes
// what the user types back into it (the dataset goes into edit state at the first change).
#include "db/DataSource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

class QButtonGroup;

namespace velta::data {

// The link between a control and one field of a data source. It resolves the field by
// name whenever the dataset opens, and calls the control back on every notification.
class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject* parent = nullptr);

    db::DataSource* DataSource() const { return source_; }
    void setDataSource(db::DataSource* source);
    const QString& DataField() const { return fieldName_; }
    void setDataField(const QString& name);
    // The bound field while the dataset is open and has it; nullptr otherwise.
    db::Field* field() const;
    // Whether the user may change the value now (field present, not read-only, dataset
    // editable).
    bool canModify() const;
    // Puts the dataset into edit state (if browsing); false when it cannot be edited.
    bool edit();

signals:
    // Show the field's value again (row moved, value changed, dataset opened or closed).
    void refresh();
    // Write the control's pending value into the field (the dataset is about to post).
    void updateData();
    void stateChanged();

private:
    void relink();
    QPointer<db::DataSource> source_;
    QString fieldName_;
    QList<QMetaObject::Connection> links_;
};

enum class CharCase { Normal, UpperCase, LowerCase };

// A line edit on one field. With CharCase UpperCase every typed letter is entered in
// upper case.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    db::DataSource* DataSource() const { return link_.DataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    const QString& DataField() const { return link_.DataField(); }
    void setDataField(const QString& name) { link_.setDataField(name); }
    db::Field* field() const { return link_.field(); }
    CharCase charCase() const { return charCase_; }
    void setCharCase(CharCase c);
    // Writes the typed text into the field now (also done on leaving the edit and before
    // the dataset posts).
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void onEdited(const QString& text);
    FieldDataLink link_;
    CharCase charCase_ = CharCase::Normal;
    bool modified_ = false;
    bool showing_ = false;
};

// A label showing one field's display text.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
    db::DataSource* DataSource() const { return link_.DataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    const QString& DataField() const { return link_.DataField(); }
    void setDataField(const QString& name) { link_.setDataField(name); }

private:
    FieldDataLink link_;
};

// A check box on one field: checked exactly when the field holds ValueChecked; toggling
// writes ValueChecked or ValueUnchecked. Values compare as text ("S"/"N", 1/0, true/false).
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);
    db::DataSource* DataSource() const { return link_.DataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    const QString& DataField() const { return link_.DataField(); }
    void setDataField(const QString& name) { link_.setDataField(name); }
    QVariant ValueChecked() const { return checked_; }
    void setValueChecked(const QVariant& v) { checked_ = v; }
    QVariant ValueUnchecked() const { return unchecked_; }
    void setValueUnchecked(const QVariant& v) { unchecked_ = v; }

private:
    void showField();
    void onToggled(bool on);
    FieldDataLink link_;
    QVariant checked_ = true;
    QVariant unchecked_ = false;
    bool showing_ = false;
};

// A group of radio buttons on one field: item i is selected when the field holds
// Values[i] (or the caption Items[i] when no values are given); choosing an item writes it.
class DBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget* parent = nullptr);
    db::DataSource* DataSource() const { return link_.DataSource(); }
    void setDataSource(db::DataSource* source) { link_.setDataSource(source); }
    const QString& DataField() const { return link_.DataField(); }
    void setDataField(const QString& name) { link_.setDataField(name); }
    const QStringList& Items() const { return items_; }
    void setItems(const QStringList& captions);
    const QStringList& Values() const { return values_; }
    void setValues(const QStringList& values) { values_ = values; showField(); }
    // Items are placed row by row in this many columns (1 by default).
    int Columns() const { return columns_; }
    void setColumns(int columns);
    // Selected item (-1: none).
    int ItemIndex() const;
    void setItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    QString valueOf(int index) const;
    void placeItems();
    void showField();
    void onClicked(int index);
    FieldDataLink link_;
    QStringList items_;
    int columns_ = 1;
    QStringList values_;
    QButtonGroup* group_;
    bool showing_ = false;
};

} // namespace velta::data
