/*
 * Builds one fixed table of twelve grid styles, "cxStyle2" to "cxStyle13", and two style sheets
 * that copy those styles into every role of a grid view. The table and each sheet are
 * function-local statics, built on first use and shared by reference afterwards. gridStyle maps n
 * to index n - 2.
 */
#include "session/GridStyles.h"

#include <array>

namespace velta {

namespace {

GridStyle style(int n, QRgb background, QColor text, const char* family = "Verdana",
                int points = 8)
{
    // Unless overridden, each style uses Verdana 8 pt; the name is built from n, for example 7
    // gives "cxStyle7".
    return GridStyle{QStringLiteral("cxStyle%1").arg(n), QColor(background), text,
                     QFont(QString::fromLatin1(family), points)};
}

const std::array<GridStyle, 12>& styles()
{
    // The order must follow n: index n - 2, so cxStyle13 sits at index 11.
    static const std::array<GridStyle, 12> all{
        style(2, 0xFFFFFF, Qt::black),          // Content
        style(3, 0xF1F0ED, Qt::black),          // ContentEven
        style(4, 0xFFFFFF, Qt::black),          // ContentOdd, read-only columns
        style(5, 0xD4D0C8, Qt::black),          // Footer
        style(6, 0x808080, QColor(0xD4D0C8)),   // Group
        style(7, 0x3A6EA5, Qt::white),          // GroupByBox
        style(8, 0xDEDEBC, QColor()),           // Header
        style(9, 0x0A246A, Qt::white),          // Inactive
        style(10, 0xD4D0C8, Qt::black),         // Indicator
        style(11, 0xFFFFFF, QColor(0x0A246A)),  // Preview
        style(12, 0x0A246A, Qt::white),         // Selection
        style(13, 0xD4D0C8, Qt::black, "Tahoma", 10), // band header
    };
    return all;
}

GridStyleSheet sheet(const QString& caption, bool banded)
{
    GridStyleSheet s;
    s.caption = caption;
    s.Content = gridStyle(2);
    s.ContentEven = gridStyle(3);
    s.ContentOdd = gridStyle(4);
    s.Inactive = gridStyle(9);
    s.Selection = gridStyle(12);
    s.Footer = gridStyle(5);
    s.Group = gridStyle(6);
    s.GroupByBox = gridStyle(7);
    s.Header = gridStyle(8);
    s.Indicator = gridStyle(10);
    s.Preview = gridStyle(11);
    // Without a band, BandHeader stays default-constructed: empty name and invalid colours.
    if (banded)
        s.BandHeader = gridStyle(13);
    return s;
}

} // namespace

const GridStyle& gridStyle(int n)
{
    // An out-of-range n, such as 14 or 0, falls back to cxStyle2 instead of indexing outside the
    // array.
    if (n < 2 || n > 13)
        n = 2;
    return styles()[static_cast<size_t>(n - 2)];
}

const GridStyleSheet& defaultGridStyleSheet()
{
    static const GridStyleSheet s = sheet(QStringLiteral("Windows Standard"), false);
    return s;
}

const GridStyleSheet& default2GridStyleSheet()
{
    static const GridStyleSheet s = sheet(QStringLiteral("Windows Standard"), true);
    return s;
}

} // namespace velta
