#pragma once
#include "db/ClientDataSet.h"

#include <QObject>
#include <QPointer>

namespace velta::db {

// Connects bound controls to a dataset (the screens' `Main_DTS`). It relays the dataset's
// notifications while it is enabled and the dataset's controls are not disabled.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(ClientDataSet* dataSet = nullptr, QObject* parent = nullptr);

    ClientDataSet* DataSet() const { return dataSet_; }
    void setDataSet(ClientDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    // The dataset's state (Inactive when there is no dataset or the source is disabled).
    DataSetState State() const;
    // Put the dataset into edit state if it is browsing (what a control does when the user
    // starts typing); false when the dataset cannot be edited.
    bool Edit();

signals:
    // The current row's values changed (field == nullptr: the whole row, or a new row).
    void dataChanged(velta::db::Field* field);
    // The dataset's state changed (open, close, edit, insert, browse).
    void stateChanged();
    // Open, close, refresh, filter, index, rows added or removed.
    void dataSetChanged();
    // Rows of a later packet appended at the end (0-based visible positions).
    void rowsFetched(int first, int last);
    // The current row moved.
    void scrolled();
    // The dataset is about to post: write pending edits into the fields now.
    void updateData();
    // The dataset was replaced or destroyed.
    void dataSetReplaced();

private:
    void link();
    QPointer<ClientDataSet> dataSet_;
    bool enabled_ = true;
    QList<QMetaObject::Connection> links_;
};

} // namespace velta::db
