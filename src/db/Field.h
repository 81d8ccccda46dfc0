#pragma once
#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QVariant>

namespace velta::db {

class ClientDataSet;

// What a column holds. Numbers that are not integer columns arrive as Float (identifiers
// included); integer columns as Integer (32-bit) or LargeInt when they do not fit.
enum class FieldType { Unknown, String, Integer, LargeInt, Float, Boolean, Date, Time, DateTime, Blob };

// How a field takes part in the statements that applying a dataset's changes produces.
enum class ProviderFlag : unsigned {
    InUpdate = 0x1, // written by INSERT and UPDATE
    InWhere = 0x2,  // compared (its value as read) in the WHERE clause of UPDATE and DELETE
    InKey = 0x4,    // part of the row's key
};
Q_DECLARE_FLAGS(ProviderFlags, ProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ProviderFlags)

// One column of a dataset. Fields belong to their dataset (it creates them when it opens,
// and keeps them, with every attribute set on them, across close and reopen as long as the
// column keeps its name). Value access reads and writes the dataset's current record.
//
// Value conventions: a null database value is a *valid* null QVariant of the field's type.
// An invalid QVariant (QVariant()) means "absent": OldValue of an inserted row, NewValue of
// a field the user did not change, CurValue when the database reported no conflicting value.
class Field {
public:
    Field(ClientDataSet* dataSet, QString name, FieldType type, int index);

    ClientDataSet* DataSet() const { return dataSet_; }
    const QString& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    // Position among the dataset's fields (0-based).
    int Index() const { return index_; }
    bool IsBlob() const { return type_ == FieldType::Blob; }
    bool isNumeric() const;

    // The caption shown for the field (its name unless set).
    QString DisplayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& label) { label_ = label; }
    // Width in characters a grid gives the column (from the column size when not set).
    int DisplayWidth() const { return displayWidth_; }
    void setDisplayWidth(int chars) { displayWidth_ = chars; }
    // Size of a text column as the database declares it (0 when unknown).
    int Size() const { return size_; }
    void setSize(int size) { size_ = size; }
    bool Visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Posting fails while a required field is null (or an empty text).
    bool Required() const { return required_; }
    void setRequired(bool required) { required_ = required; }
    // Display format for numbers (as QString::number's 'f' precision, -1 = as is) and dates
    // ("dd/MM/yyyy"); empty = the value's own text.
    const QString& DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format) { displayFormat_ = format; }

    // The field's update flags. Inside this class the name ProviderFlags means this function,
    // so the type is written qualified.
    velta::db::ProviderFlags ProviderFlags() const { return flags_; }
    void setProviderFlags(velta::db::ProviderFlags flags) { flags_ = flags; }
    bool inUpdate() const { return flags_.testFlag(ProviderFlag::InUpdate); }
    bool inWhere() const { return flags_.testFlag(ProviderFlag::InWhere); }
    bool inKey() const { return flags_.testFlag(ProviderFlag::InKey); }

    // The current record's value (a typed null when the column is null, or when the dataset
    // is empty). Reading needs an open dataset; writing needs edit or insert state and a
    // field that is not read-only (DbError otherwise).
    QVariant Value() const;
    void setValue(const QVariant& value);
    bool IsNull() const;
    void Clear() { setValue(QVariant()); }
    QString AsString() const;
    void setAsString(const QString& text);
    double AsFloat() const;
    void setAsFloat(double v) { setValue(v); }
    int AsInteger() const;
    void setAsInteger(int v) { setValue(v); }
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    // The value as a grid or label shows it (DisplayFormat applied).
    QString DisplayText() const;

    // The value as first read from the database for the current record (absent for a row
    // inserted here).
    QVariant OldValue() const;
    // During OnReconcileError: the value the user wanted (absent if the field was not
    // changed, or for a deletion). setNewValue stores a correction applied on "correct".
    QVariant NewValue() const;
    void setNewValue(const QVariant& value);
    // During OnReconcileError: the value now in the database, when it differs from the value
    // as first read (absent otherwise, or when the row is no longer there).
    QVariant CurValue() const;

    // The value converted to this field's type (used when storing).
    QVariant coerce(const QVariant& value) const;

private:
    friend class ClientDataSet;
    ClientDataSet* dataSet_;
    QString name_;
    FieldType type_;
    int index_;
    QString label_;
    QString displayFormat_;
    int displayWidth_ = 0;
    int size_ = 0;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    velta::db::ProviderFlags flags_ = ProviderFlag::InUpdate | ProviderFlag::InWhere;
};

QString fieldTypeName(FieldType type);
// The Qt type a field of that type stores its values as.
QMetaType metaTypeOf(FieldType type);

} // namespace velta::db
