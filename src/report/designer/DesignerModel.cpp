// The designer's editing model in one file, on purpose: every edit (bands, elements,
// properties, clipboard) goes through the same private primitives (edit/apply, the band and
// section finders, the property tables) and the undo command, which keeping them together lets
// stay private to this file. The sections below are marked "// ---- name"; the property tables
// are the longest ("properties").
#include "report/designer/DesignerModel.h"

#include "report/LayoutFormat.h"
#include "report/LayoutStore.h"

#include <QColor>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace velta::report {

// One change of the layout: the layout and the selection before and after it.
class LayoutCommand : public QUndoCommand {
public:
    // Holds complete copies of the layout before and after the change, so undo and redo swap whole
    // snapshots through apply() rather than replaying the change.
    LayoutCommand(DesignerModel* model, const QString& text, Layout before, Layout after,
                  QList<ItemId> selBefore, ItemId bandBefore, QList<ItemId> selAfter,
                  ItemId bandAfter)
        : QUndoCommand(text), model_(model), before_(std::move(before)), after_(std::move(after)),
          selBefore_(std::move(selBefore)), selAfter_(std::move(selAfter)),
          bandBefore_(bandBefore), bandAfter_(bandAfter)
    {
    }
    void undo() override { model_->apply(before_, selBefore_, bandBefore_); }
    // QUndoStack::push calls redo() at once, so pushing the command is what applies an edit.
    void redo() override { model_->apply(after_, selAfter_, bandAfter_); }

private:
    // The model is not owned; the command lives on the model's own undo stack.
    DesignerModel* model_;
    Layout before_, after_;
    QList<ItemId> selBefore_, selAfter_;
    ItemId bandBefore_, bandAfter_;
};

namespace {

// Where a band sits in the body: its section, the section's parent, and the group it belongs
// to (-1 for the detail band).
struct SectionSpot {
    Section* section = nullptr;
    Section* parent = nullptr;
    int group = -1;
};

// Depth-first search. A band belongs to a section when it is the section's detail band, or when
// the id is the section's own. A group header or footer also gives the index of its group.
// Children are searched with this section as their parent, and the first match wins.
bool findSpot(Section& s, Section* parent, ItemId band, SectionSpot& out)
{
    if (s.detail.id == band || s.id == band) {
        out = {&s, parent, -1};
        return true;
    }
    for (int i = 0; i < int(s.groups.size()); ++i) {
        const Group& g = s.groups[std::size_t(i)];
        if ((g.header && g.header->id == band) || (g.footer && g.footer->id == band)) {
            out = {&s, parent, i};
            return true;
        }
    }
    for (auto& c : s.children)
        if (findSpot(c, &s, band, out))
            return true;
    return false;
}

// All fields stay null or -1 when there is no body or the band lies outside it, such as a title or
// page header.
SectionSpot spotOf(Layout& l, ItemId band)
{
    SectionSpot spot;
    if (l.body)
        findSpot(*l.body, nullptr, band, spot);
    return spot;
}

Band makeBand(ItemId id, BandKind kind, Mm100 height)
{
    Band b;
    b.id = id;
    b.kind = kind;
    b.height = height;
    return b;
}

// Takes an element out of whatever band holds it.
std::optional<Element> takeElement(Layout& l, ItemId id)
{
    // The element is copied out before it is erased. nullopt is returned when no band holds the
    // id.
    for (Band* b : l.bands()) {
        auto it = std::find_if(b->elements.begin(), b->elements.end(),
                               [id](const Element& e) { return e.id == id; });
        if (it != b->elements.end()) {
            Element e = *it;
            b->elements.erase(it);
            return e;
        }
    }
    return std::nullopt;
}

// Negative positions and sizes become 0; there is no upper bound.
Mm100 clampPos(Mm100 v) { return std::max<Mm100>(0, v); }

// The start of new element names; place() appends the id, giving names such as "Texto12".
QString kindPrefix(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text: return QStringLiteral("Texto");
    case ElementKind::Field: return QStringLiteral("Campo");
    case ElementKind::System: return QStringLiteral("Sistema");
    case ElementKind::Total: return QStringLiteral("Total");
    case ElementKind::Line: return QStringLiteral("Linha");
    case ElementKind::Rect: return QStringLiteral("Retangulo");
    case ElementKind::Image: return QStringLiteral("Imagem");
    }
    return QStringLiteral("Elemento");
}

bool isTextKind(ElementKind k)
{
    return k == ElementKind::Text || k == ElementKind::Field || k == ElementKind::System
        || k == ElementKind::Total;
}

// One editable property of an element, band or page: how to read it and how to write it.
template <typename T>
struct Prop {
    // name is the key setProperty looks up, and applies picks the targets a property is shown for
    // and set on. For Choice properties the stored value is the index into choices.
    QString name;
    QString label;
    PropertyType type;
    std::function<bool(const T&)> applies;
    std::function<QVariant(const T&)> get;
    std::function<void(T&, const QVariant&)> set;
    QStringList choices = {};
};

// Choice properties store the enum as its integer, so each choices list has to follow its enum's
// order.
template <typename E>
QVariant idx(E e) { return int(e); }

template <typename E>
std::function<void(E&, const QVariant&)> noop() { return [](E&, const QVariant&) {}; }

} // namespace

// ---- construction ---------------------------------------------------------------------------

DesignerModel::DesignerModel(QObject* parent) : QObject(parent), undo_(new QUndoStack(this))
{
    // A change of the undo stack's clean state is reported as a change of isModified().
    connect(undo_, &QUndoStack::cleanChanged, this,
            [this](bool) { emit modifiedChanged(isModified()); });
}

DesignerModel::~DesignerModel()
{
    // The undo stack is a child: it is cleared after this object's members are gone, and no one
    // may hear of that.
    undo_->blockSignals(true);
}

// Replaces the layout without an undo entry. It clears history, selection and the forced-modified
// flag, so the new layout counts as unmodified.
void DesignerModel::setLayout(Layout layout)
{
    layout_ = std::move(layout);
    undo_->clear();
    undo_->setClean();
    forcedModified_ = false;
    selection_.clear();
    selectedBand_ = 0;
    emit layoutChanged();
    emit selectionChanged();
    emit modifiedChanged(false);
}

