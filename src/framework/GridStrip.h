#pragma once
// The small pieces beside a child grid of a detail screen: its strip of glyph buttons and the
// style of a column the screen keeps locked.
#include "framework/CommandButton.h"
#include "framework/data/DataSetModel.h"

#include <QFrame>
#include <QList>
#include <QString>

namespace velta {

// A 25 by 25 glyph button of the strip beside a child grid ("B_Novo", "B_Exclui", ... glyphs).
CommandButton* stripButton(const QString& name, const QString& glyph, const QString& hint);

// The plain white style of a locked column: the shared style cxStyle4 of the session (of the
// built-in repository when there is no session).
data::GridCellStyle lockedColumnStyle();

} // namespace velta
