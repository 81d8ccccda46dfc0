#pragma once
// The layout text format ("VeltaReport 1"), described in docs/layout-format.md.
//
// writeLayout gives the canonical text of a layout; readLayout(writeLayout(x)) == x, and a
// canonical text read and written again is the same text. Malformed input is refused with a
// LayoutError naming the line, never read in part.
#include "report/Layout.h"

#include <QString>

namespace velta::report {

class LayoutError : public ReportError {
public:
    // The text reads "line 12: message" or, with a source, "file.vrl, line 12: message".
    LayoutError(int line, const QString& message, const QString& source = {});
    int line() const noexcept { return line_; }        // 1-based; 0 when not tied to a line
    const QString& message() const noexcept { return message_; }

private:
    int line_;
    QString message_;
};

// The format version this program writes and reads.
inline constexpr int kLayoutFormatVersion = 1;
// Inputs larger than this are refused before reading (embedded images included).
inline constexpr qsizetype kMaxLayoutBytes = 64 * 1024 * 1024;

Layout readLayout(const QByteArray& utf8);
Layout readLayout(const QString& text);
QString writeLayout(const Layout& layout);

// Files. Errors name the file; image paths stay as written (relative to the file's folder).
Layout readLayoutFile(const QString& path);
void writeLayoutFile(const QString& path, const Layout& layout);

// Checks what the reader cannot: ids unique and positive, group/total references resolvable,
// band kinds in their places. readLayout runs it; a designer may run it before saving.
void validateLayout(const Layout& layout);

} // namespace velta::report
