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
#include <vector>

namespace velta::test {

inline QByteArray runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------- a small XLSX reader
struct XCell {
    QString text;
    std::optional<double> number;
    QString format;  // the number format's code; empty for General
};
using XSheet = std::map<int, std::map<int, XCell>>;  // row -> column -> cell

inline int columnIndex(QStringView ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return c - 1;
}

inline XSheet readXlsx(const QString& path)
{
    auto part = [&](const char* name) {
        return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QString::fromLatin1(name)});
    };
    QStringList shared;
    {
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
    std::map<int, QString> codes = {{14, QStringLiteral("mm-dd-yy")}};
    std::vector<int> xfFormats;
    {
        QXmlStreamReader x(part("xl/styles.xml"));
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"numFmt")
                codes[x.attributes().value(QLatin1String("numFmtId")).toInt()] = x.attributes().value(QLatin1String("formatCode")).toString();
            else if (x.isStartElement() && x.name() == u"cellXfs")
                inXfs = true;
            else if (x.isEndElement() && x.name() == u"cellXfs")
                inXfs = false;
            else if (inXfs && x.isStartElement() && x.name() == u"xf")
                xfFormats.push_back(x.attributes().value(QLatin1String("numFmtId")).toInt());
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
        const int style = x.attributes().value(QLatin1String("s")).toInt();
        XCell cell;
        const std::size_t xf = std::size_t(style);
        if (xf < xfFormats.size() && codes.count(xfFormats[xf]))
            cell.format = codes[xfFormats[xf]];
        QString value;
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
            cell.text = value;
        else
            cell.number = value.toDouble();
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
    static const QRegularExpression number(QStringLiteral("-?\\d{1,3}(?:\\.\\d{3})+(?:,\\d+)?|-?\\d+(?:,\\d+)?"));
    std::vector<double> out;
    for (const QString& line : pdfText.split(u'\n')) {
        if (!line.contains(label))
            continue;
        QString last;
        for (auto it = number.globalMatch(line); it.hasNext();)
            last = it.next().captured();
        if (!last.isEmpty())
            out.push_back(last.remove(u'.').replace(u',', u'.').toDouble());
    }
    return out;
}

} // namespace velta::test
