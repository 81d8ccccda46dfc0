// Finished pages are kept packed and unpacked on demand: every item must come back as it went
// in, page-count texts filled once the document is finished, released pages empty.
#include "report/PageModel.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velta::report;

namespace {

// Builds a TextItem with only text, value and format set, so every other field keeps its default.
// Items made here differ from `plain` only in those three fields.
TextItem text(QString s, QVariant value = {}, QString format = {})
{
    TextItem t;
    t.text = std::move(s);
    t.value = std::move(value);
    t.format = std::move(format);
    return t;
}

// Compares two page items field by field, with a trace naming the item's position. The ASSERT on
// the variant index returns before any std::get runs, so a pair holding different alternatives
// ends the comparison instead of throwing std::bad_variant_access.
void expectSame(const PageItem& a, const PageItem& b, std::size_t index)
{
    SCOPED_TRACE(testing::Message() << "item " << index);
    ASSERT_EQ(a.index(), b.index());
    if (const auto* x = std::get_if<TextItem>(&a)) {
        const auto& y = std::get<TextItem>(b);
        EXPECT_EQ(x->rect, y.rect);
        EXPECT_EQ(x->text, y.text);
        EXPECT_TRUE(x->font == y.font);
        EXPECT_EQ(x->align, y.align);
        EXPECT_EQ(x->valign, y.valign);
        EXPECT_EQ(x->wrap, y.wrap);
        EXPECT_EQ(x->clip, y.clip);
        EXPECT_EQ(x->color, y.color);
        EXPECT_EQ(x->band, y.band);
        EXPECT_EQ(x->bandId, y.bandId);
        EXPECT_EQ(x->element, y.element);
        EXPECT_EQ(x->kind, y.kind);
        // Checks the stored type as well as equality, so a value that comes back as another type
        // but still compares equal fails the test.
        EXPECT_EQ(x->value.typeId(), y.value.typeId());
        EXPECT_EQ(x->value, y.value);
        EXPECT_EQ(x->format, y.format);
    } else if (const auto* x = std::get_if<LineItem>(&a)) {
        const auto& y = std::get<LineItem>(b);
        EXPECT_EQ(std::tuple(x->x1, x->y1, x->x2, x->y2, x->pen), std::tuple(y.x1, y.y1, y.x2, y.y2, y.pen));
        EXPECT_EQ(x->color, y.color);
    } else if (const auto* x = std::get_if<RectItem>(&a)) {
        const auto& y = std::get<RectItem>(b);
        EXPECT_EQ(x->rect, y.rect);
        EXPECT_EQ(x->pen, y.pen);
        EXPECT_EQ(x->color, y.color);
        EXPECT_EQ(x->fill, y.fill);
        // Checks validity on its own, so a fill left invalid (no fill) must come back invalid.
        EXPECT_EQ(x->fill.isValid(), y.fill.isValid());
    } else {
        const auto& u = std::get<ImageItem>(a);
        const auto& v = std::get<ImageItem>(b);
        EXPECT_EQ(u.rect, v.rect);
        EXPECT_EQ(u.scale, v.scale);
        // Compares cache keys, not pixels, so the unpacked item must hold the same image data that
        // went in, not an equal copy.
        EXPECT_EQ(u.image.cacheKey(), v.image.cacheKey());
    }
}

} // namespace

