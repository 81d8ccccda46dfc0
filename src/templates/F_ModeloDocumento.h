#pragma once
// The template list: the templates the session user may work with (filed in folders of
// groups that list him), under a heading per group and, inside it, per folder. New / edit /
// delete / print come from the browse list; the template detail screen edits the current
// template through the list's data-control binding, and every editor of a template works on
// this list's current row (Main_CDS, Main_DTS) through F_ModeloDocumento.
#include "framework/CF_EntryGrid7.h"
#include "framework/vlDataControl.h"

#include <QPointer>

namespace velta {

namespace data {
class DBGroupedGrid;
}

class TF_ModeloDocumento : public TCF_EntryGrid7 {
    Q_OBJECT
public:
    // The chain reads and writes through `connection`, by default the session's DBXConnection.
    explicit TF_ModeloDocumento(QWidget* parent = nullptr, db::Connection* connection = nullptr);
    ~TF_ModeloDocumento() override;

    // cxGrid1 with its table view cxGrid1DBTableView1: the rows grouped by GRUPO, then
    // DESCRICAO_PASTA; columns ID_MODELO_DOCUMENTO and DESCRICAO.
    data::DBGroupedGrid* cxGrid1 = nullptr;
    GridPrintLink* PrintGridLink1 = nullptr;
    TvlDataControl* Main_DataControl = nullptr;
    // The folder check run before every post of a template row.
    db::SqlQuery* Q_GrupoDocumentoPasta = nullptr;

    // The key of the current template (the row being inserted while a new one is edited).
    double CurrentTemplateId() const;

    void FormCreate(QObject* Sender);
    void Main_CDSAfterInsert(db::ClientDataSet* DataSet);
    void Main_CDSBeforePost(db::ClientDataSet* DataSet);
};

// The template list most recently launched; the template editors reach the current template
// through it.
inline QPointer<TF_ModeloDocumento> F_ModeloDocumento;

} // namespace velta
