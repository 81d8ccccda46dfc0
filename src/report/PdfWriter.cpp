/*
 * Writes a rendered Document to a PDF file page by page. addPage turns each page's items into a
 * compressed content stream at once, and finish writes what is only known at the end: the
 * page-count texts, the embedded font subsets, the shared resources, the page tree, catalog,
 * information and cross-reference table. Impl holds the output buffer with every object's byte
 * offset, the fonts and images met so far, and the page-count texts set aside by pageContent. Each
 * font is a TrueType subset that keeps its glyph numbers, so content streams name glyphs by index
 * through Identity-H, with a ToUnicode map for text extraction. The constructor opens the file,
 * addPage is called for each page in order, and finish commits the file, so nothing appears at the
 * path before that.
 */
#include "report/PdfWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velta::report {

namespace {

// There are 72 points and 2540 hundredths of a millimetre to the inch, so an A4 width of 21000
// becomes 21000 * 72 / 2540 ≈ 595.28 pt.
constexpr double kPt = 72.0 / 2540.0;  // points per 1/100 mm

// ------------------------------------------------------------------ number output

void putNumber(std::string& out, double v)
{
    char buf[32];
    // Values that would print as 0.00 or -0.00 are written as 0, so no "-0" reaches the stream.
    if (std::fabs(v) < 0.005)
        v = 0;
    // std::to_chars ignores the locale, so the decimal separator is always a point; with two fixed
    // decimals 12.5 first prints as "12.50".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    // Trim the zeros a fixed two-decimal number may end with.
    char* end = r.ptr;
    // Trailing zeros go, then a bare point: "12.50" becomes "12.5" and "3.00" becomes "3".
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    out.append(buf, end);
}

void putInt(std::string& out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Each number is followed by one space, so the operator can be appended right after it:
// putNumbers(out, 1, 2) and then "m" gives "1 2 m".
template <typename... Ts>
void putNumbers(std::string& out, Ts... values)
{
    ((putNumber(out, values), out += ' '), ...);
}

// The components come from QColor as fractions from 0 to 1. `op` is "rg" for the fill colour and
// "RG" for the stroke colour; alpha is not written.
void putColor(std::string& out, const QColor& c, const char* op)
{
    putNumbers(out, c.redF(), c.greenF(), c.blueF());
    out += op;
    out += '\n';
}

// Writes four upper-case hex digits of the low 16 bits, so 42 gives "002A". It is used for glyph
// ids, UTF-16 units and ToUnicode entries.
void putHex4(std::string& out, unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 12) & 15];
    out += digits[(v >> 8) & 15];
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
}

// A text string for the document information: UTF-16BE with its byte order mark, in hex.
std::string pdfTextString(const QString& s)
{
    // QString already holds UTF-16, so characters outside the BMP come out as their two surrogate
    // units with no extra work.
    std::string out = "<FEFF";
    for (QChar c : s)
        putHex4(out, c.unicode());
    out += '>';
    return out;
}

// ------------------------------------------------------------------ big-endian font data

quint16 be16(const QByteArray& b, int at)
{
    // A read past either end gives 0, so a truncated or absent table (an empty QByteArray) reads
    // as zeros and never out of bounds.
    if (at < 0 || at + 2 > b.size())
        return 0;
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint32 be32(const QByteArray& b, int at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

// put16 and put32 append big-endian values; set16 overwrites two bytes in place, and its callers
// keep `at + 1` inside the array.
void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v));
}

void set16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

// This is the sfnt table checksum: the table is padded with zeros to a multiple of four bytes and
// summed as big-endian 32-bit words, with unsigned wrap-around.
quint32 tableChecksum(const QByteArray& t)
{
    quint32 sum = 0;
    QByteArray padded = t;
    // The padding is what the size lacks to reach a multiple of four: a size of 10 gets 2 zero
    // bytes and a size of 12 gets none.
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    for (int i = 0; i < padded.size(); i += 4)
        sum += be32(padded, i);
    return sum;
}

// An sfnt font file from its tables (tag → data).
QByteArray buildSfnt(const std::map<QByteArray, QByteArray>& tables)
{
    // `power` is the largest power of two not above the table count. For 9 tables it is 8 and log2
    // is 3, so searchRange is 128, entrySelector 3 and rangeShift 9 * 16 - 128 = 16.
    const int n = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    // The version 0x00010000 marks a font with TrueType outlines.
    put32(out, 0x00010000);
    put16(out, quint16(n));
    put16(out, quint16(power * 16));
    put16(out, quint16(log2));
    put16(out, quint16(n * 16 - power * 16));
    // Table data starts after the 12-byte header and one 16-byte directory entry per table. Each
    // offset then advances by the table's size rounded up to four bytes, matching the padding
    // appended in the second loop.
    quint32 offset = quint32(12 + 16 * n);
    // std::map walks the tags in ascending byte order, which is the order the directory must list
    // them in. Both loops use that same order, so the offsets line up with the data.
    for (const auto& [tag, data] : tables) {
        // A tag shorter than four bytes is padded with spaces, and a longer one is cut.
        out.append(tag.left(4).leftJustified(4, ' '));
        put32(out, tableChecksum(data));
        put32(out, offset);
        put32(out, quint32(data.size()));
        offset += quint32((data.size() + 3) & ~3);
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        out.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }
    return out;
}

// ------------------------------------------------------------------ fonts

struct Font {
    // Impl::font sets the pixel size to upem, so advances, ascent and the like come back in font
    // units.
    QRawFont raw;     // at a pixel size of one font unit per pixel
    int upem = 1000;
    int id = 0;       // the Type0 font object
    int number = 0;   // /F<number> in content streams
    double ascent = 0, descent = 0, underlinePos = 0, lineThickness = 0;  // font units
    // The table has 65536 entries. Storing glyph + 1 lets 0 mean "not looked up", even though
    // glyph 0 is a valid answer.
    std::vector<quint32> gidOfChar;   // BMP character → glyph + 1 (0: not looked up yet)
    // An entry is -1 until read: loadMetrics fills it from hmtx, and advanceOf asks QRawFont for
    // any left unread.
    std::vector<float> advance;       // per glyph, font units (< 0: not read yet)
    std::vector<quint32> unicodeOf;   // per glyph, the first character drawn with it
    // `used` becomes the keep list of the subset, the /W widths and the ToUnicode entries.
    std::vector<bool> used;
    // Line metrics at a pixel size, as Qt rounds them there (1/100 mm).
    struct Metrics {
        double ascent = 0, descent = 0, leading = 0;
    };
    std::map<int, Metrics> metrics;

