#pragma once
// A spreadsheet file (XLSX) written as it goes: one sheet whose rows are compressed into the file
// as they come (memory does not grow with the rows), cells as numbers or inline texts, the styles
// the cells use written at the end with the workbook's other parts. Zip64 records are written
// when the sheet or the file passes 4 GiB.
#include "report/Layout.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace velta::report {

class XlsxWriter {
public:
    // What one sheet holds, and one cell.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxTextLength = 32767;  // UTF-16 units; longer texts are cut

    struct Style {
        bool bold = false, italic = false;
        HAlign align = HAlign::Left;
        QString numberFormat;  // the spreadsheet's format code; empty: General
    };

    struct Options {
        bool zip64 = false;  // Zip64 records even when every size fits in 32 bits
    };

    // Creates `path` (replacing it); throws ReportError when it cannot.
    XlsxWriter(const QString& path, const QString& sheetName, const Options& options);
    XlsxWriter(const QString& path, const QString& sheetName) : XlsxWriter(path, sheetName, Options()) {}
    // Closes the file; when finish() was not called what was written is incomplete.
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    void setTitle(const QString& title);
    // Before the first row: a column's width in characters of the default font (0-based column).
    void setColumnWidth(int column, double width);
    // The number of a style for the cells; style 0 is the default (General, left, regular).
    int addStyle(const Style& style);

    // Rows in increasing order, the cells of a row in increasing column order, both 0-based
    // (out-of-order or out-of-range positions throw std::logic_error).
    void startRow(int row);
    // A finite number (a NaN or an infinity throws std::logic_error: write it as a text).
    void writeNumber(int column, double value, int style);
    void writeText(int column, QStringView text, int style);

    // Writes the rest of the workbook and closes the file. Throws ReportError when the file
    // cannot be written (as every call that writes may).
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velta::report
