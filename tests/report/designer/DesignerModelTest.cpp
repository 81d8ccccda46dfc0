// The report designer's model: placing, moving and resizing elements on the grid, properties,
// the data tree, bands, clipboard, undo and redo, the modified flag, saving and reloading.
#include "report/designer/DesignerFixtures.h"

#include "report/LayoutFormat.h"
#include "report/LayoutStore.h"
#include "report/Renderer.h"
#include "report/designer/DesignerModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

using namespace velta::report;
using velta::test::OrdersData;

// A model on the standard new layout, with nothing selected and nothing to undo.
struct Fresh {
    // Each test builds its own Fresh, so no state is shared between tests.
    Fresh()
    {
        model.newLayout();
        // After this the undo stack is empty. The first test counts exactly seven steps, all from
        // its own edits.
        model.setLayout(model.layout());
        // The standard new layout shows three bands in this order: the page header (it is
        // layout().pageHeader in BandAndPageProperties), the body's detail, and the footer.
        header = model.bandIds()[0];
        detail = model.bandIds()[1];
        footer = model.bandIds()[2];
    }
    DesignerModel model;
    // 0 stands for no band, as selectedBand() shows once every band is gone.
    ItemId header = 0, detail = 0, footer = 0;
};

TEST(DesignerModel, PlacesMovesAndResizesOnTheGridAndUndoesEachStep)
{
    Fresh f;
    DesignerModel& m = f.model;
    // The default grid is 100, and every snapped number below is a multiple of it.
    ASSERT_EQ(m.gridSize(), 100);
    const Layout empty = m.layout();

    // The point {1234, 49} snaps to {1200, 0}. A new text gets a 4000 by 500 rectangle, and both
    // the element and its band become selected.
    const ItemId id = m.placeElement(f.detail, ElementKind::Text, {1234, 49});
    ASSERT_NE(m.layout().findElement(id), nullptr);
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1200, 0, 4000, 500}));
    EXPECT_EQ(m.selection(), QList<ItemId>{id});
    EXPECT_EQ(m.selectedBand(), f.detail);
    EXPECT_EQ(m.bandOf(id), f.detail);
    const Layout placed = m.layout();

    m.moveSelection(260, -1000);  // snapped, and never above the band's top
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1500, 0, 4000, 500}));
    m.moveSelection(30, 10, 0, false);  // arrow keys with Ctrl: off the grid
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1530, 10, 4000, 500}));
    // Snapping applies again: 1530 becomes 1500, and 10 plus 200 becomes 200 in the footer.
    m.moveSelection(0, 200, f.footer);  // dragged into another band
    EXPECT_EQ(m.bandOf(id), f.footer);
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1500, 200, 4000, 500}));
    EXPECT_TRUE(m.layout().findBand(f.detail)->elements.empty());
    EXPECT_EQ(m.selectedBand(), f.footer);
    const Layout moved = m.layout();

    // The width 4000 plus 140 becomes 4140 and snaps to 4100. The height 500 minus 600 is held at
    // 0 rather than going negative.
    m.resizeSelection(140, -600);
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1500, 200, 4100, 0}));
    // Each value is snapped: 1480 to 1500, 230 to 200, 2010 to 2000 and 390 to 400.
    m.setElementRect(id, {1480, 230, 2010, 390});
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1500, 200, 2000, 400}));
    // A band height of 1234 snaps to 1200.
    m.setBandHeight(f.footer, 1234);
    EXPECT_EQ(m.layout().findBand(f.footer)->height, 1200);
    EXPECT_EQ(m.selectedBand(), f.footer);

    // Seven steps: the placement, three moves, the resize, the rectangle and the band height.
    EXPECT_EQ(m.undoStack()->count(), 7);
    // Undoing the band height, the rectangle and the resize returns to the state just after the
    // moves.
    for (int i = 0; i < 3; ++i)
        m.undo();
    EXPECT_EQ(m.layout(), moved);
    // These three undos take back the three moves.
    for (int i = 0; i < 3; ++i)
        m.undo();
    EXPECT_EQ(m.layout(), placed);
    m.undo();
    EXPECT_EQ(m.layout(), empty);
    EXPECT_TRUE(m.selection().isEmpty());
    // Redo restores the selection as well as the element.
    m.redo();
    EXPECT_EQ(m.layout(), placed);
    EXPECT_EQ(m.selection(), QList<ItemId>{id});  // the selection comes back with the element
    // Six redos replay every step after the placement.
    for (int i = 0; i < 6; ++i)
        m.redo();
    EXPECT_EQ(m.layout().findBand(f.footer)->height, 1200);
    EXPECT_EQ(m.layout().findElement(id)->rect, (RectMm{1500, 200, 2000, 400}));
}

