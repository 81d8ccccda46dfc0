/*
 * Reads back exported spreadsheets and PDF text for comparison in tests. runTool runs an external
 * program and yields its standard output; xlsxPart uses it to pull one part out of the XLSX zip,
 * and readXlsx parses the shared strings, the styles and the first worksheet into an XSheet keyed
 * by zero-based row and column. xlsxTotals and pdfTotals then pick, per matching row or line, the
 * last number, the latter parsing Portuguese thousands and decimal separators.
 */
#pragma once
// Readers for what the report engine's export devices write, independent of the engine: the
// cells of an XLSX sheet (unzip and Qt's XML reader) and the totals of a PDF's text.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace velta::test {

inline QByteArray runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A timeout of 60 seconds or a non-zero exit gives an empty result, so a missing zip part
    // reads like an empty one; only standard output is returned.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------- a small XLSX reader
struct XCell {
    QString text;
    std::optional<double> number;
    QString format;  // the number format's code; empty for General
    bool bold = false, italic = false;
    QString align;  // the horizontal alignment; empty for the default
};
using XSheet = std::map<int, std::map<int, XCell>>;  // row -> column -> cell

inline int columnIndex(QStringView ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        // Letters are base 26 with A = 1, so "BC12" gives 2*26+3 = 55 and then 54; the loop stops
        // at the first digit and assumes upper-case letters.
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return c - 1;
}

// One part of a package (unzip -p); empty when it is missing.
inline QByteArray xlsxPart(const QString& path, const char* name)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QString::fromLatin1(name)});
}

// A cell text with the spreadsheet's escapes of characters XML cannot hold ("_x0001_") undone.
inline QString unescapeCellText(QString s)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Text between escapes is copied as is, each escape's four hex digits become one UTF-16 unit,
    // and the tail after the last match is appended at the end.
    for (auto it = escape.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(s).mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUInt(nullptr, 16)));
        from = m.capturedEnd();
    }
    out += QStringView(s).mid(from);
    return out;
}

inline XSheet readXlsx(const QString& path)
{
    auto part = [&](const char* name) { return xlsxPart(path, name); };
    QStringList shared;
    {
        // Every <t> inside one <si>, including rich-text runs, is joined into a single
        // shared-string entry, and an entry's position in the list is the index cells refer to.
        QXmlStreamReader x(part("xl/sharedStrings.xml"));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                shared << cur;
                inSi = false;
            }
        }
    }
    // Seeded with built-in id 14, which styles.xml may use without declaring; declared numFmt
    // entries are added over it.
    std::map<int, QString> codes = {{14, QStringLiteral("mm-dd-yy")}};
    struct Xf {
        int format = 0, font = 0;
        QString align;
    };
    std::vector<Xf> xfs;
    std::vector<std::pair<bool, bool>> fonts;  // bold, italic
    {
        QXmlStreamReader x(part("xl/styles.xml"));
        // Flags track the fonts and cellXfs sections, so <xf> elements of other sections such as
        // cellStyleXfs are not counted and list positions match the ids cells use; a <b> or <i>
        // without val counts as set, since an absent attribute reads empty rather than "0".
        bool inXfs = false, inFonts = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt")
                codes[x.attributes().value(QLatin1String("numFmtId")).toInt()] = x.attributes().value(QLatin1String("formatCode")).toString();
            else if (x.isStartElement() && (x.name() == u"cellXfs" || x.name() == u"fonts"))
                (x.name() == u"fonts" ? inFonts : inXfs) = true;
            else if (x.isEndElement() && (x.name() == u"cellXfs" || x.name() == u"fonts"))
                (x.name() == u"fonts" ? inFonts : inXfs) = false;
            else if (inFonts && x.isStartElement() && x.name() == u"font")
                fonts.emplace_back(false, false);
            else if (inFonts && x.isStartElement() && (x.name() == u"b" || x.name() == u"i"))
                (x.name() == u"b" ? fonts.back().first : fonts.back().second) =
                    x.attributes().value(QLatin1String("val")) != u"0";
            else if (inXfs && x.isStartElement() && x.name() == u"xf")
                xfs.push_back({x.attributes().value(QLatin1String("numFmtId")).toInt(),
                               x.attributes().value(QLatin1String("fontId")).toInt(), {}});
            else if (inXfs && x.isStartElement() && x.name() == u"alignment")
                xfs.back().align = x.attributes().value(QLatin1String("horizontal")).toString();
        }
    }
    XSheet sheet;
    QXmlStreamReader x(part("xl/worksheets/sheet1.xml"));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"c")
            continue;
        const QString ref = x.attributes().value(QLatin1String("r")).toString();
        const QString type = x.attributes().value(QLatin1String("t")).toString();
        // A cell without s reads 0 and takes the first xf; ids beyond the parsed lists leave the
        // defaults.
        const int style = x.attributes().value(QLatin1String("s")).toInt();
        XCell cell;
        if (const std::size_t xf = std::size_t(style); xf < xfs.size()) {
            if (codes.count(xfs[xf].format))
                cell.format = codes[xfs[xf].format];
            cell.align = xfs[xf].align;
            if (const std::size_t f = std::size_t(xfs[xf].font); f < fonts.size())
                std::tie(cell.bold, cell.italic) = fonts[f];
        }
        QString value;
        // Reads the value children: <is> collects the text of its nested runs, and anything else,
        // such as a formula, is skipped.
        while (x.readNextStartElement()) {
            if (x.name() == u"v")
                value = x.readElementText();
            else if (x.name() == u"is")
                value = x.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                x.skipCurrentElement();
        }
        if (type == u"s")
            cell.text = shared.value(value.toInt());
        else if (type == u"inlineStr" || type == u"str")
            cell.text = unescapeCellText(value);
        else
            cell.number = value.toDouble();
        // The row is the number after the letters, made zero-based: "BC12" gives 11.
        const int row = QStringView(ref).mid(ref.indexOf(QRegularExpression(QStringLiteral("\\d")))).toInt() - 1;
        sheet[row][columnIndex(ref)] = cell;
    }
    return sheet;
}

// For every row holding a text that contains `label`: its last number.
inline std::vector<double> xlsxTotals(const XSheet& sheet, const QString& label)
{
    std::vector<double> out;
    for (const auto& [r, cols] : sheet) {
        bool has = false;
        std::optional<double> last;
        // Columns are visited in order, so the last number is the rightmost in the row, wherever
        // the label sits.
        for (const auto& [c, cell] : cols) {
            has = has || cell.text.contains(label);
            if (cell.number)
                last = cell.number;
        }
        if (has && last)
            out.push_back(*last);
    }
    return out;
}

// For every line of the PDF's text holding `label`: its last number, read in Portuguese notation.
inline std::vector<double> pdfTotals(const QString& pdfText, const QString& label)
{
    // The first alternative needs dot-grouped thousands and the second takes plain digits; in
    // both, a comma starts the decimals.
    static const QRegularExpression number(QStringLiteral("-?\\d{1,3}(?:\\.\\d{3})+(?:,\\d+)?|-?\\d+(?:,\\d+)?"));
    std::vector<double> out;
    for (const QString& line : pdfText.split(u'\n')) {
        if (!line.contains(label))
            continue;
        QString last;
        for (auto it = number.globalMatch(line); it.hasNext();)
            last = it.next().captured();
        // The dots are dropped and the comma becomes a point, so "-1.234,56" gives -1234.56; lines
        // with no number add nothing.
        if (!last.isEmpty())
            out.push_back(last.remove(u'.').replace(u',', u'.').toDouble());
    }
    return out;
}

} // namespace velta::test
