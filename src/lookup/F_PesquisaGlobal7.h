#pragma once
// The shared grid search dialog: searching always on the server, a plain grid, ordering by a
// click on a column title. One instance, F_PesquisaGlobal7, lives as long as the module.
#include "lookup/SearchDialogBase.h"

class QTableView;

namespace velta::data {
class DataSetModel;
}

namespace velta {

class TF_PesquisaGlobal7 : public SearchDialogBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(QWidget* parent = nullptr);

    // Lists the rows of `sql` and returns the chosen row's column `resultColumn` (1-based),
    // or an empty value when the user cancels. `defaultColumn` is the 1-based position of
    // the column offered first, `operatorPosition` that of the operator; `orderColumn`, when
    // given, orders the rows at start. Database errors propagate.
    QVariant Open(const QString& sql, int resultColumn, int defaultColumn, int operatorPosition,
                  bool showSearch, const QString& orderColumn = {});

    QTableView* DBGrid1;

    void B_LocalizaClick(QObject* Sender) override;
    void DBGrid1TitleClick(int column);
    void cdsMainAfterOpen(db::ClientDataSet* DataSet);

protected:
    void RowsOpened() override { cdsMainAfterOpen(cds_); }

private:
    data::DataSetModel* model_;
};

// The shared instance: created at library load, released by LibExit.
inline TF_PesquisaGlobal7* F_PesquisaGlobal7 = nullptr;
// Creates F_PesquisaGlobal7 owned by `owner` (when it does not exist yet) and releases it.
void CreateSharedSearchDialog(QWidget* owner);
void ReleaseSharedSearchDialog();

} // namespace velta