    // Copies the font at the requested pixel size, so ascent, descent and leading are the values
    // Qt gives at that size rather than scaled font units. Line spacing then matches Qt's layout.
    // The results are cached per size.
    const Metrics& metricsAt(int pixelSize)
    {
        auto it = metrics.find(pixelSize);
        if (it == metrics.end()) {
            QRawFont r = raw;
            r.setPixelSize(pixelSize);
            it = metrics.emplace(pixelSize, Metrics{r.ascent(), r.descent(), r.leading()}).first;
        }
        return it->second;
    }

    // BMP characters are cached in gidOfChar, while characters beyond the BMP are looked up on
    // every call.
    quint32 glyph(char32_t c)
    {
        if (c < 0x10000) {
            quint32& g = gidOfChar[c];
            if (g == 0)
                g = lookUp(c) + 1;
            return g - 1;
        }
        return lookUp(c);
    }

    // Returns glyph 0 when Qt finds no glyph, or finds an index at or beyond the glyph count taken
    // from maxp. Every returned index can therefore be used with advance, used and unicodeOf.
    quint32 lookUp(char32_t c) const
    {
        QChar chars[2];
        int n = 0;
        if (c >= 0x10000) {
            chars[0] = QChar::highSurrogate(c);
            chars[1] = QChar::lowSurrogate(c);
            n = 2;
        } else {
            chars[0] = QChar(char16_t(c));
            n = 1;
        }
        quint32 out[2] = {0, 0};
        int count = 2;
        if (!raw.glyphIndexesForChars(chars, n, out, &count) || count < 1)
            return 0;
        return out[0] < advance.size() ? out[0] : 0;
    }

    // Kerning pairs of the font's kern table ((left << 16 | right) → font units, sorted), the
    // pairs Qt kerns text with.
    std::vector<std::pair<quint32, float>> kernPairs;

