#include "report/ExportLines.h"
#include "report/Exports.h"
#include "report/XlsxWriter.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

namespace velta::report {

namespace {

QString quoted(const QString& s)
{
    if (s.isEmpty())
        return {};
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The spreadsheet's number format for a layout's display format of a number.
QString numberFormat(const QString& format, const QLocale& locale)
{
    if (format.isEmpty())
        return QStringLiteral("General");
    if (format == QLatin1String("currency"))
        return quoted(locale.currencySymbol() + u' ') + QStringLiteral("#,##0.00");
    const auto isDigit = [](QChar c) { return c == u'#' || c == u'0'; };
    qsizetype start = -1;
    for (qsizetype i = 0; i < format.size(); ++i)
        if (isDigit(format[i])) {
            start = i;
            break;
        }
    if (start < 0)
        return QStringLiteral("General");
    qsizetype end = start;
    while (end < format.size()
           && (isDigit(format[end]) || format[end] == u',' || format[end] == u'.'))
        ++end;
    return quoted(format.left(start)) + format.mid(start, end - start) + quoted(format.mid(end));
}

// The spreadsheet's format for a Qt date/time pattern.
QString dateFormat(const QString& format, int typeId)
{
    if (format.isEmpty()) {
        if (typeId == QMetaType::QDate)
            return QStringLiteral("dd/mm/yyyy");
        if (typeId == QMetaType::QTime)
            return QStringLiteral("hh:mm:ss");
        return QStringLiteral("dd/mm/yyyy hh:mm");
    }
    QString out;
    bool inQuote = false;
    for (QChar c : format) {
        if (c == u'\'') {
            inQuote = !inQuote;
            out += u'"';
        } else if (inQuote) {
            out += c;
        } else if (c == u'M') {
            out += u'm';
        } else if (c == u'H') {
            out += u'h';
        } else if (c == u'a' || c == u'A' || c == u'p' || c == u'P') {
            out += c.toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// Days since 1899-12-30 with the time of day as the fraction: the spreadsheet's date number.
// Days since 1899-12-30 with the time of day as the fraction: the spreadsheet's date number
// (NaN for an invalid date or time).
double serialDate(const QVariant& v)
{
    static const QDate epoch(1899, 12, 30);
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? double(epoch.daysTo(d)) : std::nan("");
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : std::nan("");
    }
    default: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return std::nan("");
        return double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    }
}

// What decides a cell's format: the text's style, the kind of its value and the element it
// comes from (whose display format is the same on every line).
struct StyleKey {
    ItemId element;
    int typeId;
    bool bold, italic;
    HAlign align;
    friend bool operator==(const StyleKey&, const StyleKey&) = default;
};

struct StyleKeyHash {
    std::size_t operator()(const StyleKey& k) const noexcept
    {
        return std::size_t(k.element) * 1000003u ^ std::size_t(k.typeId) * 31u
               ^ (std::size_t(k.bold) | std::size_t(k.italic) << 1 | std::size_t(k.align) << 2);
    }
};

enum class CellKind { Text, Number, Date };

CellKind cellKind(int typeId)
{
    switch (typeId) {
    case QMetaType::Double: return CellKind::Number;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: return CellKind::Date;
    default: return CellKind::Text;
    }
}

// The cells of the sheet: a text's style made once per element, value type and look.
class Sheet {
public:
    explicit Sheet(XlsxWriter& writer) : writer_(writer) {}

    int style(const TextItem& t, CellKind kind)
    {
        const int typeId = kind == CellKind::Text ? 0 : t.value.typeId();
        const StyleKey key{t.element, typeId, t.font.bold, t.font.italic, t.align};
        auto [it, added] = cache_.try_emplace(key);
        Cached& c = it->second;
        // Elements keep one display format; a different one (texts of no element, or of another
        // layout's element with the same id) is looked up again.
        if (added || c.format != t.format) {
            c.format = t.format;
            XlsxWriter::Style s{t.font.bold, t.font.italic, t.align, {}};
            if (kind == CellKind::Number)
                s.numberFormat = numberFormat(t.format, locale_);
            else if (kind == CellKind::Date)
                s.numberFormat = dateFormat(t.format, typeId);
            if (s.numberFormat == QLatin1String("General"))
                s.numberFormat.clear();
            c.style = writer_.addStyle(s);
        }
        return c.style;
    }

    void write(int col, const TextItem& t)
    {
        CellKind kind = cellKind(t.value.typeId());
        double number = 0;
        if (kind == CellKind::Number)
            number = t.value.toDouble();
        else if (kind == CellKind::Date)
            number = serialDate(t.value);
        // What a cell cannot hold as a number (not a number, infinite, an invalid date) stays
        // the text the page shows.
        if (kind != CellKind::Text && !std::isfinite(number))
            kind = CellKind::Text;
        if (kind == CellKind::Text)
            writer_.writeText(col, t.text, style(t, kind));
        else
            writer_.writeNumber(col, number, style(t, kind));
    }

private:
    struct Cached {
        QString format;
        int style = 0;
    };
    XlsxWriter& writer_;
    const QLocale locale_{QStringLiteral("pt_BR")};
    std::unordered_map<StyleKey, Cached, StyleKeyHash> cache_;
};

} // namespace

void writeXlsx(const Document& doc, const QString& path, const ExportOptions& options)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    const int last = doc.pageCount() - 1;
    // The page header of the first page and the footer of the last: once each.
    auto keepOn = [last](int page) {
        return [page, last](const TextItem& t) {
            return (t.band != BandKind::PageHeader || page == 0)
                   && (t.band != BandKind::PageFooter || page == last);
        };
    };

    // Columns: every distinct left edge in the report, so detail columns line up.
    std::map<Mm100, Mm100> edges;  // left edge -> widest text starting there
    for (int i = 0; i <= last; ++i) {
        const PageRef page = doc.page(i);
        for (const PageItem& item : page->items)
            if (const auto* t = std::get_if<TextItem>(&item); t && keepOn(i)(*t) && !t->text.isEmpty())
                edges[t->rect.x] = std::max(edges[t->rect.x], t->rect.width);
    }
    std::map<Mm100, int> column;
    for (const auto& [x, w] : edges)
        column.emplace(x, int(column.size()));

    if (column.size() > std::size_t(XlsxWriter::kMaxColumns))
        throw ReportError(QStringLiteral("the report has %1 columns, more than the %2 of a spreadsheet")
                              .arg(column.size()).arg(XlsxWriter::kMaxColumns));

    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    bool cancelled = false;
    try {
        XlsxWriter book(part, QStringLiteral("Relatório"));
        book.setTitle(options.title);
        {
            // Widths from the distance to the next edge (about 1.9 mm to a character).
            auto it = edges.begin();
            for (int c = 0; it != edges.end(); ++it, ++c) {
                auto next = std::next(it);
                const Mm100 w = next != edges.end() ? next->first - it->first : it->second;
                book.setColumnWidth(c, std::clamp(w / 190.0, 2.0, 80.0));
            }
        }

        Sheet sheet(book);
        QString joined;
        int row = 0;
        for (int i = 0; i <= last && !cancelled; ++i) {
            const PageRef page = doc.page(i);
            for (const TextLine& line : textLines(*page, keepOn(i))) {
                if (row >= XlsxWriter::kMaxRows)
                    throw ReportError(QStringLiteral("the report has more lines than the %1 rows of a spreadsheet")
                                          .arg(XlsxWriter::kMaxRows));
                book.startRow(row);
                // Two texts starting at the same edge share their cell.
                for (std::size_t k = 0; k < line.items.size(); ++k) {
                    const TextItem& t = *line.items[k];
                    const int col = column.at(t.rect.x);
                    std::size_t j = k + 1;
                    while (j < line.items.size() && line.items[j]->rect.x == t.rect.x)
                        ++j;
                    if (j == k + 1) {
                        sheet.write(col, t);
                    } else {
                        joined = t.text;
                        for (std::size_t m = k + 1; m < j; ++m)
                            joined += u' ' + line.items[m]->text;
                        book.writeText(col, joined, sheet.style(t, CellKind::Text));
                    }
                    k = j - 1;
                }
                ++row;
            }
            if (options.progress && !options.progress(i + 1, last + 1))
                cancelled = true;
        }
        if (!cancelled)
            book.finish();
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (cancelled) {
        QFile::remove(part);
        throw ExportCancelled{};
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw ReportError(QStringLiteral("cannot write the spreadsheet %1").arg(path));
    }
}

} // namespace velta::report
