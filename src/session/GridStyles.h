#pragma once
#include <QColor>
#include <QFont>
#include <QString>

namespace velta {

// One style of the module's grid style repository. An invalid colour means "the view's own".
struct GridStyle {
    QString name; // "cxStyle2"
    QColor background;
    QColor textColor;
    QFont font;
};

// A grid style sheet: one style per role of a grid view.
struct GridStyleSheet {
    QString caption;
    GridStyle Content;
    GridStyle ContentEven;
    GridStyle ContentOdd;
    GridStyle Inactive;
    GridStyle Selection;
    GridStyle Footer;
    GridStyle Group;
    GridStyle GroupByBox;
    GridStyle Header;
    GridStyle Indicator;
    GridStyle Preview;
    GridStyle BandHeader; // banded grids only (Default2); empty in Default
};

// The styles "cxStyle2" to "cxStyle13" of the repository (n outside that range: cxStyle2).
const GridStyle& gridStyle(int n);
// "Default" ("Windows Standard") and "Default2" (the same for banded grids, with a band header).
const GridStyleSheet& defaultGridStyleSheet();
const GridStyleSheet& default2GridStyleSheet();

} // namespace velta
