/*
 * Builds the document-group list screen: the query text, the client dataset's columns, the grid
 * over them, its print link, and a data-control binding that opens the group detail screen. New,
 * edit and delete on the list's buttons go through that binding. The detail screen's save and new
 * buttons are bound by name once that screen exists. Each new row gets its key from a database
 * sequence in Main_CDSAfterInsert.
 */
#include "groups/F_GrupoDocumento.h"

#include "framework/data/DBGrid.h"
#include "groups/F_GrupoDocumentoDetalhe.h"
#include "session/Global_Library.h"
#include "session/SharedRoutines.h"
#include "session/Statements.h"

#include "framework/DialogService.h"

#include <QMenu>
#include <QVBoxLayout>

namespace velta {

namespace {
// The key field is written on update, used in the where clause and marked as the key.
constexpr auto kInKey = db::ProviderFlag::InUpdate | db::ProviderFlag::InWhere | db::ProviderFlag::InKey;
}

TF_GrupoDocumento::TF_GrupoDocumento(QWidget* parent, db::Connection* connection)
    : TCF_EntryGrid7(parent, connection)
{
    setObjectName(QStringLiteral("F_GrupoDocumento"));
    setWindowTitle(tr("Grupos de Documento"));
    setClientSize(692, 397);

    // The SQL dialect follows the query's connection; with none, the SQLite text is used.
    if (Main_QRY->connection())
        Main_QRY->setSQL(sqlOf(Stmt::GrupoDocumentoLista, *Main_QRY->connection()));
    else
        Main_QRY->setSQL(sqlOf(Stmt::GrupoDocumentoLista, db::Backend::SQLite));
    Main_CDS->AddField(QStringLiteral("ID_GRUPO_DOCUMENTO"), db::FieldType::Float)
        .setProviderFlags(kInKey);
    Main_CDS->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO")).setRequired(true);
    Main_CDS->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO")).setDisplayLabel(tr("Código"));
    db::Field& descricao = Main_CDS->AddField(QStringLiteral("DESCRICAO"), db::FieldType::String);
    descricao.setSize(40);
    descricao.setDisplayLabel(tr("Descrição"));
    // DESCRICAO is written on update but takes no part in the where clause or the key.
    descricao.setProviderFlags(db::ProviderFlag::InUpdate);
    Main_CDS->AfterInsert = [this](db::ClientDataSet* d) { Main_CDSAfterInsert(d); };

    cxGrid1 = new data::DBGrid;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setDataSource(Main_DTS);
    cxGrid1->setColumns({{QStringLiteral("ID_GRUPO_DOCUMENTO"), 151, true, {}},
                         {QStringLiteral("DESCRICAO"), 463, true, {}}});
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1);
    // Double-click edits the current row through the same handler as the edit menu item, inside
    // guarded.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { guarded([this] { Altera1Click(cxGrid1); }); });
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Main_PopupMenu->popup(cxGrid1->viewport()->mapToGlobal(p)); });

    B_Localiza->setVisible(false);

    // A link prints on Letter with 12.7 mm margins and 6.35 mm header and footer.
    PrintGridLink1 = PrintGrid->addLink(QStringLiteral("PrintGridLink1"), cxGrid1);
    PrintGrid->setCurrentLink(PrintGridLink1);

    Main_DataControl = new TvlDataControl(this);
    Main_DataControl->setObjectName(QStringLiteral("Main_DataControl"));
    Main_DataControl->setMainTable(Main_CDS);
    Main_DataControl->setButtonInsert(B_Novo);
    Main_DataControl->setButtonEdit(B_Altera);
    Main_DataControl->setButtonDelete(B_Exclui);
    // Both names are resolved on the detail screen when the binding first creates it, after that
    // screen has set its own handlers; the list's own B_Novo is bound separately, as the Insert
    // button.
    Main_DataControl->setButtonPost(QStringLiteral("B_Grava"));
    Main_DataControl->setButtonPostInsert(QStringLiteral("B_Novo"));
    Main_DataControl->setFirstTabField(QStringLiteral("DBEditDESCRICAO"));

    // Called at the end of construction, so the detail class and the grid style are set before the
    // screen can be shown.
    FormCreate(this);
}

void TF_GrupoDocumento::FormCreate(QObject*)
{
    // The base screen's creation (hiding the search items) ran in its constructor.
    Main_DataControl->setDetailFormClass<TF_GrupoDocumentoDetalhe>();
    // The grid style comes from the session's default sheet, or from the built-in sheet when there
    // is no session.
    if (Global_Library)
        cxGrid1->setGridStyle(data::gridStyleFrom(Global_Library->Default()));
    else
        cxGrid1->setGridStyle(data::gridStyleFrom(defaultGridStyleSheet()));
}

void TF_GrupoDocumento::Main_CDSAfterInsert(db::ClientDataSet* DataSet)
{
    // With a connection, the key comes from the sequence on that connection; without one, the
    // overload that takes no connection is used.
    db::Connection* conn = Main_QRY->connection();
    const QString sequence = QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO");
    DataSet->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO"))
        .setAsFloat(conn ? NextSequenceValue(*conn, sequence) : NextSequenceValue(sequence));
}

double TF_GrupoDocumento::CurrentGroupId() const
{
    // Reads the current row, so while a new group is being inserted it returns the key
    // Main_CDSAfterInsert has just assigned.
    return Main_CDS->FieldByName(QStringLiteral("ID_GRUPO_DOCUMENTO")).AsFloat();
}

} // namespace velta
