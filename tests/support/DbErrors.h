#pragma once
// Database refusals in tests: the text of the error a call raises, and the schema's own words
// for the deletions it refuses.
#include "db/DbError.h"

#include <QString>

namespace velta::test {

// The text of the db::DbError the call raises; empty when it raises none.
template <typename F>
QString dbErrorOf(F&& call)
{
    try {
        call();
    } catch (const db::DbError& e) {
        return e.text();
    }
    return {};
}

// What the database answers when a folder, or a group, that still holds templates is deleted.
inline const QString kFolderRefusal = QStringLiteral(
    "A pasta não pode ser excluída: há modelos de documento nela. Exclua os modelos ou mova-os "
    "para outra pasta antes.");
inline const QString kGroupRefusal = QStringLiteral(
    "O grupo não pode ser excluído: há modelos de documento em suas pastas. Exclua os modelos ou "
    "mova-os para uma pasta de outro grupo antes.");

} // namespace velta::test
