// The designer window over its model: the close handler, saving, the data tree and dropping a
// field, mouse and keyboard editing on the canvas, the property editor, and the preview.
#include "report/designer/DesignerFixtures.h"

#include "report/LayoutStore.h"
#include "report/designer/DesignCanvas.h"
#include "report/designer/PropertyEditor.h"
#include "report/designer/ReportDesigner.h"
#include "report/viewer/PageViewer.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace velta::report;
using velta::test::OrdersData;

// A designer over the orders on a stored, still empty layout "Pedidos", with its dialogs
// scripted.
struct DesignerFixture : ::testing::Test {
    // An empty text is saved under "Pedidos" first, so setStore and loadFromStore find that name
    // in the store. The dialog hooks are then replaced: errors are collected in `errors`, and the
    // file dialogs return `fileAnswer`, where an empty answer stands for a cancelled dialog.
    void SetUp() override
    {
        store.saveText(QStringLiteral("Pedidos"), QString());
        d.model().setPipelines(&data.set);
        d.model().setPipelineVisible(QStringLiteral("_Reports"), false);
        d.model().setStore(&store, QStringLiteral("Pedidos"));
        d.model().loadFromStore();
        d.showError = [this](QWidget*, const QString& text) { errors << text; };
        d.askSaveFile = [this](QWidget*, const QString&, const QString&) { return fileAnswer; };
        // Both file dialogs share one lambda, so each returns whatever fileAnswer holds at the
        // moment it is asked.
        d.askOpenFile = d.askSaveFile;
    }
    // Members are destroyed in reverse order, so the designer `d` goes before the store and data
    // whose addresses SetUp gives to its model.
    OrdersData data;
    MemoryLayoutStore store;
    ReportDesigner d;
    QStringList errors;
    QString fileAnswer;
};

// Events are sent synchronously, so the canvas and model have reacted by the time this returns. A
// move names no changed button, only the held `buttons`; a press or release names the left button
// as the one that changed.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// The press, a move to the midpoint, a move to the end and the release are sent in that order, so
// the canvas sees motion with the button held before the button is let go.
void dragWithMouse(QWidget* w, QPoint from, QPoint to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Drags `mime` in over `w` and drops it at `at`; returns whether the widget took it in.
bool dropOn(QWidget* w, QPoint at, QMimeData& mime)
{
    // The drag-enter event comes first, as a real drag does. The drop is sent whatever the answer,
    // and the result reports only whether the enter event was accepted.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return enter.isAccepted();
}

TEST_F(DesignerFixture, CloseHandlerIsAskedBeforeClosing)
{
    d.show();
    ASSERT_TRUE(d.isVisible());
    int asked = 0;
    ReportDesigner::CloseAction answer = ReportDesigner::CloseAction::None;
    d.setCloseHandler([&](ReportDesigner& sender, ReportDesigner::CloseAction& action) {
        EXPECT_EQ(&sender, &d);
        // Hide is the action handed to the handler by default; the handler may overwrite it.
        EXPECT_EQ(action, ReportDesigner::CloseAction::Hide);  // closing unless told otherwise
        ++asked;
        action = answer;
    });
    d.action(QStringLiteral("A_Fechar"))->trigger();
    EXPECT_EQ(asked, 1);
    // The handler set the action to None, so the window stays open, as when "Cancel" is chosen.
    EXPECT_TRUE(d.isVisible());  // "Cancel"
    // Escape closes through the same handler, which is why it counts as the second ask.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(d.isVisible());

    // "Yes": the caller saves through the model, and the designer closes.
    d.model().insertDetail(0);
    answer = ReportDesigner::CloseAction::Hide;
    d.setCloseHandler([&](ReportDesigner& sender, ReportDesigner::CloseAction& action) {
        ++asked;
        if (sender.model().isModified())
            sender.model().saveToStore();
        action = answer;
    });
    d.close();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(d.isVisible());
    // After the save, the stored text matches the model's text and the modified flag is cleared.
    EXPECT_EQ(store.loadText(QStringLiteral("Pedidos")), d.model().layoutText());
    EXPECT_FALSE(d.model().isModified());

    // A save that fails keeps the designer open and says why.
    d.show();
    // With an empty store name the save fails. The handler from above is still installed, so the
    // window stays visible and the error reaches the showError hook.
    d.model().setStoreName(QString());
    d.model().insertBand(BandKind::Title);
    d.close();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("O relatório não tem nome."));
}

