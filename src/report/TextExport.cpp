/*
 * Turns rendered pages into plain text on a character grid of ten columns and six rows to the
 * inch, and writes every page to one UTF-8 file. pageTextLines places each page's text items,
 * breaking wrapping ones with wrapped, and then adds horizontal rules into the space the text
 * leaves free. writeText calls it page by page, separating pages with a form feed.
 */
#include "report/Exports.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace velta::report {

namespace {
constexpr double kColumn = 254.0;         // 1/100 mm: 10 characters to the inch
constexpr double kLine = 2540.0 / 6.0;    // 6 lines to the inch

// `text` broken at spaces into lines of at most `width` characters.
QStringList wrapped(const QString& text, int width)
{
    QStringList out;
    // Each paragraph yields at least one line, so an empty paragraph is kept as an empty line.
    for (const QString& para : text.split(u'\n')) {
        QString line;
        for (const QString& word : para.split(u' ', Qt::SkipEmptyParts)) {
            QString w = word;
            // A word longer than the width is cut into width-sized pieces; e.g. width 4 and
            // "abcdefghij" give "abcd" and "efgh", and "ij" starts the next line.
            while (w.size() > width) {
                if (!line.isEmpty()) {
                    out << line;
                    line.clear();
                }
                out << w.left(width);
                w = w.mid(width);
            }
            if (line.isEmpty())
                line = w;
            else if (line.size() + 1 + w.size() <= width)
                line += u' ' + w;
            else {
                out << line;
                line = w;
            }
        }
        out << line;
    }
    return out;
}
} // namespace

QStringList pageTextLines(const Page& page)
{
    const int columns = std::max(1, int(page.width / kColumn));
    const int rows = std::max(1, int(page.height / kLine));
    QStringList grid(rows, QString());
    // Clips the string to the grid: characters left of column 0 or past the last column are
    // dropped, and a short row is padded with spaces before the part overwrites what is there.
    auto put = [&](int row, int col, const QString& s) {
        if (row < 0 || row >= rows || s.isEmpty())
            return;
        int start = std::max(0, col);
        QString part = s.mid(start - col);
        if (start >= columns || part.isEmpty())
            return;
        part.truncate(columns - start);
        QString& line = grid[row];
        if (line.size() < start + part.size())
            line = line.leftJustified(start + part.size(), u' ');
        line.replace(start, part.size(), part);
    };
    for (const PageItem& item : page.items) {
        const auto* t = std::get_if<TextItem>(&item);
        if (!t || t->text.isEmpty())
            continue;
        const int width = std::max(1, int(std::lround(t->rect.width / kColumn)));
        const QStringList lines = t->wrap ? wrapped(t->text, width)
                                          : QStringList{t->text.section(u'\n', 0, 0)};
        const int capacity = std::max(1, int(std::lround(t->rect.height / kLine)));
        int row = int(std::lround(t->rect.y / kLine));
        // With capacity 5 and 2 lines, Middle adds 1 row and Bottom adds 3; text that fills or
        // overflows its box starts at the top row.
        if (t->valign != VAlign::Top && lines.size() < capacity)
            row += (capacity - int(lines.size())) / (t->valign == VAlign::Middle ? 2 : 1);
        const int left = int(std::lround(t->rect.x / kColumn));
        for (const QString& s : lines) {
            int col = left;
            if (t->align == HAlign::Right)
                col = left + width - int(s.size());
            else if (t->align == HAlign::Center)
                col = left + (width - int(s.size())) / 2;
            put(row++, col, s);
        }
    }
    // Horizontal rules where they leave every text whole.
    for (const PageItem& item : page.items)
        if (const auto* l = std::get_if<LineItem>(&item); l && l->y1 == l->y2 && l->x2 != l->x1) {
            // Subtracting half a line before rounding picks the row whose band contains y.
            const int row = int(std::lround(l->y1 / kLine - 0.5));
            if (row < 0 || row >= rows)
                continue;
            const int c1 = std::max(0, int(std::lround(std::min(l->x1, l->x2) / kColumn)));
            const int c2 = std::min(columns, int(std::lround(std::max(l->x1, l->x2) / kColumn)));
            // The span checked also takes one column on each side, so a rule never touches text.
            if (c2 > c1 && grid[row].mid(c1 - 1 < 0 ? 0 : c1 - 1, c2 - c1 + 2).trimmed().isEmpty())
                put(row, c1, QString(c2 - c1, u'-'));
        }
    for (QString& line : grid)
        while (line.endsWith(u' '))
            line.chop(1);
    while (!grid.isEmpty() && grid.back().isEmpty())
        grid.removeLast();
    return grid;
}

void writeText(const Document& doc, const QString& path, const ExportOptions& options)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    // QSaveFile only replaces the file on commit, so a failed or cancelled export leaves no
    // partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("cannot write the text file %1").arg(path));
    for (int i = 0; i < doc.pageCount(); ++i) {
        QString out;
        if (i > 0)
            out += u'\f';
        for (const QString& line : pageTextLines(*doc.page(i)))
            out += line + u'\n';
        file.write(out.toUtf8());
        if (options.progress && !options.progress(i + 1, doc.pageCount())) {
            file.cancelWriting();
            throw ExportCancelled{};
        }
    }
    if (!file.commit())
        throw ReportError(QStringLiteral("cannot write the text file %1").arg(path));
}

} // namespace velta::report