// An undoable edit that keeps only the report's name. The fixed ids are 1 for the page header (15
// mm), 2 for the body section with detail band 3 (6 mm), and 4 for the page footer (10 mm).
void DesignerModel::newLayout()
{
    edit(tr("Novo relatório"), [](Layout& l) {
        const QString name = l.name;
        l = emptyLayout();
        l.name = name;
        l.pageHeader = makeBand(1, BandKind::PageHeader, 1500);
        Section body;
        body.id = 2;
        body.detail = makeBand(3, BandKind::Detail, 600);
        l.body = body;
        l.pageFooter = makeBand(4, BandKind::PageFooter, 1000);
    }, QList<ItemId>{}, 0);
}

QString DesignerModel::layoutText() const { return writeLayout(layout_); }

// The change runs on a copy, so a throw inside it leaves layout_ and the stack untouched. after =
// nullopt keeps the current selection, and a negative afterBand keeps the current band. An edit
// that changes nothing pushes no command but still applies the requested selection.
void DesignerModel::edit(const QString& text, const std::function<void(Layout&)>& change,
                         const std::optional<QList<ItemId>>& after, ItemId afterBand)
{
    Layout next = layout_;
    change(next);
    const QList<ItemId> sel = after ? *after : selection_;
    const ItemId band = afterBand >= 0 ? afterBand : selectedBand_;
    if (next == layout_) {
        apply(layout_, sel, band);
        return;
    }
    // The current selection is recorded with the command, so undo restores what was selected
    // before.
    undo_->push(new LayoutCommand(this, text, layout_, std::move(next), selection_, selectedBand_,
                                  sel, band));
}

// The layout is copied and layoutChanged emitted only when it differs. selectionChanged is always
// emitted, after the selection has been pruned against the new layout.
void DesignerModel::apply(const Layout& layout, const QList<ItemId>& selection, ItemId band)
{
    const bool changed = !(layout == layout_);
    if (changed)
        layout_ = layout;
    selection_ = selection;
    selectedBand_ = band;
    pruneSelection();
    if (changed)
        emit layoutChanged();
    emit selectionChanged();
}

// Drops selected ids the layout no longer has. The selected band then follows the first remaining
// element, or becomes 0 when no elements are left and that band is gone.
void DesignerModel::pruneSelection()
{
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                    [this](ItemId id) { return !layout_.findElement(id); }),
                     selection_.end());
    if (!selection_.isEmpty())
        selectedBand_ = bandOf(selection_.constFirst());
    else if (selectedBand_ && !layout_.findBand(selectedBand_))
        selectedBand_ = 0;
}

// ---- storage --------------------------------------------------------------------------------

void DesignerModel::setStore(LayoutStore* store, const QString& name)
{
    store_ = store;
    storeName_ = name;
}

// Loading goes through setLayout, so it clears undo history instead of adding a step.
void DesignerModel::loadFromStore()
{
    if (!store_)
        throw ReportError(tr("O relatório não tem onde ser lido."));
    setLayout(store_->load(storeName_));
}

// Both the store and a name are required. A successful save marks the stack clean.
void DesignerModel::saveToStore()
{
    if (!store_)
        throw ReportError(tr("O relatório não tem onde ser salvo."));
    if (storeName_.isEmpty())
        throw ReportError(tr("O relatório não tem nome."));
    store_->save(storeName_, layout_);
    setModified(false);
}

// The layout is checked before anything is written. When a store is set, writing a file leaves the
// modified state unchanged.
void DesignerModel::saveToFile(const QString& path)
{
    validateLayout(layout_);
    writeLayoutFile(path, layout_);
    if (!store_)
        setModified(false);
}

// The file is read before the edit starts, so a failed read leaves the layout as it was. Unlike
// loading from the store, opening a file can be undone.
void DesignerModel::openFile(const QString& path)
{
    Layout read = readLayoutFile(path);
    edit(tr("Abrir arquivo"), [&](Layout& l) { l = std::move(read); }, QList<ItemId>{}, 0);
}

bool DesignerModel::isModified() const { return forcedModified_ || !undo_->isClean(); }

// true forces the modified state even at the stack's clean point; false also marks the stack
// clean. modifiedChanged is emitted only when the result differs from before.
void DesignerModel::setModified(bool modified)
{
    const bool was = isModified();
    forcedModified_ = modified;
    if (!modified)
        undo_->setClean();
    if (was != isModified())
        emit modifiedChanged(isModified());
}

// ---- data -----------------------------------------------------------------------------------

void DesignerModel::setPipelines(PipelineSet* pipelines)
{
    // layoutChanged is emitted so views that list data fields rebuild.
    pipelines_ = pipelines;
    emit layoutChanged();
}

void DesignerModel::setPipelineVisible(const QString& userName, bool visible)
{
    // Names are kept upper-cased, so hiding and showing ignore case.
    if (visible)
        hidden_.remove(userName.toUpper());
    else
        hidden_.insert(userName.toUpper());
    emit layoutChanged();
}

bool DesignerModel::isPipelineVisible(const QString& userName) const
{
    return !hidden_.contains(userName.toUpper());
}

