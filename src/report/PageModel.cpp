#include "report/PageModel.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <algorithm>

namespace velta::report {

namespace {
QString substitutePageNumbers(const QString& pattern, int page, const QString& count)
{
    QString s = pattern;
    s.replace(QLatin1String("%1"), QString::number(page));
    s.replace(QLatin1String("%2"), count);
    return s;
}

QString mm1(Mm100 v) { return QString::number(v / 100.0, 'f', 1); }

QString quoted(const QString& s)
{
    QString t = s;
    t.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""))
        .replace(u'\n', QLatin1String("\\n"));
    return u'"' + t + u'"';
}

int alignFlags(HAlign a, VAlign v)
{
    int f = a == HAlign::Left ? Qt::AlignLeft : a == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
    f |= v == VAlign::Top ? Qt::AlignTop : v == VAlign::Middle ? Qt::AlignVCenter : Qt::AlignBottom;
    return f;
}

QRectF toRectF(const RectMm& r) { return QRectF(r.x, r.y, r.width, r.height); }

} // namespace

Page& Document::addPage()
{
    auto p = std::make_unique<Page>();
    p->number = int(pages_.size()) + 1;
    p->width = setup_.pageWidth();
    p->height = setup_.pageHeight();
    pages_.push_back(std::move(p));
    return *pages_.back();
}

void Document::setPageCountPattern(const Page& page, std::size_t item, QString pattern)
{
    auto& t = std::get<TextItem>(pages_.at(std::size_t(page.number - 1))->items.at(item));
    t.pageCountPending = true;
    t.text = substitutePageNumbers(pattern, page.number, QStringLiteral("?"));
    pending_.push_back({page.number - 1, item, std::move(pattern)});
}

void Document::finish()
{
    const QString count = QString::number(pageCount());
    bool anyReleased = false;
    for (const auto& p : pending_) {
        if (std::size_t(p.page) < released_.size() && released_[std::size_t(p.page)]) {
            anyReleased = true;
            continue;
        }
        auto& t = std::get<TextItem>(pages_[std::size_t(p.page)]->items[p.item]);
        t.text = substitutePageNumbers(p.pattern, p.page + 1, count);
        t.pageCountPending = false;
    }
    if (!anyReleased) {
        pending_.clear();
        pending_.shrink_to_fit();
    }
    finished_ = true;
}

QString shownText(const QString& text, const FontSpec& font, Mm100 across, Mm100 height,
                  bool wrap, bool* cut)
{
    if (cut)
        *cut = false;
    // Below this no box is worth measuring: such a text is drawn whole.
    if (text.size() <= 4096)
        return text;
    const QFont f = modelFont(font);
    const double lineHeight = std::max(1.0, QFontMetricsF(f).lineSpacing());
    const qsizetype lines = qsizetype(std::ceil(std::max<Mm100>(height, 0) / lineHeight)) + 1;
    // No glyph a text is read by is narrower than a tenth of the font size.
    const double narrowest = std::max(1.0, f.pixelSize() / 10.0);
    const qsizetype perLine = qsizetype(std::ceil(std::max<Mm100>(across, 0) / narrowest)) + 1;
    const qsizetype budget = lines * perLine;
    if (text.size() <= budget)
        return text;

    QString out;
    out.reserve(std::min(budget + lines, text.size()));
    qsizetype pos = 0;
    for (qsizetype line = 0; line < lines && out.size() < budget; ++line) {
        const qsizetype nl = text.indexOf(u'\n', pos);
        const qsizetype end = nl < 0 ? text.size() : nl;
        // A wrapped paragraph may fill every line of the box by itself.
        qsizetype take = std::min(end - pos, wrap ? budget - out.size() : perLine);
        if (take > 0 && take < end - pos && text[pos + take - 1].isHighSurrogate())
            --take;
        out += QStringView(text).mid(pos, take);
        if (nl < 0)
            break;
        out += u'\n';
        pos = nl + 1;
    }
    if (cut)
        *cut = true;
    return out;
}

void Document::releasePageItems(int index)
{
    Page& p = *pages_.at(std::size_t(index));
    std::vector<PageItem>().swap(p.items);
    if (released_.size() <= std::size_t(index))
        released_.resize(std::size_t(index) + 1, false);
    released_[std::size_t(index)] = true;
}

QString Document::pageCountText(int index, std::size_t item) const
{
    const auto it = std::lower_bound(pending_.begin(), pending_.end(), std::pair(index, item),
                                     [](const Pending& p, const std::pair<int, std::size_t>& key) {
                                         return std::pair(p.page, p.item) < key;
                                     });
    if (!finished_ || it == pending_.end() || it->page != index || it->item != item)
        return {};
    return substitutePageNumbers(it->pattern, index + 1, QString::number(pageCount()));
}

// Where an image is drawn inside its box.
QRectF imageTarget(const ImageItem& it)
{
    const QRectF box = toRectF(it.rect);
    const QSizeF px = it.image.size();
    if (it.scale == ImageScale::Stretch || px.isEmpty())
        return box;
    if (it.scale == ImageScale::None)
        return QRectF(box.topLeft(), px * (2540.0 / 96.0));
    QSizeF s = px.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2,
                  s.width(), s.height());
}

