#include "report/ExportLines.h"
#include "report/Exports.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <algorithm>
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
double serialDate(const QVariant& v)
{
    static const QDate epoch(1899, 12, 30);
    switch (v.typeId()) {
    case QMetaType::QDate: return double(epoch.daysTo(v.toDate()));
    case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    default: {
        const QDateTime dt = v.toDateTime();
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

class Sheet {
public:
    Sheet(lxw_workbook* book, lxw_worksheet* sheet) : book_(book), sheet_(sheet) {}

    // The format of a text's cell, made once per style and display format.
    lxw_format* format(const TextItem& t, CellKind kind)
    {
        const int typeId = kind == CellKind::Text ? 0 : t.value.typeId();
        const StyleKey key{t.element, typeId, t.font.bold, t.font.italic, t.align};
        auto [it, added] = cache_.try_emplace(key);
        Cached& c = it->second;
        // Elements keep one display format; a different one (another layout's element with the
        // same id) is looked up again.
        if (added || c.format != t.format) {
            c.format = t.format;
            QString code;
            if (kind == CellKind::Number)
                code = numberFormat(t.format, locale_);
            else if (kind == CellKind::Date)
                code = dateFormat(t.format, typeId);
            c.lxw = make(t, code);
        }
        return c.lxw;
    }

    void write(int row, int col, const TextItem& t)
    {
        const CellKind kind = cellKind(t.value.typeId());
        if (kind == CellKind::Number)
            worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), t.value.toDouble(), format(t, kind));
        else if (kind == CellKind::Date)
            worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(col), serialDate(t.value), format(t, kind));
        else
            writeText(row, col, t.text, format(t, kind));
    }

    void writeText(int row, int col, const QString& text, lxw_format* f)
    {
        utf8_.resize(std::size_t(text.size()) * 3 + 1);
        char* end = toUtf8_.appendToBuffer(utf8_.data(), text);
        *end = 0;
        worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(col), utf8_.data(), f);
    }

private:
    lxw_format* make(const TextItem& t, const QString& numFormat)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(t.font.bold).arg(t.font.italic).arg(int(t.align)).arg(numFormat);
        if (const auto it = formats_.constFind(key); it != formats_.constEnd())
            return *it;
        lxw_format* f = workbook_add_format(book_);
        if (t.font.bold)
            format_set_bold(f);
        if (t.font.italic)
            format_set_italic(f);
        if (t.align == HAlign::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else if (t.align == HAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        if (!numFormat.isEmpty() && numFormat != QLatin1String("General"))
            format_set_num_format(f, numFormat.toUtf8().constData());
        formats_.insert(key, f);
        return f;
    }

    struct Cached {
        QString format;
        lxw_format* lxw = nullptr;
    };
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    const QLocale locale_{QStringLiteral("pt_BR")};
    std::unordered_map<StyleKey, Cached, StyleKeyHash> cache_;
    QHash<QString, lxw_format*> formats_;  // one lxw_format per distinct style
    QStringEncoder toUtf8_{QStringConverter::Utf8};
    std::vector<char> utf8_;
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
    for (int i = 0; i <= last; ++i)
        for (const PageItem& item : doc.page(i).items)
            if (const auto* t = std::get_if<TextItem>(&item); t && keepOn(i)(*t) && !t->text.isEmpty())
                edges[t->rect.x] = std::max(edges[t->rect.x], t->rect.width);
    std::map<Mm100, int> column;
    for (const auto& [x, w] : edges)
        column.emplace(x, int(column.size()));

    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    lxw_workbook_options wbOptions{};
    // Rows are written in order, so each is flushed as soon as the next starts: memory stays
    // flat and strings go inline, with no shared-string table to hash every text into.
    wbOptions.constant_memory = LXW_TRUE;
    wbOptions.use_zip64 = LXW_TRUE;
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook* book = workbook_new_opt(partName.constData(), &wbOptions);
    if (!book)
        throw ReportError(QStringLiteral("cannot write the spreadsheet %1").arg(path));
    const QByteArray sheetName = QStringLiteral("Relatório").toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.constData());
    if (!options.title.isEmpty()) {
        lxw_doc_properties props{};
        const QByteArray title = options.title.toUtf8();
        props.title = const_cast<char*>(title.constData());
        workbook_set_properties(book, &props);
    }
    {
        // Widths from the distance to the next edge (about 1.9 mm to a character).
        auto it = edges.begin();
        for (int c = 0; it != edges.end(); ++it, ++c) {
            auto next = std::next(it);
            const Mm100 w = next != edges.end() ? next->first - it->first : it->second;
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::clamp(w / 190.0, 2.0, 80.0),
                                 nullptr);
        }
    }

    Sheet sheet(book, ws);
    int row = 0;
    bool cancelled = false;
    for (int i = 0; i <= last && !cancelled; ++i) {
        for (const TextLine& line : textLines(doc.page(i), keepOn(i))) {
            // Two texts starting at the same edge share their cell.
            for (std::size_t k = 0; k < line.items.size(); ++k) {
                const TextItem& t = *line.items[k];
                const int col = column.at(t.rect.x);
                std::size_t j = k + 1;
                while (j < line.items.size() && line.items[j]->rect.x == t.rect.x)
                    ++j;
                if (j == k + 1) {
                    sheet.write(row, col, t);
                } else {
                    QStringList parts;
                    for (std::size_t m = k; m < j; ++m)
                        parts << line.items[m]->text;
                    sheet.writeText(row, col, parts.join(u' '), sheet.format(t, CellKind::Text));
                }
                k = j - 1;
            }
            ++row;
        }
        if (options.progress && !options.progress(i + 1, last + 1))
            cancelled = true;
    }
    const lxw_error err = workbook_close(book);
    if (cancelled) {
        QFile::remove(part);
        throw ExportCancelled{};
    }
    if (err != LXW_NO_ERROR) {
        QFile::remove(part);
        throw ReportError(QStringLiteral("cannot write the spreadsheet %1: %2")
                              .arg(path, QString::fromUtf8(lxw_strerror(err))));
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw ReportError(QStringLiteral("cannot write the spreadsheet %1").arg(path));
    }
}

} // namespace velta::report
