#pragma once
// What the table-like export devices share: the texts of a page gathered into printed lines.
#include "report/PageModel.h"

#include <vector>

namespace velta::report {

// The texts of one printed line, left to right.
struct TextLine {
    Mm100 top = 0;
    std::vector<const TextItem*> items;
};

// The texts of `page` (those for which `keep` says yes) gathered into lines: texts whose top
// lies in the upper half of the line's first text belong to that line.
template <typename Keep>
std::vector<TextLine> textLines(const Page& page, Keep keep)
{
    std::vector<const TextItem*> texts;
    for (const PageItem& item : page.items)
        if (const auto* t = std::get_if<TextItem>(&item); t && !t->text.isEmpty() && keep(*t))
            texts.push_back(t);
    std::stable_sort(texts.begin(), texts.end(), [](const TextItem* a, const TextItem* b) {
        return a->rect.y < b->rect.y;
    });
    std::vector<TextLine> lines;
    Mm100 reach = 0;
    for (const TextItem* t : texts) {
        if (lines.empty() || t->rect.y >= reach) {
            lines.push_back({t->rect.y, {}});
            reach = t->rect.y + std::max<Mm100>(100, t->rect.height / 2);
        }
        lines.back().items.push_back(t);
    }
    for (TextLine& l : lines)
        std::stable_sort(l.items.begin(), l.items.end(), [](const TextItem* a, const TextItem* b) {
            return a->rect.x < b->rect.x;
        });
    return lines;
}

} // namespace velta::report
