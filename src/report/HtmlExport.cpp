#include "report/Exports.h"

#include <QBuffer>
#include <QHash>
#include <QSaveFile>

namespace velta::report {

namespace {
QString mm(Mm100 v) { return QString::number(v / 100.0, 'f', 2) + QStringLiteral("mm"); }

QString css(const QColor& c) { return c.name(QColor::HexRgb); }

QString fontFamily(const QString& family)
{
    QString f = family;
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
    const Page& first = doc.page(0);
    const double widthPx = first.width / 2540.0 * 96.0;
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

    QHash<qint64, QString> images;  // an image shown on many pages is encoded once
    QString imageCss;
    for (int i = 0; i < doc.pageCount(); ++i)
        for (const PageItem& item : doc.page(i).items)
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
    if (!imageCss.isEmpty())
        file.write((QStringLiteral("<style>\n") + imageCss + QStringLiteral("</style>\n")).toUtf8());

    for (int i = 0; i < doc.pageCount(); ++i) {
        const Page& p = doc.page(i);
        QString out;
        out.reserve(int(p.items.size()) * 160);
        out += QStringLiteral("<div class=\"w\" style=\"width:calc(%1*var(--s,1));height:calc(%2*var(--s,1))\">"
                              "<div class=\"p\" id=\"pagina-%3\" style=\"width:%1;height:%2\">\n")
                   .arg(mm(p.width), mm(p.height)).arg(p.number);
        QString svg;
        for (const PageItem& item : p.items) {
            if (const auto* l = std::get_if<LineItem>(&item)) {
                svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>")
                           .arg(l->x1).arg(l->y1).arg(l->x2).arg(l->y2).arg(css(l->color)).arg(std::max(l->pen, 1));
            } else if (const auto* r = std::get_if<RectItem>(&item)) {
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>")
                           .arg(r->rect.x).arg(r->rect.y).arg(r->rect.width).arg(r->rect.height)
                           .arg(r->fill.isValid() ? css(r->fill) : QStringLiteral("none"),
                                r->pen > 0 ? css(r->color) : QStringLiteral("none"))
                           .arg(r->pen);
            }
        }
        if (!svg.isEmpty())
            out += QStringLiteral("<svg viewBox=\"0 0 %1 %2\" preserveAspectRatio=\"none\">%3</svg>\n")
                       .arg(p.width).arg(p.height).arg(svg);
        for (const PageItem& item : p.items) {
            if (const auto* im = std::get_if<ImageItem>(&item)) {
                if (im->image.isNull())
                    continue;
                const QRectF r = imageTarget(*im);
                out += QStringLiteral("<div class=\"%1\" style=\"left:%2;top:%3;width:%4;height:%5\"></div>\n")
                           .arg(images.value(im->image.cacheKey()), mm(Mm100(r.x())), mm(Mm100(r.y())),
                                mm(Mm100(r.width())), mm(Mm100(r.height())));
            } else if (const auto* t = std::get_if<TextItem>(&item)) {
                if (t->text.isEmpty())
                    continue;
                QString style = QStringLiteral("left:%1;top:%2;width:%3;height:%4;font-family:%5;font-size:%6pt")
                                    .arg(mm(t->rect.x), mm(t->rect.y), mm(t->rect.width), mm(t->rect.height),
                                         fontFamily(t->font.family), QString::number(t->font.pointSize));
                if (t->font.bold)
                    style += QStringLiteral(";font-weight:bold");
                if (t->font.italic)
                    style += QStringLiteral(";font-style:italic");
                if (t->font.underline)
                    style += QStringLiteral(";text-decoration:underline");
                if (t->color != QColor(0, 0, 0))
                    style += QStringLiteral(";color:") + css(t->color);
                if (t->align != HAlign::Left)
                    style += t->align == HAlign::Right ? QStringLiteral(";text-align:right")
                                                       : QStringLiteral(";text-align:center");
                if (t->valign != VAlign::Top)
                    style += t->valign == VAlign::Bottom ? QStringLiteral(";justify-content:flex-end")
                                                         : QStringLiteral(";justify-content:center");
                QString cls = QStringLiteral("t");
                if (t->wrap)
                    cls += QStringLiteral(" r");
                if (t->clip)
                    cls += QStringLiteral(" c");
                out += QStringLiteral("<span class=\"%1\" style=\"%2\">%3</span>\n")
                           .arg(cls, style, t->text.toHtmlEscaped());
            }
        }
        out += QStringLiteral("</div></div>\n");
        file.write(out.toUtf8());
        if (options.progress && !options.progress(i + 1, doc.pageCount())) {
            file.cancelWriting();
            throw ExportCancelled{};
        }
    }
    file.write("</body>\n</html>\n");
    if (!file.commit())
        throw ReportError(QStringLiteral("cannot write the HTML file %1").arg(path));
}

} // namespace velta::report
