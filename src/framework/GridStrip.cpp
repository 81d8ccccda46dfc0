/*
 * Builds the 25-pixel glyph buttons beside a child grid and the cell style of a locked column from
 * shared style 4.
 */
#include "framework/GridStrip.h"

#include "session/Global_Library.h"
#include "session/GridStyles.h"

namespace velta {

CommandButton* stripButton(const QString& name, const QString& glyph, const QString& hint)
{
    auto* b = new CommandButton(name, QString(), hint);
    b->setIcon(commandGlyph(glyph));
    b->setFixedSize(25, 25);
    return b;
}

data::GridCellStyle lockedColumnStyle()
{
    // The session's style repository is used when Global_Library is set, else the built-in
    // gridStyle with the same index.
    const GridStyle& s = Global_Library ? Global_Library->cxStyle(4) : gridStyle(4);
    return {s.background, s.textColor, s.font};
}

} // namespace velta
