#pragma once
// The document-group list: every group, with new / edit / delete / print; the group detail
// screen edits the current group through the list's data-control binding.
#include "framework/CF_EntryGrid7.h"
#include "framework/vlDataControl.h"

#include <QPointer>

namespace velta {

namespace data {
class DBGrid;
}

class TF_GrupoDocumento : public TCF_EntryGrid7 {
    Q_OBJECT
public:
    // The chain reads and writes through `connection`, by default the session's DBXConnection.
    explicit TF_GrupoDocumento(QWidget* parent = nullptr, db::Connection* connection = nullptr);

    data::DBGrid* cxGrid1 = nullptr;
    GridPrintLink* PrintGridLink1 = nullptr;
    TvlDataControl* Main_DataControl = nullptr;

    // The key of the current group (the row being inserted while a new group is edited).
    double CurrentGroupId() const;

    void FormCreate(QObject* Sender);
    void Main_CDSAfterInsert(db::ClientDataSet* DataSet);
};

// The group list most recently launched by the host; the group detail screen of a list
// launched otherwise finds its list as its parent window.
inline QPointer<TF_GrupoDocumento> F_GrupoDocumento;

} // namespace velta