QFont modelFont(const FontSpec& font)
{
    QFont f(font.family);
    f.setPixelSize(std::max(1, qRound(font.pointSize * 2540.0 / 72.0)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paintPageItems(QPainter& painter, const Page& page)
{
    QFont lastFontSpecFont;
    const FontSpec* lastSpec = nullptr;
    QColor lastTextColor;
    bool textPen = false;  // the painter's pen is the last text colour
    for (const auto& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            if (!lastSpec || !(*lastSpec == t->font)) {
                lastFontSpecFont = modelFont(t->font);
                lastSpec = &t->font;
                painter.setFont(lastFontSpecFont);
            }
            if (!textPen || t->color != lastTextColor) {
                painter.setPen(t->color);
                lastTextColor = t->color;
                textPen = true;
            }
            int flags = alignFlags(t->align, t->valign) | (t->clip ? 0 : Qt::TextDontClip);
            if (t->wrap)
                flags |= Qt::TextWordWrap;
            painter.drawText(toRectF(t->rect), flags, t->text);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            if (l->pen <= 0)
                continue;
            painter.setPen(QPen(l->color, l->pen, Qt::SolidLine, Qt::FlatCap));
            textPen = false;
            painter.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            if (r->fill.isValid())
                painter.fillRect(toRectF(r->rect), r->fill);
            if (r->pen > 0) {
                painter.setPen(QPen(r->color, r->pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                textPen = false;
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(toRectF(r->rect));
            }
        } else if (const auto* im = std::get_if<ImageItem>(&item)) {
            if (!im->image.isNull()) {
                painter.save();
                painter.setClipRect(toRectF(im->rect), Qt::IntersectClip);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(imageTarget(*im), im->image);
                painter.restore();
            }
        }
    }
}

void paintPage(QPainter& painter, const Page& page, double scale, bool background)
{
    painter.save();
    painter.scale(scale, scale);
    if (background)
        painter.fillRect(QRectF(0, 0, page.width, page.height), Qt::white);
    paintPageItems(painter, page);
    painter.restore();
}

QString dumpPage(const Page& page)
{
    QString out;
    out += QStringLiteral("page %1 %2x%3\n").arg(page.number).arg(mm1(page.width), mm1(page.height));
    for (const auto& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            QString font = quoted(t->font.family) + u' ' + QString::number(t->font.pointSize);
            if (t->font.bold)
                font += QStringLiteral(" bold");
            if (t->font.italic)
                font += QStringLiteral(" italic");
            if (t->font.underline)
                font += QStringLiteral(" underline");
            static const char* const h[] = {"left", "center", "right"};
            static const char* const v[] = {"top", "middle", "bottom"};
            out += QStringLiteral("  text %1,%2 %3x%4 %5 %6|%7%8%9 %10\n")
                       .arg(mm1(t->rect.x), mm1(t->rect.y), mm1(t->rect.width), mm1(t->rect.height),
                            font, QLatin1String(h[int(t->align)]), QLatin1String(v[int(t->valign)]),
                            QString(t->wrap ? QStringLiteral(" wrap") : QString())
                                + (t->clip ? QStringLiteral(" clip") : QString()),
                            t->color != QColor(0, 0, 0) ? u' ' + t->color.name() : QString())
                       .arg(quoted(t->text));
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            out += QStringLiteral("  line %1,%2 %3,%4 pen %5 %6\n")
                       .arg(mm1(l->x1), mm1(l->y1), mm1(l->x2), mm1(l->y2),
                            QString::number(l->pen / 100.0), l->color.name());
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            out += QStringLiteral("  rect %1,%2 %3x%4 pen %5 %6%7\n")
                       .arg(mm1(r->rect.x), mm1(r->rect.y), mm1(r->rect.width), mm1(r->rect.height),
                            QString::number(r->pen / 100.0), r->color.name(),
                            r->fill.isValid() ? QStringLiteral(" fill ") + r->fill.name() : QString());
        } else if (const auto* im = std::get_if<ImageItem>(&item)) {
            const QImage img = im->image.convertToFormat(QImage::Format_ARGB32);
            QCryptographicHash md5(QCryptographicHash::Md5);
            for (int y = 0; y < img.height(); ++y)
                md5.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)),
                                           img.width() * 4));
            static const char* const s[] = {"stretch", "fit", "none"};
            out += QStringLiteral("  image %1,%2 %3x%4 %5 %6x%7 %8\n")
                       .arg(mm1(im->rect.x), mm1(im->rect.y), mm1(im->rect.width),
                            mm1(im->rect.height), QLatin1String(s[int(im->scale)]))
                       .arg(img.width())
                       .arg(img.height())
                       .arg(img.isNull() ? QStringLiteral("null")
                                         : QString::fromLatin1(md5.result().toHex().left(12)));
        }
    }
    return out;
}

QString dumpDocument(const Document& doc)
{
    QString out;
    for (int i = 0; i < doc.pageCount(); ++i)
        out += dumpPage(doc.page(i));
    return out;
}

} // namespace velta::report
