#pragma once
// An item model over a data source for grid views: one row per visible row of the dataset,
// one column per visible field (or per field named in setColumnFields), headed by the field's
// display label. While the dataset inserts, the new row shows at its place. Read only unless
// setReadOnly(false): cells then write into the field of their row (the dataset goes into
// edit state at the first change).
//
// Optionally the model starts with a new-row line (setNewRowLine): a first row that shows an
// invitation while nothing is being inserted, and the row being inserted when the insert was
// started there (expectInsert(InsertPlace::Line)). Columns may show a check box (the field
// holds one of two values), or a description looked up in another dataset in place of the
// key the field holds.
#include "db/DataSource.h"
#include "session/GridStyles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <optional>

class QAbstractItemView;

namespace velta::data {

// Colours and font of one grid role; an invalid colour (or no font) keeps the view's own.
struct GridCellStyle {
    QColor background;
    QColor textColor;
    std::optional<QFont> font;
};

// The styles a data grid uses per role.
struct DataGridStyle {
    GridCellStyle Content;
    GridCellStyle ContentEven;
    GridCellStyle ContentOdd;
    GridCellStyle Selection;
    GridCellStyle Inactive;
    GridCellStyle Header;
};

// The grid styling of one of the session's style sheets (`Global_Library->Default()`). A font
// whose family is not installed gives way to the system's general font at the same size.
DataGridStyle gridStyleFrom(const GridStyleSheet& sheet);

// Gives a grid view a styling: the model's cell roles when it shows a DataSetModel, and the
// view's selection colours, font and header.
void applyGridStyle(QAbstractItemView* view, const DataGridStyle& style);
// Gives every grid view inside `screen` that shows a DataSetModel and has no styling yet
// the style sheet (a screen's own styling, applied before, stays).
void applyGridStyleToChildren(QWidget* screen, const GridStyleSheet& sheet);

// Where the row of the next insert shows.
enum class InsertPlace {
    AtCurrent, // before the dataset's current row, where the dataset puts it
    Line,      // in the new-row line (when the model has one)
    End,       // after the last row (an append)
};

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(db::DataSource* source = nullptr, QObject* parent = nullptr);

    db::DataSource* DataSource() const { return source_; }
    void setDataSource(db::DataSource* source);
    // Dataset field index of a model column (-1 when out of range), and back.
    int fieldIndexOf(int column) const;
    int columnOf(const QString& fieldName) const;

    // The fields shown, in this order (names compare without case; absent fields are left
    // out). Empty: every visible field, in field order.
    void setColumnFields(const QStringList& fields);
    const QStringList& columnFields() const { return columnFields_; }

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // A column that is never edited, whatever readOnly() says.
    void setColumnReadOnly(const QString& field, bool readOnly = true);
    // The content style of one column, used in place of the grid's content styles.
    void setColumnStyle(const QString& field, const GridCellStyle& style);
    // A header caption for one column in place of the field's display label.
    void setColumnCaption(const QString& field, const QString& caption);
    // Drops the content style of one column: it takes the grid's content styles again.
    void clearColumnStyle(const QString& field);
    // A check-box column: checked while the field holds `checked` (values compare as text, so
    // 1 and 1.0 match); clicking writes `checked` or `unchecked` into the field at once. The
    // texts, when given, are shown beside the box.
    void setColumnCheckBox(const QString& field, const QVariant& checked, const QVariant& unchecked,
                           const QString& checkedText = {}, const QString& uncheckedText = {});
    bool isCheckBoxColumn(int column) const;
    // A lookup column: the field holds a key of `list`'s dataset (its field `keyField`) and the
    // cell shows that row's `listField` (nothing when no row holds the key).
    void setColumnLookup(const QString& field, db::DataSource* list, const QString& keyField,
                         const QString& listField);
    struct Lookup {
        QPointer<db::DataSource> list;
        QString keyField;
        QString listField;
    };
    // The lookup of a model column (nullptr when it is not a lookup column).
    const Lookup* lookupOf(int column) const;

    // A first row inviting the user to add a row, showing `text` while nothing is inserted
    // there; an empty text removes the line.
    void setNewRowLine(const QString& text);
    bool hasNewRowLine() const { return !newRowText_.isEmpty(); }
    // True for the new-row line while it shows its invitation.
    bool isNewRowLine(int row) const;
    // Where the row of the dataset's next insert shows (consumed by that insert).
    void expectInsert(InsertPlace place) { pendingPlace_ = place; }

    // The model row of the dataset's current row (the inserted row while inserting); -1 if
    // none.
    int currentRow() const;
    // The row being inserted, -1 when the dataset is not inserting.
    int insertRow() const { return insertRow_; }
    // The dataset's visible row (0-based) shown in a model row; -1 for the new-row line and
    // the row being inserted.
    int recordOfRow(int row) const;
    // The model row of a dataset's visible row (0-based).
    int rowOfRecord(int record) const;

    void setGridStyle(const DataGridStyle& style);
    const DataGridStyle& gridStyle() const { return style_; }
    // Applies the selection, inactive-selection and header styles to a view showing this
    // model (palette and header font); the content styles come through the model's roles.
    void applyTo(QAbstractItemView* view) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The user changed a cell through the model (a typed value or a clicked check box); the
    // field holds the new value.
    void valueEdited(const QString& fieldName);

private:
    struct CheckBox {
        QString field;
        QVariant checked;
        QVariant unchecked;
        QString checkedText;
        QString uncheckedText;
    };
    void rebuild();
    void onStateChanged();
    int lineRows() const { return hasNewRowLine() ? 1 : 0; }
    QVariant cellValue(int row, int fieldIndex) const;
    const GridCellStyle* columnStyle(int fieldIndex) const;
    const CheckBox* checkBoxOf(int fieldIndex) const;
    const Lookup* lookupOfField(int fieldIndex) const;
    bool writeValue(const QModelIndex& index, const QVariant& value);
    QPointer<db::DataSource> source_;
    QStringList columnFields_;
    bool readOnly_ = true;
    QStringList readOnlyColumns_; // upper-case field names
    QList<std::pair<QString, GridCellStyle>> columnStyles_;
    QList<std::pair<QString, QString>> captions_;
    QList<CheckBox> checkBoxes_;
    QList<std::pair<QString, Lookup>> lookups_;
    QList<QMetaObject::Connection> lookupLinks_;
    QString newRowText_;
    InsertPlace pendingPlace_ = InsertPlace::AtCurrent;
    InsertPlace insertPlace_ = InsertPlace::AtCurrent;
    bool inserting_ = false;
    int insertRow_ = -1;
    QList<QMetaObject::Connection> links_;
    std::vector<int> columns_; // field indexes of visible fields
    int rows_ = 0;
    DataGridStyle style_;
};

} // namespace velta::data
