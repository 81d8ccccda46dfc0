#pragma once
// Rendered pages: what the renderer produces once and every device paints.
//
// Device independent: positions and sizes in 1/100 mm from the sheet's top-left corner, fonts
// by family and point size. A Document grows page by page while a report renders (a viewer
// may show the pages already finished) and is complete when finished() is true.
#include "report/Layout.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

class QPainter;

namespace velta::report {

struct TextItem {
    RectMm rect;
    QString text;
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;
    QColor color = QColor(0, 0, 0);
    bool pageCountPending = false;  // holds the page count, filled in when the report ends
    bool clip = false;  // the text was cut to what its box shows: drawn inside the box only
    // Where the text comes from, for the export devices that keep more than the drawing
    // (spreadsheets, CSV): the band's kind, the layout element, and for fields and totals the
    // value itself (a number, date or time; null for texts) with the element's display format.
    BandKind band = BandKind::Detail;
    ItemId bandId = 0;
    ItemId element = 0;
    ElementKind kind = ElementKind::Text;
    QVariant value;
    QString format;
};

struct LineItem {
    Mm100 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Mm100 pen = 20;
    QColor color = QColor(0, 0, 0);
};

struct RectItem {
    RectMm rect;
    Mm100 pen = 20;  // 0: no frame
    QColor color = QColor(0, 0, 0);
    QColor fill;     // invalid: no fill
};

struct ImageItem {
    RectMm rect;      // the box given by the layout
    QImage image;     // implicitly shared between pages
    ImageScale scale = ImageScale::Fit;
};

using PageItem = std::variant<TextItem, LineItem, RectItem, ImageItem>;

struct Page {
    int number = 0;  // 1-based
    Mm100 width = 0, height = 0;
    std::vector<PageItem> items;
};

// A page as a device reads it: shared, so a page unpacked for one reader stays valid while the
// document unpacks others.
using PageRef = std::shared_ptr<const Page>;

// The rendered report. Finished pages are kept packed (a few bytes per item: fonts, colours,
// formats and images by index into the document's tables, texts as UTF-8) and unpacked when a
// device asks for them, the last few kept; a viewer holding a thousand pages keeps a fraction
// of their unpacked size. Not thread-safe: one thread renders and reads.
class Document {
public:
    Document() = default;
    explicit Document(const PageSetup& setup) : setup_(setup) {}

    const PageSetup& pageSetup() const { return setup_; }
    int pageCount() const { return int(pages_.size()); }
    PageRef page(int index) const;  // 0-based
    QSizeF pageSize(int index) const;  // in 1/100 mm, without unpacking the page
    std::vector<FontSpec> fonts() const;  // every font the pages' texts use
    bool finished() const { return finished_; }

    // Renderer side.
    Page& addPage();
    Page& lastPage() { return *pages_.back().live; }
    // Fills every pending page-count text with `pattern` where "%2" is the page count (and
    // "%1" the page's number), and marks the document finished.
    void finish();
    void setPageCountPattern(const Page& page, std::size_t item, QString pattern);

    // Device side, for devices that write pages while the report renders: frees the items of a
    // page already written (the page keeps its number and size), and once the document is
    // finished gives the page-count text of such a page's item (empty when it holds none).
    void releasePageItems(int index);
    QString pageCountText(int index, std::size_t item) const;

    // Bytes the packed pages take (their tables aside), for benchmarks.
    std::size_t packedBytes() const;

private:
    // Every page has the set-up's size. A long report written as it renders keeps one slot
    // and at most one pending page count per page: both stay small.
    struct Slot {
        std::shared_ptr<Page> live;  // the page being rendered (and the last one)
        std::unique_ptr<std::uint8_t[]> packed;
        std::uint32_t packedSize = 0;
    };
    struct Pending {
        int page;
        std::uint32_t item;
        int pattern;  // in patterns_
    };
    void pack(Slot& slot);
    std::shared_ptr<Page> unpack(int index) const;
    int fontIndex(const FontSpec& font);
    int colorIndex(const QColor& color);
    int formatIndex(const QString& format);
    int imageIndex(const QImage& image);

    PageSetup setup_;
    std::deque<Slot> pages_;
    std::deque<Pending> pending_;  // in page order
    std::vector<QString> patterns_;
    bool finished_ = false;
    // What packed pages refer to by index.
    std::vector<FontSpec> fonts_;
    std::vector<QColor> colors_;
    std::vector<QString> formats_;
    std::vector<QImage> images_;
    QHash<qint64, int> imageByKey_;
    std::vector<QVariant> values_;  // typed values with no compact form
    // The pages unpacked last, most recent first.
    mutable std::vector<std::pair<int, PageRef>> unpacked_;
};

// The QFont a FontSpec draws with when one model unit (1/100 mm) is one painter unit.
QFont modelFont(const FontSpec& font);

// The part of `text` that a box of that size can show in `font`: the whole text when it is
// short enough, otherwise its first lines, as many as fit in the height and one more, each cut
// to as many characters as could fit across `across` (the box's width for a wrapped text, what
// the page leaves to the right for a single line), counting ten characters to a font size.
// `cut` tells whether anything was left out. Work and memory follow the box, not the text.
QString shownText(const QString& text, const FontSpec& font, Mm100 across, Mm100 height,
                  bool wrap, bool* cut = nullptr);

// Where an image is drawn inside its box (1/100 mm), by its scale mode.
QRectF imageTarget(const ImageItem& item);

// Paints one page with the painter's current transform mapping 1/100 mm to device units
// (see paintPage below for the scale). Clears to white first when `background` is set.
void paintPageItems(QPainter& painter, const Page& page);

// Paints `page` with its top-left corner at the painter's origin, `scale` device pixels per
// 1/100 mm (a screen at zoom z and dpi d: z * d / 2540).
void paintPage(QPainter& painter, const Page& page, double scale, bool background = true);

// One line per page and per drawn item, positions in mm rounded to 0.1 mm, for golden tests.
QString dumpDocument(const Document& doc);
QString dumpPage(const Page& page);

} // namespace velta::report