    // Every glyph's advance from the hmtx table, and the kerning pairs; read once per font,
    // so laying out a string touches no outline.
    void loadMetrics()
    {
        // Offset 34 of hhea holds numberOfHMetrics. hmtx has that many 4-byte entries (advance,
        // left side bearing), and later glyphs reuse the last advance: with 3 long metrics, glyph
        // 7 reads the advance at byte 8.
        const QByteArray hhea = raw.fontTable("hhea");
        const QByteArray hmtx = raw.fontTable("hmtx");
        const int longMetrics = be16(hhea, 34);
        // When hhea or hmtx is missing or short, the advances stay -1 and advanceOf reads each one
        // from QRawFont.
        if (longMetrics > 0 && hmtx.size() >= longMetrics * 4) {
            for (std::size_t g = 0; g < advance.size(); ++g)
                advance[g] = float(be16(hmtx, int(std::min<std::size_t>(g, std::size_t(longMetrics) - 1)) * 4));
        }
        // Only kern table version 0 is read; any other version leaves kernPairs empty, so the font
        // is drawn without kerning.
        const QByteArray kern = raw.fontTable("kern");
        if (be16(kern, 0) != 0)
            return;
        int at = 4;
        // Each subtable starts with version, length and coverage. Only subtables with coverage
        // exactly 0x0001 (format 0, horizontal) add pairs.
        for (int t = 0, tables = be16(kern, 2); t < tables && at + 6 <= kern.size(); ++t) {
            const int length = be16(kern, at + 2);
            const int coverage = be16(kern, at + 4);
            if (be16(kern, at) == 0 && coverage == 0x0001) {
                // In format 0 the pair count sits at +6, and the pairs start at +14, six bytes
                // each: left glyph, right glyph, signed value. be32 of the first four bytes is
                // exactly left << 16 | right.
                const int pairs = be16(kern, at + 6);
                for (int i = 0; i < pairs; ++i) {
                    const int p = at + 14 + i * 6;
                    if (p + 6 > kern.size())
                        break;
                    kernPairs.emplace_back(be32(kern, p), float(qint16(be16(kern, p + 4))));
                }
            }
            // A length below 6 would never move `at` forward, so the walk stops there.
            if (length < 6)
                break;
            at += length;
        }
        // The pairs are sorted by key so that kerning() can search them by binary search.
        std::sort(kernPairs.begin(), kernPairs.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    float kerning(quint32 left, quint32 right) const
    {
        if (kernPairs.empty())
            return 0;
        // The key is built the same way as in loadMetrics. A missing pair kerns by 0.
        const quint32 key = (left << 16) | (right & 0xffff);
        const auto it = std::lower_bound(kernPairs.begin(), kernPairs.end(), key,
                                         [](const auto& p, quint32 k) { return p.first < k; });
        return it != kernPairs.end() && it->first == key ? it->second : 0.0f;
    }

    // `g` must be below the glyph count, which lookUp guarantees. Glyphs hmtx did not give are
    // read lazily with design metrics.
    double advanceOf(quint32 g)
    {
        float& a = advance[g];
        if (a < 0) {
            QPointF p;
            raw.advancesForGlyphIndexes(&g, &p, 1, QRawFont::UseDesignMetrics);
            a = float(p.x());
        }
        return a;
    }

    // Only the first character drawn with a glyph is kept, so ToUnicode maps each glyph to a
    // single character.
    void markUsed(quint32 g, char32_t c)
    {
        if (!used[g]) {
            used[g] = true;
            unicodeOf[g] = quint32(c);
        }
    }
};

// One embedded font per family and style (sizes and underline share it). Looked up for every
// text drawn: no string is built for it.
struct FontKey {
    // Point size and underline are left out of the key, so every size of a family and style shares
    // one embedded subset and one /F resource.
    QString family;
    bool bold = false, italic = false;
    explicit FontKey(const FontSpec& f) : family(f.family), bold(f.bold), italic(f.italic) {}
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

// Combines the same three fields that operator== compares, as QHash needs.
size_t qHash(const FontKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.bold, k.italic);
}

// The glyphs a composite glyph is made of.
void addComponents(const QByteArray& glyf, const std::vector<quint32>& loca, quint32 g,
                   std::vector<bool>& keep)
{
    // `g + 1` must index loca, since a glyph's data runs from loca[g] to loca[g + 1].
    if (g + 1 >= loca.size())
        return;
    const int start = int(loca[g]);
    const int end = int(loca[g + 1]);
    // The glyph header is 10 bytes, and a negative contour count marks a composite glyph. Simple
    // and empty glyphs have no components.
    if (end - start < 10 || qint16(be16(glyf, start)) >= 0)
        return;
    int at = start + 10;
    // Each component record is flags and a glyph index, then arguments (4 bytes with flag 0x1,
    // otherwise 2) and an optional transform: 2 bytes for one scale (0x8), 4 for x and y scales
    // (0x40), 8 for a 2x2 matrix (0x80). The walk stops at 256 components or at the glyph's end.
    for (int guard = 0; guard < 256 && at + 4 <= end; ++guard) {
        const quint16 flags = be16(glyf, at);
        const quint16 component = be16(glyf, at + 2);
        // A glyph is marked before it is descended into, so a glyph already kept is not walked
        // again and a chain of components that loops back ends.
        if (component < keep.size() && !keep[component]) {
            keep[component] = true;
            addComponents(glyf, loca, component, keep);
        }
        at += 4 + ((flags & 0x1) ? 4 : 2);
        if (flags & 0x8)
            at += 2;
        else if (flags & 0x40)
            at += 4;
        else if (flags & 0x80)
            at += 8;
        // Flag 0x20 means another component record follows.
        if (!(flags & 0x20))
            break;
    }
}

// A TrueType font holding only the outlines of `used` glyphs (and of their components), with
// every glyph keeping its number, so content streams can name glyphs by their index.
QByteArray subsetTrueType(const QRawFont& raw, std::vector<bool> keep)
{
    const QByteArray head = raw.fontTable("head");
    const QByteArray glyf = raw.fontTable("glyf");
    const QByteArray locaIn = raw.fontTable("loca");
    const QByteArray maxp = raw.fontTable("maxp");
    // head must reach indexToLocFormat at offset 50, and maxp must reach numGlyphs at offset 4. An
    // empty result makes writeFont fail.
    if (head.size() < 54 || glyf.isEmpty() || locaIn.isEmpty() || maxp.size() < 6)
        return {};
    const int glyphs = be16(maxp, 4);
    // indexToLocFormat 1 means 32-bit offsets; format 0 stores 16-bit offsets halved, hence the *
    // 2.
    const bool longLoca = be16(head, 50) == 1;
    std::vector<quint32> loca(std::size_t(glyphs) + 1);
    for (int i = 0; i <= glyphs; ++i)
        loca[std::size_t(i)] = longLoca ? be32(locaIn, i * 4) : quint32(be16(locaIn, i * 2)) * 2;
    // `keep` arrives as the font's `used` list and is sized to the glyph count. Glyph 0 is always
    // kept, since it is drawn for characters the font lacks.
    keep.resize(std::size_t(glyphs), false);
    keep[0] = true;
    for (int g = 0; g < glyphs; ++g)
        if (keep[std::size_t(g)])
            addComponents(glyf, loca, quint32(g), keep);

    QByteArray newGlyf, newLoca;
    // Every glyph keeps its loca entry. A dropped glyph gets an empty range (two equal offsets),
    // so the glyph numbers stay unchanged and the CIDToGIDMap /Identity in writeFont holds.
    for (int g = 0; g < glyphs; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        const quint32 a = loca[std::size_t(g)], b = loca[std::size_t(g) + 1];
        // A range that runs past the end of glyf is left empty.
        if (keep[std::size_t(g)] && b > a && b <= quint32(glyf.size())) {
            newGlyf.append(glyf.constData() + a, int(b - a));
            // Each kept glyph is padded to four bytes, so the next offset stays aligned.
            newGlyf.append(QByteArray((4 - newGlyf.size() % 4) % 4, '\0'));
        }
    }
    // This closing entry ends the last glyph, giving glyphs + 1 entries as loca needs.
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray newHead = head;
    // checkSumAdjustment is a 32-bit field at offset 8, so it is cleared in two halves.
    set16(newHead, 8, 0);  // checkSumAdjustment, not needed inside a PDF
    set16(newHead, 10, 0);
    // The new loca is always written with 32-bit offsets, so the format is set to long to match.
    set16(newHead, 50, 1);

    std::map<QByteArray, QByteArray> tables{{"head", newHead}, {"glyf", newGlyf},
                                           {"loca", newLoca}, {"maxp", maxp}};
    // Metric and hinting tables are copied unchanged when present. No cmap is included, because
    // content streams name glyphs by index.
    for (const char* tag : {"hhea", "hmtx", "cvt ", "fpgm", "prep"}) {
        const QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty())
            tables[QByteArray(tag)] = t;
    }
    return buildSfnt(tables);
}

// The font's PostScript name from its name table (record 6), else family and style.
QString storedPostScriptName(const QRawFont& raw)
{
    // The name table holds the record count at 2 and the string storage offset at 4. Records of 12
    // bytes start at 6: platform, encoding, language, name id, length and offset.
    const QByteArray t = raw.fontTable("name");
    const int count = be16(t, 2), strings = be16(t, 4);
    for (int i = 0; i < count; ++i) {
        const int rec = 6 + i * 12;
        if (rec + 12 > t.size())
            break;
        const int platform = be16(t, rec), nameId = be16(t, rec + 6);
        const int length = be16(t, rec + 8), at = strings + be16(t, rec + 10);
        if (nameId != 6 || at + length > t.size())
            continue;
        // Platforms 0 and 3 store UTF-16BE and are read two bytes per character; platform 1 is
        // read one byte per character as Latin-1. The first usable record with name id 6 wins.
        if (platform == 3 || platform == 0) {
            QString s;
            for (int k = 0; k + 1 < length; k += 2)
                s += QChar(be16(t, at + k));
            return s;
        }
        if (platform == 1)
            return QString::fromLatin1(t.constData() + at, length);
    }
    return raw.familyName() + QLatin1Char('-') + raw.styleName();
}

// Keeps only letters, digits and hyphens, so the name needs no escaping as a PDF name: "My
// Font-Bold" becomes "MyFont-Bold". When nothing is left it becomes "Font".
QByteArray postScriptName(const QRawFont& raw)
{
    QByteArray name;
    for (QChar c : storedPostScriptName(raw))
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'-')
            name += char(c.unicode());
    return name.isEmpty() ? QByteArray("Font") : name;
}

// ------------------------------------------------------------------ compression

