#pragma once
// The editing state of the report designer, apart from its widgets.
//
// Holds the layout being designed, the selection, the clipboard, the grid and the zoom; every
// change of the layout is one command on an undo stack (undo and redo restore the layout and the
// selection as they were). The modified flag is "the undo stack is not at the point last saved
// or loaded". The layout is saved to a LayoutStore under a name (and, when the caller allows, to
// a file); the data tree lists the visible pipelines of a PipelineSet under their user names.
//
// Positions are in 1/100 mm, relative to the band that holds the element, as in the layout.
#include "report/Layout.h"
#include "report/PageModel.h"
#include "report/Pipeline.h"
#include "report/Renderer.h"

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUndoStack;

namespace velta::report {

class LayoutStore;

// One pipeline of the data tree.
struct DataTreeEntry {
    QString pipeline;  // user name
    QStringList fields;
};

// What the property editor shows of the selection.
enum class PropertyType {
    Text,    // QString
    Mm,      // int, 1/100 mm (shown in mm)
    Number,  // double
    Bool,    // bool
    Choice,  // int, index into choices
    Color,   // QColor; an invalid colour means "none"
    Pipeline,  // QString, one of the data tree's pipelines (or empty)
    Field,     // QString, a field of the pipeline named by the property "pipeline" (or empty)
};

struct PropertyInfo {
    QString name;   // key given to setProperty
    QString label;  // caption shown to the user
    PropertyType type = PropertyType::Text;
    QVariant value;
    QStringList choices;  // Choice: the captions; Field: the fields offered
};

class DesignerModel : public QObject {
    Q_OBJECT
public:
    explicit DesignerModel(QObject* parent = nullptr);
    ~DesignerModel() override;

    // ---- the layout -------------------------------------------------------------------------
    const Layout& layout() const { return layout_; }
    // Replaces the layout without an undo step: clears undo, selection and the modified flag.
    void setLayout(Layout layout);
    // "Novo": a layout with a page header, a detail band and a page footer (undoable).
    void newLayout();
    // The canonical text of the layout.
    QString layoutText() const;

    // ---- storage ----------------------------------------------------------------------------
    // Where "Salvar" writes and loadFromStore reads: the store (not owned) and the layout's name.
    void setStore(LayoutStore* store, const QString& name);
    LayoutStore* store() const { return store_; }
    QString storeName() const { return storeName_; }
    void setStoreName(const QString& name) { storeName_ = name; }
    // Reads the layout from the store (an empty stored value gives an empty layout).
    void loadFromStore();
    // Validates and writes the layout to the store; clears the modified flag. Throws
    // ReportError when there is no store or name, or the layout is not valid.
    void saveToStore();
    // Writes the layout to a file (clears the modified flag only when there is no store: the
    // stored layout is still the older one otherwise).
    void saveToFile(const QString& path);
    // Reads a layout file and puts it in place of the current layout as one undoable change.
    void openFile(const QString& path);

    bool isModified() const;
    // Marks the layout as saved (or as changed when `modified`).
    void setModified(bool modified);

    // ---- data -------------------------------------------------------------------------------
    // The pipelines the layout is designed over (not owned); null leaves none.
    void setPipelines(PipelineSet* pipelines);
    PipelineSet* pipelines() const { return pipelines_; }
    // Pipelines made invisible are left out of the data tree (they still render).
    void setPipelineVisible(const QString& userName, bool visible);
    bool isPipelineVisible(const QString& userName) const;
    // The visible pipelines under their user names, with their fields, in the set's order.
    std::vector<DataTreeEntry> dataTree() const;
    QStringList fieldsOf(const QString& pipeline) const;
    // Renders the current layout over the pipelines (the preview shows exactly this).
    std::shared_ptr<Document> render(const RenderOptions& options = {}) const;

    // ---- bands ------------------------------------------------------------------------------
    // Every band in print order (the order they are drawn in).
    std::vector<ItemId> bandIds() const;
    QString bandCaption(ItemId band) const;
    // The band holding an element; 0 when there is none.
    ItemId bandOf(ItemId element) const;
    void setBandHeight(ItemId band, Mm100 height);
    // Title, PageHeader, Summary and PageFooter: adds the band when missing; returns its id.
    ItemId insertBand(BandKind kind);
    // A group (header and footer, breaking on `field`) around the section of `band` (a detail
    // band, or a band of one of its groups), innermost; returns the header's id.
    ItemId insertGroup(ItemId band, const QString& field = {});
    // A detail section under the section of `band`, over `pipeline`; returns its detail band.
    // With no body yet, makes the body's detail band.
    ItemId insertDetail(ItemId band, const QString& pipeline = {});
    // Removes a band: an optional band, a group's header or footer (the group goes with the
    // last of them) or a detail section (with its groups and sub-sections).
    void deleteBand(ItemId band);

