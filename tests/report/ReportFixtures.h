#pragma once
// Where the report tests find their fixtures, and a fixed rendering of a fixture layout.
#include "report/Layout.h"
#include "report/PageModel.h"
#include "report/Pipeline.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace velta::report::test {

QString fixturePath(const QString& relative);  // below tests/report/fixtures
QString readText(const QString& path);

// The print date of every golden rendering.
QDateTime fixedPrintDate();

// Renders fixtures/good/<name>.vrl over fixtures/data with the fixed print date.
std::shared_ptr<Document> renderFixture(const QString& name);

} // namespace velta::report::test