TEST(DesignerModel, SnappingRoundsToTheNearestLineAndCanBeTurnedOff)
{
    DesignerModel m;
    // With a grid of 125, the halfway point is 62.5. So 62 goes down to 0 and 63 goes up to 125,
    // and likewise 187 goes to 125 and 188 to 250, with the same rule for negative values.
    m.setGridSize(125);
    const std::pair<int, int> cases[] = {{0, 0}, {62, 0}, {63, 125}, {124, 125}, {187, 125},
                                         {188, 250}, {-62, 0}, {-63, -125}, {1000, 1000}};
    for (auto [in, out] : cases)
        EXPECT_EQ(m.snap(in), out) << in;
    Fresh f;
    // With snapping off, the same drop point as the first test is kept exactly.
    f.model.setSnapToGrid(false);
    const ItemId id = f.model.placeElement(f.detail, ElementKind::Rect, {1234, 49});
    EXPECT_EQ(f.model.layout().findElement(id)->rect.x, 1234);
    EXPECT_EQ(f.model.layout().findElement(id)->rect.y, 49);
}

TEST(DesignerModel, EditsPropertiesOfTheSelectionAsOneStep)
{
    Fresh f;
    DesignerModel& m = f.model;
    const ItemId a = m.placeElement(f.detail, ElementKind::Text, {0, 0});
    const ItemId b = m.placeElement(f.detail, ElementKind::Text, {5000, 0});
    const ItemId line = m.placeElement(f.detail, ElementKind::Line, {0, 500});
    m.select(a);
    m.select(b, true);
    m.select(line, true);
    EXPECT_EQ(m.selection(), (QList<ItemId>{a, b, line}));
    EXPECT_EQ(m.propertyTarget(), QStringLiteral("element"));
    // This count already includes the three placements, so only the steps added after this point
    // are measured.
    const int steps = m.undoStack()->count();

    // Each setProperty call below is one undo step, however many elements are selected.
    m.setProperty(QStringLiteral("bold"), true);
    m.setProperty(QStringLiteral("align"), int(HAlign::Center));
    m.setProperty(QStringLiteral("fontFamily"), QStringLiteral("DejaVu Serif"));
    // The font size is stored rounded to two decimals: 12.346 becomes 12.35.
    m.setProperty(QStringLiteral("fontSize"), 12.346);
    m.setProperty(QStringLiteral("color"), QStringLiteral("#336699"));
    m.setProperty(QStringLiteral("y"), 300);
    for (ItemId id : {a, b}) {
        const Element& e = *m.layout().findElement(id);
        EXPECT_TRUE(e.font.bold);
        EXPECT_EQ(e.align, HAlign::Center);
        EXPECT_EQ(e.font.family, QStringLiteral("DejaVu Serif"));
        EXPECT_DOUBLE_EQ(e.font.pointSize, 12.35);
        EXPECT_EQ(e.color, QColor(0x33, 0x66, 0x99));
        EXPECT_EQ(e.rect.y, 300);
    }
    // The line takes what applies to it and keeps the rest.
    EXPECT_FALSE(m.layout().findElement(line)->font.bold);
    EXPECT_EQ(m.layout().findElement(line)->rect.y, 300);
    // Six calls added six steps, even though three elements were selected.
    EXPECT_EQ(m.undoStack()->count(), steps + 6);

    m.select(line);
    // With only the line selected, the line's own properties pen and lineColor are accepted.
    m.setProperty(QStringLiteral("pen"), 50);
    m.setProperty(QStringLiteral("lineColor"), QColor(Qt::red));
    EXPECT_EQ(m.layout().findElement(line)->pen, 50);
    EXPECT_EQ(m.layout().findElement(line)->lineColor, QColor(Qt::red));

    // Properties listed for a text: its own, and not those of graphics.
    m.select(a);
    // The property list follows the single selected element's kind.
    QStringList names;
    for (const auto& p : m.properties())
        names << p.name;
    for (const char* n : {"name", "text", "fontFamily", "fontSize", "bold", "italic", "underline",
                          "align", "valign", "color", "wrap", "grow", "x", "y", "width", "height"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n;
    EXPECT_FALSE(names.contains(QStringLiteral("pen")));
    EXPECT_FALSE(names.contains(QStringLiteral("field")));
    const auto props = m.properties();
    const auto text = std::find_if(props.begin(), props.end(),
                                   [](const PropertyInfo& p) { return p.name == "text"; });
    // A new text element starts with the text "Texto", which is also its label here.
    EXPECT_EQ(text->label, QStringLiteral("Texto"));
    EXPECT_EQ(text->value.toString(), QStringLiteral("Texto"));

    // Refused: unknown names, choices out of range, impossible values; nothing is pushed.
    const int before = m.undoStack()->count();
    // The whole layout is compared afterwards, so a refused call must change nothing.
    const Layout kept = m.layout();
    EXPECT_THROW(m.setProperty(QStringLiteral("nonsense"), 1), ReportError);
    // The value 3 is outside the accepted alignment choices.
    EXPECT_THROW(m.setProperty(QStringLiteral("align"), 3), ReportError);
    EXPECT_THROW(m.setProperty(QStringLiteral("width"), QStringLiteral("largo")), ReportError);
    EXPECT_THROW(m.setProperty(QStringLiteral("color"), QStringLiteral("#zz")), ReportError);
    // A font size of zero is refused, not clamped.
    EXPECT_THROW(m.setProperty(QStringLiteral("fontSize"), 0), ReportError);
    EXPECT_THROW(m.setProperty(QStringLiteral("pen"), 10), ReportError);  // not on a text
    EXPECT_EQ(m.undoStack()->count(), before);
    EXPECT_EQ(m.layout(), kept);

    // Setting the value it already has is no step at all.
    m.setProperty(QStringLiteral("bold"), true);
    // The element a is already bold from the change above.
    EXPECT_EQ(m.undoStack()->count(), before);
}

TEST(DesignerModel, BandAndPageProperties)
{
    Fresh f;
    DesignerModel& m = f.model;
    // Selecting a band makes the band the property target.
    m.selectBand(f.header);
    EXPECT_EQ(m.propertyTarget(), QStringLiteral("band"));
    // The height and flags land on layout().pageHeader, which confirms that Fresh's first band is
    // the page header.
    m.setProperty(QStringLiteral("height"), 2500);
    m.setProperty(QStringLiteral("repeat"), true);
    m.setProperty(QStringLiteral("keepTogether"), true);
    EXPECT_EQ(m.layout().pageHeader->height, 2500);
    EXPECT_TRUE(m.layout().pageHeader->repeat);
    EXPECT_TRUE(m.layout().pageHeader->keepTogether);
    m.selectBand(f.footer);
    // A band has no text property.
    EXPECT_THROW(m.setProperty(QStringLiteral("text"), QStringLiteral("x")), ReportError);

    // With nothing selected, properties apply to the page.
    m.clearSelection();
    EXPECT_EQ(m.propertyTarget(), QStringLiteral("page"));
    m.setProperty(QStringLiteral("orientation"), int(Orientation::Landscape));
    m.setProperty(QStringLiteral("marginLeft"), 2000);
    EXPECT_EQ(m.layout().page.orientation, Orientation::Landscape);
    EXPECT_EQ(m.layout().page.marginLeft, 2000);
}

TEST(DesignerModel, DataTreeListsVisiblePipelinesAndAFieldDropsOntoABand)
{
    OrdersData data;
    Fresh f;
    DesignerModel& m = f.model;
    // The tree reflects the pipelines in the set's order: PEDIDOS, ITENS, _Reports.
    m.setPipelines(&data.set);
    // Visibility matching ignores case: "_reports" hides "_Reports", which leaves two entries.
    m.setPipelineVisible(QStringLiteral("_reports"), false);
    const auto tree = m.dataTree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].pipeline, QStringLiteral("PEDIDOS"));
    EXPECT_EQ(tree[0].fields, (QStringList{QStringLiteral("ID"), QStringLiteral("CLIENTE")}));
    EXPECT_EQ(tree[1].pipeline, QStringLiteral("ITENS"));
    EXPECT_EQ(tree[1].fields.size(), 3);
    EXPECT_TRUE(m.isPipelineVisible(QStringLiteral("ITENS")));
    EXPECT_FALSE(m.isPipelineVisible(QStringLiteral("_Reports")));

    const Layout before = m.layout();
    // The drop point snaps to {3000, 100}, and the element's name is taken from the field.
    const ItemId id = m.placeField(f.detail, QStringLiteral("PEDIDOS"), QStringLiteral("CLIENTE"),
                                   {3010, 120});
    const Element& e = *m.layout().findElement(id);
    EXPECT_EQ(e.kind, ElementKind::Field);
    EXPECT_EQ(e.pipeline, QStringLiteral("PEDIDOS"));
    EXPECT_EQ(e.field, QStringLiteral("CLIENTE"));
    EXPECT_EQ(e.name, QStringLiteral("CLIENTE"));
    EXPECT_EQ(e.rect.x, 3000);
    EXPECT_EQ(e.rect.y, 100);
    // The detail band had no data: it now runs over the field's pipeline.
    EXPECT_EQ(m.layout().body->pipeline, QStringLiteral("PEDIDOS"));
    EXPECT_EQ(m.bandCaption(f.detail), QStringLiteral("Detalhe: PEDIDOS"));
    // The field offered by the property editor are those of the element's pipeline.
    for (const auto& p : m.properties())
        if (p.name == QLatin1String("field")) {
            // The element's field choices are the two fields of PEDIDOS.
            EXPECT_EQ(p.choices, tree[0].fields);
        }

    // A field dropped on another band leaves the section's data alone.
    m.placeField(f.header, QStringLiteral("ITENS"), QStringLiteral("PRODUTO"), {0, 0});
    EXPECT_EQ(m.layout().body->pipeline, QStringLiteral("PEDIDOS"));

    // This first undo removes the field dropped on the header.
    m.undo();
    m.undo();  // one step takes the field and the section's data back
    EXPECT_EQ(m.layout(), before);
    // The id 9999 names no band, so the call throws.
    EXPECT_THROW(m.placeField(9999, QStringLiteral("ITENS"), QStringLiteral("PRODUTO"), {0, 0}),
                 ReportError);
}

