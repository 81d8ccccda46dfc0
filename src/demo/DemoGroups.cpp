// The demo users and document groups: each group with its folders and authorised users.
#include "demo/DemoContent.h"
#include "demo/DemoStatements.h"
#include "session/SharedRoutines.h"

namespace velta::demo {

// Writes every user of kUsers as a database user with the VELTA_USER role, then the two document
// groups, each with its folders and its users. Each key comes from its own sequence, read just
// before its row is inserted.
void seedUsersAndGroups(db::Connection& admin, const QString& alsoListed)
{
    for (const User& u : kUsers) {
        const QString name = QString::fromLatin1(u.name);
        createDatabaseUser(admin, name, QString::fromLatin1(u.password));
        grantDatabaseRole(admin, QStringLiteral("VELTA_USER"), name);
        // Only admins get VELTA_ADMIN. Every other user gets screen permissions instead.
        if (u.admin)
            grantDatabaseRole(admin, QStringLiteral("VELTA_ADMIN"), name);
        else // list screens of this user offer no deletion
            setScreenPermissions(admin, name, 0, 0, 1);
    }

    struct Group {
        const char* name;
        QStringList folders;
        QStringList users;
    };
    const Group groups[] = {
        {"FINANCEIRO", {QStringLiteral("CONTRATOS"), QStringLiteral("RECIBOS")},
         {QStringLiteral("ANA")}},
        {"COMERCIAL", {QStringLiteral("PROPOSTAS"), QStringLiteral("PEDIDOS")},
         {QStringLiteral("ANA"), QStringLiteral("BRUNO")}},
    };
    // The extra user is normalised once, so " bruno " becomes "BRUNO". Blank text adds nobody to
    // any group.
    const QString listed = alsoListed.trimmed().toUpper();
    for (const Group& g : groups) {
        // The group key is drawn once and reused as GRUPO by every folder row and membership row
        // of this group.
        const double group = NextSequenceValue(admin, QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO"));
        execute(admin, DemoStmt::InsertGrupo,
                {{QStringLiteral("ID"), group},
                 {QStringLiteral("DESCRICAO"), QString::fromLatin1(g.name)}});
        for (const QString& folder : g.folders)
            execute(admin, DemoStmt::InsertPasta,
                    {{QStringLiteral("ID"),
                      NextSequenceValue(admin, QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO_PASTA"))},
                     {QStringLiteral("GRUPO"), group},
                     {QStringLiteral("DESCRICAO"), folder}});
        // This is a copy, so adding the extra user never changes the table above for the next
        // group.
        QStringList users = g.users;
        // contains keeps a user from being listed twice. With "BRUNO", FINANCEIRO gets ANA and
        // BRUNO, while COMERCIAL stays ANA and BRUNO. The match is case-sensitive, which works
        // here because both sides are upper case.
        if (!listed.isEmpty() && !users.contains(listed))
            users << listed;
        for (const QString& user : users)
            execute(admin, DemoStmt::InsertUsuarioGrupo,
                    {{QStringLiteral("ID"),
                      NextSequenceValue(admin, QStringLiteral("VELTA.SQ_GRUPO_DOCUMENTO_USUARIO"))},
                     {QStringLiteral("GRUPO"), group},
                     {QStringLiteral("USUARIO"), user}});
    }
}

} // namespace velta::demo
