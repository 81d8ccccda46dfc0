/*
 * Decides which office suite answers, turns local paths into encoded file URLs for OpenOffice
 * calls, and hands out suite objects through a replaceable factory kept in a function-local
 * static.
 */
#include "printing/office/OfficeSuite.h"

#include "printing/office/LibreOfficeSuite.h"

#include <QUrl>

namespace velta {

namespace {
OfficeSuiteFactory& factory()
{
    static OfficeSuiteFactory f;
    return f;
}

// Any exception thrown by a probe counts as a false answer, so detection itself never throws.
bool answers(const std::function<bool()>& probe)
{
    try {
        return probe();
    } catch (...) {
        return false;
    }
}
} // namespace

QString DetectOfficeSuite(OfficeSuite& suite)
{
    if (answers([&] { return suite.ProbeWord(); }))
        return QLatin1String(kSuiteWord);
    if (answers([&] { return suite.ProbeOpenOffice(); }))
        return QLatin1String(kSuiteOpenOffice);
    return QLatin1String(kSuiteNone);
}

QString OfficeFileUrl(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    // Encoded, so that spaces, '#' and '%' in folder names survive the trip.
    return QUrl::fromLocalFile(QLatin1Char('/') + p).toString(QUrl::FullyEncoded);
}

std::unique_ptr<OfficeSuite> CreateOfficeSuite()
{
    // An empty factory function falls through to the default LibreOffice suite.
    if (factory())
        return factory()();
    return std::make_unique<LibreOfficeSuite>();
}

void SetOfficeSuiteFactory(OfficeSuiteFactory f)
{
    factory() = std::move(f);
}

} // namespace velta
