/*
 * Builds report output page by page and keeps it compact. The page being filled stays a live Page;
 * adding the next page or finishing packs it into bytes whose fonts, colours, formats, odd values
 * and images are indices into tables the whole Document shares. page() unpacks on demand through a
 * small cache of recent pages. Page-count texts registered while building are written with "?" and
 * filled in on unpack once finish has run. The rest draws a Page with a QPainter in hundredths of
 * a millimetre, trims huge texts to their box, and dumps pages as text for comparison.
 */
#include "report/PageModel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velta::report {

namespace {
// Replaces every "%1" with the page number and every "%2" with the count: "Page %1 of %2" on page
// 3 of 12 gives "Page 3 of 12".
QString substitutePageNumbers(const QString& pattern, int page, const QString& count)
{
    QString s = pattern;
    s.replace(QLatin1String("%1"), QString::number(page));
    s.replace(QLatin1String("%2"), count);
    return s;
}

// Hundredths of a millimetre shown as millimetres to one decimal: 1234 gives "12.3".
QString mm1(Mm100 v) { return QString::number(v / 100.0, 'f', 1); }

QString quoted(const QString& s)
{
    QString t = s;
    // The backslash is escaped first; done later, it would double the backslashes just added
    // before quotes and newlines.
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

// ---------------------------------------------------------------- packed pages
//
// A packed page is its item count, then each item: a kind byte and its fields as variable
// length integers (signed ones zigzagged), texts as UTF-8 with their length before them (a
// text holding a stray surrogate, which UTF-8 cannot carry, as UTF-16).

namespace {

// The kind byte that starts each packed item.
enum ItemTag : std::uint8_t { TagText, TagLine, TagRect, TagImage };
// Which value, if any, follows a text item's fixed fields; the tag sits in the item's flags from
// bit 7 up. TableValue stands for any QVariant the packed form cannot hold, kept in the Document's
// value table and written as its index.
enum ValueTag : unsigned { NoValue, DoubleValue, DateValue, TimeValue, LocalDateTime, UtcDateTime, TableValue };

// Appends to a caller's byte vector; it owns nothing, and the vector must outlive it.
class Packer {
public:
    explicit Packer(std::vector<std::uint8_t>& out) : out_(out) {}
    void byte(unsigned v) { out_.push_back(std::uint8_t(v)); }
    // Seven bits per byte, low bits first, with the high bit set on all but the last byte: 300 is
    // written 0xAC 0x02, and values under 128 take one byte.
    void uint(std::uint64_t v)
    {
        while (v >= 0x80) {
            out_.push_back(std::uint8_t(v | 0x80));
            v >>= 7;
        }
        out_.push_back(std::uint8_t(v));
    }
    // Zigzag: 0, -1, 1, -2 become 0, 1, 2, 3, so small negative numbers stay short; -1 gives
    // ...FFFE xor ...FFFF = 1.
    void sint(std::int64_t v) { uint((std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63)); }
    void rect(const RectMm& r)
    {
        sint(r.x);
        sint(r.y);
        sint(r.width);
        sint(r.height);
    }
    // The eight raw bytes of the double, in this machine's byte order.
    void real(double v)
    {
        std::uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        out_.insert(out_.end(), b, b + sizeof v);
    }
    // The header is the length shifted left one bit, its low bit telling UTF-16 (1) from UTF-8
    // (0); the length counts bytes for UTF-8 and code units for UTF-16. "Total" is written as 10,
    // then five bytes.
    void text(const QString& s)
    {
        // Most report texts are plain ASCII: their UTF-8 is their UTF-16 narrowed.
        const auto* c = reinterpret_cast<const char16_t*>(s.constData());
        const auto n = std::size_t(s.size());
        if (std::all_of(c, c + n, [](char16_t ch) { return ch < 0x80; })) {
            uint(n << 1);
            // Inserting char16_t values into the byte vector narrows each one, which keeps an
            // ASCII unit whole.
            out_.insert(out_.end(), c, c + n);
        } else if (s.isValidUtf16()) {
            const QByteArray u = s.toUtf8();
            uint(std::uint64_t(u.size()) << 1);
            out_.insert(out_.end(), u.begin(), u.end());
        } else {
            // A stray surrogate has no UTF-8: such a text is kept as it is, in UTF-16.
            uint(n << 1 | 1);
            const auto* b = reinterpret_cast<const std::uint8_t*>(c);
            out_.insert(out_.end(), b, b + 2 * n);
        }
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads back what Packer wrote, in the same order, from a raw pointer. It knows no end, so the
// caller must ask for exactly the fields that were packed.
class Unpacker {
public:
    explicit Unpacker(const std::uint8_t* in) : p_(in) {}
    unsigned byte() { return *p_++; }
    std::uint64_t uint()
    {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = *p_++;
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
    }
    std::int64_t sint()
    {
        const std::uint64_t v = uint();
        // Undoes the zigzag: 3 gives 1 xor -1 = -2.
        return std::int64_t(v >> 1) ^ -std::int64_t(v & 1);
    }
    int index() { return int(uint()); }
    Mm100 mm() { return Mm100(sint()); }
    RectMm rect()
    {
        RectMm r;
        r.x = mm();
        r.y = mm();
        r.width = mm();
        r.height = mm();
        return r;
    }
    double real()
    {
        double v;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    QString text()
    {
        const std::uint64_t head = uint();
        const auto n = qsizetype(head >> 1);
        // UTF-16 text: n code units, so 2n bytes.
        if (head & 1) {
            QString s(n, Qt::Uninitialized);
            std::memcpy(s.data(), p_, std::size_t(2 * n));
            p_ += 2 * n;
            return s;
        }
        // Otherwise n bytes of UTF-8, which covers the narrowed ASCII form too.
        const auto* s = reinterpret_cast<const char*>(p_);
        p_ += n;
        return QString::fromUtf8(s, n);
    }

private:
    const std::uint8_t* p_;
};

// Returns the index of an equal entry, searching from the end, or appends the value and returns
// its new index. A table therefore never holds two equal entries, and an index, once given, stays
// valid.
template <typename T>
int indexIn(std::vector<T>& table, const T& value)
{
    // Tables hold what a layout's elements use: a handful, the latest most often asked for.
    for (std::size_t i = table.size(); i-- > 0;)
        if (table[i] == value)
            return int(i);
    table.push_back(value);
    return int(table.size() - 1);
}

} // namespace

int Document::fontIndex(const FontSpec& font) { return indexIn(fonts_, font); }
int Document::colorIndex(const QColor& color) { return indexIn(colors_, color); }
int Document::formatIndex(const QString& format) { return indexIn(formats_, format); }

// Images are matched by QImage::cacheKey, which copies of one image share; equal pixels held in
// separate images get separate entries.
int Document::imageIndex(const QImage& image)
{
    if (const auto it = imageByKey_.constFind(image.cacheKey()); it != imageByKey_.constEnd())
        return *it;
    images_.push_back(image);
    imageByKey_.insert(image.cacheKey(), int(images_.size() - 1));
    return int(images_.size() - 1);
}

// Turns a live page into packed bytes and drops the live Page; a slot already packed is left as it
// is. Fonts, colours, formats and images go into the shared tables, and only their indices are
// written.
void Document::pack(Slot& slot)
{
    if (!slot.live)
        return;
    std::vector<std::uint8_t> out;
    // A guess of 48 bytes per item, to spare most reallocations.
    out.reserve(slot.live->items.size() * 48);
    Packer w(out);
    w.uint(slot.live->items.size());
    for (const PageItem& item : slot.live->items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            unsigned value = NoValue;
            QDateTime dateTime;  // kept as its date and time when local or UTC
            switch (t->value.typeId()) {
            case QMetaType::UnknownType: break;
            case QMetaType::Double: value = DoubleValue; break;
            case QMetaType::QDate: value = DateValue; break;
            case QMetaType::QTime: value = TimeValue; break;
            // Local and UTC date-times are kept as a date and a time; any other time spec goes to
            // the value table, so its zone or offset is kept.
            case QMetaType::QDateTime:
                dateTime = t->value.toDateTime();
                value = dateTime.timeSpec() == Qt::LocalTime ? LocalDateTime
                        : dateTime.timeSpec() == Qt::UTC     ? UtcDateTime
                                                             : TableValue;
                break;
            default: value = TableValue; break;
            }
            w.byte(TagText);
            // Alignment takes bits 0 to 3; wrap, clip and the page-count mark take bits 4 to 6;
            // the value tag starts at bit 7. A clipped date has 32 | 2 << 7 = 288, plus its
            // alignment bits.
            w.uint(unsigned(t->align) | unsigned(t->valign) << 2 | unsigned(t->wrap) << 4
                   | unsigned(t->clip) << 5 | unsigned(t->pageCountPending) << 6 | value << 7);
            w.rect(t->rect);
            w.uint(std::uint64_t(fontIndex(t->font)));
            w.uint(std::uint64_t(colorIndex(t->color)));
            w.byte(unsigned(t->band));
            w.byte(unsigned(t->kind));
            w.sint(t->bandId);
            w.sint(t->element);
            switch (value) {
            case DoubleValue: w.real(t->value.toDouble()); break;
            case DateValue: w.sint(t->value.toDate().toJulianDay()); break;
            case TimeValue: w.sint(t->value.toTime().msecsSinceStartOfDay()); break;
            case LocalDateTime:
            case UtcDateTime:
                w.sint(dateTime.date().toJulianDay());
                w.sint(dateTime.time().msecsSinceStartOfDay());
                break;
            case TableValue:
                // The value itself stays in values_, which only grows; the page holds its index.
                values_.push_back(t->value);
                w.uint(values_.size() - 1);
                break;
            default: break;
            }
            // The format is written only with a value, and unpack reads it under the same test.
            if (value != NoValue)
                w.uint(std::uint64_t(formatIndex(t->format)));
            w.text(t->text);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            w.byte(TagLine);
            w.sint(l->x1);
            w.sint(l->y1);
            w.sint(l->x2);
            w.sint(l->y2);
            w.sint(l->pen);
            w.uint(std::uint64_t(colorIndex(l->color)));
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            w.byte(TagRect);
            w.rect(r->rect);
            w.sint(r->pen);
            w.uint(std::uint64_t(colorIndex(r->color)));
            w.uint(std::uint64_t(colorIndex(r->fill)));
        } else if (const auto* im = std::get_if<ImageItem>(&item)) {
            w.byte(TagImage);
            w.rect(im->rect);
            w.byte(unsigned(im->scale));
            w.uint(std::uint64_t(imageIndex(im->image)));
        }
    }
    // The packed buffer is sized exactly, and the vector used to build it is freed on return.
    slot.packed = std::make_unique_for_overwrite<std::uint8_t[]>(out.size());
    std::memcpy(slot.packed.get(), out.data(), out.size());
    slot.packedSize = std::uint32_t(out.size());
    slot.live.reset();
}

// Builds a new Page from the packed bytes on each call. The number and size come from the slot
// index and the page setup, not from the bytes. A slot with nothing packed, as after
// releasePageItems, gives an empty page.
std::shared_ptr<Page> Document::unpack(int index) const
{
    const Slot& slot = pages_[std::size_t(index)];
    auto page = std::make_shared<Page>();
    page->number = index + 1;
    page->width = setup_.pageWidth();
    page->height = setup_.pageHeight();
    if (!slot.packed)
        return page;
    Unpacker r(slot.packed.get());
    const auto count = std::size_t(r.uint());
    page->items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (r.byte()) {
        case TagText: {
            TextItem t;
            const auto flags = unsigned(r.uint());
            t.align = HAlign(flags & 3);
            t.valign = VAlign(flags >> 2 & 3);
            t.wrap = flags >> 4 & 1;
            t.clip = flags >> 5 & 1;
            t.pageCountPending = flags >> 6 & 1;
            // The fields are read in the same order pack wrote them.
            const unsigned value = flags >> 7;
            t.rect = r.rect();
            t.font = fonts_[std::size_t(r.index())];
            t.color = colors_[std::size_t(r.index())];
            t.band = BandKind(r.byte());
            t.kind = ElementKind(r.byte());
            t.bandId = ItemId(r.sint());
            t.element = ItemId(r.sint());
            switch (value) {
            case DoubleValue: t.value = r.real(); break;
            case DateValue: t.value = QDate::fromJulianDay(r.sint()); break;
            case TimeValue: t.value = QTime::fromMSecsSinceStartOfDay(int(r.sint())); break;
            case LocalDateTime:
            case UtcDateTime: {
                const QDate d = QDate::fromJulianDay(r.sint());
                const QTime tm = QTime::fromMSecsSinceStartOfDay(int(r.sint()));
                t.value = QDateTime(d, tm, value == UtcDateTime ? Qt::UTC : Qt::LocalTime);
                break;
            }
            case TableValue: t.value = values_[std::size_t(r.index())]; break;
            default: break;
            }
            if (value != NoValue)
                t.format = formats_[std::size_t(r.index())];
            t.text = r.text();
            // Once finish has run, a page-count text gets its final number here; before that, it
            // keeps the "?" text it was packed with.
            if (t.pageCountPending && finished_) {
                t.text = pageCountText(index, i);
                t.pageCountPending = false;
            }
            page->items.emplace_back(std::move(t));
            break;
        }
        case TagLine: {
            LineItem l;
            l.x1 = r.mm();
            l.y1 = r.mm();
            l.x2 = r.mm();
            l.y2 = r.mm();
            l.pen = r.mm();
            l.color = colors_[std::size_t(r.index())];
            page->items.emplace_back(l);
            break;
        }
        case TagRect: {
            RectItem rc;
            rc.rect = r.rect();
            rc.pen = r.mm();
            rc.color = colors_[std::size_t(r.index())];
            rc.fill = colors_[std::size_t(r.index())];
            page->items.emplace_back(rc);
            break;
        }
        case TagImage: {
            ImageItem im;
            im.rect = r.rect();
            im.scale = ImageScale(r.byte());
            im.image = images_[std::size_t(r.index())];
            page->items.emplace_back(std::move(im));
            break;
        }
        default:
            Q_UNREACHABLE();
        }
    }
    return page;
}

// The live page is handed out itself. Other pages come from a cache of up to eight unpacked pages,
// most recent first: a hit is rotated to the front past the entries before it, and a miss unpacks
// the page, dropping the oldest entry when the cache is full. An out-of-range index throws
// std::out_of_range from at().
PageRef Document::page(int index) const
{
    const Slot& slot = pages_.at(std::size_t(index));
    if (slot.live)
        return slot.live;
    for (std::size_t i = 0; i < unpacked_.size(); ++i)
        if (unpacked_[i].first == index) {
            std::rotate(unpacked_.begin(), unpacked_.begin() + std::ptrdiff_t(i),
                        unpacked_.begin() + std::ptrdiff_t(i) + 1);
            return unpacked_.front().second;
        }
    // A viewer showing pages side by side, or a device reading a page while it looks at the
    // first, finds them here without unpacking again.
    constexpr std::size_t kept = 8;
    PageRef p = unpack(index);
    if (unpacked_.size() == kept)
        unpacked_.pop_back();
    unpacked_.insert(unpacked_.begin(), {index, p});
    return p;
}

QSizeF Document::pageSize(int index) const
{
    (void)pages_.at(std::size_t(index));
    return QSizeF(setup_.pageWidth(), setup_.pageHeight());
}

// Fonts of packed pages are in fonts_ already; the live page's text fonts are added to a copy
// without duplicates.
std::vector<FontSpec> Document::fonts() const
{
    std::vector<FontSpec> all = fonts_;
    for (const Slot& s : pages_)
        if (s.live)
            for (const PageItem& item : s.live->items)
                if (const auto* t = std::get_if<TextItem>(&item))
                    indexIn(all, t->font);
    return all;
}

// A live page counts nothing until it is packed.
std::size_t Document::packedBytes() const
{
    std::size_t n = 0;
    for (const Slot& s : pages_)
        n += s.packedSize;
    return n;
}

// Packs the previous page first, so only the newest page is live while building. The reference
// returned points at the live Page and lasts only until the next addPage or finish packs it.
Page& Document::addPage()
{
    if (!pages_.empty())
        pack(pages_.back());
    Slot slot;
    slot.live = std::make_shared<Page>();
    slot.live->number = int(pages_.size()) + 1;
    slot.live->width = setup_.pageWidth();
    slot.live->height = setup_.pageHeight();
    pages_.push_back(std::move(slot));
    return *pages_.back().live;
}

void Document::setPageCountPattern(const Page& page, std::size_t item, QString pattern)
{
    // The page must still be live and item must index a TextItem, or at() or std::get throws.
    auto& t = std::get<TextItem>(pages_.at(std::size_t(page.number - 1)).live->items.at(item));
    t.pageCountPending = true;
    t.text = substitutePageNumbers(pattern, page.number, QStringLiteral("?"));
    // pageCountText finds entries by binary search, so calls must come in increasing page order,
    // and in increasing item order within a page.
    pending_.push_back({page.number - 1, std::uint32_t(item), indexIn(patterns_, pattern)});
}

void Document::finish()
{
    // The page-count texts are filled in as pages are unpacked: pack the last page too, and
    // drop what was unpacked before the count was known.
    if (!pages_.empty())
        pack(pages_.back());
    unpacked_.clear();
    finished_ = true;
}

// Returns the text to draw in a box across by height, cut to a character budget the box cannot
// exceed, so a huge text is never laid out in full; cut reports whether anything was dropped.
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
    // Lines the box holds, plus one: with a line spacing of 400 and a height of 2000, ceil(5) + 1
    // = 6.
    const qsizetype lines = qsizetype(std::ceil(std::max<Mm100>(height, 0) / lineHeight)) + 1;
    // No glyph a text is read by is narrower than a tenth of the font size.
    const double narrowest = std::max(1.0, f.pixelSize() / 10.0);
    // A 10 pt font has a pixel size of 353, so narrowest is 35.3; a 50 mm box (5000) then gives
    // ceil(141.6) + 1 = 143 characters per line.
    const qsizetype perLine = qsizetype(std::ceil(std::max<Mm100>(across, 0) / narrowest)) + 1;
    const qsizetype budget = lines * perLine;
    if (text.size() <= budget)
        return text;

    QString out;
    out.reserve(std::min(budget + lines, text.size()));
    qsizetype pos = 0;
    // Copies line by line until the box's lines or the budget run out; without wrap, each line is
    // cut to perLine.
    for (qsizetype line = 0; line < lines && out.size() < budget; ++line) {
        const qsizetype nl = text.indexOf(u'\n', pos);
        const qsizetype end = nl < 0 ? text.size() : nl;
        // A wrapped paragraph may fill every line of the box by itself.
        qsizetype take = std::min(end - pos, wrap ? budget - out.size() : perLine);
        // Never ends a cut line between the two halves of a surrogate pair.
        if (take > 0 && take < end - pos && text[pos + take - 1].isHighSurrogate())
            --take;
        out += QStringView(text).mid(pos, take);
        if (nl < 0)
            break;
        out += u'\n';
        pos = nl + 1;
    }
    // Reached only when the text was longer than the budget.
    if (cut)
        *cut = true;
    return out;
}

// Frees a page's items, live and packed, and its cached copy. The slot stays, so a later page()
// call gives an empty page with the right number and size, and table entries the page used stay as
// well.
void Document::releasePageItems(int index)
{
    Slot& slot = pages_.at(std::size_t(index));
    slot.live.reset();
    slot.packed.reset();
    slot.packedSize = 0;
    std::erase_if(unpacked_, [index](const auto& p) { return p.first == index; });
}

// Finds the pending entry for this page and item by binary search on (page, item); returns an
// empty string before finish or when no entry matches.
QString Document::pageCountText(int index, std::size_t item) const
{
    const auto it = std::lower_bound(pending_.begin(), pending_.end(), std::pair(index, item),
                                     [](const Pending& p, const std::pair<int, std::size_t>& key) {
                                         return std::pair(p.page, std::size_t(p.item)) < key;
                                     });
    if (!finished_ || it == pending_.end() || it->page != index || it->item != item)
        return {};
    return substitutePageNumbers(patterns_[std::size_t(it->pattern)], index + 1,
                                 QString::number(pageCount()));
}

// Where an image is drawn inside its box.
QRectF imageTarget(const ImageItem& it)
{
    // Stretch, and any image with no size, fill the box. None draws the pixels at 96 per inch from
    // the box's top-left corner, each pixel 2540 / 96 ≈ 26.5 hundredths of a millimetre, and may
    // pass the box edge. Any other scale fits the image in the box, keeping its aspect ratio, and
    // centres it.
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
    // Model pixels are hundredths of a millimetre, and a point is 2540 / 72 of them, so 10 pt
    // gives qRound(352.8) = 353. Hinting is off so that text measures the same on every device.
    f.setPixelSize(std::max(1, qRound(font.pointSize * 2540.0 / 72.0)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Font and pen are set only when they change. textPen records whether the pen still holds the last
// text colour, since lines and rectangles set their own pens.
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
            // Unclipped text may draw beyond its rectangle.
            int flags = alignFlags(t->align, t->valign) | (t->clip ? 0 : Qt::TextDontClip);
            if (t->wrap)
                flags |= Qt::TextWordWrap;
            painter.drawText(toRectF(t->rect), flags, t->text);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            // A line with no width is not drawn.
            if (l->pen <= 0)
                continue;
            painter.setPen(QPen(l->color, l->pen, Qt::SolidLine, Qt::FlatCap));
            textPen = false;
            painter.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            // The fill goes first so the outline is drawn over it; an invalid fill colour means no
            // fill.
            if (r->fill.isValid())
                painter.fillRect(toRectF(r->rect), r->fill);
            if (r->pen > 0) {
                painter.setPen(QPen(r->color, r->pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                textPen = false;
                // Clears any brush so that drawRect draws only the outline.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(toRectF(r->rect));
            }
        } else if (const auto* im = std::get_if<ImageItem>(&item)) {
            if (!im->image.isNull()) {
                // save and restore keep the clip and smooth scaling from reaching later items; the
                // clip keeps a None-scaled image inside its box.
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
    // scale maps hundredths of a millimetre to device units: at 300 dpi it is 300 / 2540 ≈ 0.118.
    // A white background is painted only when asked for.
    painter.save();
    painter.scale(scale, scale);
    if (background)
        painter.fillRect(QRectF(0, 0, page.width, page.height), Qt::white);
    paintPageItems(painter, page);
    painter.restore();
}

QString dumpPage(const Page& page)
{
    // One line per page and per item, with positions in millimetres to one decimal, for comparing
    // output as text. Text colour is printed only when it is not black. An image is named by its
    // size and the first 12 hex digits of an MD5 of its pixels as ARGB32, so equal pixels print
    // alike whatever their source format.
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
            // Hashes only each scan line's visible bytes, width × 4, leaving out any row padding.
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
    // Each page is fetched through page(), so every page that is not live is unpacked, with the
    // cache keeping the most recent.
    for (int i = 0; i < doc.pageCount(); ++i)
        out += dumpPage(*doc.page(i));
    return out;
}

} // namespace velta::report
