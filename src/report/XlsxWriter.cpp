/*
 * Writes a single-sheet .xlsx package straight to a zip file, without building it in memory. Rows
 * and cells are turned into worksheet XML, and that XML is deflated in chunks into the file as it
 * grows. The sheet's local header is written first with empty sizes and patched in place once the
 * sheet is finished. finish() then writes the workbook, styles, properties and relationship parts,
 * each compressed whole, followed by the central directory, using Zip64 records where sizes or
 * offsets need them. Column widths and the title must be set before the first row; rows must come
 * in increasing order, and cells in increasing column order within a row.
 */
#include "report/XlsxWriter.h"

#include <QDateTime>
#include <QFile>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velta::report {

namespace {

// The sheet is compressed at zlib's fastest level: on report sheets it takes half the time of the
// default level for a file about a sixth larger.
constexpr int kSheetLevel = 1;
// zlib's usual level, used for the parts that are compressed whole in a single deflate call.
constexpr int kPartLevel = 6;  // the small parts
// Bytes held in out before they are written to the file; the constructor reserves 64 KiB more so
// one compressed block can be appended without reallocating.
constexpr std::size_t kFileBuffer = 1u << 20;
// endRow compresses the XML once it has reached this size, so chunks always end on a row boundary.
constexpr std::size_t kSheetChunk = 1u << 16;  // sheet XML handed to the compressor at a time
// Also the zip marker which tells readers that the real value is in the Zip64 extra field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// Zip fields are little-endian: 0x1234 is appended as 0x34 then 0x12.
void put16(std::string& s, std::uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void put32(std::string& s, std::uint32_t v)
{
    put16(s, std::uint16_t(v & 0xFFFF));
    put16(s, std::uint16_t(v >> 16));
}

void put64(std::string& s, std::uint64_t v)
{
    put32(s, std::uint32_t(v & kMax32));
    put32(s, std::uint32_t(v >> 32));
}

// Decimal text with no separators; 24 characters cover any long long, which needs at most 20
// including the sign.
void putInt(std::string& s, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// XML text or attribute value from UTF-16: the markup characters escaped, a carriage return and
// a literal "_xHHHH_" as the spreadsheet's escapes (_x000D_, _x005F_xHHHH_), control characters
// left out (one in a cell makes LibreOffice drop the whole sheet) and what is no character
// (a lone surrogate, U+FFFE, U+FFFF) written as U+FFFD.
void putXml(std::string& s, QStringView text)
{
    // Walks UTF-16 code units and writes UTF-8; a surrogate pair is handled by looking one unit
    // ahead.
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    auto isHex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
            case u'&': s += "&amp;"; break;
            case u'<': s += "&lt;"; break;
            case u'>': s += "&gt;"; break;
            case u'"': s += "&quot;"; break;
            case u'_':
                // i + 6 < n guarantees that all seven units of "_xHHHH_" exist. Only the
                // underscore is replaced, so "_x00AB_" is written as "_x005F_x00AB_" and readers
                // show it literally instead of unescaping it.
                if (i + 6 < n && p[i + 1] == u'x' && isHex(p[i + 2]) && isHex(p[i + 3]) && isHex(p[i + 4])
                    && isHex(p[i + 5]) && p[i + 6] == u'_')
                    s += "_x005F_";
                else
                    s += '_';
                break;
            default:
                // Any other code below 0x20 matches none of these branches, so it is dropped
                // without a trace.
                if (c == u'\r')
                    s += "_x000D_";
                else if (c >= 0x20 || c == u'\t' || c == u'\n')
                    s += char(c);
            }
        } else if (c < 0x800) {
            // U+0080 to U+07FF take two UTF-8 bytes.
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            s += char(0xF0 | (u >> 18));
            s += char(0x80 | ((u >> 12) & 0x3F));
            s += char(0x80 | ((u >> 6) & 0x3F));
            s += char(0x80 | (u & 0x3F));
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            s += "\xEF\xBF\xBD";
        } else {
            // The remaining BMP characters take three UTF-8 bytes.
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
}

void putXml(std::string& s, const QString& text) { putXml(s, QStringView(text)); }

bool isXmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// "A".."XFD"
std::string columnName(int column)
{
    std::string name;
    // Bijective base 26, with no digit for zero. Column 25: c = 26 gives 'Z', then c = 0, so "Z".
    // Column 26: c = 27 gives 'A', c = 1 gives 'A', so "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// MS-DOS date and time of the zip entries.
struct DosTime {
    // Day 1 in bits 0-4, month 1 in bits 5-8, and year field 0, which stands for 1980.
    std::uint16_t time = 0, date = (1 << 5) | 1;  // 1980-01-01
};

DosTime dosTime(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // The DOS year is a 7-bit offset from 1980, so 1980 to 2107 fit; any other year falls back to
    // the default stamp. Seconds are stored in 2-second units.
    if (d.year() < 1980 || d.year() > 2107)
        return {};
    return {std::uint16_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            std::uint16_t((d.year() - 1980) << 9 | d.month() << 5 | d.day())};
}

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

} // namespace

// All writer state. Shared by the public methods and only reachable through d.
struct XlsxWriter::Impl {
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t size = 0, compressed = 0, offset = 0;
        // Only entries with this flag have room for 64-bit sizes in their local header; the sheet
        // is the only one that sets it.
        bool zip64 = false;  // the local header has a Zip64 extra field
    };

    QFile file;
    QString path;
    Options options;
    QString sheetName, title;
    // Taken once at construction: the same moment goes into every zip entry's stamp and into
    // core.xml's created and modified dates.
    QDateTime now = QDateTime::currentDateTime();
    DosTime stamp = dosTime(now);

    std::string out;          // bytes for the file, written in large blocks
    // Counts bytes still waiting in out, so it is always the file position of the next byte;
    // entries record it as their offset.
    std::uint64_t offset = 0; // bytes written so far (file + out)
    std::vector<Entry> entries;

    // Filled by setColumnWidth; startSheet skips zeros, so those columns keep the sheet's default
    // width.
    std::vector<double> widths;  // by column; 0: the default width
    // Index 0 is the default style. addStyle can return it for a default Style, and cellStart
    // writes no s attribute for it.
    std::vector<Style> styles{Style()};
    // Caches "A", "B", ... by index; the cache grows only as far as the highest column written so
    // far.
    std::vector<std::string> columns;  // column names, as far as used

    // The sheet, while it is written.
    std::string xml;
    // Open from startSheet until finishSheet. zsOpen tells the destructor whether deflateEnd is
    // still owed.
    z_stream zs{};
    bool zsOpen = false;
    Entry sheet;
    bool sheetStarted = false, inRow = false;
    // The last row and column written; startRow and cellStart reject anything not strictly after
    // them. lastColumn is reset to -1 for each row.
    int lastRow = -1, lastColumn = -1;
    std::string rowName;  // the current row's number

    // Only releases the deflate state. A writer destroyed without finish() leaves an incomplete
    // file behind.
    ~Impl()
    {
        if (zsOpen)
            deflateEnd(&zs);
    }

    // Every failure of a file write, a seek or zlib ends up here, turning it into a ReportError
    // that names the path.
    [[noreturn]] void fail() const
    {
        throw ReportError(QStringLiteral("cannot write the spreadsheet %1").arg(path));
    }

    // ------------------------------------------------------------------ the file
    void write(const char* data, std::size_t size)
    {
        out.append(data, size);
        offset += size;
        if (out.size() >= kFileBuffer)
            flush();
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void flush()
    {
        // A short write counts as failure; out is cleared only after a successful write.
        if (!out.empty() && file.write(out.data(), qint64(out.size())) != qint64(out.size()))
            fail();
        out.clear();
    }

    // ------------------------------------------------------------------ zip records
    std::string localHeader(const Entry& e) const
    {
        std::string h;
        put32(h, 0x04034b50);
        // Sizes go into the extra field when forced by options or when they overflow 32 bits, but
        // only for entries that reserved that field.
        const bool big = e.zip64 && (options.zip64 || e.size >= kMax32 || e.compressed >= kMax32);
        // Version needed to extract: 4.5 for Zip64, 2.0 for plain deflate.
        put16(h, big ? 45 : 20);
        put16(h, 0);  // flags
        put16(h, 8);  // deflated
        put16(h, stamp.time);
        put16(h, stamp.date);
        put32(h, e.crc);
        // 0xFFFFFFFF in both size fields sends readers to the Zip64 extra field that follows.
        put32(h, big ? kMax32 : std::uint32_t(e.compressed));
        put32(h, big ? kMax32 : std::uint32_t(e.size));
        put16(h, std::uint16_t(e.name.size()));
        // With a Zip64 entry the extra field is always 20 bytes, whichever branch fills it. This
        // keeps the header the same length before and after finishSheet patches it in place.
        put16(h, e.zip64 ? 20 : 0);
        h += e.name;
        if (e.zip64) {
            if (big) {
                put16(h, 0x0001);  // Zip64: both sizes
                put16(h, 16);
                put64(h, e.size);
                put64(h, e.compressed);
            } else {
                // The room kept for the sizes, unused: the packaging format's growth hint.
                put16(h, 0xA220);
                put16(h, 16);
                put16(h, 0xA028);
                put16(h, 0);
                h.append(12, '\0');
            }
        }
        return h;
    }

    // Compresses a whole part in memory as raw deflate (windowBits -15, no zlib wrapper, as zip
    // requires). The CRC is taken over the uncompressed bytes.
    void addPart(const char* name, const std::string& data)
    {
        Entry e;
        e.name = name;
        // Recorded before the header is written, so it is the position of this entry's local
        // header.
        e.offset = offset;
        e.size = data.size();
        e.crc = std::uint32_t(libdeflate_crc32(0, data.data(), data.size()));
        // The output buffer is sized from compressBound so a single Z_FINISH call can finish the
        // stream; anything short of Z_STREAM_END is treated as failure.
        uLongf bound = compressBound(uLong(data.size()));
        std::string packed(bound, '\0');
        z_stream z{};
        if (deflateInit2(&z, kPartLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        const int rc = deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        if (rc != Z_STREAM_END)
            fail();
        e.compressed = packed.size();
        write(localHeader(e));
        write(packed);
        entries.push_back(std::move(e));
    }

    // Writes one central header per entry, in the order entries were added, then the
    // end-of-directory records. It must run after every part is written, because it reads their
    // offsets.
    void writeCentralDirectory()
    {
        const std::uint64_t start = offset;
        for (const Entry& e : entries) {
            // Forcing applies only to entries that carry a Zip64 field, so plain parts keep 32-bit
            // headers even when options.zip64 is set.
            const bool force = options.zip64 && e.zip64;
            const bool bigSize = force || e.size >= kMax32;
            const bool bigCompressed = force || e.compressed >= kMax32;
            const bool bigOffset = force || e.offset >= kMax32;
            std::string extra;
            // The Zip64 extra field holds only the values that overflowed, in the order size,
            // compressed size, offset. The matching 32-bit fields below are set to 0xFFFFFFFF.
            if (bigSize || bigCompressed || bigOffset) {
                std::string data;
                if (bigSize)
                    put64(data, e.size);
                if (bigCompressed)
                    put64(data, e.compressed);
                if (bigOffset)
                    put64(data, e.offset);
                put16(extra, 0x0001);
                put16(extra, std::uint16_t(data.size()));
                extra += data;
            }
            const bool zip64 = !extra.empty();
            std::string h;
            put32(h, 0x02014b50);
            put16(h, 45);  // made by: MS-DOS, 4.5
            put16(h, zip64 ? 45 : 20);
            put16(h, 0);
            put16(h, 8);
            put16(h, stamp.time);
            put16(h, stamp.date);
            put32(h, e.crc);
            put32(h, bigCompressed ? kMax32 : std::uint32_t(e.compressed));
            put32(h, bigSize ? kMax32 : std::uint32_t(e.size));
            put16(h, std::uint16_t(e.name.size()));
            put16(h, std::uint16_t(extra.size()));
            put16(h, 0);  // comment
            put16(h, 0);  // disk
            put16(h, 0);  // internal attributes
            put32(h, 0);  // external attributes
            put32(h, bigOffset ? kMax32 : std::uint32_t(e.offset));
            h += e.name;
            h += extra;
            write(h);
        }
        // Byte length of the central headers just written.
        const std::uint64_t size = offset - start;
        // The Zip64 end record and locator are added when forced, or when the directory's start or
        // size does not fit in 32 bits. The entry count, eight here, always fits the 16-bit
        // fields.
        const bool zip64 = options.zip64 || start >= kMax32 || size >= kMax32;
        std::string end;
        if (zip64) {
            // Position of the Zip64 end record, stored in the locator that follows it.
            const std::uint64_t record = offset;
            put32(end, 0x06064b50);
            // Size of the record after this field: 44 bytes of fixed fields.
            put64(end, 44);
            put16(end, 45);
            put16(end, 45);
            put32(end, 0);
            put32(end, 0);
            put64(end, entries.size());
            put64(end, entries.size());
            put64(end, size);
            put64(end, start);
            // The locator: disk 0, the record's offset, and 1 disk in total.
            put32(end, 0x07064b50);
            put32(end, 0);
            put64(end, record);
            put32(end, 1);
        }
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, std::uint16_t(entries.size()));
        put16(end, std::uint16_t(entries.size()));
        // With Zip64 these fields hold the marker, and readers take the real values from the Zip64
        // record.
        put32(end, zip64 ? kMax32 : std::uint32_t(size));
        put32(end, zip64 ? kMax32 : std::uint32_t(start));
        put16(end, 0);
        write(end);
    }

    // ------------------------------------------------------------------ the sheet
    void compress(int flush)
    {
        // The CRC and size add up over the uncompressed XML, across every chunk handed to deflate.
        sheet.crc = std::uint32_t(libdeflate_crc32(sheet.crc, xml.data(), xml.size()));
        sheet.size += xml.size();
        zs.next_in = reinterpret_cast<Bytef*>(xml.data());
        zs.avail_in = uInt(xml.size());
        // Each filled block goes through write, so the compressed sheet streams into out and then
        // the file.
        char buf[1 << 16];
        int rc;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR)
                fail();
            write(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        // Cleared only after deflate has taken all of its input, since zs.next_in points into xml.
        xml.clear();
    }

    // Called lazily by the first startRow, or by finishSheet if no row was written. Widths are
    // read here, which is why setColumnWidth refuses calls after this point.
    void startSheet()
    {
        sheetStarted = true;
        sheet.name = "xl/worksheets/sheet1.xml";
        sheet.offset = offset;
        sheet.zip64 = true;  // room for the sizes, whatever they come to
        // The header goes out with CRC and sizes still zero; finishSheet rewrites it once they are
        // known.
        write(localHeader(sheet));
        if (deflateInit2(&zs, kSheetLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail();
        zsOpen = true;

        xml += kXmlHead;
        xml += "<worksheet xmlns=\"";
        xml += kMainNs;
        xml += "\" xmlns:r=\"";
        xml += kRelNs;
        xml += "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
               "<sheetFormatPr defaultRowHeight=\"15\"/>";
        bool anyWidth = false;
        // One <col> element per column with a positive width; col indices in the file are 1-based.
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (widths[c] <= 0)
                continue;
            if (!anyWidth)
                xml += "<cols>";
            anyWidth = true;
            xml += "<col min=\"";
            putInt(xml, long(c) + 1);
            xml += "\" max=\"";
            putInt(xml, long(c) + 1);
            xml += "\" width=\"";
            // Stored as the file format wants it: whole pixels of a 7-pixel digit plus 5 pixels
            // of padding, in characters, to 1/256.
            const double w = widths[c];
            // Worked example, w = 10: 75 pixels, 75 / 7 * 256 = 2742.86, truncated to 2742, stored
            // as 10.7109375. Below one character, w = 0.5 gives round(6) = 6 pixels.
            const double pixels = w < 1 ? std::round(w * 12) : std::round(w * 7) + 5;
            const double stored = std::trunc(pixels / 7 * 256) / 256;
            char buf[32];
            xml.append(buf, std::to_chars(buf, buf + sizeof buf, stored).ptr);
            xml += "\" customWidth=\"1\"/>";
        }
        if (anyWidth)
            xml += "</cols>";
        xml += "<sheetData>";
    }

    // Closes the open row if there is one. Compressing only here keeps every chunk a run of whole
    // rows.
    void endRow()
    {
        if (inRow)
            xml += "</row>";
        inRow = false;
        if (xml.size() >= kSheetChunk)
            compress(Z_NO_FLUSH);
    }

    // Writes the opening of a cell, e.g. <c r="B3" s="2", and leaves the tag open for the caller's
    // type attribute and value.
    void cellStart(int column, int style)
    {
        if (!inRow)
            throw std::logic_error("a cell outside a row");
        if (column <= lastColumn || column >= kMaxColumns)
            throw std::logic_error("cells out of order or beyond the last column");
        lastColumn = column;
        while (int(columns.size()) <= column)
            columns.push_back(columnName(int(columns.size())));
        xml += "<c r=\"";
        xml += columns[std::size_t(column)];
        xml += rowName;
        // Style 0 is the default, so it is left out; a negative style is left out too.
        if (style > 0) {
            if (std::size_t(style) >= styles.size())
                throw std::logic_error("an unknown style");
            xml += "\" s=\"";
            putInt(xml, style);
        }
        xml += '"';
    }

    void finishSheet()
    {
        // A writer that never started a row still produces a valid, empty sheet.
        if (!sheetStarted)
            startSheet();
        endRow();
        xml += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
               "header=\"0.3\" footer=\"0.3\"/></worksheet>";
        compress(Z_FINISH);
        deflateEnd(&zs);
        zsOpen = false;
        // The compressed size is every byte written after the header. localHeader gives the same
        // length it had when first written, because the extra field is a fixed 20 bytes.
        sheet.compressed = offset - sheet.offset - localHeader(sheet).size();
        // Back to the sheet's local header for its CRC and sizes.
        flush();
        const std::string header = localHeader(sheet);
        // Seek back, rewrite the header with the CRC and sizes, then return to the end so the
        // parts are appended.
        if (!file.seek(qint64(sheet.offset)) || file.write(header.data(), qint64(header.size())) != qint64(header.size())
            || !file.seek(qint64(offset)))
            fail();
        // The sheet is pushed first, so it heads the central directory even though its data comes
        // before the parts.
        entries.push_back(sheet);
    }

    // ------------------------------------------------------------------ the other parts
    std::string styleSheet() const
    {
        // Custom number formats get ids from 164, since lower ids are built-in. Equal codes share
        // an id: formats none, "#,##0.00", "hh:mm:ss", "#,##0.00" give 0, 164, 165, 164.
        std::vector<QString> codes;  // custom number formats, from 164
        std::vector<int> formatIds;
        for (const Style& s : styles) {
            int id = 0;
            if (!s.numberFormat.isEmpty()) {
                auto it = std::find(codes.begin(), codes.end(), s.numberFormat);
                id = 164 + int(it - codes.begin());
                if (it == codes.end())
                    codes.push_back(s.numberFormat);
            }
            formatIds.push_back(id);
        }
        std::string x = kXmlHead;
        x += "<styleSheet xmlns=\"";
        x += kMainNs;
        x += "\">";
        if (!codes.empty()) {
            x += "<numFmts count=\"";
            putInt(x, long(codes.size()));
            x += "\">";
            for (std::size_t i = 0; i < codes.size(); ++i) {
                x += "<numFmt numFmtId=\"";
                putInt(x, 164 + long(i));
                x += "\" formatCode=\"";
                putXml(x, codes[i]);
                x += "\"/>";
            }
            x += "</numFmts>";
        }
        // Fonts by number: 0 regular, 1 bold, 2 italic, 3 both.
        x += "<fonts count=\"4\">";
        for (int f = 0; f < 4; ++f) {
            x += "<font>";
            if (f & 1)
                x += "<b/>";
            if (f & 2)
                x += "<i/>";
            x += "<sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
                 "<scheme val=\"minor\"/></font>";
        }
        x += "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"";
        putInt(x, long(styles.size()));
        x += "\">";
        for (std::size_t i = 0; i < styles.size(); ++i) {
            const Style& s = styles[i];
            // The bold and italic bits index the four fonts written above.
            const int font = (s.bold ? 1 : 0) | (s.italic ? 2 : 0);
            x += "<xf numFmtId=\"";
            putInt(x, formatIds[i]);
            x += "\" fontId=\"";
            putInt(x, font);
            x += "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
            if (formatIds[i] != 0)
                x += " applyNumberFormat=\"1\"";
            if (font != 0)
                x += " applyFont=\"1\"";
            // Left writes no alignment element and keeps the default. Any value other than Right
            // is written as center.
            if (s.align == HAlign::Left) {
                x += "/>";
            } else {
                x += " applyAlignment=\"1\"><alignment horizontal=\"";
                x += s.align == HAlign::Right ? "right" : "center";
                x += "\"/></xf>";
            }
        }
        x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
             "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
        return x;
    }

    // Writes the seven fixed parts after the sheet. The worksheet's rId1 in workbook.xml.rels
    // matches r:id in workbook.xml, and rId2 links the styles.
    void writeParts()
    {
        std::string x = kXmlHead;
        x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "</Types>";
        addPart("[Content_Types].xml", x);

        x = kXmlHead;
        x += "<Relationships xmlns=\"";
        x += kPackageRelNs;
        x += "\"><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>";
        addPart("_rels/.rels", x);

        x = kXmlHead;
        x += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
             "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
             "<Application>Velta Documentos</Application><DocSecurity>0</DocSecurity>"
             "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
             "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4>"
             "</vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"1\" "
             "baseType=\"lpstr\"><vt:lpstr>";
        putXml(x, sheetName);
        x += "</vt:lpstr></vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate>"
             "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
             "<AppVersion>12.0000</AppVersion></Properties>";
        addPart("docProps/app.xml", x);

        // The same instant as the zip stamps, converted to UTC with a Z suffix as W3CDTF requires.
        const std::string when =
            now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
        x = kXmlHead;
        x += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
        if (!title.isEmpty()) {
            x += "<dc:title>";
            putXml(x, title);
            x += "</dc:title>";
        }
        x += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when
             + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when
             + "</dcterms:modified></cp:coreProperties>";
        addPart("docProps/core.xml", x);

        x = kXmlHead;
        x += "<workbook xmlns=\"";
        x += kMainNs;
        x += "\" xmlns:r=\"";
        x += kRelNs;
        x += "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets><sheet name=\"";
        putXml(x, sheetName);
        // fullCalcOnLoad asks the opening application to recalculate the workbook.
        x += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
        addPart("xl/workbook.xml", x);

        x = kXmlHead;
        x += "<Relationships xmlns=\"";
        x += kPackageRelNs;
        x += "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
             "</Relationships>";
        addPart("xl/_rels/workbook.xml.rels", x);

        // The style sheet is built last of the parts, from every style added up to finish().
        addPart("xl/styles.xml", styleSheet());
    }
};

// Opens and truncates the file at once; if that fails, fail() throws before any other call can be
// made.
XlsxWriter::XlsxWriter(const QString& path, const QString& sheetName, const Options& options)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->options = options;
    d->sheetName = sheetName;
    d->out.reserve(kFileBuffer + (1u << 16));
    d->xml.reserve(kSheetChunk + (1u << 12));
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        d->fail();
}

XlsxWriter::~XlsxWriter() = default;

// Read only when finish() writes core.xml, so it can be set at any point before that.
void XlsxWriter::setTitle(const QString& title) { d->title = title; }

// Width in characters, per column; columns never set stay 0 and keep the default width.
void XlsxWriter::setColumnWidth(int column, double width)
{
    if (d->sheetStarted)
        throw std::logic_error("column widths come before the rows");
    if (column < 0 || column >= kMaxColumns)
        throw std::logic_error("a column beyond the last");
    if (d->widths.size() <= std::size_t(column))
        d->widths.resize(std::size_t(column) + 1);
    d->widths[std::size_t(column)] = width;
}

// Linear search, so the same look always maps to the same index and the style sheet holds no
// duplicates. Index 0 is returned for a default Style.
int XlsxWriter::addStyle(const Style& style)
{
    for (std::size_t i = 0; i < d->styles.size(); ++i) {
        const Style& s = d->styles[i];
        if (s.bold == style.bold && s.italic == style.italic && s.align == style.align
            && s.numberFormat == style.numberFormat)
            return int(i);
    }
    d->styles.push_back(style);
    return int(d->styles.size()) - 1;
}

// Rows are 0-based here and written 1-based in r. Gaps are allowed, and skipped rows are simply
// absent from the file.
void XlsxWriter::startRow(int row)
{
    if (row <= d->lastRow || row >= kMaxRows)
        throw std::logic_error("rows out of order or beyond the last row");
    if (!d->sheetStarted)
        d->startSheet();
    d->endRow();
    d->lastRow = row;
    d->lastColumn = -1;
    d->rowName.clear();
    putInt(d->rowName, row + 1);
    d->xml += "<row r=\"";
    d->xml += d->rowName;
    d->xml += "\">";
    d->inRow = true;
}

void XlsxWriter::writeNumber(int column, double value, int style)
{
    // Checked before cellStart, so a rejected value leaves no half-written cell behind.
    if (!std::isfinite(value))
        throw std::logic_error("a number cell must be finite");
    d->cellStart(column, style);
    d->xml += "><v>";
    char buf[32];
    // std::to_chars with no format gives the shortest text that reads back as the same double.
    d->xml.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    d->xml += "</v></c>";
}

void XlsxWriter::writeText(int column, QStringView text, int style)
{
    // Texts longer than kMaxTextLength UTF-16 units are cut. A high surrogate left at the cut is
    // dropped so the text does not end in half a pair.
    if (text.size() > kMaxTextLength) {
        qsizetype n = kMaxTextLength;
        if (text[n - 1].isHighSurrogate())
            --n;
        text = text.left(n);
    }
    d->cellStart(column, style);
    // Leading or trailing whitespace needs xml:space="preserve", otherwise readers may strip it.
    const bool keepSpace = !text.isEmpty() && (isXmlSpace(text.front()) || isXmlSpace(text.back()));
    d->xml += keepSpace ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    putXml(d->xml, text);
    d->xml += "</t></is></c>";
}

// The order matters: the sheet must be done before the parts are appended after it, and the
// central directory needs the offsets of all entries.
void XlsxWriter::finish()
{
    d->finishSheet();
    d->writeParts();
    d->writeCentralDirectory();
    d->flush();
    // Flushing and then checking after close catches write errors that surface only at that point.
    if (!d->file.flush())
        d->fail();
    d->file.close();
    if (d->file.error() != QFileDevice::NoError)
        d->fail();
}

} // namespace velta::report
