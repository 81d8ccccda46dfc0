/*
 * Writes a paged report as CSV. It finds the detail band printed most often, makes one column per
 * element of that band ordered by left edge, and takes each heading from header text above the
 * column. It then emits one line per printing of that band. The file goes through QSaveFile, so a
 * failed commit or a cancel leaves no partial file at the path.
 */
#include "report/Exports.h"

#include <QHash>
#include <QSaveFile>

#include <map>
#include <set>

namespace velta::report {

namespace {
// One field of a CSV line: quoted when it holds the separator, quotes or line breaks; a text
// a spreadsheet would take for a formula is kept as text by a leading apostrophe.
QString csvField(QString s, QChar sep)
{
    if (!s.isEmpty()) {
        const QChar c = s.front();
        // A sign followed by a digit, ',' or '.' stays a number: "+1" and "-.5" are untouched,
        // while "-x" and a lone "-" get the apostrophe.
        const bool digitNext = s.size() > 1 && (s[1].isDigit() || s[1] == u',' || s[1] == u'.');
        if (c == u'=' || c == u'@' || c == u'\t' || c == u'\r'
            || ((c == u'+' || c == u'-') && !digitNext))
            s.prepend(u'\'');
    }
    // Quoting comes after the apostrophe, so the apostrophe ends up inside the quotes; a"b becomes
    // "a""b".
    if (s.contains(sep) || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        s.replace(u'"', QStringLiteral("\"\""));
        return u'"' + s + u'"';
    }
    return s;
}

struct Column {
    ItemId element;
    Mm100 left, right;
};
} // namespace

void writeCsv(const Document& doc, const QString& path, const ExportOptions& options)
{
    // An empty report is rejected before any file is created.
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    const QChar sep = options.csvSeparator;
    if (sep != u',' && sep != u';' && sep != u'\t')
        throw ReportError(QStringLiteral("the CSV separator must be ',', ';' or a tab"));

    // The detail band: of the report's detail bands, the one printed most often (the innermost
    // of a master/detail report). A band's printing starts again where one of its elements repeats.
    std::map<ItemId, int> printings;
    std::map<ItemId, std::map<ItemId, Column>> elements;  // band -> element -> box
    for (int i = 0; i < doc.pageCount(); ++i) {
        // The open element sets are reset on each page, so a printing never spans two pages.
        std::map<ItemId, std::set<ItemId>> open;
        const PageRef page = doc.page(i);
        for (const PageItem& item : page->items) {
            const auto* t = std::get_if<TextItem>(&item);
            if (!t || t->band != BandKind::Detail)
                continue;
            auto& seen = open[t->bandId];
            // A new printing starts when the band has nothing open on this page or the element is
            // already in the current set; the elements A, B, A, B on one page count as 2
            // printings.
            if (seen.empty() || !seen.insert(t->element).second) {
                seen = {t->element};
                ++printings[t->bandId];
            }
            // try_emplace keeps the box from the element's first appearance.
            elements[t->bandId].try_emplace(t->element,
                                            Column{t->element, t->rect.x, t->rect.right()});
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("cannot write the CSV file %1").arg(path));
    // The byte-order mark is written only for the ';' separator.
    if (sep == u';')
        file.write("\xEF\xBB\xBF");  // spreadsheets then read the file as UTF-8
    // With no detail band the file is committed holding at most the byte-order mark.
    if (printings.empty()) {
        file.commit();
        return;
    }
    // The strict > gives a tie to the band with the smallest ItemId.
    ItemId band = printings.begin()->first;
    for (const auto& [id, n] : printings)
        if (n > printings[band])
            band = id;
    std::vector<Column> columns;
    for (const auto& [id, c] : elements[band])
        columns.push_back(c);
    // The stable sort keeps ItemId order among columns with the same left edge.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& b) { return a.left < b.left; });
    QHash<ItemId, int> index;
    for (int c = 0; c < int(columns.size()); ++c)
        index.insert(columns[std::size_t(c)].element, c);

    // Headings: the static text of a page or group header mostly above the column, the nearest
    // one above the column's first printing.
    QStringList headings;
    for (int c = 0; c < int(columns.size()); ++c)
        headings << QStringLiteral("Coluna %1").arg(c + 1);
    for (int c = 0; c < int(columns.size()); ++c) {
        const Column& col = columns[std::size_t(c)];
        bool found = false;
        // The search stops at the first page where the column's element prints.
        for (int i = 0; i < doc.pageCount() && !found; ++i) {
            const PageRef page = doc.page(i);
            const Page& p = *page;
            Mm100 firstTop = -1;
            for (const PageItem& item : p.items)
                if (const auto* t = std::get_if<TextItem>(&item); t && t->element == col.element) {
                    firstTop = t->rect.y;
                    break;
                }
            if (firstTop < 0)
                continue;
            Mm100 best = -1;
            for (const PageItem& item : p.items) {
                const auto* t = std::get_if<TextItem>(&item);
                if (!t || t->kind != ElementKind::Text || t->text.isEmpty() || t->rect.y >= firstTop
                    || (t->band != BandKind::PageHeader && t->band != BandKind::GroupHeader))
                    continue;
                const Mm100 overlap = std::min(t->rect.right(), col.right) - std::max(t->rect.x, col.left);
                // The header text must lie more than half inside the column (text 1000 wide
                // overlapping 400 gives 800 <= 1000, so it is skipped); a disjoint text gives a
                // negative overlap. Of the texts that qualify, the lowest one above the first
                // printing wins.
                if (2 * overlap <= t->rect.width || t->rect.y <= best)
                    continue;
                best = t->rect.y;
                headings[c] = t->text.simplified();
            }
            // The column is marked found even when no heading matched, so the "Coluna n" default
            // stays.
            found = true;
        }
    }

    auto writeLine = [&](const QStringList& fields) {
        QString line;
        for (int k = 0; k < fields.size(); ++k) {
            if (k)
                line += sep;
            line += csvField(fields[k], sep);
        }
        line += QStringLiteral("\r\n");
        file.write(line.toUtf8());
    };
    writeLine(headings);
    for (int i = 0; i < doc.pageCount(); ++i) {
        QStringList row;
        std::set<ItemId> seen;
        const PageRef page = doc.page(i);
        for (const PageItem& item : page->items) {
            const auto* t = std::get_if<TextItem>(&item);
            if (!t || t->bandId != band || t->band != BandKind::Detail)
                continue;
            // A repeated element closes the current row, which is written, and a new row starts
            // with this element.
            if (!seen.insert(t->element).second) {
                writeLine(row);
                row.clear();
                seen = {t->element};
            }
            // The row has one cell per column; columns whose element did not print stay empty.
            if (row.isEmpty())
                row = QStringList(int(columns.size()), QString());
            row[index.value(t->element)] = t->text;
        }
        // The page's last row is flushed, so rows never span pages, matching how printings were
        // counted.
        if (!row.isEmpty())
            writeLine(row);
        // Progress is reported after each page; a false answer discards the file and throws.
        if (options.progress && !options.progress(i + 1, doc.pageCount())) {
            file.cancelWriting();
            throw ExportCancelled{};
        }
    }
    // The data reaches the path only when this commit succeeds.
    if (!file.commit())
        throw ReportError(QStringLiteral("cannot write the CSV file %1").arg(path));
}

} // namespace velta::report