TEST_F(DesignerFixture, SavesToTheStoreAndToAFileOnlyWhenAllowed)
{
    d.model().newLayout();
    EXPECT_TRUE(d.model().isModified());
    d.action(QStringLiteral("A_Salvar"))->trigger();
    EXPECT_FALSE(d.model().isModified());
    EXPECT_EQ(store.loadText(QStringLiteral("Pedidos")), d.model().layoutText());

    // A_SalvarArquivo stays hidden until setAllowSaveToFile(true), and triggering it while hidden
    // writes no file.
    EXPECT_FALSE(d.action(QStringLiteral("A_SalvarArquivo"))->isVisible());
    QTemporaryDir dir;
    fileAnswer = dir.filePath(QStringLiteral("pedidos"));
    d.action(QStringLiteral("A_SalvarArquivo"))->trigger();  // not allowed: nothing written
    // The designer adds ".vrl" to the name it is given, so the answer "pedidos" becomes the file
    // "pedidos.vrl".
    EXPECT_FALSE(QFile::exists(fileAnswer + QStringLiteral(".vrl")));
    d.setAllowSaveToFile(true);
    EXPECT_TRUE(d.action(QStringLiteral("A_SalvarArquivo"))->isVisible());
    d.action(QStringLiteral("A_SalvarArquivo"))->trigger();
    ASSERT_TRUE(QFile::exists(fileAnswer + QStringLiteral(".vrl")));

    // Deleting the first band makes the layout differ from the file, so the open that follows is
    // seen to replace it.
    d.model().deleteBand(d.model().bandIds()[0]);
    fileAnswer += QStringLiteral(".vrl");
    d.action(QStringLiteral("A_AbrirArquivo"))->trigger();
    EXPECT_EQ(d.model().layoutText(), store.loadText(QStringLiteral("Pedidos")));
    // An empty answer stands for a cancelled dialog; opening must then report no error.
    fileAnswer.clear();  // cancelled
    d.action(QStringLiteral("A_AbrirArquivo"))->trigger();
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DesignerFixture, DataTreeListsVisiblePipelinesAndDroppedFieldLandsWhereDropped)
{
    auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("TV_Dados"));
    ASSERT_NE(tree, nullptr);
    // SetUp hid "_Reports", so only the two order pipelines are listed.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("PEDIDOS"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("ITENS"));
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), QStringLiteral("PRODUTO"));

    d.model().newLayout();
    d.resize(1200, 800);
    d.show();
    DesignCanvas* canvas = d.canvas();
    const ItemId detail = d.model().layout().body->detail.id;
    const auto geo = canvas->geometry();
    const auto g = *std::find_if(geo.begin(), geo.end(),
                                 [&](const auto& x) { return x.band == detail; });
    // The point lies 3000 layout units to the right of the detail band's top-left corner,
    // converted to pixels by the canvas scale. Moving it 1 px down keeps it inside the band, and
    // the drop lands at y 0.
    const QPoint at = g.area.topLeft() + QPoint(int(3000 * canvas->scale()), 1);

    QMimeData mime;
    // The field payload is the pipeline name, a newline, then the field name.
    mime.setData(QLatin1String(kFieldMime), QByteArrayLiteral("PEDIDOS\nCLIENTE"));
    EXPECT_TRUE(dropOn(canvas, at, mime));

    ASSERT_EQ(d.model().layout().body->detail.elements.size(), 1u);
    const Element& e = d.model().layout().body->detail.elements[0];
    EXPECT_EQ(e.field, QStringLiteral("CLIENTE"));
    EXPECT_EQ(e.rect.x, 3000);
    EXPECT_EQ(e.rect.y, 0);
    // The drop also binds the body to the pipeline the field came from.
    EXPECT_EQ(d.model().layout().body->pipeline, QStringLiteral("PEDIDOS"));

    // An element kind from the toolbox, dropped on the page header.
    QMimeData kind;
    // The toolbox payload is the ElementKind written as a decimal integer.
    kind.setData(QLatin1String(kElementMime), QByteArray::number(int(ElementKind::Line)));
    // geo[0] is the page header, the first band in the canvas geometry.
    EXPECT_TRUE(dropOn(canvas, geo[0].area.topLeft() + QPoint(1, 1), kind));
    ASSERT_EQ(d.model().layout().pageHeader->elements.size(), 1u);
    EXPECT_EQ(d.model().layout().pageHeader->elements[0].kind, ElementKind::Line);
}