TEST(DesignerModel, BandsAreInsertedCaptionedAndRemoved)
{
    // A default-constructed model has no bands, unlike one after newLayout().
    DesignerModel m;
    EXPECT_TRUE(m.bandIds().empty());
    // An empty layout (a new template) gets its detail band first.
    const ItemId detail = m.insertDetail(0, QStringLiteral("PEDIDOS"));
    const ItemId title = m.insertBand(BandKind::Title);
    // Asking for a second title returns the existing one.
    EXPECT_EQ(m.insertBand(BandKind::Title), title);  // only one title
    const ItemId summary = m.insertBand(BandKind::Summary);
    const ItemId group = m.insertGroup(detail, QStringLiteral("CLIENTE"));
    const ItemId child = m.insertDetail(detail, QStringLiteral("ITENS"));
    // Detail bands come only through insertDetail, and groups only around a detail.
    EXPECT_THROW(m.insertBand(BandKind::Detail), ReportError);
    EXPECT_THROW(m.insertGroup(title), ReportError);

    // The captions show the order: the group wraps both the detail and its child, and the summary
    // comes last.
    QStringList captions;
    for (ItemId id : m.bandIds())
        captions << m.bandCaption(id);
    EXPECT_EQ(captions, (QStringList{"Título", "Cabeçalho do grupo: CLIENTE", "Detalhe: PEDIDOS",
                                     "Detalhe: ITENS", "Rodapé do grupo: CLIENTE", "Sumário"}));

    // The detail's link to its master is set from its band's properties.
    m.selectBand(child);
    m.setProperty(QStringLiteral("masterField"), QStringLiteral("ID"));
    m.setProperty(QStringLiteral("detailField"), QStringLiteral("PEDIDO"));
    // Once both fields are set there is one link, listing the detail's data, the master's data,
    // then the master field and the detail field.
    ASSERT_EQ(m.layout().links.size(), 1u);
    EXPECT_EQ(m.layout().links[0], (DataLink{"ITENS", "PEDIDOS", "ID", "PEDIDO"}));
    // Renaming the master's data follows in the link.
    m.selectBand(detail);
    m.setProperty(QStringLiteral("pipeline"), QStringLiteral("VENDAS"));
    EXPECT_EQ(m.layout().links[0].master, QStringLiteral("VENDAS"));
    m.selectBand(group);
    // The group's caption follows its field.
    m.setProperty(QStringLiteral("groupField"), QStringLiteral("CIDADE"));
    EXPECT_EQ(m.bandCaption(group), QStringLiteral("Cabeçalho do grupo: CIDADE"));
    EXPECT_NO_THROW(validateLayout(m.layout()));

    m.deleteBand(child);  // the section and its link go
    EXPECT_TRUE(m.layout().body->children.empty());
    EXPECT_TRUE(m.layout().links.empty());
    m.deleteBand(group);  // the header; the group keeps its footer
    ASSERT_EQ(m.layout().body->groups.size(), 1u);
    EXPECT_FALSE(m.layout().body->groups[0].header);
    // Removing the footer of a group that has no header removes the group itself.
    m.deleteBand(m.layout().body->groups[0].footer->id);
    EXPECT_TRUE(m.layout().body->groups.empty());
    m.deleteBand(summary);
    // Once the selected detail is gone, only the title is left and no band stays selected.
    m.deleteBand(detail);
    EXPECT_EQ(m.bandIds(), std::vector<ItemId>{title});
    EXPECT_EQ(m.selectedBand(), 0);
}