class Deflater {
public:
    Deflater() : c_(libdeflate_alloc_compressor(5)) {}
    ~Deflater() { libdeflate_free_compressor(c_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // zlib-wrapped, as FlateDecode reads it.
    const std::string& compress(const char* data, std::size_t size)
    {
        // The returned reference points into out_ and stays valid only until the next compress
        // call. stream() writes it out before anything else is compressed.
        out_.resize(libdeflate_zlib_compress_bound(c_, size));
        const std::size_t n = libdeflate_zlib_compress(c_, data, size, out_.data(), out_.size());
        out_.resize(n);
        return out_;
    }

private:
    libdeflate_compressor* c_;
    std::string out_;
};

} // namespace

// ------------------------------------------------------------------ the writer

struct PdfWriter::Impl {
    // QSaveFile writes to a temporary file and replaces the target only on commit().
    QSaveFile file;  // the file appears complete or not at all
    QString path;
    QString title;
    std::string buffer;        // written to the file in large blocks
    // The count includes buffered bytes, so it is the file position of the next byte written,
    // which beginObject records for the cross-reference table.
    qint64 offset = 0;         // bytes written so far (file + buffer)
    // Indexed by object id. Entry 0 is the free object, and -1 marks an id that is reserved but
    // not yet written.
    std::vector<qint64> objectOffsets{0};
    Deflater deflater;

    QHash<FontKey, Font*> fonts;
    // fontList owns the fonts in creation order, which fixes their /F numbers and the order
    // writeFont runs in.
    std::vector<std::unique_ptr<Font>> fontList;
    // Images are keyed by QImage::cacheKey, so an image shared between pages is written once.
    std::map<qint64, int> images;  // image cache key → XObject
    std::vector<int> imageIds;

    // A page-count text kept for the end: its page and item, and its box and font, shared by
    // the pages that have the same (the text itself is asked of the document when it is
    // finished). One list for the whole file, in page order: a page keeps no list of its own.
    struct PendingText {
        int page = 0;
        std::size_t item = 0;
        std::shared_ptr<const TextItem> text;
    };
    // The last template handed out; it is reused while consecutive page-count texts pass
    // samePlace.
    std::shared_ptr<const TextItem> lastPendingText;
    std::vector<PendingText> pendingTexts;
    struct PageRecord {
        double width = 0, height = 0;  // points
        int content = 0;
    };
    std::deque<PageRecord> pages;

    // Per content stream: the graphics state already set.
    struct State {
        // -1 values and invalid colours mean "not set yet", so the first use of each setting
        // always writes its operator.
        bool inText = false;
        const Font* font = nullptr;
        double fontSize = -1;
        QColor fill, stroke;
        double lineWidth = -1;
        int cap = -1;
    };

    // Reserves an id whose offset is filled in when the object is written. An object can therefore
    // be referenced, as fonts and the page tree are, before it exists in the file.
    int newObject()
    {
        objectOffsets.push_back(-1);
        return int(objectOffsets.size()) - 1;
    }

    void write(const std::string& s) { write(s.data(), s.size()); }
    void write(const char* data, std::size_t size)
    {
        buffer.append(data, size);
        offset += qint64(size);
        // Buffered bytes go to the file once the buffer reaches 1 MiB.
        if (buffer.size() >= (1u << 20))
            flush();
    }
    void flush()
    {
        // A short write throws ReportError, and the file is then never committed.
        if (!buffer.empty() && file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            throw ReportError(QStringLiteral("cannot write the PDF file %1").arg(path));
        buffer.clear();
    }

    void beginObject(int id)
    {
        // The offset is recorded before the "id 0 obj" header, as the cross-reference table needs.
        // The generation is always 0.
        objectOffsets[std::size_t(id)] = offset;
        std::string s;
        putInt(s, id);
        s += " 0 obj\n";
        write(s);
    }
    void object(int id, const std::string& body)
    {
        beginObject(id);
        write(body);
        write("\nendobj\n", 8);
    }
    // /Length is the byte count after compression. extraDict must begin with a space, since it is
    // appended right after the length or the filter.
    void stream(int id, const std::string& data, const std::string& extraDict = {},
                bool compress = true)
    {
        const std::string& bytes = compress ? deflater.compress(data.data(), data.size()) : data;
        std::string dict = "<< /Length ";
        putInt(dict, static_cast<long long>(bytes.size()));
        if (compress)
            dict += " /Filter /FlateDecode";
        dict += extraDict;
        dict += " >>\nstream\n";
        beginObject(id);
        write(dict);
        write(bytes.data(), bytes.size());
        write("\nendstream\nendobj\n", 18);
    }

    Font* font(const FontSpec& spec)
    {
        // Fonts are created on first use per family and style, and later calls return the same
        // Font.
        const FontKey key(spec);
        if (Font* f = fonts.value(key))
            return f;
        auto f = std::make_unique<Font>();
        // Throws when Qt cannot give raw font data, before anything is drawn with the font.
        f->raw = QRawFont::fromFont(modelFont(spec));
        if (!f->raw.isValid())
            throw ReportError(QStringLiteral("the font %1 cannot be embedded").arg(spec.family));
        // units per em is taken as at least 16. Setting the pixel size to it makes every QRawFont
        // metric come out in font units.
        f->upem = std::max(16, int(f->raw.unitsPerEm()));
        f->raw.setPixelSize(f->upem);
        f->ascent = f->raw.ascent();
        f->descent = f->raw.descent();
        f->underlinePos = f->raw.underlinePosition();
        // The line thickness is at least one unit, so an underline always has some height.
        f->lineThickness = std::max(1.0, f->raw.lineThickness());
        const QByteArray maxp = f->raw.fontTable("maxp");
        // The glyph count from maxp is at least 1, so the vectors always have room for glyph 0.
        const int glyphs = std::max(1, int(be16(maxp, 4)));
        f->gidOfChar.assign(0x10000, 0);
        f->advance.assign(std::size_t(glyphs), -1.0f);
        f->loadMetrics();
        f->unicodeOf.assign(std::size_t(glyphs), 0);
        f->used.assign(std::size_t(glyphs), false);
        // The object id is reserved now, and the object itself is written by writeFont in finish.
        // The number follows creation order: /F1, /F2 and so on.
        f->id = newObject();
        f->number = int(fontList.size()) + 1;
        Font* out = f.get();
        fonts.insert(key, out);
        fontList.push_back(std::move(f));
        return out;
    }

    // ---------------------------------------------------------------- page content

    void endText(std::string& out, State& st)
    {
        // Path, image and q/Q operators may not appear between BT and ET, so every item that is
        // not text closes the text object first.
        if (st.inText) {
            out += "ET\n";
            st.inText = false;
        }
    }

    void setFill(std::string& out, State& st, const QColor& c)
    {
        // The operator is written only when the colour differs from the one already set in this
        // stream.
        if (st.fill != c) {
            putColor(out, c, "rg");
            st.fill = c;
        }
    }

    void setStroke(std::string& out, State& st, const QColor& c, double width, int cap)
    {
        if (st.stroke != c) {
            putColor(out, c, "RG");
            st.stroke = c;
        }
        if (st.lineWidth != width) {
            putNumber(out, width);
            out += " w\n";
            st.lineWidth = width;
        }
        // Lines use cap 0, butt ends. Rectangles use cap 2 with miter join 0, so frame corners
        // come out square.
        if (st.cap != cap) {
            putInt(out, cap);
            out += cap == 2 ? " J 0 j\n" : " J\n";
            st.cap = cap;
        }
    }

    // A line of text as glyphs: each glyph's kerning against the next one (font units) and
    // the width with kerning (1/100 mm). A line running far past any sheet is kept only as far
    // as a sheet could show it.
    struct Shaped {
        // kern[i] applies between glyph i and glyph i + 1, and chars runs parallel to glyphs for
        // markUsed.
        std::vector<quint32> glyphs;
        std::vector<char32_t> chars;
        std::vector<float> kern;
        double width = 0;
    };
    // The member is reused by each call, so a reference returned by shape() is valid only until
    // the next call.
    Shaped shaped;

    const Shaped& shape(Font& f, double scale, const QString& text)
    {
        Shaped& out = shaped;
        out.glyphs.clear();
        out.chars.clear();
        double natural = 0;
        // Stops once the width reaches 1e6 units (10 m); the characters after that are neither
        // shaped nor drawn.
        for (qsizetype i = 0; i < text.size() && natural * scale < 1e6; ++i) {
            char32_t c = text[i].unicode();
            // A surrogate pair becomes one code point and the low unit is skipped. An unpaired
            // surrogate passes through as its own value.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
                ++i;
            } else if (c == u'\t' || c == u'\r' || c == 0x2028) {
                c = u' ';
            }
            const quint32 g = f.glyph(c);
            out.glyphs.push_back(g);
            out.chars.push_back(c);
            natural += f.advanceOf(g);
        }
        const int n = int(out.glyphs.size());
        out.kern.assign(std::size_t(n), 0.0f);
        // Kerned as Qt lays text out: only the differences are written.
        double width = natural;
        for (int i = 0; i + 1 < n; ++i) {
            const float k = f.kerning(out.glyphs[std::size_t(i)], out.glyphs[std::size_t(i) + 1]);
            out.kern[std::size_t(i)] = k;
            width += k;
        }
        // Converts to 1/100 mm with scale = pixelSize / upem: with upem 2048 and pixel size 353, a
        // natural width of 10240 units gives 1765 (17.65 mm).
        out.width = width * scale;
        return out;
    }