TEST_F(DesignerFixture, MouseAndKeysMoveResizeAndSelect)
{
    d.model().newLayout();
    d.show();
    DesignCanvas* canvas = d.canvas();
    const ItemId detail = d.model().layout().body->detail.id;
    const ItemId footer = d.model().layout().pageFooter->id;
    const ItemId a = d.model().placeElement(detail, ElementKind::Text, {1000, 0});
    const ItemId b = d.model().placeElement(detail, ElementKind::Rect, {8000, 0});
    d.model().setBandHeight(detail, 2000);
    d.model().clearSelection();
    const double s = canvas->scale();
    // Converts layout units to canvas pixels at the current scale, rounded to the nearest pixel.
    auto px = [s](int mm100) { return int(std::lround(mm100 * s)); };

    // Click selects; a drag moves by the distance dragged, on the grid.
    const QRect ra = canvas->elementRect(a);
    dragWithMouse(canvas, ra.center(), ra.center() + QPoint(px(2000), px(500)));
    EXPECT_EQ(d.model().selection(), QList<ItemId>{a});
    // Worked case: a was placed at x 1000, y 0 and dragged 2000 right and 500 down, giving x 3000
    // and y 500. The width of 4000 and height of 500 are the size a new Text element starts with
    // here.
    EXPECT_EQ(d.model().layout().findElement(a)->rect, (RectMm{3000, 500, 4000, 500}));

    // The lower-right handle resizes.
    const QRect r2 = canvas->elementRect(a);
    dragWithMouse(canvas, r2.bottomRight(), r2.bottomRight() + QPoint(px(1000), px(300)));
    // Dragging the lower-right handle by 1000×300 grows the element from 4000×500 to 5000×800 and
    // leaves its position as it was.
    EXPECT_EQ(d.model().layout().findElement(a)->rect, (RectMm{3000, 500, 5000, 800}));

    // Ctrl+click adds to the selection; arrows move both, Shift+arrows resize.
    const QRect rb = canvas->elementRect(b);
    sendMouse(canvas, QEvent::MouseButtonPress, rb.center(), Qt::LeftButton, Qt::ControlModifier);
    sendMouse(canvas, QEvent::MouseButtonRelease, rb.center(), Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(d.model().selection(), (QList<ItemId>{a, b}));
    // Each arrow press moves every selected element by 100 units: a goes from x 3000 to 3100 and b
    // from y 0 to 100.
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down);
    EXPECT_EQ(d.model().layout().findElement(a)->rect.x, 3100);
    EXPECT_EQ(d.model().layout().findElement(b)->rect.y, 100);
    // Shift+Left narrows each selected element by 100, so b goes from width 4000 to 3900.
    QTest::keyClick(canvas, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(d.model().layout().findElement(b)->rect.width, 3900);

    // Dragged across into the page footer.
    d.model().select(a);
    const auto geo = canvas->geometry();
    const QRect footerArea = std::find_if(geo.begin(), geo.end(),
                                          [&](const auto& g) { return g.band == footer; })->area;
    const QRect r3 = canvas->elementRect(a);
    // The target y is the footer's top plus 300 units plus half the element's height. Dropping the
    // element's centre there puts its top at y 300 inside the footer.
    dragWithMouse(canvas, r3.center(), QPoint(r3.center().x(), footerArea.top() + px(300) + r3.height() / 2));
    EXPECT_EQ(d.model().bandOf(a), footer);
    EXPECT_EQ(d.model().layout().findElement(a)->rect.y, 300);

    // A band's lower edge sets its height; a drag over empty space selects what it touches.
    const QRect detailArea = canvas->geometry()[1].area;
    // Grabbing the band's lower edge and moving it to 1500 units below its top changes the height
    // from 2000 to 1500.
    dragWithMouse(canvas, QPoint(detailArea.center().x(), detailArea.bottom()),
                  QPoint(detailArea.center().x(), detailArea.top() + px(1500)));
    EXPECT_EQ(d.model().layout().body->detail.height, 1500);
    const QRect rb2 = canvas->elementRect(b);
    // The rubber band starts 8 px to the left of b, in empty space, and ends inside b, so b alone
    // is selected.
    dragWithMouse(canvas, rb2.topLeft() - QPoint(8, 0), rb2.topLeft() + QPoint(4, 4));
    EXPECT_EQ(d.model().selection(), QList<ItemId>{b});

    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(d.model().layout().findElement(b), nullptr);
    // Undo restores the element that was just deleted.
    d.action(QStringLiteral("A_Desfazer"))->trigger();
    EXPECT_NE(d.model().layout().findElement(b), nullptr);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerFixture, PropertyEditorWritesThroughTheModel)
{
    d.model().newLayout();
    d.show();
    const ItemId id = d.model().placeElement(d.model().layout().body->detail.id,
                                             ElementKind::Text, {0, 0});
    // Lets the property editor refill for the element just placed before its editors are looked
    // up.
    QApplication::processEvents();
    auto* editor = d.findChild<PropertyEditor*>();
    auto* text = qobject_cast<QLineEdit*>(editor->editorFor(QStringLiteral("text")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Texto"));
    text->setText(QStringLiteral("Cliente"));
    // setText does not emit editingFinished, so the test emits it itself to make the editor
    // commit.
    emit text->editingFinished();
    EXPECT_EQ(d.model().layout().findElement(id)->text, QStringLiteral("Cliente"));

    QApplication::processEvents();
    auto* color = qobject_cast<QLineEdit*>(editor->editorFor(QStringLiteral("color")));
    ASSERT_NE(color, nullptr);
    // An invalid colour is rejected: the error names the property "Cor do texto", and once events
    // are processed the editor shows the stored value again.
    color->setText(QStringLiteral("not a colour"));
    emit color->editingFinished();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Cor do texto")));
    QApplication::processEvents();
    color = qobject_cast<QLineEdit*>(editor->editorFor(QStringLiteral("color")));
    EXPECT_EQ(color->text(), QStringLiteral("#000000"));  // the value that stayed
}

TEST_F(DesignerFixture, PreviewShowsWhatTheEngineRendersFromTheSavedLayout)
{
    velta::test::buildOrdersReport(d.model());
    QString shownStatus;
    int pagesShown = 0;
    // The hook receives the preview dialog, so the test reads the viewer's page count and status
    // from it.
    d.runPreview = [&](QDialog& preview) {
        auto* viewer = preview.findChild<PageViewer*>();
        pagesShown = viewer->pageCount();
        shownStatus = viewer->statusText();
    };
    d.action(QStringLiteral("A_Visualizar"))->trigger();
    ASSERT_NE(d.previewDocument(), nullptr);
    EXPECT_EQ(pagesShown, 1);
    EXPECT_FALSE(shownStatus.isEmpty());
    d.action(QStringLiteral("A_Salvar"))->trigger();

    OrdersData fresh;
    // The layout is rendered again from the store against fresh data, and the text dumps are
    // compared. They must match the preview, which shows that the preview renders the same layout
    // that was saved.
    const auto rendered = renderReport(store.load(QStringLiteral("Pedidos")), fresh.set);
    EXPECT_EQ(dumpDocument(*rendered), dumpDocument(*d.previewDocument()));
    EXPECT_TRUE(dumpDocument(*d.previewDocument()).contains(QStringLiteral("Mercado Boa Vista")));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
