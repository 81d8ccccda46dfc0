/*
 * Wires the demo content together. seed runs the users-and-groups, ERP and template steps in
 * order, addTo hands seed to init-db as its content step, and the template lookups filter the demo
 * template table. seedTemplates and reportLayoutPath register the resources before using that
 * table.
 */
#include "demo/DemoContent.h"

#include "demo/DemoTemplates.h"

// The resources of a static library are registered by hand (outside any namespace).
static void initDemoResources()
{
    Q_INIT_RESOURCE(velta_demo);
}

namespace velta::demo {

void registerResources()
{
    initDemoResources();
}

namespace {

// Keeps the templates whose tipo equals the given code, in table order; reportTemplates asks for
// "R" and documentTemplates for "D".
QStringList descriptions(const char* tipo)
{
    QStringList names;
    for (const DemoTemplate& t : demoTemplates())
        if (qstrcmp(t.tipo, tipo) == 0)
            names << QString::fromUtf8(t.description);
    return names;
}

} // namespace

void seedTemplates(db::Connection& admin)
{
    registerResources();
    for (const DemoTemplate& t : demoTemplates())
        seedTemplate(admin, t);
}

void seed(db::Connection& admin, const QString& alsoListed, const ErpSize& size)
{
    seedUsersAndGroups(admin, alsoListed);
    seedErp(admin, size);
    seedTemplates(admin);
}

void addTo(InitDbOptions& options, const ErpSize& size)
{
    options.contentLabel = QStringLiteral("dados de demonstração");
    // size is captured by value, so the step still holds it when init-db runs it after addTo has
    // returned.
    options.content = [size](db::Connection& admin, const InitDbOptions& o) {
        seed(admin, o.adminUser, size);
    };
}

QStringList reportTemplates()
{
    return descriptions("R");
}

QStringList documentTemplates()
{
    return descriptions("D");
}

QString reportLayoutPath(const QString& description)
{
    registerResources();
    for (const DemoTemplate& t : demoTemplates())
        if (t.layout && QString::fromUtf8(t.description) == description)
            return layoutResource(t.layout);
    return {};
}

} // namespace velta::demo
