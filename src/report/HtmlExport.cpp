/*
 * Writes a whole Document as one self-contained HTML page through QSaveFile, so the target file
 * appears only after a successful commit. A first pass over all pages encodes each distinct image
 * once as a PNG data URL in a CSS class. The second pass builds each page in a std::string buffer
 * and writes it out before the next. Within a page, lines and rectangles go into one SVG layer
 * measured in 1/100 mm, and images and texts follow as absolutely placed boxes in millimetres. A
 * small script scales the page boxes down to fit narrow windows.
 */
#include "report/Exports.h"

#include <QBuffer>
#include <QHash>
#include <QSaveFile>

#include <charconv>
#include <string>

namespace velta::report {

namespace {
// Output is built as UTF-8 bytes: a report has tens of thousands of texts.
void putInt(std::string& out, long long v)
{
    // 24 bytes hold any long long: at most 19 digits and a sign.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// 1/100 mm as millimetres with two decimals ("12.50mm").
void putMm(std::string& out, Mm100 v)
{
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v / 100.0, std::chars_format::fixed, 2).ptr);
    out += "mm";
}

// The shortest text that reads back as the same number ("8.5", "10").
void putShortest(std::string& out, double v)
{
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void putCss(std::string& out, const QColor& c)
{
    // Two lowercase hex digits per channel: QColor(255, 128, 0) gives #ff8000; alpha is dropped.
    static const char digits[] = "0123456789abcdef";
    out += '#';
    for (int part : {c.red(), c.green(), c.blue()}) {
        out += digits[(part >> 4) & 15];
        out += digits[part & 15];
    }
}

// Text as HTML shows it literally: <, >, & and " escaped.
void putEscaped(std::string& out, const QByteArray& utf8)
{
    // Works byte by byte on UTF-8: the bytes of multi-byte characters are all 0x80 or above, so
    // they never match and pass through unchanged.
    for (char ch : utf8) {
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
}

QString fontFamily(const QString& family)
{
    QString f = family;
    // Strips characters that could close the quoted name or the style attribute: Arial becomes
    // 'Arial',sans-serif. Single quotes are used because the whole goes inside a double-quoted
    // attribute.
    f.remove(u'"').remove(u'\'').remove(u'<').remove(u'>').remove(u';').remove(u'&').remove(u'\\');
    return u'\'' + f + QStringLiteral("',sans-serif");
}
} // namespace

void writeHtml(const Document& doc, const QString& path, const ExportOptions& options)
{
    if (doc.pageCount() == 0)
        throw ReportError(QStringLiteral("the report has no pages to write"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("cannot write the HTML file %1").arg(path));
    // Page width in CSS pixels at 96 per inch: A4's 21000 gives 793.7. The script divides the
    // window width less 16 px by it, never going above 1, so a 400 px window gives 384 / 793.7,
    // about 0.48.
    const double widthPx = doc.pageSize(0).width() / 2540.0 * 96.0;
    QString head = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>%1</title>\n<style>\n"
        "body{margin:0;padding:8px 0;background:#808080}\n"
        ".w{margin:0 auto 8px auto;overflow:hidden}\n"
        ".p{position:relative;background:#fff;overflow:hidden;transform-origin:0 0;"
        "transform:scale(var(--s,1))}\n"
        ".p svg{position:absolute;left:0;top:0;width:100%;height:100%}\n"
        ".p img,.p div{position:absolute}\n"
        ".t{position:absolute;display:flex;flex-direction:column;white-space:pre;line-height:1.15}\n"
        ".c{overflow:hidden}\n.r{white-space:pre-wrap;overflow-wrap:anywhere}\n"
        "@media print{body{background:none;padding:0}.w{margin:0;page-break-after:always}"
        ".p{transform:none}}\n"
        "</style>\n<script>\n"
        "function fit(){var s=Math.min(1,(window.innerWidth-16)/%2);"
        "document.documentElement.style.setProperty('--s',s);}\n"
        "window.addEventListener('resize',fit);document.addEventListener('DOMContentLoaded',fit);\n"
        "</script>\n</head>\n<body>\n")
                       .arg(options.title.toHtmlEscaped(), QString::number(widthPx, 'f', 1));
    file.write(head.toUtf8());

    // Keyed by QImage::cacheKey, which copies of one image share; class names run i0, i1 and so
    // on, in order of first appearance.
    QHash<qint64, QString> images;  // an image shown on many pages is encoded once
    QString imageCss;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const PageRef page = doc.page(i);
        for (const PageItem& item : page->items)
            if (const auto* im = std::get_if<ImageItem>(&item); im && !im->image.isNull()
                && !images.contains(im->image.cacheKey())) {
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                im->image.save(&buf, "PNG");
                const QString cls = QStringLiteral("i%1").arg(images.size());
                images.insert(im->image.cacheKey(), cls);
                imageCss += QStringLiteral(".%1{background:url(data:image/png;base64,%2) 0 0/100% 100% no-repeat}\n")
                                .arg(cls, QString::fromLatin1(png.toBase64()));
            }
    }
    if (!imageCss.isEmpty())
        file.write((QStringLiteral("<style>\n") + imageCss + QStringLiteral("</style>\n")).toUtf8());

    // Both buffers are reused for every page and cleared at the start of each.
    std::string out;
    std::string svg;
    QHash<QString, std::string> families;  // the CSS of each font family, made once
    for (int i = 0; i < doc.pageCount(); ++i) {
        const PageRef page = doc.page(i);
        const Page& p = *page;
        out.clear();
        svg.clear();
        // The outer box takes the scaled size because a CSS transform does not change the space
        // the inner page takes in layout; without it, scaled pages would leave their full height
        // as gaps.
        out += R"(<div class="w" style="width:calc()";
        putMm(out, p.width);
        out += "*var(--s,1));height:calc(";
        putMm(out, p.height);
        out += R"~(*var(--s,1))"><div class="p" id="pagina-)~";
        putInt(out, p.number);
        out += R"(" style="width:)";
        putMm(out, p.width);
        out += ";height:";
        putMm(out, p.height);
        out += "\">\n";
        // Lines and rectangles are gathered first so that the SVG layer comes before, and sits
        // under, every image and text of the page, whatever their order in the items.
        for (const PageItem& item : p.items) {
            if (const auto* l = std::get_if<LineItem>(&item)) {
                svg += R"(<line x1=")";
                putInt(svg, l->x1);
                svg += R"(" y1=")";
                putInt(svg, l->y1);
                svg += R"(" x2=")";
                putInt(svg, l->x2);
                svg += R"(" y2=")";
                putInt(svg, l->y2);
                svg += R"(" stroke=")";
                putCss(svg, l->color);
                svg += R"(" stroke-width=")";
                // A pen of 0 still draws a line one unit (1/100 mm) wide.
                putInt(svg, std::max(l->pen, 1));
                svg += "\"/>";
            } else if (const auto* r = std::get_if<RectItem>(&item)) {
                svg += R"(<rect x=")";
                putInt(svg, r->rect.x);
                svg += R"(" y=")";
                putInt(svg, r->rect.y);
                svg += R"(" width=")";
                putInt(svg, r->rect.width);
                svg += R"(" height=")";
                putInt(svg, r->rect.height);
                svg += R"(" fill=")";
                if (r->fill.isValid())
                    putCss(svg, r->fill);
                else
                    svg += "none";
                svg += R"(" stroke=")";
                // A rectangle with no pen gets no outline, and an invalid fill colour means no
                // fill.
                if (r->pen > 0)
                    putCss(svg, r->color);
                else
                    svg += "none";
                svg += R"(" stroke-width=")";
                putInt(svg, r->pen);
                svg += "\"/>";
            }
        }
        if (!svg.empty()) {
            // The viewBox is the page size in 1/100 mm and the SVG is stretched over the page box,
            // so item coordinates are used as they are.
            out += R"(<svg viewBox="0 0 )";
            putInt(out, p.width);
            out += ' ';
            putInt(out, p.height);
            out += R"(" preserveAspectRatio="none">)";
            out += svg;
            out += "</svg>\n";
        }
        for (const PageItem& item : p.items) {
            if (const auto* im = std::get_if<ImageItem>(&item)) {
                if (im->image.isNull())
                    continue;
                // imageTarget gives the box the image is drawn in; the image's class paints it
                // stretched to that box.
                const QRectF r = imageTarget(*im);
                out += "<div class=\"";
                out += images.value(im->image.cacheKey()).toStdString();
                out += "\" style=\"left:";
                putMm(out, Mm100(r.x()));
                out += ";top:";
                putMm(out, Mm100(r.y()));
                out += ";width:";
                putMm(out, Mm100(r.width()));
                out += ";height:";
                putMm(out, Mm100(r.height()));
                out += "\"></div>\n";
            } else if (const auto* t = std::get_if<TextItem>(&item)) {
                if (t->text.isEmpty())
                    continue;
                out += "<span class=\"t";
                if (t->wrap)
                    out += " r";
                if (t->clip)
                    out += " c";
                out += "\" style=\"left:";
                putMm(out, t->rect.x);
                out += ";top:";
                putMm(out, t->rect.y);
                out += ";width:";
                putMm(out, t->rect.width);
                out += ";height:";
                putMm(out, t->rect.height);
                out += ";font-family:";
                auto family = families.find(t->font.family);
                // Each family's CSS text is built once and reused for every text in that family.
                if (family == families.end())
                    family = families.insert(t->font.family, fontFamily(t->font.family).toStdString());
                out += *family;
                out += ";font-size:";
                putShortest(out, t->font.pointSize);
                out += "pt";
                if (t->font.bold)
                    out += ";font-weight:bold";
                if (t->font.italic)
                    out += ";font-style:italic";
                if (t->font.underline)
                    out += ";text-decoration:underline";
                // Black, left and top are what the span shows without a style, so they are left
                // out to keep the file smaller.
                if (t->color != QColor(0, 0, 0)) {
                    out += ";color:";
                    putCss(out, t->color);
                }
                if (t->align != HAlign::Left)
                    out += t->align == HAlign::Right ? ";text-align:right" : ";text-align:center";
                // The span is a flex column, so vertical alignment is set with justify-content.
                if (t->valign != VAlign::Top)
                    out += t->valign == VAlign::Bottom ? ";justify-content:flex-end"
                                                       : ";justify-content:center";
                out += "\">";
                putEscaped(out, t->text.toUtf8());
                out += "</span>\n";
            }
        }
        out += "</div></div>\n";
        file.write(out.data(), qint64(out.size()));
        // Progress is reported after each page is written; a stop discards the temporary file, so
        // nothing is left at the path.
        if (options.progress && !options.progress(i + 1, doc.pageCount())) {
            file.cancelWriting();
            throw ExportCancelled{};
        }
    }
    file.write("</body>\n</html>\n");
    // commit replaces the target file only when every write succeeded.
    if (!file.commit())
        throw ReportError(QStringLiteral("cannot write the HTML file %1").arg(path));
}

} // namespace velta::report