    // One shaped line with its left end at x and its baseline at y (1/100 mm).
    void drawLine(std::string& out, State& st, Font& f, double pixelSize, const Shaped& line,
                  double x, double baseline, double pageHeight, bool underline)
    {
        // An empty line draws nothing and does not open a text object.
        if (line.glyphs.empty())
            return;
        const double scale = pixelSize / f.upem;
        if (!st.inText) {
            out += "BT\n";
            st.inText = true;
        }
        // The font size goes from 1/100 mm to points. 10 pt text has pixelSize round(352.78) =
        // 353, which gives 10.006 pt, the size Qt draws at.
        const double size = pixelSize * kPt;
        if (st.font != &f || st.fontSize != size) {
            out += "/F";
            putInt(out, f.number);
            out += ' ';
            putNumber(out, size);
            out += " Tf\n";
            st.font = &f;
            st.fontSize = size;
        }
        // The text matrix only translates. y is flipped because the model counts from the top and
        // PDF from the bottom: a baseline at 2000 on a page 29700 high lands at 27700 * kPt ≈
        // 785.2 pt.
        out += "1 0 0 1 ";
        putNumbers(out, x * kPt, (pageHeight - baseline) * kPt);
        bool kerned = false;
        for (float k : line.kern)
            kerned = kerned || std::fabs(k) > 0.01f;
        // TJ is used only when some pair is kerned; otherwise the line is a plain Tj string.
        out += kerned ? "Tm [<" : "Tm <";
        const double toThousandths = 1000.0 / f.upem;
        for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
            const quint32 g = line.glyphs[i];
            f.markUsed(g, line.chars[i]);
            putHex4(out, g);
            const float k = line.kern[i];
            // TJ numbers are thousandths of an em subtracted from the position, so the kerning is
            // negated: with upem 2048, a kern of -102 units writes 49.8, moving the next glyph
            // left.
            if (std::fabs(k) > 0.01f && i + 1 < line.glyphs.size()) {
                out += "> ";
                putNumber(out, -k * toThousandths);
                out += " <";
            }
        }
        out += kerned ? ">] TJ\n" : "> Tj\n";
        // The underline is a filled rectangle the shaped width of the line, drawn outside the text
        // object. It is centred on the font's underline position below the baseline, and PDF needs
        // its bottom edge.
        if (underline) {
            endText(out, st);
            const double thickness = f.lineThickness * scale;
            const double top = baseline + f.underlinePos * scale - thickness / 2;
            putNumbers(out, x * kPt, (pageHeight - top - thickness) * kPt, line.width * kPt,
                       thickness * kPt);
            out += "re f\n";
        }
    }