// One page holds the edge cases. They are non-Latin text with control characters, negative and
// very large coordinates, the largest int as element, and values of many types (a negative
// infinity, a date before 1900, a time with milliseconds, local, UTC and zoned date-times). There
// are also lines, rects with and without a fill, and images, including a null one.
TEST(PackedPages, EveryItemComesBackAsItWentIn)
{
    Document doc;
    Page& page = doc.addPage();
    std::vector<PageItem> items;

    TextItem plain = text(QStringLiteral("Açúcar & café — ação 𝄞\n\ttab"));
    plain.rect = {-250, 0, 123456789, 7};
    plain.font = {QStringLiteral("DejaVu Serif"), 12.75, true, true, true};
    plain.align = HAlign::Right;
    plain.valign = VAlign::Bottom;
    plain.wrap = true;
    plain.clip = true;
    plain.color = QColor(12, 34, 56, 78);
    plain.band = BandKind::GroupFooter;
    plain.bandId = 7;
    plain.element = 2147483647;
    plain.kind = ElementKind::Total;
    items.emplace_back(plain);
    items.emplace_back(text(QString()));
    // QChar(0xD83D) is a lone high surrogate, not valid UTF-16 on its own. It must survive packing
    // unchanged, which a conversion that replaces invalid UTF-16 would break.
    items.emplace_back(text(QStringLiteral("só ") + QChar(0xD83D) + QStringLiteral(" meio")));
    items.emplace_back(text(QStringLiteral("1.234,50"), -1234.5, QStringLiteral("#,##0.00")));
    items.emplace_back(text(QStringLiteral("x"), -std::numeric_limits<double>::infinity()));
    items.emplace_back(text(QStringLiteral("31/12/1899"), QDate(1899, 12, 31), QStringLiteral("dd/MM/yyyy")));
    items.emplace_back(text(QStringLiteral("23:59"), QTime(23, 59, 59, 999)));
    items.emplace_back(text(QStringLiteral("local"), QDateTime(QDate(2024, 2, 29), QTime(8, 30))));
    items.emplace_back(text(QStringLiteral("utc"), QDateTime(QDate(2024, 2, 29), QTime(8, 30), Qt::UTC)));
    items.emplace_back(text(QStringLiteral("zone"), QDateTime(QDate(2024, 2, 29), QTime(8, 30),
                                                              QTimeZone(QByteArrayLiteral("America/Sao_Paulo")))));
    items.emplace_back(LineItem{1, -2, 300000, 4, 0, QColor(Qt::red)});
    items.emplace_back(RectItem{{10, 20, 30, 40}, 25, QColor(Qt::blue), QColor()});
    items.emplace_back(RectItem{{10, 20, 30, 40}, 0, QColor(Qt::blue), QColor(1, 2, 3)});
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::green);
    items.emplace_back(ImageItem{{5, 6, 7, 8}, image, ImageScale::None});
    items.emplace_back(ImageItem{{9, 9, 9, 9}, image, ImageScale::Stretch});
    items.emplace_back(ImageItem{{1, 1, 1, 1}, QImage(), ImageScale::Fit});
    page.items = items;

    doc.addPage();  // the first page is packed now
    doc.finish();
    for (int round = 0; round < 2; ++round) {  // unpacked, then from the kept pages
        const PageRef back = doc.page(0);
        EXPECT_EQ(back->number, 1);
        EXPECT_EQ(back->width, doc.pageSetup().pageWidth());
        // ASSERT, so a wrong item count stops the round before indexing past the end of
        // back->items.
        ASSERT_EQ(back->items.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            expectSame(items[i], back->items[i], i);
    }
    EXPECT_GT(doc.packedBytes(), 0u);
    // Expects one entry per distinct font: the serif font of `plain` and the default font shared
    // by every other text item.
    EXPECT_EQ(doc.fonts().size(), 2u);
}

// Builds three pages. Each has a body text at item 0 and an empty TextItem at item 1, which
// setPageCountPattern turns into a "page X of Y" text.
TEST(PackedPages, PageCountsAreFilledWhenTheDocumentIsFinishedAndReleasedPagesAreEmpty)
{
    Document doc;
    for (int p = 0; p < 3; ++p) {
        Page& page = doc.addPage();
        page.items.emplace_back(text(QStringLiteral("corpo %1").arg(p + 1)));
        page.items.emplace_back(TextItem{});
        doc.setPageCountPattern(page, 1, QStringLiteral("Página %1 de %2"));
        // Read while rendering: the count is not known yet.
        EXPECT_EQ(std::get<TextItem>(doc.page(p)->items[1]).text,
                  QStringLiteral("Página %1 de ?").arg(p + 1));
    }
    const PageRef early = doc.page(0);  // unpacked before the count is known
    // Releases the items of the second page before finishing. That page must then read as empty,
    // while pageCountText still gives its filled text.
    doc.releasePageItems(1);
    doc.finish();
    // A PageRef taken before finish() keeps the "?" it was unpacked with. Only pages read after
    // finish() carry the count.
    EXPECT_EQ(std::get<TextItem>(early->items[1]).text, QStringLiteral("Página 1 de ?"));
    for (int p : {0, 2}) {
        const auto& t = std::get<TextItem>(doc.page(p)->items[1]);
        EXPECT_EQ(t.text, QStringLiteral("Página %1 de 3").arg(p + 1));
        // Filling the count clears the pending flag, which renderInto callers use to find
        // page-count texts.
        EXPECT_FALSE(t.pageCountPending);
        EXPECT_EQ(std::get<TextItem>(doc.page(p)->items[0]).text, QStringLiteral("corpo %1").arg(p + 1));
    }
    EXPECT_TRUE(doc.page(1)->items.empty());
    EXPECT_EQ(doc.pageCountText(1, 1), QStringLiteral("Página 2 de 3"));
}

// Holds a PageRef to each of 30 pages at once. Whatever the document keeps unpacked, each held
// reference must still read its own page's text.
TEST(PackedPages, PagesHeldByAReaderOutliveTheKeptOnes)
{
    Document doc;
    for (int p = 0; p < 30; ++p)
        doc.addPage().items.emplace_back(text(QString::number(p)));
    doc.finish();
    std::vector<PageRef> held;
    for (int p = 0; p < 30; ++p)
        held.push_back(doc.page(p));
    for (int p = 0; p < 30; ++p)
        EXPECT_EQ(std::get<TextItem>(held[std::size_t(p)]->items[0]).text, QString::number(p));
}