TEST(DesignerModel, CutCopyPasteAndDelete)
{
    Fresh f;
    DesignerModel& m = f.model;
    const ItemId a = m.placeElement(f.detail, ElementKind::Text, {0, 0});
    const ItemId b = m.placeElement(f.detail, ElementKind::Rect, {5000, 0});
    m.select(a);
    m.select(b, true);
    // The clipboard starts out empty.
    EXPECT_FALSE(m.canPaste());
    m.copy();
    EXPECT_TRUE(m.canPaste());
    m.paste();  // over the originals: shifted by one grid step, fresh ids, selected
    const QList<ItemId> first = m.selection();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0] != a && first[0] != b && first[1] != a && first[1] != b);
    // The text that sat at {0, 0} comes back at {100, 100} with its 4000 by 500 size. The copies
    // keep the order of the originals.
    EXPECT_EQ(m.layout().findElement(first[0])->rect, (RectMm{100, 100, 4000, 500}));
    EXPECT_EQ(m.layout().findElement(first[1])->kind, ElementKind::Rect);
    // The next free spot is two grid steps over, at 200.
    m.paste();  // again: clear of both earlier copies
    EXPECT_EQ(m.layout().findElement(m.selection()[0])->rect.x, 200);

    m.selectBand(f.footer);
    m.paste();  // into another band, where nothing is in the way
    EXPECT_EQ(m.bandOf(m.selection()[0]), f.footer);
    // The footer is empty, so the paste keeps the original x of 0.
    EXPECT_EQ(m.layout().findElement(m.selection()[0])->rect.x, 0);
    // The detail band holds a and b plus two pastes of two copies each.
    EXPECT_EQ(m.layout().findBand(f.detail)->elements.size(), 6u);

    m.select(a);
    // Cut removes a, clears the selection and leaves only a on the clipboard.
    m.cut();
    EXPECT_EQ(m.layout().findElement(a), nullptr);
    EXPECT_TRUE(m.selection().isEmpty());
    m.selectBand(f.header);
    // The header was empty, so it ends up with just the cut text.
    m.paste();
    EXPECT_EQ(m.layout().findBand(f.header)->elements.size(), 1u);
    EXPECT_EQ(m.layout().findBand(f.header)->elements[0].text, QStringLiteral("Texto"));

    m.select(b);
    m.deleteSelection();
    EXPECT_EQ(m.layout().findElement(b), nullptr);
    // Undoing the delete brings b back and selects it again.
    m.undo();
    EXPECT_NE(m.layout().findElement(b), nullptr);
    EXPECT_EQ(m.selection(), QList<ItemId>{b});
    EXPECT_NO_THROW(validateLayout(m.layout()));  // every id still unique
}

