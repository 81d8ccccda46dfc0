/*
 * Relays a ClientDataSet's notifications to bound controls, but only while the source is enabled
 * and the dataset's controls are not disabled, and lets a control put the dataset into edit state.
 * Each time the dataset is set, link() drops the old connections and makes new ones. When the
 * dataset is destroyed the links are cleared and the replacement is announced.
 */
#include "db/DataSource.h"

namespace velta::db {

DataSource::DataSource(ClientDataSet* dataSet, QObject* parent)
    : QObject(parent)
{
    setDataSet(dataSet);
}

// Setting the same dataset does nothing; otherwise the signals go out after relinking, so
// listeners already see the new dataset.
void DataSource::setDataSet(ClientDataSet* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    dataSet_ = dataSet;
    link();
    emit dataSetReplaced();
    emit stateChanged();
    emit dataSetChanged();
}

void DataSource::setEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    emit stateChanged();
    emit dataSetChanged();
}

DataSetState DataSource::State() const
{
    return dataSet_ && enabled_ ? dataSet_->State() : DataSetState::Inactive;
}

// Edit and Insert are already editable. A browsing dataset with no rows returns false because it
// has no current row to edit.
bool DataSource::Edit()
{
    if (!dataSet_ || !enabled_)
        return false;
    switch (dataSet_->State()) {
    case DataSetState::Edit:
    case DataSetState::Insert: return true;
    case DataSetState::Browse:
        if (dataSet_->IsEmpty())
            return false;
        dataSet_->Edit();
        return true;
    case DataSetState::Inactive: return false;
    }
    return false;
}

void DataSource::link()
{
    // The old dataset's connections are cut first, so a replaced dataset no longer reaches this
    // source.
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    if (!dataSet_)
        return;
    ClientDataSet* ds = dataSet_;
    // The guard reads the members each time it runs, so a later setEnabled or a change of
    // ControlsDisabled applies without relinking.
    auto guard = [this] { return enabled_ && dataSet_ && !dataSet_->ControlsDisabled(); };
    links_ << connect(ds, &ClientDataSet::dataSetChanged, this, [this, guard] {
        if (guard())
            emit dataSetChanged();
    });
    links_ << connect(ds, &ClientDataSet::rowsFetched, this, [this, guard](int a, int b) {
        if (guard())
            emit rowsFetched(a, b);
    });
    links_ << connect(ds, &ClientDataSet::scrolled, this, [this, guard] {
        if (guard())
            emit scrolled();
    });
    links_ << connect(ds, &ClientDataSet::recordChanged, this, [this, guard](Field* f) {
        if (guard())
            emit dataChanged(f);
    });
    links_ << connect(ds, &ClientDataSet::stateChanged, this, [this, guard](DataSetState) {
        if (guard())
            emit stateChanged();
    });
    // Pending edits must reach the fields even while controls are disabled.
    links_ << connect(ds, &ClientDataSet::updateData, this, [this] {
        if (enabled_)
            emit updateData();
    });
    // dataSet_ is a QPointer and is already null here, so State() reports Inactive to the
    // receivers of these signals.
    links_ << connect(ds, &QObject::destroyed, this, [this] {
        links_.clear();
        emit dataSetReplaced();
        emit stateChanged();
        emit dataSetChanged();
    });
}

} // namespace velta::db
