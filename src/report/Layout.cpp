/*
 * Works out the printed page size from the paper choice and orientation, and flattens a layout's
 * optional bands and nested sections into one list in print order. The id lookups and nextId all
 * scan that list, so a band or element is found at any depth. Section and group ids belong to no
 * band, so nextId gathers them separately.
 */
#include "report/Layout.h"

#include <algorithm>

namespace velta::report {

namespace {
struct PaperDims {
    Mm100 width, height;
};

// Returns portrait width and height in mm100. Custom falls out of the switch and uses the stored
// size.
PaperDims paperDims(const PageSetup& p)
{
    switch (p.paper) {
    case PaperSize::A4: return {21000, 29700};
    case PaperSize::Letter: return {21590, 27940};
    case PaperSize::Custom: break;
    }
    return {p.customWidth, p.customHeight};
}

// Group headers come outermost first, then the detail, then child sections depth-first, then group
// footers innermost first. For groups A then B this yields A header, B header, detail, children, B
// footer, A footer.
template <typename BandT, typename SectionT>
void collectSection(SectionT& s, std::vector<BandT*>& out)
{
    for (auto& g : s.groups)
        if (g.header)
            out.push_back(&*g.header);
    out.push_back(&s.detail);
    for (auto& c : s.children)
        collectSection<BandT>(c, out);
    for (auto it = s.groups.rbegin(); it != s.groups.rend(); ++it)
        if (it->footer)
            out.push_back(&*it->footer);
}

template <typename BandT, typename LayoutT>
std::vector<BandT*> collectBands(LayoutT& l)
{
    std::vector<BandT*> out;
    if (l.title)
        out.push_back(&*l.title);
    if (l.pageHeader)
        out.push_back(&*l.pageHeader);
    if (l.body)
        collectSection<BandT>(*l.body, out);
    if (l.summary)
        out.push_back(&*l.summary);
    if (l.pageFooter)
        out.push_back(&*l.pageFooter);
    return out;
}

void maxSectionId(const Section& s, ItemId& m)
{
    m = std::max(m, s.id);
    for (const auto& g : s.groups)
        m = std::max(m, g.id);
    for (const auto& c : s.children)
        maxSectionId(c, m);
}
} // namespace

Mm100 PageSetup::pageWidth() const
{
    const auto d = paperDims(*this);
    return orientation == Orientation::Portrait ? d.width : d.height;
}

Mm100 PageSetup::pageHeight() const
{
    const auto d = paperDims(*this);
    return orientation == Orientation::Portrait ? d.height : d.width;
}

std::vector<const Band*> Layout::bands() const { return collectBands<const Band>(*this); }
std::vector<Band*> Layout::bands() { return collectBands<Band>(*this); }

// A layout with no ids at all gives 1.
ItemId Layout::nextId() const
{
    ItemId m = 0;
    for (const Band* b : bands()) {
        m = std::max(m, b->id);
        for (const auto& e : b->elements)
            m = std::max(m, e.id);
    }
    if (body)
        maxSectionId(*body, m);
    return m + 1;
}

const Band* Layout::findBand(ItemId id) const
{
    for (const Band* b : bands())
        if (b->id == id)
            return b;
    return nullptr;
}

// Reuses the const search. The cast only restores the constness this overload already had.
Band* Layout::findBand(ItemId id)
{
    return const_cast<Band*>(std::as_const(*this).findBand(id));
}

const Element* Layout::findElement(ItemId id) const
{
    for (const Band* b : bands())
        for (const auto& e : b->elements)
            if (e.id == id)
                return &e;
    return nullptr;
}

Element* Layout::findElement(ItemId id)
{
    return const_cast<Element*>(std::as_const(*this).findElement(id));
}

Layout emptyLayout() { return Layout{}; }

} // namespace velta::report