TEST(DesignerModel, ModifiedFlagFollowsChangesAndSaves)
{
    // The store is in memory, so nothing touches the disk.
    MemoryLayoutStore store;
    store.saveText(QStringLiteral("PEDIDOS"), QString());  // a new template: nothing stored yet
    DesignerModel m;
    QSignalSpy spy(&m, &DesignerModel::modifiedChanged);
    // The spy is attached before loading, so it sees every change of the flag.
    m.setStore(&store, QStringLiteral("PEDIDOS"));
    m.loadFromStore();
    EXPECT_FALSE(m.isModified());
    EXPECT_TRUE(m.bandIds().empty());

    // Selection and zoom are no changes of the layout.
    m.insertDetail(0);
    // The model comes back unmodified after this. The checks below show that selecting a band and
    // zooming do not set the flag.
    m.setLayout(m.layout());
    m.selectBand(m.bandIds()[0]);
    // Zoom 150 followed by one zoomIn gives 200.
    m.setZoom(150);
    m.zoomIn();
    EXPECT_EQ(m.zoom(), 200);
    EXPECT_FALSE(m.isModified());

    const ItemId id = m.placeElement(m.bandIds()[0], ElementKind::Text, {0, 0});
    EXPECT_TRUE(m.isModified());
    // Saving clears the flag and writes exactly layoutText().
    m.saveToStore();
    EXPECT_FALSE(m.isModified());
    EXPECT_EQ(store.loadText(QStringLiteral("PEDIDOS")), m.layoutText());
    m.setProperty(QStringLiteral("text"), QStringLiteral("Olá"));
    EXPECT_TRUE(m.isModified());
    // The flag compares the current point in the undo history with the point that was saved, so
    // undoing back to the save clears it.
    m.undo();  // back to what was saved
    EXPECT_FALSE(m.isModified());
    // Going one step further back than the save marks the layout as modified again.
    m.undo();  // before the save
    EXPECT_TRUE(m.isModified());
    m.redo();
    m.select(id);
    // The redo returned to the saved point, so it is this move that marks the layout modified.
    m.moveSelection(100, 0);
    EXPECT_TRUE(m.isModified());
    // setModified overrides the flag in either direction.
    m.setModified(false);
    EXPECT_FALSE(m.isModified());
    m.setModified(true);
    EXPECT_TRUE(m.isModified());
    // Each flip of the flag emits the signal; nine are made above. The last emission carries the
    // current value.
    EXPECT_GE(spy.count(), 6);
    EXPECT_EQ(spy.last().at(0).toBool(), m.isModified());

    // Nowhere to save: refused, and the flag stays.
    DesignerModel loose;
    // This model has no store at all, so saving is refused. Further on, a store with an empty name
    // is refused too.
    loose.newLayout();
    EXPECT_THROW(loose.saveToStore(), ReportError);
    loose.setStore(&store, QString());
    EXPECT_THROW(loose.saveToStore(), ReportError);
    EXPECT_TRUE(loose.isModified());
}

