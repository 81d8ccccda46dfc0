#pragma once
// A minimal OpenDocument text file made without an office, for the demo contract.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velta::demo {

// One paragraph per line of text, under a centred bold title when one is given. The same
// bytes for the same text (entries stored, fixed time stamps).
QByteArray makeOdtDocument(const QStringList& paragraphs, const QString& title = {});

} // namespace velta::demo
