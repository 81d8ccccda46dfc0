#pragma once
// A PDF file written page by page from rendered pages.
//
// Each page's content goes to the file as soon as the page is added (compressed, one text
// operator per drawn string), so a long report needs memory only for the page being written.
// Texts that hold the page count are kept aside and written when the report ends, as a second
// content stream of their page. Fonts are embedded at the end as subsets of the glyphs used
// (TrueType outlines; other outline formats are embedded whole) with a ToUnicode map, so the
// text stays searchable and extractable.
#include "report/PageModel.h"

#include <QString>

#include <memory>

namespace velta::report {

// True when the writer can embed `font` (TrueType outlines); otherwise Qt's engine writes the
// file (writePdfWithQt).
bool pdfCanEmbed(const FontSpec& font);

class PdfWriter {
public:
    // Opens `path` for writing; throws ReportError when it cannot be created. The file is
    // written under a temporary name and takes `path` in finish(): a writer destroyed before
    // (a failed or stopped run) leaves whatever was at `path` as it was.
    PdfWriter(const QString& path, const QString& title = {});
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes `page` (page `index` of `doc`, 0-based). Texts still waiting for the page count
    // are remembered with their pattern and written by finish().
    void addPage(const Document& doc, int index);

    // Writes the page-count texts (`doc` must be finished), the fonts, images, page tree and
    // cross-reference table, and puts the file in place; throws ReportError when it cannot.
    void finish(const Document& doc);

    int pagesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velta::report