// Hidden pipelines are left out. A pipeline whose fieldNames() throws is still listed, with no
// fields.
std::vector<DataTreeEntry> DesignerModel::dataTree() const
{
    std::vector<DataTreeEntry> out;
    if (!pipelines_)
        return out;
    for (Pipeline* p : pipelines_->all()) {
        if (!isPipelineVisible(p->userName()))
            continue;
        DataTreeEntry entry{p->userName(), {}};
        try {
            entry.fields = p->fieldNames();
        } catch (const std::exception&) {
            // A pipeline that cannot tell its fields is listed without them.
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Matching ignores case. An unknown or hidden pipeline gives an empty list.
QStringList DesignerModel::fieldsOf(const QString& pipeline) const
{
    for (const auto& e : dataTree())
        if (e.pipeline.compare(pipeline, Qt::CaseInsensitive) == 0)
            return e.fields;
    return {};
}

// Without pipelines, the report renders against an empty set.
std::shared_ptr<Document> DesignerModel::render(const RenderOptions& options) const
{
    PipelineSet none;
    return renderReport(layout_, pipelines_ ? *pipelines_ : none, options);
}

// ---- bands ----------------------------------------------------------------------------------

std::vector<ItemId> DesignerModel::bandIds() const
{
    std::vector<ItemId> ids;
    for (const Band* b : layout_.bands())
        ids.push_back(b->id);
    return ids;
}

QString DesignerModel::bandCaption(ItemId band) const
{
    const Band* b = layout_.findBand(band);
    if (!b)
        return {};
    // spotOf takes a non-const layout; it is only read here.
    auto spot = spotOf(const_cast<Layout&>(layout_), band);
    // The group's field appears in the caption only for bands that belong to a group.
    const QString groupField = spot.section && spot.group >= 0
        ? spot.section->groups[std::size_t(spot.group)].field : QString();
    auto with = [](const QString& caption, const QString& what) {
        return what.isEmpty() ? caption : caption + QStringLiteral(": ") + what;
    };
    switch (b->kind) {
    case BandKind::Title: return tr("Título");
    case BandKind::PageHeader: return tr("Cabeçalho de página");
    case BandKind::GroupHeader: return with(tr("Cabeçalho do grupo"), groupField);
    case BandKind::GroupFooter: return with(tr("Rodapé do grupo"), groupField);
    case BandKind::Detail: return with(tr("Detalhe"), spot.section ? spot.section->pipeline : QString());
    case BandKind::Summary: return tr("Sumário");
    case BandKind::PageFooter: return tr("Rodapé de página");
    }
    return {};
}

ItemId DesignerModel::bandOf(ItemId element) const
{
    for (const Band* b : layout_.bands())
        for (const auto& e : b->elements)
            if (e.id == element)
                return b->id;
    return 0;
}

// The height is snapped when snapping is on and is never negative. The band becomes the selected
// one.
void DesignerModel::setBandHeight(ItemId band, Mm100 height)
{
    const Mm100 h = std::max<Mm100>(0, snap_ ? snap(height) : height);
    edit(tr("Altura da banda"), [&](Layout& l) {
        if (Band* b = l.findBand(band))
            b->height = h;
    }, std::nullopt, band);
}

// Only the four single bands can be inserted this way. When one already exists, its id is returned
// and no edit is made.
ItemId DesignerModel::insertBand(BandKind kind)
{
    std::optional<Band>* slot = nullptr;
    Mm100 height = 1000;
    switch (kind) {
    // A title starts 20 mm high and a page header 15 mm; a summary and a page footer keep the 10
    // mm default.
    case BandKind::Title: slot = &layout_.title; height = 2000; break;
    case BandKind::PageHeader: slot = &layout_.pageHeader; height = 1500; break;
    case BandKind::Summary: slot = &layout_.summary; break;
    case BandKind::PageFooter: slot = &layout_.pageFooter; break;
    default: throw ReportError(tr("Esta banda não pode ser inserida assim."));
    }
    if (*slot)
        return (*slot)->id;
    // The id is taken from the current layout before the edit. The change runs on a copy of that
    // layout, so the copy gets the same id and the caller can return it.
    const ItemId id = layout_.nextId();
    edit(tr("Inserir banda"), [&](Layout& l) {
        std::optional<Band>* target = nullptr;
        switch (kind) {
        case BandKind::Title: target = &l.title; break;
        case BandKind::PageHeader: target = &l.pageHeader; break;
        case BandKind::Summary: target = &l.summary; break;
        default: target = &l.pageFooter; break;
        }
        *target = makeBand(id, kind, height);
    }, QList<ItemId>{}, id);
    return id;
}

// Takes three consecutive ids, for the group, its header and its footer; the header's id is
// returned and selected. For example, nextId 10 gives group 10, header 11 and footer 12.
ItemId DesignerModel::insertGroup(ItemId band, const QString& field)
{
    // Any band of a body section will do, whether its detail band or one of its group bands.
    if (!spotOf(layout_, band).section)
        throw ReportError(tr("Selecione uma banda de detalhe para inserir o grupo."));
    const ItemId first = layout_.nextId();
    edit(tr("Inserir grupo"), [&](Layout& l) {
        Section* s = spotOf(l, band).section;
        Group g;
        g.id = first;
        g.field = field;
        g.header = makeBand(first + 1, BandKind::GroupHeader, 800);
        g.footer = makeBand(first + 2, BandKind::GroupFooter, 800);
        s->groups.push_back(std::move(g));
    }, QList<ItemId>{}, first + 1);
    return first + 1;
}

// With no body, the new section becomes the body whatever band is passed. Otherwise it is added as
// a child of the band's section. The section takes the first id and its detail band the next.
ItemId DesignerModel::insertDetail(ItemId band, const QString& pipeline)
{
    const bool root = !layout_.body;
    if (!root && !spotOf(layout_, band).section)
        throw ReportError(tr("Selecione uma banda de detalhe para inserir o detalhe."));
    const ItemId first = layout_.nextId();
    edit(tr("Inserir detalhe"), [&](Layout& l) {
        Section s;
        s.id = first;
        s.pipeline = pipeline;
        s.detail = makeBand(first + 1, BandKind::Detail, 600);
        if (root)
            l.body = std::move(s);
        else
            spotOf(l, band).section->children.push_back(std::move(s));
    }, QList<ItemId>{}, first + 1);
    return first + 1;
}

// Removing a group's last band removes the group. Removing the root detail band removes the whole
// body. Removing a nested detail band removes its section with its children, plus every link whose
// detail is that section's pipeline. Unknown ids change nothing.
void DesignerModel::deleteBand(ItemId band)
{
    edit(tr("Excluir banda"), [&](Layout& l) {
        for (auto* slot : {&l.title, &l.pageHeader, &l.summary, &l.pageFooter})
            if (*slot && (*slot)->id == band) {
                slot->reset();
                return;
            }
        const SectionSpot spot = spotOf(l, band);
        if (!spot.section)
            return;
        if (spot.group >= 0) {
            auto& groups = spot.section->groups;
            Group& g = groups[std::size_t(spot.group)];
            if (g.header && g.header->id == band)
                g.header.reset();
            else
                g.footer.reset();
            if (!g.header && !g.footer)
                groups.erase(groups.begin() + spot.group);
        } else if (!spot.parent) {
            l.body.reset();
        } else {
            // The pipeline name is copied first, because spot.section no longer points at the
            // section once it is erased.
            const QString detail = spot.section->pipeline;
            auto& siblings = spot.parent->children;
            siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                        [&](const Section& s) { return s.id == spot.section->id; }));
            std::erase_if(l.links, [&](const DataLink& k) { return k.detail == detail; });
        }
    }, QList<ItemId>{}, 0);
}

// ---- elements -------------------------------------------------------------------------------

ItemId DesignerModel::placeElement(ItemId band, ElementKind kind, QPoint pos)
{
    return place(band, kind, pos, {});
}

ItemId DesignerModel::placeField(ItemId band, const QString& pipeline, const QString& field,
                                 QPoint pos)
{
    // The field's name becomes the element's name. When the element lands on a section's detail
    // band and that section has no pipeline yet, the section takes the field's pipeline.
    return place(band, ElementKind::Field, pos, [&](Layout& l, Element& e) {
        e.pipeline = pipeline;
        e.field = field;
        e.name = field;
        const SectionSpot spot = spotOf(l, band);
        if (spot.section && spot.group < 0 && spot.section->pipeline.isEmpty())
            spot.section->pipeline = pipeline;
    });
}

ItemId DesignerModel::place(ItemId band, ElementKind kind, QPoint pos,
                            const std::function<void(Layout&, Element&)>& settings)
{
    if (!layout_.findBand(band))
        throw ReportError(tr("Os elementos são colocados sobre uma banda."));
    // The id comes from the current layout, as in insertBand, and the new element is selected with
    // its band.
    const ItemId id = layout_.nextId();
    Element e;
    e.id = id;
    e.kind = kind;
    e.name = kindPrefix(kind) + QString::number(id);
    // The drop point is snapped first and then clamped, so a drop left of or above the band lands
    // at 0.
    const Mm100 x = clampPos(snap_ ? snap(pos.x()) : pos.x());
    const Mm100 y = clampPos(snap_ ? snap(pos.y()) : pos.y());
    // Default sizes, in 1/100 mm: text, field and system 40 × 5 mm, total 30 × 5 mm, a 50 mm line
    // of height 0, a 40 × 15 mm rectangle and a 30 × 30 mm image.
    switch (kind) {
    case ElementKind::Text: e.text = tr("Texto"); e.rect = {x, y, 4000, 500}; break;
    case ElementKind::Field: e.rect = {x, y, 4000, 500}; break;
    case ElementKind::System:
        e.system = SystemValue::PageOfPages;
        e.text = tr("Página %1 de %2");
        e.rect = {x, y, 4000, 500};
        break;
    case ElementKind::Total: e.func = TotalFunc::Sum; e.rect = {x, y, 3000, 500}; break;
    case ElementKind::Line: e.rect = {x, y, 5000, 0}; break;
    case ElementKind::Rect: e.rect = {x, y, 4000, 1500}; break;
    case ElementKind::Image: e.rect = {x, y, 3000, 3000}; break;
    }
    edit(kind == ElementKind::Field ? tr("Inserir campo") : tr("Inserir elemento"),
         [&](Layout& l) {
             // The extra settings run on the layout copy, so their changes to the section belong
             // to the same undo step.
             if (settings)
                 settings(l, e);
             l.findBand(band)->elements.push_back(e);
         },
         QList<ItemId>{id}, band);
    return id;
}

void DesignerModel::moveSelection(Mm100 dx, Mm100 dy, ItemId toBand, bool snap)
{
    if (selection_.isEmpty())
        return;
    if (toBand && !layout_.findBand(toBand))
        throw ReportError(tr("Os elementos são colocados sobre uma banda."));
    // Snapping happens only when both the caller and the model's setting allow it.
    const bool useGrid = snap && snap_;
    const QList<ItemId> ids = selection_;
    edit(tr("Mover"), [&](Layout& l) {
        for (ItemId id : ids) {
            // Each element's band is looked up in the copy being changed.
            const ItemId from = [&] {
                for (const Band* b : l.bands())
                    for (const auto& e : b->elements)
                        if (e.id == id)
                            return b->id;
                return 0;
            }();
            // An element that changes bands is appended to the target band's list, so it is drawn
            // on top there.
            if (toBand && toBand != from) {
                Element e = *takeElement(l, id);
                l.findBand(toBand)->elements.push_back(e);
            }
            Element* e = l.findElement(id);
            // The delta is added first, then the absolute position is snapped and clamped. For
            // example, with a grid of 100, x 1230 moved by 50 gives 1280, which snaps to 1300.
            Mm100 x = e->rect.x + dx, y = e->rect.y + dy;
            if (useGrid) {
                x = this->snap(x);
                y = this->snap(y);
            }
            e->rect.x = clampPos(x);
            e->rect.y = clampPos(y);
        }
    }, ids, toBand ? toBand : selectedBand_);
}

void DesignerModel::resizeSelection(Mm100 dw, Mm100 dh, bool snap)
{
    if (selection_.isEmpty())
        return;
    const bool useGrid = snap && snap_;
    const QList<ItemId> ids = selection_;
    edit(tr("Redimensionar"), [&](Layout& l) {
        for (ItemId id : ids) {
            Element* e = l.findElement(id);
            Mm100 w = e->rect.width + dw, h = e->rect.height + dh;
            if (useGrid) {
                // Only a dimension whose delta is non-zero is snapped, so a horizontal resize
                // leaves an off-grid height as it is.
                w = dw ? this->snap(w) : w;
                h = dh ? this->snap(h) : h;
            }
            e->rect.width = clampPos(w);
            e->rect.height = clampPos(h);
        }
    });
}

void DesignerModel::setElementRect(ItemId element, RectMm rect, bool snap)
{
    if (!layout_.findElement(element))
        return;
    // The edges are snapped rather than the size, so the right and bottom edges land on the grid.
    // With a grid of 100, x 130 and width 250 give right 380 → 400 and x → 100, so the width
    // becomes 300.
    if (snap && snap_) {
        const Mm100 right = this->snap(rect.right()), bottom = this->snap(rect.bottom());
        rect.x = this->snap(rect.x);
        rect.y = this->snap(rect.y);
        rect.width = right - rect.x;
        rect.height = bottom - rect.y;
    }
    rect.x = clampPos(rect.x);
    rect.y = clampPos(rect.y);
    rect.width = clampPos(rect.width);
    rect.height = clampPos(rect.height);
    // An unchanged rect makes edit() push nothing.
    edit(tr("Redimensionar"), [&](Layout& l) { l.findElement(element)->rect = rect; });
}

// ---- selection ------------------------------------------------------------------------------

void DesignerModel::select(ItemId element, bool add)
{
    if (!layout_.findElement(element))
        return;
    // With add, the element is toggled; without it, it replaces the selection. Unknown ids are
    // ignored.
    if (!add) {
        selection_ = {element};
    } else if (selection_.contains(element)) {
        selection_.removeAll(element);
    } else {
        selection_.append(element);
    }
    pruneSelection();
    emit selectionChanged();
}

void DesignerModel::selectElements(const QList<ItemId>& elements)
{
    // Ids the layout does not have are pruned, and the band follows the first remaining element.
    selection_ = elements;
    pruneSelection();
    emit selectionChanged();
}

void DesignerModel::selectBand(ItemId band)
{
    selection_.clear();
    // Selecting a band always clears the element selection; an unknown band selects none.
    selectedBand_ = layout_.findBand(band) ? band : 0;
    emit selectionChanged();
}

void DesignerModel::selectAll()
{
    // Uses the selected band, or else the first band. With no bands, nothing changes and no signal
    // is emitted.
    const ItemId band = selectedBand_ ? selectedBand_ : (bandIds().empty() ? 0 : bandIds().front());
    if (const Band* b = layout_.findBand(band)) {
        selection_.clear();
        for (const auto& e : b->elements)
            selection_.append(e.id);
        selectedBand_ = band;
        emit selectionChanged();
    }
}

void DesignerModel::clearSelection()
{
    selection_.clear();
    selectedBand_ = 0;
    emit selectionChanged();
}

// ---- properties -----------------------------------------------------------------------------

namespace {

// The table is rebuilt on every call, and its order is the order in which properties() lists an
// element's properties.
std::vector<Prop<Element>> elementProps()
{
    using E = Element;
    auto all = [](const E&) { return true; };
    auto textKind = [](const E& e) { return isTextKind(e.kind); };
    auto is = [](std::initializer_list<ElementKind> kinds) {
        std::vector<ElementKind> k(kinds);
        return [k](const E& e) { return std::find(k.begin(), k.end(), e.kind) != k.end(); };
    };
    auto tr = [](const char* s) { return DesignerModel::tr(s); };
    std::vector<Prop<E>> p;
    p.push_back({"name", tr("Nome"), PropertyType::Text, all,
                 [](const E& e) { return QVariant(e.name); },
                 [](E& e, const QVariant& v) { e.name = v.toString(); }});
    p.push_back({"text", tr("Texto"), PropertyType::Text,
                 is({ElementKind::Text, ElementKind::System}),
                 [](const E& e) { return QVariant(e.text); },
                 [](E& e, const QVariant& v) { e.text = v.toString(); }});
    p.push_back({"system", tr("Valor"), PropertyType::Choice, is({ElementKind::System}),
                 [](const E& e) { return idx(e.system); },
                 [](E& e, const QVariant& v) { e.system = SystemValue(v.toInt()); },
                 {tr("Número da página"), tr("Total de páginas"), tr("Página X de Y"),
                  tr("Data de impressão"), tr("Hora de impressão"), tr("Data e hora de impressão")}});
    p.push_back({"func", tr("Função"), PropertyType::Choice, is({ElementKind::Total}),
                 [](const E& e) { return idx(e.func); },
                 [](E& e, const QVariant& v) { e.func = TotalFunc(v.toInt()); },
                 {tr("Soma"), tr("Contagem"), tr("Média"), tr("Mínimo"), tr("Máximo")}});
    p.push_back({"reset", tr("Reiniciar a cada"), PropertyType::Choice, is({ElementKind::Total}),
                 [](const E& e) { return idx(e.reset); },
                 [](E& e, const QVariant& v) { e.reset = TotalReset(v.toInt()); },
                 {tr("Relatório"), tr("Página"), tr("Grupo")}});
    p.push_back({"imageSource", tr("Origem da imagem"), PropertyType::Choice,
                 is({ElementKind::Image}), [](const E& e) { return idx(e.imageSource); },
                 [](E& e, const QVariant& v) { e.imageSource = ImageSource(v.toInt()); },
                 {tr("Arquivo"), tr("Embutida"), tr("Campo")}});
    p.push_back({"imageFile", tr("Arquivo da imagem"), PropertyType::Text, is({ElementKind::Image}),
                 [](const E& e) { return QVariant(e.imageFile); },
                 [](E& e, const QVariant& v) { e.imageFile = v.toString(); }});
    p.push_back({"scale", tr("Escala"), PropertyType::Choice, is({ElementKind::Image}),
                 [](const E& e) { return idx(e.scale); },
                 [](E& e, const QVariant& v) { e.scale = ImageScale(v.toInt()); },
                 {tr("Esticar"), tr("Ajustar"), tr("Tamanho original")}});
    auto dataKind = is({ElementKind::Field, ElementKind::Total, ElementKind::Image});
    p.push_back({"pipeline", tr("Dados"), PropertyType::Pipeline, dataKind,
                 [](const E& e) { return QVariant(e.pipeline); },
                 [](E& e, const QVariant& v) { e.pipeline = v.toString(); }});
    p.push_back({"field", tr("Campo"), PropertyType::Field, dataKind,
                 [](const E& e) { return QVariant(e.field); },
                 [](E& e, const QVariant& v) { e.field = v.toString(); }});
    p.push_back({"format", tr("Formato"), PropertyType::Text, is({ElementKind::Field, ElementKind::Total, ElementKind::System}),
                 [](const E& e) { return QVariant(e.format); },
                 [](E& e, const QVariant& v) { e.format = v.toString(); }});
    p.push_back({"fontFamily", tr("Fonte"), PropertyType::Text, textKind,
                 [](const E& e) { return QVariant(e.font.family); },
                 [](E& e, const QVariant& v) { e.font.family = v.toString(); }});
    // Accepts sizes above 0 and up to 500 and rounds them to two decimals, so 10.456 becomes
    // 10.46. The throw happens inside edit's change, which leaves the layout unchanged.
    p.push_back({"fontSize", tr("Tamanho da fonte"), PropertyType::Number, textKind,
                 [](const E& e) { return QVariant(e.font.pointSize); },
                 [](E& e, const QVariant& v) {
                     const double s = v.toDouble();
                     if (s <= 0 || s > 500)
                         throw ReportError(DesignerModel::tr("Tamanho de fonte inválido."));
                     e.font.pointSize = std::round(s * 100) / 100;
                 }});
    p.push_back({"bold", tr("Negrito"), PropertyType::Bool, textKind,
                 [](const E& e) { return QVariant(e.font.bold); },
                 [](E& e, const QVariant& v) { e.font.bold = v.toBool(); }});
    p.push_back({"italic", tr("Itálico"), PropertyType::Bool, textKind,
                 [](const E& e) { return QVariant(e.font.italic); },
                 [](E& e, const QVariant& v) { e.font.italic = v.toBool(); }});
    p.push_back({"underline", tr("Sublinhado"), PropertyType::Bool, textKind,
                 [](const E& e) { return QVariant(e.font.underline); },
                 [](E& e, const QVariant& v) { e.font.underline = v.toBool(); }});
    p.push_back({"color", tr("Cor do texto"), PropertyType::Color, textKind,
                 [](const E& e) { return QVariant(e.color); },
                 [](E& e, const QVariant& v) { e.color = v.value<QColor>(); }});
    p.push_back({"align", tr("Alinhamento"), PropertyType::Choice, textKind,
                 [](const E& e) { return idx(e.align); },
                 [](E& e, const QVariant& v) { e.align = HAlign(v.toInt()); },
                 {tr("Esquerda"), tr("Centro"), tr("Direita")}});
    p.push_back({"valign", tr("Alinhamento vertical"), PropertyType::Choice, textKind,
                 [](const E& e) { return idx(e.valign); },
                 [](E& e, const QVariant& v) { e.valign = VAlign(v.toInt()); },
                 {tr("Topo"), tr("Meio"), tr("Base")}});
    p.push_back({"wrap", tr("Quebrar linhas"), PropertyType::Bool, textKind,
                 [](const E& e) { return QVariant(e.wrap); },
                 [](E& e, const QVariant& v) { e.wrap = v.toBool(); }});
    p.push_back({"grow", tr("Crescer com o texto"), PropertyType::Bool, textKind,
                 [](const E& e) { return QVariant(e.grow); },
                 [](E& e, const QVariant& v) { e.grow = v.toBool(); }});
    auto graphic = is({ElementKind::Line, ElementKind::Rect, ElementKind::Image});
    // Pen width and the position and size properties below are all clamped to 0 and above, as in
    // the canvas edits.
    p.push_back({"pen", tr("Espessura da borda"), PropertyType::Mm, graphic,
                 [](const E& e) { return QVariant(e.pen); },
                 [](E& e, const QVariant& v) { e.pen = clampPos(v.toInt()); }});
    p.push_back({"lineColor", tr("Cor da borda"), PropertyType::Color, graphic,
                 [](const E& e) { return QVariant(e.lineColor); },
                 [](E& e, const QVariant& v) { e.lineColor = v.value<QColor>(); }});
    p.push_back({"fill", tr("Preenchimento"), PropertyType::Color, is({ElementKind::Rect}),
                 [](const E& e) { return QVariant(e.fill); },
                 [](E& e, const QVariant& v) { e.fill = v.value<QColor>(); }});
    p.push_back({"x", tr("Esquerda"), PropertyType::Mm, all,
                 [](const E& e) { return QVariant(e.rect.x); },
                 [](E& e, const QVariant& v) { e.rect.x = clampPos(v.toInt()); }});
    p.push_back({"y", tr("Topo"), PropertyType::Mm, all,
                 [](const E& e) { return QVariant(e.rect.y); },
                 [](E& e, const QVariant& v) { e.rect.y = clampPos(v.toInt()); }});
    p.push_back({"width", tr("Largura"), PropertyType::Mm, all,
                 [](const E& e) { return QVariant(e.rect.width); },
                 [](E& e, const QVariant& v) { e.rect.width = clampPos(v.toInt()); }});
    p.push_back({"height", tr("Altura"), PropertyType::Mm, all,
                 [](const E& e) { return QVariant(e.rect.height); },
                 [](E& e, const QVariant& v) { e.rect.height = clampPos(v.toInt()); }});
    return p;
}

// Band settings, with the section and group options of body bands (the spot is looked up in
// the layout being changed).
struct BandRef {
    // Points into the layout being read or changed. spot must come from that same layout, or edits
    // would land in a different copy.
    Band* band;
    SectionSpot spot;
    Layout* layout;
};

std::vector<Prop<BandRef>> bandProps()
{
    using B = BandRef;
    auto tr = [](const char* s) { return DesignerModel::tr(s); };
    auto kindIs = [](std::initializer_list<BandKind> kinds) {
        std::vector<BandKind> k(kinds);
        return [k](const B& b) { return std::find(k.begin(), k.end(), b.band->kind) != k.end(); };
    };
    // Any detail band, the body's own included, can name its pipeline; master/detail link fields
    // only apply to nested details, which have a parent section to follow.
    auto detail = [](const B& b) { return b.band->kind == BandKind::Detail; };
    auto childDetail = [](const B& b) {
        return b.band->kind == BandKind::Detail && b.spot.parent != nullptr;
    };
    auto group = [](const B& b) { return b.spot.group >= 0; };
    // The link that makes the section of `b` follow its master, when it has one.
    auto linkOf = [](const B& b) -> DataLink* {
        for (auto& k : b.layout->links)
            if (k.detail.compare(b.spot.section->pipeline, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    };
    // Sets one field of the link (made on first use, dropped when both fields are empty).
    auto setLink = [linkOf](B& b, QString DataLink::*member, const QString& value) {
        DataLink* k = linkOf(b);
        if (!k) {
            b.layout->links.push_back({b.spot.section->pipeline, b.spot.parent->pipeline, {}, {}});
            k = &b.layout->links.back();
        }
        k->master = b.spot.parent->pipeline;
        k->*member = value;
        if (k->masterField.isEmpty() && k->detailField.isEmpty())
            std::erase_if(b.layout->links, [&](const DataLink& x) { return &x == k; });
    };
    std::vector<Prop<B>> p;
    p.push_back({"height", tr("Altura"), PropertyType::Mm, [](const B&) { return true; },
                 [](const B& b) { return QVariant(b.band->height); },
                 [](B& b, const QVariant& v) { b.band->height = clampPos(v.toInt()); }});
    // Renaming a section's pipeline also renames it in the link where it is the detail and in
    // every link where it is the master, so those links keep matching.
    p.push_back({"pipeline", tr("Dados"), PropertyType::Pipeline, detail,
                 [](const B& b) { return QVariant(b.spot.section->pipeline); },
                 [linkOf](B& b, const QVariant& v) {
                     if (DataLink* k = linkOf(b))
                         k->detail = v.toString();
                     for (auto& k : b.layout->links)
                         if (k.master.compare(b.spot.section->pipeline, Qt::CaseInsensitive) == 0)
                             k.master = v.toString();
                     b.spot.section->pipeline = v.toString();
                 }});
    // Captures p by reference; it is only called right below, while p exists.
    auto linkField = [&](const char* name, const QString& label, QString DataLink::*member) {
        p.push_back({name, label, PropertyType::Field, childDetail,
                     [linkOf, member](const B& b) {
                         const DataLink* k = linkOf(b);
                         return QVariant(k ? k->*member : QString());
                     },
                     [setLink, member](B& b, const QVariant& v) { setLink(b, member, v.toString()); }});
    };
    linkField("masterField", tr("Campo do mestre"), &DataLink::masterField);
    linkField("detailField", tr("Campo do detalhe"), &DataLink::detailField);
    p.push_back({"groupField", tr("Campo do grupo"), PropertyType::Field, group,
                 [](const B& b) {
                     return QVariant(b.spot.section->groups[std::size_t(b.spot.group)].field);
                 },
                 [](B& b, const QVariant& v) {
                     b.spot.section->groups[std::size_t(b.spot.group)].field = v.toString();
                 }});
    p.push_back({"pageBreakBefore", tr("Nova página antes"), PropertyType::Bool,
                 [](const B&) { return true; },
                 [](const B& b) { return QVariant(b.band->pageBreakBefore); },
                 [](B& b, const QVariant& v) { b.band->pageBreakBefore = v.toBool(); }});
    p.push_back({"keepTogether", tr("Manter junto"), PropertyType::Bool,
                 [](const B&) { return true; },
                 [](const B& b) { return QVariant(b.band->keepTogether); },
                 [](B& b, const QVariant& v) { b.band->keepTogether = v.toBool(); }});
    // Only page headers and group headers offer the repeat setting.
    p.push_back({"repeat", tr("Repetir em cada página"), PropertyType::Bool,
                 kindIs({BandKind::PageHeader, BandKind::GroupHeader}),
                 [](const B& b) { return QVariant(b.band->repeat); },
                 [](B& b, const QVariant& v) { b.band->repeat = v.toBool(); }});
    return p;
}

std::vector<Prop<Layout>> pageProps()
{
    using L = Layout;
    auto tr = [](const char* s) { return DesignerModel::tr(s); };
    auto all = [](const L&) { return true; };
    std::vector<Prop<L>> p;
    p.push_back({"reportName", tr("Nome do relatório"), PropertyType::Text, all,
                 [](const L& l) { return QVariant(l.name); },
                 [](L& l, const QVariant& v) { l.name = v.toString(); }});
    p.push_back({"paper", tr("Papel"), PropertyType::Choice, all,
                 [](const L& l) { return idx(l.page.paper); },
                 [](L& l, const QVariant& v) { l.page.paper = PaperSize(v.toInt()); },
                 {tr("A4"), tr("Carta"), tr("Personalizado")}});
    p.push_back({"orientation", tr("Orientação"), PropertyType::Choice, all,
                 [](const L& l) { return idx(l.page.orientation); },
                 [](L& l, const QVariant& v) { l.page.orientation = Orientation(v.toInt()); },
                 {tr("Retrato"), tr("Paisagem")}});
    // Adds one clamped 1/100 mm property for a PageSetup member.
    auto mm = [&](const char* name, const char* label, Mm100 PageSetup::*member) {
        p.push_back({name, tr(label), PropertyType::Mm, all,
                     [member](const L& l) { return QVariant(l.page.*member); },
                     [member](L& l, const QVariant& v) { l.page.*member = clampPos(v.toInt()); }});
    };
    mm("customWidth", "Largura do papel", &PageSetup::customWidth);
    mm("customHeight", "Altura do papel", &PageSetup::customHeight);
    mm("marginLeft", "Margem esquerda", &PageSetup::marginLeft);
    mm("marginTop", "Margem superior", &PageSetup::marginTop);
    mm("marginRight", "Margem direita", &PageSetup::marginRight);
    mm("marginBottom", "Margem inferior", &PageSetup::marginBottom);
    return p;
}

// Checks that `v` can stand for a value of `type`.
bool acceptable(PropertyType type, const QVariant& v, const QStringList& choices)
{
    // A Choice value must be an integer index inside its list. A Color value is a QColor, an empty
    // string, or a string QColor accepts.
    switch (type) {
    case PropertyType::Text:
    case PropertyType::Pipeline:
    case PropertyType::Field: return v.canConvert<QString>();
    case PropertyType::Mm: {
        bool ok = false;
        v.toInt(&ok);
        return ok;
    }
    case PropertyType::Number: {
        bool ok = false;
        v.toDouble(&ok);
        return ok;
    }
    case PropertyType::Bool: return v.canConvert<bool>();
    case PropertyType::Choice: {
        bool ok = false;
        const int i = v.toInt(&ok);
        return ok && i >= 0 && i < choices.size();
    }
    case PropertyType::Color:
        return v.metaType() == QMetaType::fromType<QColor>()
            || (v.canConvert<QString>() && (v.toString().isEmpty() || QColor(v.toString()).isValid()));
    }
    return false;
}

QVariant normalised(PropertyType type, const QVariant& v)
{
    // Colour strings become QColor values; an empty string becomes an invalid QColor.
    if (type == PropertyType::Color && v.metaType() != QMetaType::fromType<QColor>())
        return v.toString().isEmpty() ? QVariant(QColor()) : QVariant(QColor(v.toString()));
    return v;
}

template <typename T>
PropertyInfo infoOf(const Prop<T>& p, const T& target)
{
    return {p.name, p.label, p.type, p.get(target), p.choices};
}

} // namespace

// Elements take precedence over a band, and a band over the page, matching the branch order in
// properties() and setProperty().
QString DesignerModel::propertyTarget() const
{
    if (!selection_.isEmpty())
        return QStringLiteral("element");
    if (selectedBand_)
        return QStringLiteral("band");
    return QStringLiteral("page");
}

// With several elements selected, only the first one's properties and values are listed. Field
// properties offer the fields of the relevant pipeline; a master field offers the parent section's
// fields.
std::vector<PropertyInfo> DesignerModel::properties() const
{
    std::vector<PropertyInfo> out;
    // BandRef holds non-const pointers; the getters only read through them.
    Layout& l = const_cast<Layout&>(layout_);
    auto fieldChoices = [this](const QString& pipeline) { return fieldsOf(pipeline); };
    if (!selection_.isEmpty()) {
        const Element* e = layout_.findElement(selection_.constFirst());
        for (const auto& p : elementProps())
            if (p.applies(*e)) {
                out.push_back(infoOf(p, *e));
                if (p.type == PropertyType::Field)
                    out.back().choices = fieldChoices(e->pipeline);
            }
    } else if (selectedBand_) {
        BandRef ref{l.findBand(selectedBand_), spotOf(l, selectedBand_), &l};
        for (const auto& p : bandProps())
            if (p.applies(ref)) {
                out.push_back(infoOf(p, ref));
                if (p.name == QLatin1String("masterField"))
                    out.back().choices = fieldChoices(ref.spot.parent->pipeline);
                else if (p.type == PropertyType::Field)
                    out.back().choices = fieldChoices(ref.spot.section->pipeline);
            }
    } else {
        for (const auto& p : pageProps())
            out.push_back(infoOf(p, layout_));
    }
    return out;
}

namespace {
template <typename T>
const Prop<T>& findProp(const std::vector<Prop<T>>& props, const QString& name)
{
    auto it = std::find_if(props.begin(), props.end(), [&](const auto& p) { return p.name == name; });
    // Unknown names throw rather than being ignored.
    if (it == props.end())
        throw ReportError(DesignerModel::tr("Propriedade desconhecida: %1").arg(name));
    return *it;
}

template <typename T>
QVariant checked(const Prop<T>& prop, const QVariant& value)
{
    if (!acceptable(prop.type, value, prop.choices))
        throw ReportError(DesignerModel::tr("Valor inválido para \"%1\".").arg(prop.label));
    return normalised(prop.type, value);
}
} // namespace

void DesignerModel::setProperty(const QString& name, const QVariant& value)
{
    const QString text = tr("Alterar %1");
    if (!selection_.isEmpty()) {
        const auto props = elementProps();
        const auto& prop = findProp(props, name);
        const QVariant v = checked(prop, value);
        const QList<ItemId> ids = selection_;
        // Fails only when the property applies to none of the selected elements. Otherwise it is
        // set on each element it applies to, in one undo step.
        if (std::none_of(ids.begin(), ids.end(),
                         [&](ItemId id) { return prop.applies(*layout_.findElement(id)); }))
            throw ReportError(tr("\"%1\" não se aplica ao elemento selecionado.").arg(prop.label));
        edit(text.arg(prop.label), [&](Layout& l) {
            for (ItemId id : ids) {
                Element* e = l.findElement(id);
                if (prop.applies(*e))
                    prop.set(*e, v);
            }
        });
    } else if (selectedBand_) {
        const auto props = bandProps();
        const auto& prop = findProp(props, name);
        const QVariant v = checked(prop, value);
        const ItemId band = selectedBand_;
        edit(text.arg(prop.label), [&](Layout& l) {
            // The band's reference is rebuilt in the copy being changed, so the setter edits that
            // copy.
            BandRef ref{l.findBand(band), spotOf(l, band), &l};
            if (prop.applies(ref))
                prop.set(ref, v);
        });
    } else {
        const auto props = pageProps();
        const auto& prop = findProp(props, name);
        const QVariant v = checked(prop, value);
        edit(text.arg(prop.label), [&](Layout& l) { prop.set(l, v); });
    }
}

// ---- clipboard ------------------------------------------------------------------------------

void DesignerModel::copy()
{
    // Copies the element values together with the selected band; a paste then reuses that band
    // when no band is selected.
    if (selection_.isEmpty())
        return;
    clipboard_.clear();
    for (ItemId id : selection_)
        clipboard_.push_back(*layout_.findElement(id));
    clipboardBand_ = selectedBand_;
}

void DesignerModel::cut()
{
    // Leaves the clipboard filled and adds one undo step, the deletion.
    copy();
    deleteSelection();
}

void DesignerModel::paste()
{
    if (clipboard_.empty())
        return;
    // Pastes into the selected band, else the band copied from, else the first band. Nothing
    // happens when the layout has no bands.
    ItemId band = selectedBand_ ? selectedBand_ : clipboardBand_;
    if (!layout_.findBand(band)) {
        const auto ids = bandIds();
        if (ids.empty())
            return;
        band = ids.front();
    }
    const Band* target = layout_.findBand(band);
    // Shift the copies while one would lie exactly over an element already there.
    Mm100 offset = 0;
    // The offset grows by one grid step, at least 1, while any copy would sit exactly on an
    // existing element's top-left. With a grid of 100, pasting back into the source band gives
    // offset 100; pasting again gives 200.
    auto covers = [&](Mm100 off) {
        for (const auto& c : clipboard_)
            for (const auto& e : target->elements)
                if (e.rect.x == c.rect.x + off && e.rect.y == c.rect.y + off)
                    return true;
        return false;
    };
    while (covers(offset))
        offset += std::max<Mm100>(grid_, 1);
    // Copies get consecutive new ids from the current layout, and the pasted elements become the
    // selection.
    ItemId next = layout_.nextId();
    QList<ItemId> pasted;
    std::vector<Element> copies = clipboard_;
    for (auto& c : copies) {
        c.id = next++;
        c.rect.x += offset;
        c.rect.y += offset;
        pasted.append(c.id);
    }
    edit(tr("Colar"), [&](Layout& l) {
        auto& els = l.findBand(band)->elements;
        els.insert(els.end(), copies.begin(), copies.end());
    }, pasted, band);
}

void DesignerModel::deleteSelection()
{
    if (selection_.isEmpty())
        return;
    const QList<ItemId> ids = selection_;
    // The selected elements are removed in one undo step. The band stays selected so a paste can
    // go back into it.
    edit(tr("Excluir"), [&](Layout& l) {
        for (ItemId id : ids)
            takeElement(l, id);
    }, QList<ItemId>{}, selectedBand_);
}

// ---- undo -----------------------------------------------------------------------------------

void DesignerModel::undo() { undo_->undo(); }
void DesignerModel::redo() { undo_->redo(); }

// ---- grid and zoom --------------------------------------------------------------------------

void DesignerModel::setGridSize(Mm100 size) { grid_ = std::max<Mm100>(1, size); }

// Rounds to the nearest multiple of the grid, with halves going up; the floor division also works
// for negatives. With g = 100, 149 gives 100 and 150 gives 200. For -30, down = (-129 / 100) × 100
// = -100, and -30 - (-100) = 70 ≥ 50, so the result is 0.
Mm100 DesignerModel::snap(Mm100 value) const
{
    const Mm100 g = std::max<Mm100>(1, grid_);
    const Mm100 down = (value >= 0 ? value : value - g + 1) / g * g;
    return value - down >= (g + 1) / 2 ? down + g : down;
}

void DesignerModel::setZoom(int percent)
{
    // The zoom is held between 25 % and 400 %, and no signal is emitted when it does not change.
    percent = std::clamp(percent, 25, 400);
    if (percent == zoom_)
        return;
    zoom_ = percent;
    emit zoomChanged(zoom_);
}

namespace {
const int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
}

// Goes to the first step above the current zoom, so a zoom of 110 becomes 125. At 400 nothing
// happens.
void DesignerModel::zoomIn()
{
    for (int z : kZoomSteps)
        if (z > zoom_)
            return setZoom(z);
}

// Goes to the first step below the current zoom, searching from the top; at 25 nothing happens.
void DesignerModel::zoomOut()
{
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < zoom_)
            return setZoom(*it);
}

} // namespace velta::report