    // ---- elements ---------------------------------------------------------------------------
    // Places a new element at `pos` (snapped) on `band` and selects it; returns its id.
    ItemId placeElement(ItemId band, ElementKind kind, QPoint pos);
    // Places a data field (dropped from the data tree). On the detail band of a section with no
    // pipeline yet, the section takes the field's pipeline.
    ItemId placeField(ItemId band, const QString& pipeline, const QString& field, QPoint pos);
    // Moves the selected elements by (dx, dy); with `toBand`, into that band (positions then
    // relative to it). Snapped to the grid unless `snap` is false; never above or left of 0.
    void moveSelection(Mm100 dx, Mm100 dy, ItemId toBand = 0, bool snap = true);
    // Grows or shrinks the selected elements (never below 0).
    void resizeSelection(Mm100 dw, Mm100 dh, bool snap = true);
    // Gives one element a new rectangle (snapped).
    void setElementRect(ItemId element, RectMm rect, bool snap = true);

    // ---- selection --------------------------------------------------------------------------
    // Elements selected, in selection order; the band selected (the band of the elements, or a
    // band clicked on its own).
    const QList<ItemId>& selection() const { return selection_; }
    ItemId selectedBand() const { return selectedBand_; }
    // Selects one element (`add`: toggles it in the selection).
    void select(ItemId element, bool add = false);
    void selectElements(const QList<ItemId>& elements);
    void selectBand(ItemId band);  // clears the element selection
    void selectAll();              // every element of the selected band
    void clearSelection();

    // ---- properties -------------------------------------------------------------------------
    // Of the first selected element; else of the selected band; else of the page.
    std::vector<PropertyInfo> properties() const;
    // What properties() shows: "element", "band" or "page".
    QString propertyTarget() const;
    // Sets a property on every selected element (or the band, or the page) as one undo step.
    // Unknown names and values of the wrong kind are refused with ReportError.
    void setProperty(const QString& name, const QVariant& value);

    // ---- clipboard --------------------------------------------------------------------------
    void copy();
    void cut();
    // Pastes into the selected band (offset by a grid step where a copy would cover its
    // original); selects the pasted elements.
    void paste();
    bool canPaste() const { return !clipboard_.empty(); }
    void deleteSelection();

    // ---- undo -------------------------------------------------------------------------------
    QUndoStack* undoStack() const { return undo_; }
    void undo();
    void redo();

    // ---- grid and zoom ----------------------------------------------------------------------
    Mm100 gridSize() const { return grid_; }
    void setGridSize(Mm100 size);
    bool snapToGrid() const { return snap_; }
    void setSnapToGrid(bool on) { snap_ = on; }
    Mm100 snap(Mm100 value) const;
    int zoom() const { return zoom_; }
    void setZoom(int percent);  // 25..400
    void zoomIn();
    void zoomOut();

signals:
    void layoutChanged();
    void selectionChanged();
    void modifiedChanged(bool modified);
    void zoomChanged(int percent);

private:
    friend class LayoutCommand;
    // Runs `change` on a copy of the layout and pushes it as one undo step (nothing when the
    // layout did not change). The selection after the step is `after` (current one when null).
    void edit(const QString& text, const std::function<void(Layout&)>& change,
              const std::optional<QList<ItemId>>& after = std::nullopt, ItemId afterBand = -1);
    void apply(const Layout& layout, const QList<ItemId>& selection, ItemId band);
    ItemId place(ItemId band, ElementKind kind, QPoint pos,
                 const std::function<void(Layout&, Element&)>& settings);
    void pruneSelection();

    Layout layout_;
    QUndoStack* undo_;
    QList<ItemId> selection_;
    ItemId selectedBand_ = 0;
    std::vector<Element> clipboard_;
    ItemId clipboardBand_ = 0;
    LayoutStore* store_ = nullptr;
    QString storeName_;
    PipelineSet* pipelines_ = nullptr;
    QSet<QString> hidden_;  // upper-case user names
    Mm100 grid_ = 100;
    bool snap_ = true;
    int zoom_ = 100;
    bool forcedModified_ = false;
};

} // namespace velta::report