    // The lines a text box shows: its own line breaks, and word wrapping when asked for.
    static QStringList linesOf(QString text, bool wrap, double width, const QFont& qfont)
    {
        text.remove(u'\r');
        if (!wrap)
            return text.split(u'\n');
        // Line separators make QTextLayout break there while keeping one paragraph.
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, qfont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString s = text.mid(line.textStart(), line.textLength());
            // Trailing spaces and separators are dropped, so they do not count in the width used
            // for right and centre alignment.
            while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar::LineSeparator))
                s.chop(1);
            lines << s;
        }
        layout.endLayout();
        return lines;
    }

    void drawText(std::string& out, State& st, const TextItem& t, const QString& text,
                  double pageHeight)
    {
        Font& f = *font(t.font);
        // The point size becomes 1/100 mm: 12 pt gives round(423.33) = 423, and the result is
        // never below 1.
        const double pixelSize = std::max(1, qRound(t.font.pointSize * 2540.0 / 72.0));
        const double scale = pixelSize / f.upem;
        const Font::Metrics& m = f.metricsAt(int(pixelSize));
        const double ascent = m.ascent, descent = m.descent, leading = m.leading;
        if (t.clip) {
            // Cut to what its box shows: drawn inside the box only. The state set inside
            // q ... Q is gone after it, so it is set again from scratch.
            endText(out, st);
            // "q" saves the graphics state, and "re W n" makes the box the clipping path without
            // painting it. The box's PDF y is taken from its bottom edge.
            out += "q ";
            putNumbers(out, t.rect.x * kPt, (pageHeight - t.rect.bottom()) * kPt,
                       t.rect.width * kPt, t.rect.height * kPt);
            out += "re W n\n";
            st = State();
        }
        // Runs on every way out of drawText, exceptions included, closing the text object and
        // restoring the state after the lines.
        const auto unclip = qScopeGuard([&] {
            if (t.clip) {
                endText(out, st);
                out += "Q\n";
                st = State();
            }
        });
        setFill(out, st, t.color);
        // A single unwrapped line skips QTextLayout altogether.
        const bool simple = !t.wrap && !text.contains(u'\n');
        const QStringList lines = simple
            ? QStringList{text}
            : linesOf(text, t.wrap, t.rect.width, modelFont(t.font));
        // Line tops as Qt places them: whole units apart, the leading between lines.
        std::vector<double> tops;
        // Starting at -leading puts the first top at ceil(0) = 0. With ascent 300.4, descent 80.2
        // and no leading, three lines get tops 0, 381 and 762, and blockHeight ends at 1142.6.
        double blockHeight = -leading;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            blockHeight = std::ceil(blockHeight + leading);
            tops.push_back(blockHeight);
            blockHeight += ascent + descent;
        }
        double y0 = t.rect.y;
        // A block taller than its box starts above the box's top when centred or bottom-aligned.
        if (t.valign == VAlign::Middle)
            y0 += (t.rect.height - blockHeight) / 2;
        else if (t.valign == VAlign::Bottom)
            y0 += t.rect.height - blockHeight;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const double y = y0 + tops[std::size_t(i)];
            const Shaped& glyphs = shape(f, scale, line);
            double x = t.rect.x;
            if (t.align != HAlign::Left) {
                const double w = glyphs.width;
                // The shaped width decides the offset, so a line wider than its box starts left of
                // the box's left edge.
                x += t.align == HAlign::Right ? t.rect.width - w : (t.rect.width - w) / 2;
            }
            // The baseline sits one ascent below the line's top.
            drawLine(out, st, f, pixelSize, glyphs, x, y + ascent, pageHeight, t.font.underline);
        }
    }

    int image(const QImage& source)
    {
        const auto found = images.find(source.cacheKey());
        if (found != images.end())
            return found->second;
        const bool alpha = source.hasAlphaChannel();
        // QImage rows may carry padding, so only width * 3 bytes of each row are copied, which
        // gives the tightly packed samples the image stream declares.
        const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
        std::string pixels;
        pixels.reserve(std::size_t(rgb.width()) * std::size_t(rgb.height()) * 3);
        for (int y = 0; y < rgb.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)),
                          std::size_t(rgb.width()) * 3);
        int mask = 0;
        // Alpha goes into a separate DeviceGray soft mask. It is written first, so its id is known
        // for /SMask.
        if (alpha) {
            const QImage a = source.convertToFormat(QImage::Format_Alpha8);
            std::string alphaBytes;
            for (int y = 0; y < a.height(); ++y)
                alphaBytes.append(reinterpret_cast<const char*>(a.constScanLine(y)),
                                  std::size_t(a.width()));
            mask = newObject();
            std::string dict = " /Type /XObject /Subtype /Image /Width ";
            putInt(dict, a.width());
            dict += " /Height ";
            putInt(dict, a.height());
            dict += " /ColorSpace /DeviceGray /BitsPerComponent 8";
            stream(mask, alphaBytes, dict);
        }
        const int id = newObject();
        std::string dict = " /Type /XObject /Subtype /Image /Width ";
        putInt(dict, rgb.width());
        dict += " /Height ";
        putInt(dict, rgb.height());
        dict += " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true";
        if (mask) {
            dict += " /SMask ";
            putInt(dict, mask);
            dict += " 0 R";
        }
        stream(id, pixels, dict);
        // The image is cached only after its streams are written, under the same cacheKey looked
        // up above.
        images.emplace(source.cacheKey(), id);
        imageIds.push_back(id);
        return id;
    }

    static bool samePlace(const TextItem& a, const TextItem& b)
    {
        // Compares the box, font, alignments, wrapping and colour. Page-count texts equal in these
        // share one kept template.
        return a.rect == b.rect && a.font == b.font && a.align == b.align && a.valign == b.valign
            && a.wrap == b.wrap && a.color == b.color;
    }

    // Without `pending` or `doc`, page-count texts are drawn with the text they hold now.
    std::string pageContent(const Page& page, const Document* doc, std::vector<PendingText>* pending,
                            int pageIndex)
    {
        std::string out;
        out.reserve(64 * 1024);
        State st;
        const double h = page.height;
        for (std::size_t i = 0; i < page.items.size(); ++i) {
            const PageItem& item = page.items[i];
            if (const auto* t = std::get_if<TextItem>(&item)) {
                // A page-count text is not drawn here, because the count is known only when the
                // report ends. Its page, its item index and a template with the text cleared are
                // recorded, and finish draws it into an extra stream.
                if (t->pageCountPending && pending && doc) {
                    if (!lastPendingText || !samePlace(*lastPendingText, *t)) {
                        // A new template is made only when the layout differs from the last one,
                        // so pages with their page count in the same place share one TextItem.
                        auto kept = std::make_shared<TextItem>(*t);
                        kept->text.clear();
                        lastPendingText = std::move(kept);
                    }
                    pending->push_back({pageIndex, i, lastPendingText});
                    continue;
                }
                drawText(out, st, *t, t->text, h);
            } else if (const auto* l = std::get_if<LineItem>(&item)) {
                // A line with no pen is skipped.
                if (l->pen <= 0)
                    continue;
                endText(out, st);
                setStroke(out, st, l->color, l->pen * kPt, 0);
                putNumbers(out, l->x1 * kPt, (h - l->y1) * kPt);
                out += "m ";
                putNumbers(out, l->x2 * kPt, (h - l->y2) * kPt);
                out += "l S\n";
            } else if (const auto* r = std::get_if<RectItem>(&item)) {
                endText(out, st);
                // PDF's "re" takes the lower-left corner, so y comes from the rectangle's bottom
                // edge.
                const double x = r->rect.x * kPt, y = (h - r->rect.bottom()) * kPt;
                const double w = r->rect.width * kPt, rh = r->rect.height * kPt;
                // The fill is painted before the frame so the frame lies on top. Invalid or fully
                // transparent fills are skipped.
                if (r->fill.isValid() && r->fill.alpha() > 0) {
                    setFill(out, st, r->fill);
                    putNumbers(out, x, y, w, rh);
                    out += "re f\n";
                }
                if (r->pen > 0) {
                    setStroke(out, st, r->color, r->pen * kPt, 2);
                    putNumbers(out, x, y, w, rh);
                    out += "re S\n";
                }
            } else if (const auto* im = std::get_if<ImageItem>(&item)) {
                if (im->image.isNull())
                    continue;
                endText(out, st);
                const int id = image(im->image);
                // The target may differ from the box by scale mode, so drawing is clipped to the
                // box. "cm" then maps the image's unit square onto the target: width, height,
                // left, bottom.
                const QRectF target = imageTarget(*im);
                out += "q ";
                putNumbers(out, im->rect.x * kPt, (h - im->rect.bottom()) * kPt,
                           im->rect.width * kPt, im->rect.height * kPt);
                out += "re W n ";
                putNumbers(out, target.width() * kPt, 0.0, 0.0, target.height() * kPt,
                           target.x() * kPt, (h - target.bottom()) * kPt);
                out += "cm /Im";
                putInt(out, id);
                out += " Do Q\n";
            }
        }
        // The text object is closed at the end, so each stream leaves BT and ET balanced.
        endText(out, st);
        return out;
    }

    // ---------------------------------------------------------------- the end of the file

    void writeFont(Font& f)
    {
        // Only fonts with TrueType outlines (a glyf table) can be embedded; this is the same test
        // pdfCanEmbed answers ahead of time.
        const QByteArray glyf = f.raw.fontTable("glyf");
        if (glyf.isEmpty())
            throw ReportError(QStringLiteral("the font %1 has no TrueType outlines to embed")
                                  .arg(f.raw.familyName()));
        const QByteArray data = subsetTrueType(f.raw, f.used);
        if (data.isEmpty())
            throw ReportError(QStringLiteral("the font %1 cannot be embedded")
                                  .arg(f.raw.familyName()));

        // A subset's name starts with a tag of six capitals that depends on the glyphs kept.
        QCryptographicHash hash(QCryptographicHash::Md5);
        // The tag comes from an MD5 of the PostScript name and each used glyph index, so different
        // subsets get different tags. Each of the first six digest bytes is taken mod 26: a byte
        // of 200 gives 18, 'S'.
        hash.addData(postScriptName(f.raw));
        for (std::size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g])
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(&g), sizeof g));
        const QByteArray digest = hash.result();
        std::string name;
        for (int i = 0; i < 6; ++i)
            name += char('A' + quint8(digest[i]) % 26);
        name += '+';
        name += postScriptName(f.raw).toStdString();

        // Font units become PDF glyph space of 1000 per em: with upem 2048, an advance of 1139
        // becomes 556.
        const double k = 1000.0 / f.upem;
        const QByteArray head = f.raw.fontTable("head");
        // Four more ids are reserved here; f.id was reserved when the font was created.
        const int fileId = newObject(), descriptorId = newObject(), cidId = newObject(),
                  toUnicodeId = newObject();

        // /Length1 is the uncompressed size of the font file.
        std::string ffDict = " /Length1 ";
        putInt(ffDict, data.size());
        stream(fileId, std::string(data.constData(), std::size_t(data.size())), ffDict);

        std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags ";
        const bool italic = f.raw.style() != QFont::StyleNormal;
        // Flag 32 marks a nonsymbolic font, and 64 is added for any style other than normal.
        putInt(d, 32 | (italic ? 64 : 0));
        d += " /FontBBox [";
        // Bytes 36 to 42 of head hold xMin, yMin, xMax and yMax as signed 16-bit values.
        for (int at : {36, 38, 40, 42}) {
            putInt(d, qRound(qint16(be16(head, at)) * k));
            d += ' ';
        }
        d += "] /ItalicAngle ";
        putInt(d, italic ? -12 : 0);
        d += " /Ascent ";
        putInt(d, qRound(f.ascent * k));
        d += " /Descent ";
        // QRawFont gives descent as a positive distance, while PDF wants it negative.
        putInt(d, -qRound(f.descent * k));
        d += " /CapHeight ";
        putInt(d, qRound(f.raw.capHeight() * k));
        d += " /StemV ";
        // StemV is not measured; it is chosen by weight.
        putInt(d, f.raw.weight() >= QFont::Bold ? 140 : 80);
        d += " /FontFile2 ";
        putInt(d, fileId);
        d += " 0 R >>";
        object(descriptorId, d);

        std::string w = "[";
        // /W lists each used glyph on its own as "g [width]".
        for (std::size_t g = 0; g < f.used.size(); ++g) {
            if (!f.used[g])
                continue;
            putInt(w, static_cast<long long>(g));
            w += " [";
            putInt(w, qRound(f.advanceOf(quint32(g)) * k));
            w += "] ";
        }
        w += ']';
        std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
            + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
              " /FontDescriptor ";
        putInt(cid, descriptorId);
        // CIDToGIDMap /Identity makes each CID the glyph index, matching the subset that keeps its
        // numbering and the glyph indexes in content streams.
        cid += " 0 R /CIDToGIDMap /Identity /W " + w + " >>";
        object(cidId, cid);

        // The ToUnicode CMap maps the 2-byte codes back to characters, so text can be copied and
        // searched.
        std::string cmap
            = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
              "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::size_t> mapped;
        for (std::size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g] && f.unicodeOf[g] != 0)
                mapped.push_back(g);
        // bfchar blocks hold at most 100 entries, so 250 mapped glyphs give blocks of 100, 100 and
        // 50.
        for (std::size_t i = 0; i < mapped.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
            putInt(cmap, static_cast<long long>(n));
            cmap += " beginbfchar\n";
            for (std::size_t j = i; j < i + n; ++j) {
                cmap += '<';
                putHex4(cmap, unsigned(mapped[j]));
                cmap += "> <";
                const char32_t u = f.unicodeOf[mapped[j]];
                // A character beyond the BMP is written as its UTF-16BE surrogate pair.
                if (u >= 0x10000) {
                    putHex4(cmap, QChar::highSurrogate(u));
                    putHex4(cmap, QChar::lowSurrogate(u));
                } else {
                    putHex4(cmap, unsigned(u));
                }
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        stream(toUnicodeId, cmap);

        // With Identity-H, the 2-byte codes in content streams are the CIDs themselves.
        std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name
            + " /Encoding /Identity-H /DescendantFonts [";
        putInt(type0, cidId);
        type0 += " 0 R] /ToUnicode ";
        putInt(type0, toUnicodeId);
        type0 += " 0 R >>";
        object(f.id, type0);
    }
};