TEST(DesignerModel, SavesAndReloadsToTheSameText)
{
    OrdersData data;
    DesignerModel m;
    // Pipelines are set first so that the fields dropped by buildOrdersReport can be resolved.
    m.setPipelines(&data.set);
    velta::test::buildOrdersReport(m);
    MemoryLayoutStore store;
    m.setStore(&store, QStringLiteral("Pedidos"));
    m.saveToStore();
    const QString text = store.loadText(QStringLiteral("Pedidos"));
    // The stored text equals the model's own text.
    EXPECT_EQ(text, m.layoutText());
    EXPECT_TRUE(text.contains(QStringLiteral("Pedidos do dia")));

    DesignerModel again;
    again.setStore(&store, QStringLiteral("Pedidos"));
    // Loading the saved text gives an equal layout and the same text.
    again.loadFromStore();
    EXPECT_EQ(again.layout(), m.layout());
    EXPECT_EQ(again.layoutText(), text);
    // Saving again writes the identical text, so the round trip is stable.
    again.saveToStore();
    EXPECT_EQ(store.loadText(QStringLiteral("Pedidos")), text);

    // Through a file: saved, opened in another designer as one undoable change.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pedidos.vrl"));
    // Saving to a file also clears the flag.
    m.saveToFile(path);
    EXPECT_FALSE(m.isModified());
    DesignerModel fromFile;
    fromFile.setStore(&store, QStringLiteral("Outro"));
    fromFile.newLayout();
    fromFile.setModified(false);
    // Opening the file is a single undoable step on top of the blank layout.
    fromFile.openFile(path);
    EXPECT_EQ(fromFile.layoutText(), text);
    EXPECT_TRUE(fromFile.isModified());  // the store still holds the older layout
    // One undo takes the whole opened layout back.
    fromFile.undo();
    EXPECT_NE(fromFile.layoutText(), text);
    // A missing file is refused.
    EXPECT_THROW(fromFile.openFile(dir.filePath(QStringLiteral("nada.vrl"))), ReportError);
}

TEST(DesignerModel, ALayoutMadeInTheDesignerRendersAsPreviewed)
{
    OrdersData data;
    DesignerModel m;
    m.setPipelines(&data.set);
    velta::test::buildOrdersReport(m);
    RenderOptions options;
    // Both renderings share this print date, so their dumps can be compared text for text.
    options.printDateTime = QDateTime(QDate(2024, 5, 17), QTime(9, 30));
    const QString previewed = dumpDocument(*m.render(options));

    MemoryLayoutStore store;
    m.setStore(&store, QStringLiteral("Pedidos"));
    m.saveToStore();
    OrdersData fresh;
    // The layout is rendered from the store over a fresh copy of the data, with no designer
    // involved.
    const QString rendered =
        dumpDocument(*renderReport(store.load(QStringLiteral("Pedidos")), fresh.set, options));
    // The order totals are 32.5 plus 4.75, which is 37.25, and 27.9 plus 8.49 plus 7.99, which is
    // 44.38. They are printed with the format "#,##0.00".
    EXPECT_EQ(rendered, previewed);
    // The master/detail came out: every order followed by its own items and total.
    for (const char* s : {"Padaria Central", "Farinha 5 kg", "37,25", "Mercado Boa Vista",
                          "Óleo 900 ml", "44,38", "Pedidos do dia", "Página 1 de 1"})
        EXPECT_TRUE(previewed.contains(QString::fromUtf8(s))) << s;
    // The first order's last item comes before the second order starts.
    EXPECT_LT(previewed.indexOf(QStringLiteral("Fermento")),
              previewed.indexOf(QStringLiteral("Mercado Boa Vista")));
    // Each item is printed only under its own order.
    EXPECT_EQ(previewed.count(QStringLiteral("Arroz 5 kg")), 1);
}

} // namespace