bool pdfCanEmbed(const FontSpec& font)
{
    // Results are cached per family and style for the life of the program.
    static QHash<FontKey, bool> known;
    const FontKey key(font);
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const QRawFont raw = QRawFont::fromFont(modelFont(font));
    // The same conditions that Impl::font and writeFont check: Qt gives valid raw font data, and
    // it holds TrueType outlines.
    const bool ok = raw.isValid() && !raw.fontTable("glyf").isEmpty();
    known.insert(key, ok);
    return ok;
}

PdfWriter::PdfWriter(const QString& path, const QString& title) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->title = title;
    d->file.setFileName(path);
    // Throws when the file cannot be opened for writing.
    if (!d->file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("cannot write the PDF file %1").arg(path));
    // Objects 1 to 3: catalog, page tree and information, written at the end.
    for (int i = 0; i < 3; ++i)
        d->newObject();
    // The second comment line holds bytes above 127, the usual marker that the file is binary.
    d->write(std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::pagesWritten() const
{
    return int(d->pages.size());
}

void PdfWriter::addPage(const Document& doc, int index)
{
    // The page is unpacked once and its content streamed at once; only its size and content id are
    // kept.
    const PageRef ref = doc.page(index);
    const Page& page = *ref;
    Impl::PageRecord rec;
    rec.width = page.width * kPt;
    rec.height = page.height * kPt;
    rec.content = d->newObject();
    // Page-count records take the writer's own page count as the page index, and finish looks
    // pages up in `doc` by it. Pages must therefore be added in document order from index 0.
    d->stream(rec.content, d->pageContent(page, &doc, &d->pendingTexts, int(d->pages.size())));
    d->pages.push_back(rec);
}

void PdfWriter::finish(const Document& doc)
{
    // A file with no pages is refused, and the file is not committed.
    if (d->pages.empty())
        throw ReportError(QStringLiteral("the report has no pages to write"));
    // Holds each page's extra page-count stream, or 0 when the page has none.
    std::vector<int> pendingContent(d->pages.size(), 0);
    // pendingTexts is in page order, so each pass of the inner loop takes one page's run of
    // records.
    for (auto pt = d->pendingTexts.cbegin(); pt != d->pendingTexts.cend();) {
        const int p = pt->page;
        std::string out;
        Impl::State st;
        // The page height goes back to 1/100 mm, because drawText works in model units.
        const double h = d->pages[std::size_t(p)].height / kPt;
        for (; pt != d->pendingTexts.cend() && pt->page == p; ++pt) {
            // When the document gives no page-count text, the item's own text is used if the page
            // still holds that item.
            QString text = doc.pageCountText(p, pt->item);
            if (text.isEmpty())
                if (const PageRef page = doc.page(p); page->items.size() > pt->item)
                    text = std::get<TextItem>(page->items[pt->item]).text;
            d->drawText(out, st, *pt->text, text, h);
        }
        d->endText(out, st);
        // One extra stream per page, listed after the page's content, so these texts are drawn on
        // top.
        pendingContent[std::size_t(p)] = d->newObject();
        d->stream(pendingContent[std::size_t(p)], out);
    }
    // Fonts are written only after all text, page counts included, has been drawn, so each subset,
    // its widths and its ToUnicode map cover every glyph used.
    for (auto& f : d->fontList)
        d->writeFont(*f);

    // One resource dictionary, listing every font and image, is shared by all pages.
    const int resourcesId = d->newObject();
    std::string res = "<< /ProcSet [/PDF /Text /ImageC] /Font <<";
    for (const auto& f : d->fontList) {
        res += " /F";
        putInt(res, f->number);
        res += ' ';
        putInt(res, f->id);
        res += " 0 R";
    }
    res += " >> /XObject <<";
    for (int id : d->imageIds) {
        res += " /Im";
        putInt(res, id);
        res += ' ';
        putInt(res, id);
        res += " 0 R";
    }
    res += " >> >>";
    d->object(resourcesId, res);

    std::string kids;
    for (std::size_t p = 0; p < d->pages.size(); ++p) {
        const auto& rec = d->pages[p];
        const int id = d->newObject();
        // Parent 2 is the page tree reserved by the constructor. MediaBox is in points.
        std::string o = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
        putNumbers(o, rec.width, rec.height);
        o += "] /Resources ";
        putInt(o, resourcesId);
        o += " 0 R /Contents ";
        if (pendingContent[p]) {
            o += '[';
            putInt(o, rec.content);
            o += " 0 R ";
            putInt(o, pendingContent[p]);
            o += " 0 R]";
        } else {
            putInt(o, rec.content);
            o += " 0 R";
        }
        o += " >>";
        d->object(id, o);
        putInt(kids, id);
        kids += " 0 R ";
    }
    std::string tree = "<< /Type /Pages /Kids [" + kids + "] /Count ";
    putInt(tree, static_cast<long long>(d->pages.size()));
    tree += " >>";
    // Objects 2, 1 and 3 are written now into the slots reserved by the constructor.
    d->object(2, tree);
    d->object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string info = "<< /Creator " + pdfTextString(QStringLiteral("Velta Documentos"))
        + " /Producer " + pdfTextString(QStringLiteral("Velta Documentos"));
    if (!d->title.isEmpty())
        info += " /Title " + pdfTextString(d->title);
    info += " >>";
    d->object(3, info);

    // The offset where the cross-reference table starts, which startxref must give.
    const qint64 xref = d->offset;
    std::string x = "xref\n0 ";
    putInt(x, static_cast<long long>(d->objectOffsets.size()));
    // Object 0 heads the free list, with generation 65535.
    x += "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < d->objectOffsets.size(); ++i) {
        char line[32];  // a classic cross-reference entry: 20 bytes
        // An id reserved but never written is listed at offset 0.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n",
                      static_cast<long long>(std::max<qint64>(0, d->objectOffsets[i])));
        x += line;
    }
    x += "trailer\n<< /Size ";
    putInt(x, static_cast<long long>(d->objectOffsets.size()));
    x += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
    putInt(x, xref);
    x += "\n%%EOF\n";
    d->write(x);
    d->flush();
    // The target file is replaced only here; when an exception ends the writing earlier, the
    // uncommitted QSaveFile is discarded with Impl.
    if (!d->file.commit())
        throw ReportError(QStringLiteral("cannot write the PDF file %1").arg(d->path));
}

} // namespace velta::report
