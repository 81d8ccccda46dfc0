// Reader and writer of the layout text format; docs/layout-format.md describes it.
#include "report/LayoutFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <functional>
#include <utility>

namespace velta::report {

namespace {
QString placeText(int line, const QString& source)
{
    if (line <= 0)
        return source.isEmpty() ? QString() : source + QStringLiteral(": ");
    return (source.isEmpty() ? QStringLiteral("line %1: ") : source + QStringLiteral(", line %1: "))
        .arg(line);
}
} // namespace

// The user-facing text carries the prefix, while line() and message() keep the parts apart, so
// readLayoutFile can rebuild the error with a file name.
LayoutError::LayoutError(int line, const QString& message, const QString& source)
    : ReportError(placeText(line, source) + message), line_(line), message_(message)
{
}

namespace {

constexpr Mm100 kMaxLength = 1000000;  // 10 m
constexpr int kMaxDepth = 16;          // nested sections
// One below the largest int, so Layout::nextId's largest id plus one still fits in an int.
constexpr int kMaxId = 2147483646;

// ---------------------------------------------------------------------------------------------
// Enumerations and their words.

template <typename E>
struct Words {
    // Pairs each enumerator with its word in the text. The same table serves writing through
    // wordOf and reading through word, so both sides spell a value alike.
    std::initializer_list<std::pair<E, const char*>> list;
};

const Words<PaperSize> kPaper{{{PaperSize::A4, "a4"}, {PaperSize::Letter, "letter"},
                               {PaperSize::Custom, "custom"}}};
const Words<Orientation> kOrientation{
    {{Orientation::Portrait, "portrait"}, {Orientation::Landscape, "landscape"}}};
const Words<HAlign> kAlign{{{HAlign::Left, "left"}, {HAlign::Center, "center"},
                            {HAlign::Right, "right"}}};
const Words<VAlign> kVAlign{{{VAlign::Top, "top"}, {VAlign::Middle, "middle"},
                             {VAlign::Bottom, "bottom"}}};
const Words<SystemValue> kSystem{{{SystemValue::PageNumber, "page"},
                                  {SystemValue::PageCount, "pageCount"},
                                  {SystemValue::PageOfPages, "pageOfPages"},
                                  {SystemValue::PrintDate, "printDate"},
                                  {SystemValue::PrintTime, "printTime"},
                                  {SystemValue::PrintDateTime, "printDateTime"}}};
const Words<TotalFunc> kFunc{{{TotalFunc::Sum, "sum"}, {TotalFunc::Count, "count"},
                              {TotalFunc::Avg, "avg"}, {TotalFunc::Min, "min"},
                              {TotalFunc::Max, "max"}}};
const Words<TotalReset> kReset{{{TotalReset::Report, "report"}, {TotalReset::Page, "page"},
                                {TotalReset::Group, "group"}}};
// The embedded source is spelled layout in the text.
const Words<ImageSource> kSource{{{ImageSource::File, "file"}, {ImageSource::Embedded, "layout"},
                                  {ImageSource::Field, "field"}}};
const Words<ImageScale> kScale{{{ImageScale::Stretch, "stretch"}, {ImageScale::Fit, "fit"},
                                {ImageScale::None, "none"}}};
const Words<ElementKind> kKind{{{ElementKind::Text, "text"}, {ElementKind::Field, "field"},
                                {ElementKind::System, "system"}, {ElementKind::Total, "total"},
                                {ElementKind::Line, "line"}, {ElementKind::Rect, "rect"},
                                {ElementKind::Image, "image"}}};

// Gives an empty string for a value missing from the table.
template <typename E>
QString wordOf(const Words<E>& w, E v)
{
    for (const auto& [e, s] : w.list)
        if (e == v)
            return QString::fromLatin1(s);
    return {};
}

// Text-like kinds take font, alignment, colour and wrap attributes; the others take pen, colour
// and fill. The writer and the reader both split on this.
bool isTextKind(ElementKind k)
{
    return k == ElementKind::Text || k == ElementKind::Field || k == ElementKind::System
           || k == ElementKind::Total;
}

// ---------------------------------------------------------------------------------------------
// Writing.

QString quote(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Formats mm100 as millimetres with at most two decimals and no trailing zero: 1050 gives 10.5,
// 1005 gives 10.05 and 1000 gives 10. Between -1 and 0 mm the integer part is 0 and loses its
// sign, so the minus is put back: -50 gives -0.5.
QString mm(Mm100 v)
{
    QString s = QString::number(v / 100);
    if (v < 0 && v / 100 == 0)
        s.prepend(u'-');
    // frac / 10 is the tenths digit, and frac % 10 is the hundredths digit, which is written only
    // when it is not zero.
    int frac = std::abs(v % 100);
    if (frac) {
        s += u'.';
        s += QString::number(frac / 10);
        if (frac % 10)
            s += QString::number(frac % 10);
    }
    return s;
}

// Used for point sizes: 10.5 becomes 1050 and is written as 10.5. readElement reads it back as a
// length and divides by 100.
QString hundredths(double v) { return mm(Mm100(qRound(v * 100))); }

// An invalid colour is written as none, which color() reads back as an invalid QColor. Valid
// colours come out as lower-case #rrggbb, the only spelling color() accepts.
QString colorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("none"); }

// Builds the text line by line into out. depth counts the open blocks and indents each line by two
// spaces per level; tokenize skips this as leading space.
class Writer {
public:
    QString out;
    int depth = 0;

    void line(const QString& keyword, const QStringList& attrs)
    {
        out += QString(depth * 2, u' ');
        out += keyword;
        for (const auto& a : attrs) {
            out += u' ';
            out += a;
        }
        out += u'\n';
    }
    // depth drops before the line is written, so the end lines up with the keyword that opened the
    // block.
    void end()
    {
        --depth;
        line(QStringLiteral("end"), {});
    }

    static QString attr(const char* key, const QString& value)
    {
        return QString::fromLatin1(key) + u'=' + value;
    }

    // Writes the attributes the reader requires for the kind, plus each optional setting that
    // differs from a default-built Element d. Reading the line back therefore gives the same
    // element.
    void element(const Element& e)
    {
        QStringList a{attr("id", QString::number(e.id))};
        if (!e.name.isEmpty())
            a << attr("name", quote(e.name));
        a << attr("rect", mm(e.rect.x) + u',' + mm(e.rect.y) + u',' + mm(e.rect.width) + u','
                              + mm(e.rect.height));
        const Element d;
        switch (e.kind) {
        case ElementKind::Text:
            a << attr("text", quote(e.text));
            break;
        case ElementKind::Field:
            a << attr("pipeline", quote(e.pipeline)) << attr("field", quote(e.field));
            break;
        case ElementKind::System:
            a << attr("value", wordOf(kSystem, e.system));
            if (!e.text.isEmpty())
                a << attr("text", quote(e.text));
            break;
        case ElementKind::Total:
            a << attr("func", wordOf(kFunc, e.func)) << attr("pipeline", quote(e.pipeline));
            if (!e.field.isEmpty())
                a << attr("field", quote(e.field));
            if (e.reset != d.reset)
                a << attr("reset", wordOf(kReset, e.reset));
            if (e.resetGroup)
                a << attr("group", QString::number(e.resetGroup));
            break;
        case ElementKind::Line:
        case ElementKind::Rect:
            break;
        case ElementKind::Image:
            a << attr("source", wordOf(kSource, e.imageSource));
            if (e.imageSource == ImageSource::File)
                a << attr("file", quote(e.imageFile));
            else if (e.imageSource == ImageSource::Embedded)
                a << attr("data", QString::fromLatin1(e.imageData.toBase64()));
            else
                a << attr("pipeline", quote(e.pipeline)) << attr("field", quote(e.field));
            if (e.scale != d.scale)
                a << attr("scale", wordOf(kScale, e.scale));
            break;
        }
        if (isTextKind(e.kind)) {
            // format is never written for Text elements, matching readElement, which reads format
            // only for the other text-like kinds.
            if (!e.format.isEmpty() && e.kind != ElementKind::Text)
                a << attr("format", quote(e.format));
            if (e.font.family != d.font.family)
                a << attr("font", quote(e.font.family));
            if (e.font.pointSize != d.font.pointSize)
                a << attr("size", hundredths(e.font.pointSize));
            if (e.font.bold)
                a << attr("bold", QStringLiteral("yes"));
            if (e.font.italic)
                a << attr("italic", QStringLiteral("yes"));
            if (e.font.underline)
                a << attr("underline", QStringLiteral("yes"));
            if (e.align != d.align)
                a << attr("align", wordOf(kAlign, e.align));
            if (e.valign != d.valign)
                a << attr("valign", wordOf(kVAlign, e.valign));
            if (e.color != d.color)
                a << attr("color", colorText(e.color));
            if (e.wrap)
                a << attr("wrap", QStringLiteral("yes"));
            if (e.grow)
                a << attr("grow", QStringLiteral("yes"));
        } else {
            // readElement gives images pen 0 before reading pen, so for images the writer compares
            // against 0; for lines and rects it compares against the element default.
            const Mm100 defPen = e.kind == ElementKind::Image ? 0 : d.pen;
            if (e.pen != defPen)
                a << attr("pen", mm(e.pen));
            if (e.lineColor != d.lineColor)
                a << attr("color", colorText(e.lineColor));
            if (e.kind == ElementKind::Rect && e.fill.isValid())
                a << attr("fill", colorText(e.fill));
        }
        line(wordOf(kKind, e.kind), a);
    }

    // repeatDefault must match the default readBand uses for the same keyword, because repeat is
    // written only when it differs. Of the bands written here, only pageHeader passes true.
    void band(const char* keyword, const Band& b, bool repeatDefault)
    {
        QStringList a{attr("id", QString::number(b.id)), attr("height", mm(b.height))};
        if (b.pageBreakBefore)
            a << attr("pageBreakBefore", QStringLiteral("yes"));
        if (b.keepTogether)
            a << attr("keepTogether", QStringLiteral("yes"));
        if (b.repeat != repeatDefault)
            a << attr("repeat", b.repeat ? QStringLiteral("yes") : QStringLiteral("no"));
        line(QString::fromLatin1(keyword), a);
        ++depth;
        for (const auto& e : b.elements)
            element(e);
        end();
    }

    // Writes groups, then the detail, then child sections, which is the only order readSection
    // accepts. Within each group the header comes before the footer, as readGroup requires.
    void section(const Section& s)
    {
        QStringList a{attr("id", QString::number(s.id))};
        if (!s.pipeline.isEmpty())
            a << attr("pipeline", quote(s.pipeline));
        line(QStringLiteral("section"), a);
        ++depth;
        for (const auto& g : s.groups) {
            QStringList ga{attr("id", QString::number(g.id))};
            if (!g.field.isEmpty())
                ga << attr("field", quote(g.field));
            line(QStringLiteral("group"), ga);
            ++depth;
            if (g.header)
                band("header", *g.header, false);
            if (g.footer)
                band("footer", *g.footer, false);
            end();
        }
        band("detail", s.detail, false);
        for (const auto& c : s.children)
            section(c);
        end();
    }
};

// ---------------------------------------------------------------------------------------------
// Reading.

struct Attr {
    QString key;
    QString value;
    // Set by Line::find. checkAllUsed rejects any attribute that no reader function looked up.
    bool used = false;
};

// One tokenized line: its 1-based number for errors, the keyword, and the attributes in text
// order.
struct Line {
    int no = 0;
    QString keyword;
    std::vector<Attr> attrs;

    // Throws without a source; readLayoutFile adds the file name afterwards.
    [[noreturn]] void fail(const QString& msg) const { throw LayoutError(no, msg); }

    // Marks the attribute as used as soon as it is looked up. Every attribute a block may take
    // must therefore be asked for before checkAllUsed runs.
    const QString* find(const char* key)
    {
        for (auto& a : attrs)
            if (a.key == QLatin1String(key)) {
                a.used = true;
                return &a.value;
            }
        return nullptr;
    }
    QString required(const char* key)
    {
        const QString* v = find(key);
        if (!v)
            fail(QStringLiteral("'%1' needs the attribute '%2'").arg(keyword, QLatin1String(key)));
        return *v;
    }
    // Runs after all lookups for a line. The first attribute not consumed fails, which catches
    // misspelt names and attributes that belong to another kind.
    void checkAllUsed() const
    {
        for (const auto& a : attrs)
            if (!a.used)
                fail(QStringLiteral("unknown attribute '%1' for '%2'").arg(a.key, keyword));
    }
    void noAttributes() const
    {
        if (!attrs.empty())
            fail(QStringLiteral("'%1' takes no attributes").arg(keyword));
    }
};

// Shortens user text for error messages to 40 characters plus an ellipsis, and replaces characters
// that are not printable with ?.
QString printable(const QString& s)
{
    QString t = s.left(40);
    for (auto& c : t)
        if (!c.isPrint())
            c = u'?';
    return s.size() > 40 ? t + QStringLiteral("...") : t;
}

// Splits a line into a keyword and name=value pairs. Keywords and names are letters, digits and
// underscores, and pairs are separated by spaces or tabs. A value is either quoted, with the
// escapes quote writes, or runs to the next space and holds no quote. For example, text id=3
// rect=0,0,50,5 text="a b" yields keyword text and three attributes.
Line tokenize(const QString& text, int no)
{
    Line l;
    l.no = no;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
    };
    skipSpace();
    const qsizetype k0 = i;
    while (i < n && (text[i].isLetterOrNumber() || text[i] == u'_'))
        ++i;
    l.keyword = text.mid(k0, i - k0);
    if (l.keyword.isEmpty())
        l.fail(QStringLiteral("expected a keyword, found '%1'").arg(printable(text.mid(k0))));
    while (true) {
        // before marks where the previous item ended. If no space was skipped, the next item
        // touches it, as with a keyword directly followed by a character that cannot be part of a
        // keyword.
        const qsizetype before = i;
        skipSpace();
        if (i >= n)
            break;
        if (i == before)
            l.fail(QStringLiteral("expected a space before '%1'").arg(printable(text.mid(i))));
        const qsizetype a0 = i;
        while (i < n && (text[i].isLetterOrNumber() || text[i] == u'_'))
            ++i;
        Attr a;
        a.key = text.mid(a0, i - a0);
        if (a.key.isEmpty() || i >= n || text[i] != u'=')
            l.fail(QStringLiteral("expected name=value, found '%1'").arg(printable(text.mid(a0))));
        ++i;
        if (i < n && text[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                QChar c = text[i++];
                if (c == u'"') {
                    closed = true;
                    break;
                }
                if (c != u'\\') {
                    a.value += c;
                    continue;
                }
                // A backslash at the very end leaves the loop with closed still false, so the
                // value fails as unterminated.
                if (i >= n)
                    break;
                c = text[i++];
                switch (c.unicode()) {
                case '"': a.value += u'"'; break;
                case '\\': a.value += u'\\'; break;
                case 'n': a.value += u'\n'; break;
                case 'r': a.value += u'\r'; break;
                case 't': a.value += u'\t'; break;
                case 'u': {
                    bool ok = false;
                    // Exactly four hex digits must follow. toUInt also accepts a leading sign, so
                    // a sign is rejected separately. Four hex digits always fit one UTF-16 unit.
                    const uint code = i + 4 <= n ? text.mid(i, 4).toUInt(&ok, 16) : 0;
                    if (!ok || text.mid(i, 4).startsWith(u'+') || text.mid(i, 4).startsWith(u'-'))
                        l.fail(QStringLiteral("bad \\u escape in the value of '%1'").arg(a.key));
                    a.value += QChar(char16_t(code));
                    i += 4;
                    break;
                }
                default:
                    l.fail(QStringLiteral("unknown escape '\\%1' in the value of '%2'")
                               .arg(printable(QString(c)), a.key));
                }
            }
            if (!closed)
                l.fail(QStringLiteral("unterminated text in the value of '%1'").arg(a.key));
            // A closing quote must be followed by a space, a tab or the end of the line.
            if (i < n && text[i] != u' ' && text[i] != u'\t')
                l.fail(QStringLiteral("expected a space after the value of '%1'").arg(a.key));
        } else {
            const qsizetype v0 = i;
            while (i < n && text[i] != u' ' && text[i] != u'\t') {
                if (text[i] == u'"')
                    l.fail(QStringLiteral("misplaced quote in the value of '%1'").arg(a.key));
                ++i;
            }
            a.value = text.mid(v0, i - v0);
        }
        // Duplicate names fail here, because find would only ever see the first of them.
        for (const auto& prev : l.attrs)
            if (prev.key == a.key)
                l.fail(QStringLiteral("attribute '%1' given twice").arg(a.key));
        l.attrs.push_back(std::move(a));
    }
    return l;
}

// Values.

Mm100 parseLength(Line& l, const char* key, const QString& v, Mm100 min = 0)
{
    auto bad = [&] {
        l.fail(QStringLiteral("'%1' must be a length in millimetres from %2 to %3 with at most two "
                              "decimals, not '%4'")
                   .arg(QLatin1String(key), mm(min), mm(kMaxLength), printable(v)));
    };
    // Reads an optional minus, up to seven whole digits, and an optional dot with one or two
    // decimals, then scales to mm100: 12.5 gives 1250, 12.05 gives 1205 and 3 gives 300. Only
    // ASCII digits count. The result must lie from min to kMaxLength.
    qsizetype i = 0;
    bool neg = false;
    if (i < v.size() && v[i] == u'-') {
        neg = true;
        ++i;
    }
    qint64 whole = 0;
    int digits = 0;
    while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128) {
        whole = whole * 10 + (v[i].unicode() - '0');
        // Seven whole digits already reach past kMaxLength, and the cap keeps whole far from
        // overflow.
        if (++digits > 7)
            bad();
        ++i;
    }
    if (!digits)
        bad();
    qint64 frac = 0;
    if (i < v.size() && v[i] == u'.') {
        ++i;
        int fd = 0;
        while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128) {
            if (++fd > 2)
                bad();
            frac = frac * 10 + (v[i].unicode() - '0');
            ++i;
        }
        if (!fd)
            bad();
        // One decimal means tenths: .5 is 50 hundredths, not 5.
        if (fd == 1)
            frac *= 10;
    }
    if (i != v.size())
        bad();
    qint64 r = whole * 100 + frac;
    if (neg)
        r = -r;
    if (r < min || r > kMaxLength)
        bad();
    return Mm100(r);
}

// Returns def when the attribute is absent; a value that is present must parse.
Mm100 length(Line& l, const char* key, Mm100 def, Mm100 min = 0)
{
    const QString* v = l.find(key);
    return v ? parseLength(l, key, *v, min) : def;
}

// Accepts only 1 to 10 ASCII digits, with no sign or spaces. The largest such value, 9999999999,
// fits the qint64 before the range check against min and max.
int integer(Line& l, const char* key, int def, int min, int max)
{
    const QString* v = l.find(key);
    if (!v)
        return def;
    bool ok = v->size() <= 10 && !v->isEmpty();
    for (QChar c : *v)
        ok = ok && c.isDigit() && c.unicode() < 128;
    const qint64 n = ok ? v->toLongLong(&ok) : 0;
    if (!ok || n < min || n > max)
        l.fail(QStringLiteral("'%1' must be a whole number from %2 to %3, not '%4'")
                   .arg(QLatin1String(key)).arg(min).arg(max).arg(printable(*v)));
    return int(n);
}

// Only the words yes and no are accepted.
bool boolean(Line& l, const char* key, bool def)
{
    const QString* v = l.find(key);
    if (!v)
        return def;
    if (*v == QLatin1String("yes"))
        return true;
    if (*v == QLatin1String("no"))
        return false;
    l.fail(QStringLiteral("'%1' must be yes or no, not '%2'").arg(QLatin1String(key), printable(*v)));
}

// Collects the table's words while comparing, so the error lists every accepted word.
template <typename E>
E word(Line& l, const char* key, const Words<E>& w, E def)
{
    const QString* v = l.find(key);
    if (!v)
        return def;
    QStringList names;
    for (const auto& [e, s] : w.list) {
        if (*v == QLatin1String(s))
            return e;
        names << QString::fromLatin1(s);
    }
    l.fail(QStringLiteral("'%1' must be one of %2, not '%3'")
               .arg(QLatin1String(key), names.join(QStringLiteral(", ")), printable(*v)));
}

// Accepts none, which gives an invalid colour, or # followed by six lower-case hex digits.
// Upper-case digits and non-ASCII characters fail.
QColor color(Line& l, const char* key, const QColor& def)
{
    const QString* v = l.find(key);
    if (!v)
        return def;
    if (*v == QLatin1String("none"))
        return QColor();
    bool ok = v->size() == 7 && v->startsWith(u'#');
    for (qsizetype i = 1; ok && i < v->size(); ++i)
        ok = isxdigit(v->at(i).unicode() < 128 ? v->at(i).toLatin1() : 'x')
             && !v->at(i).isUpper();
    if (!ok)
        l.fail(QStringLiteral("'%1' must be a colour #rrggbb (lower case) or none, not '%2'")
                   .arg(QLatin1String(key), printable(*v)));
    return QColor(*v);
}

// Returns the value as written, even when it is empty. An empty quoted value therefore replaces
// def, unlike an absent attribute.
QString text(Line& l, const char* key, const QString& def = {})
{
    const QString* v = l.find(key);
    return v ? *v : def;
}

// Blocks.

class Reader {
public:
    // ids_ collects every id seen while reading, so one Reader reads one layout.
    explicit Reader(std::vector<QString> lines) : lines_(std::move(lines)) {}

    // The first line must be exactly the header. The remaining lines are top-level blocks in any
    // order, each at most once except link, which may repeat.
    Layout read()
    {
        // readLayout turns empty input into a single empty line.
        if (lines_.empty() || (lines_.size() == 1 && lines_[0].isEmpty()))
            throw LayoutError(1, QStringLiteral("empty layout: expected 'VeltaReport %1'")
                                     .arg(kLayoutFormatVersion));
        const QString& head = lines_[0];
        if (!head.startsWith(QLatin1String("VeltaReport ")))
            throw LayoutError(1, QStringLiteral("not a layout: the first line must be "
                                                "'VeltaReport %1'").arg(kLayoutFormatVersion));
        // "VeltaReport " is 12 characters, so ver is the rest of the line, compared as text with
        // the version number.
        const QString ver = head.mid(12);
        if (ver != QString::number(kLayoutFormatVersion))
            throw LayoutError(1, QStringLiteral("unsupported layout version '%1' (this program "
                                                "reads version %2)")
                                     .arg(printable(ver)).arg(kLayoutFormatVersion));
        // Body lines start after the header. pos_ indexes lines_, and a line's number is its index
        // plus one.
        pos_ = 1;
        Layout out;
        bool haveReport = false, havePage = false;
        while (auto l = nextLine()) {
            auto once = [&](bool have) {
                if (have)
                    l->fail(QStringLiteral("'%1' given twice").arg(l->keyword));
            };
            const QString& k = l->keyword;
            if (k == QLatin1String("report")) {
                once(haveReport);
                haveReport = true;
                out.name = text(*l, "name");
                // locale keeps its default when absent, but when given it must be 1 to 20
                // characters long.
                out.locale = text(*l, "locale", out.locale);
                if (out.locale.isEmpty() || out.locale.size() > 20)
                    l->fail(QStringLiteral("'locale' must be a name such as pt_BR"));
                l->checkAllUsed();
            } else if (k == QLatin1String("page")) {
                once(havePage);
                havePage = true;
                readPage(*l, out.page);
            } else if (k == QLatin1String("link")) {
                DataLink d;
                d.detail = l->required("detail");
                d.master = l->required("master");
                d.masterField = l->required("masterField");
                d.detailField = l->required("detailField");
                l->checkAllUsed();
                out.links.push_back(d);
            } else if (k == QLatin1String("title")) {
                once(out.title.has_value());
                out.title = readBand(*l, BandKind::Title, false);
            } else if (k == QLatin1String("pageHeader")) {
                once(out.pageHeader.has_value());
                out.pageHeader = readBand(*l, BandKind::PageHeader, true);
            } else if (k == QLatin1String("section")) {
                once(out.body.has_value());
                out.body = readSection(*l, 1);
            } else if (k == QLatin1String("summary")) {
                once(out.summary.has_value());
                out.summary = readBand(*l, BandKind::Summary, false);
            } else if (k == QLatin1String("pageFooter")) {
                once(out.pageFooter.has_value());
                out.pageFooter = readBand(*l, BandKind::PageFooter, false);
            } else if (k == QLatin1String("end")) {
                l->fail(QStringLiteral("'end' without an open block"));
            } else {
                l->fail(QStringLiteral("unknown keyword '%1' at the top level").arg(printable(k)));
            }
        }
        return out;
    }

private:
    // Skips empty and whitespace-only lines and returns nullopt at the end of the text. Numbers
    // still count the skipped lines, so they match the file's own line numbers.
    std::optional<Line> nextLine()
    {
        while (pos_ < lines_.size()) {
            const int no = int(pos_) + 1;
            const QString& s = lines_[pos_++];
            if (s.trimmed().isEmpty())
                continue;
            return tokenize(s, no);
        }
        return std::nullopt;
    }

    // The next line of a block opened by `opener`; fails at the end of the text.
    Line inner(const Line& opener)
    {
        auto l = nextLine();
        // The error is placed at the last line and names the opener's line, showing which block is
        // still open.
        if (!l)
            throw LayoutError(int(lines_.size()),
                              QStringLiteral("the text ends inside '%1' opened at line %2 "
                                             "(missing 'end')")
                                  .arg(opener.keyword).arg(opener.no));
        return *l;
    }

    // The id is required, from 1 to kMaxId, and must not repeat any id this Reader has already
    // read, whatever kind of item carried it. integer returns 0 only when id is absent, since 0 is
    // below its minimum.
    ItemId id(Line& l)
    {
        const ItemId v = integer(l, "id", 0, 1, kMaxId);
        if (!v)
            l.fail(QStringLiteral("'%1' needs the attribute 'id'").arg(l.keyword));
        if (ids_.contains(v))
            l.fail(QStringLiteral("id %1 is used twice").arg(v));
        ids_.insert(v);
        return v;
    }

    // Attributes absent from the line leave p's values in place. Custom paper needs width and
    // height of at least 10 mm, and margins are four comma-separated lengths. The printable-area
    // check comes last, once size, orientation and margins are all known: on A4 portrait, margins
    // of 100 mm on each side leave exactly 10 mm of width and pass.
    void readPage(Line& l, PageSetup& p)
    {
        p.paper = word(l, "paper", kPaper, p.paper);
        p.orientation = word(l, "orientation", kOrientation, p.orientation);
        if (p.paper == PaperSize::Custom) {
            p.customWidth = parseLength(l, "width", l.required("width"), 1000);
            p.customHeight = parseLength(l, "height", l.required("height"), 1000);
        }
        if (const QString* m = l.find("margins")) {
            const QStringList parts = m->split(u',');
            if (parts.size() != 4)
                l.fail(QStringLiteral("'margins' must be four lengths: left,top,right,bottom"));
            p.marginLeft = parseLength(l, "margins", parts[0]);
            p.marginTop = parseLength(l, "margins", parts[1]);
            p.marginRight = parseLength(l, "margins", parts[2]);
            p.marginBottom = parseLength(l, "margins", parts[3]);
        }
        l.checkAllUsed();
        if (p.bodyWidth() < 1000 || p.bodyHeight() < 1000)
            l.fail(QStringLiteral("the margins leave less than 10 mm of the page"));
    }

    // Reads the band's attributes, then element lines until an end with no attributes.
    // repeatDefault must agree with the value Writer::band is given for the same keyword.
    Band readBand(Line& l, BandKind kind, bool repeatDefault)
    {
        Band b;
        b.kind = kind;
        b.id = id(l);
        b.height = parseLength(l, "height", l.required("height"));
        b.pageBreakBefore = boolean(l, "pageBreakBefore", false);
        b.keepTogether = boolean(l, "keepTogether", false);
        b.repeat = boolean(l, "repeat", repeatDefault);
        l.checkAllUsed();
        while (true) {
            Line e = inner(l);
            if (e.keyword == QLatin1String("end")) {
                e.noAttributes();
                return b;
            }
            b.elements.push_back(readElement(e));
        }
    }

    // The keyword picks the kind. The kind's own attributes are read first, then the style
    // attributes of text-like or graphic kinds. checkAllUsed then rejects the rest, such as a font
    // on a rect or a file on a field.
    Element readElement(Line& l)
    {
        Element e;
        bool known = false;
        for (const auto& [k, s] : kKind.list)
            if (l.keyword == QLatin1String(s)) {
                e.kind = k;
                known = true;
            }
        if (!known)
            l.fail(QStringLiteral("unknown element '%1'").arg(printable(l.keyword)));
        e.id = id(l);
        e.name = text(l, "name");
        // All four parts use min 0, so no coordinate or size is negative.
        const QStringList r = l.required("rect").split(u',');
        if (r.size() != 4)
            l.fail(QStringLiteral("'rect' must be four lengths: x,y,width,height"));
        e.rect = {parseLength(l, "rect", r[0]), parseLength(l, "rect", r[1]),
                  parseLength(l, "rect", r[2]), parseLength(l, "rect", r[3])};
        switch (e.kind) {
        case ElementKind::Text:
            e.text = l.required("text");
            break;
        case ElementKind::Field:
            e.pipeline = l.required("pipeline");
            e.field = l.required("field");
            break;
        case ElementKind::System:
            e.system = word(l, "value", kSystem, e.system);
            // word returns the default when value is absent, so the attribute is demanded
            // separately; required then fails with its usual message.
            if (!l.find("value"))
                l.required("value");
            e.text = text(l, "text");
            break;
        case ElementKind::Total:
            // This runs before word, so a missing func fails as missing instead of silently taking
            // Sum.
            if (!l.find("func"))
                l.required("func");
            e.func = word(l, "func", kFunc, e.func);
            e.pipeline = l.required("pipeline");
            e.field = text(l, "field");
            if (e.field.isEmpty() && e.func != TotalFunc::Count)
                l.fail(QStringLiteral("a total other than count needs the attribute 'field'"));
            e.reset = word(l, "reset", kReset, e.reset);
            // group is optional and 0 means absent. Any other value needs reset=group, and
            // validateLayout later checks that it names a group.
            e.resetGroup = integer(l, "group", 0, 1, kMaxId);
            if (e.resetGroup && e.reset != TotalReset::Group)
                l.fail(QStringLiteral("'group' is only for reset=group"));
            break;
        case ElementKind::Line:
        case ElementKind::Rect:
            break;
        case ElementKind::Image:
            // Images default to no frame, matching the default Writer::element compares their pen
            // against.
            e.pen = 0;
            e.imageSource = word(l, "source", kSource, e.imageSource);
            if (!l.find("source"))
                l.required("source");
            if (e.imageSource == ImageSource::File) {
                e.imageFile = l.required("file");
            } else if (e.imageSource == ImageSource::Embedded) {
                // Decoding aborts on any base64 error instead of skipping bad characters.
                const auto dec = QByteArray::fromBase64Encoding(l.required("data").toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
                if (!dec)
                    l.fail(QStringLiteral("'data' is not valid base64"));
                e.imageData = *dec;
            } else {
                e.pipeline = l.required("pipeline");
                e.field = l.required("field");
            }
            e.scale = word(l, "scale", kScale, e.scale);
            break;
        }
        if (isTextKind(e.kind)) {
            if (e.kind != ElementKind::Text)
                e.format = text(l, "format");
            e.font.family = text(l, "font", e.font.family);
            if (e.font.family.isEmpty() || e.font.family.size() > 100)
                l.fail(QStringLiteral("'font' must name a font family"));
            // size is read as a length in hundredths with min 100, so it runs from 1 to 1000
            // points with at most two decimals: size=10.5 gives 1050 and pointSize 10.5.
            if (l.find("size")) {
                const Mm100 s = length(l, "size", 1000, 100);
                if (s > 100000)
                    l.fail(QStringLiteral("'size' must be from 1 to 1000 points"));
                e.font.pointSize = s / 100.0;
            }
            e.font.bold = boolean(l, "bold", false);
            e.font.italic = boolean(l, "italic", false);
            e.font.underline = boolean(l, "underline", false);
            e.align = word(l, "align", kAlign, e.align);
            e.valign = word(l, "valign", kVAlign, e.valign);
            e.color = color(l, "color", e.color);
            e.wrap = boolean(l, "wrap", false);
            e.grow = boolean(l, "grow", false);
        } else {
            e.pen = length(l, "pen", e.pen);
            // 10000 mm100 is 100 mm.
            if (e.pen > 10000)
                l.fail(QStringLiteral("'pen' must be at most 100 mm"));
            e.lineColor = color(l, "color", e.lineColor);
            if (e.kind == ElementKind::Rect)
                e.fill = color(l, "fill", e.fill);
        }
        l.checkAllUsed();
        return e;
    }

    // Inside a section, groups come first, then exactly one detail, then nested sections. Each
    // nested section is read recursively with depth + 1, up to kMaxDepth. Order errors fail at the
    // offending line; a section without a detail fails at its own opening line.
    Section readSection(Line& l, int depth)
    {
        if (depth > kMaxDepth)
            l.fail(QStringLiteral("sections nested deeper than %1 levels").arg(kMaxDepth));
        Section s;
        s.id = id(l);
        s.pipeline = text(l, "pipeline");
        l.checkAllUsed();
        bool haveDetail = false;
        while (true) {
            Line c = inner(l);
            const QString& k = c.keyword;
            if (k == QLatin1String("end")) {
                c.noAttributes();
                break;
            }
            if (k == QLatin1String("group")) {
                if (haveDetail)
                    c.fail(QStringLiteral("groups come before the section's detail"));
                s.groups.push_back(readGroup(c));
            } else if (k == QLatin1String("detail")) {
                if (haveDetail)
                    c.fail(QStringLiteral("a section has one detail"));
                haveDetail = true;
                s.detail = readBand(c, BandKind::Detail, false);
            } else if (k == QLatin1String("section")) {
                if (!haveDetail)
                    c.fail(QStringLiteral("nested sections come after the section's detail"));
                s.children.push_back(readSection(c, depth + 1));
            } else {
                c.fail(QStringLiteral("unknown keyword '%1' in a section").arg(printable(k)));
            }
        }
        if (!haveDetail)
            l.fail(QStringLiteral("the section has no detail"));
        return s;
    }

    // A group may hold a header, a footer, both (header first), or neither. A second header, a
    // header after the footer, or a second footer fails.
    Group readGroup(Line& l)
    {
        Group g;
        g.id = id(l);
        g.field = text(l, "field");
        l.checkAllUsed();
        while (true) {
            Line c = inner(l);
            if (c.keyword == QLatin1String("end")) {
                c.noAttributes();
                return g;
            }
            if (c.keyword == QLatin1String("header") && !g.header && !g.footer)
                g.header = readBand(c, BandKind::GroupHeader, false);
            else if (c.keyword == QLatin1String("footer") && !g.footer)
                g.footer = readBand(c, BandKind::GroupFooter, false);
            else
                c.fail(QStringLiteral("a group holds one header then one footer, not '%1'")
                           .arg(printable(c.keyword)));
        }
    }

    std::vector<QString> lines_;
    std::size_t pos_ = 0;
    QSet<ItemId> ids_;
};

// Registers section and group ids through addId, which throws on a duplicate or non-positive id.
// It also records the group ids, so validateLayout can check each total's reset group.
void validateSection(const Section& s, QSet<ItemId>& ids, QSet<ItemId>& groups,
                     const std::function<void(ItemId)>& addId)
{
    addId(s.id);
    for (const auto& g : s.groups) {
        addId(g.id);
        groups.insert(g.id);
    }
    for (const auto& c : s.children)
        validateSection(c, ids, groups, addId);
}

} // namespace

// Splits the bytes into lines on LF, dropping one CR before each LF. Each line is decoded as UTF-8
// on its own, and control characters other than tab are rejected, so every error names its own
// line. Reader then parses the lines, and validateLayout checks the result.
Layout readLayout(const QByteArray& utf8)
{
    if (utf8.size() > kMaxLayoutBytes)
        throw LayoutError(0, QStringLiteral("the layout is larger than %1 MB")
                                 .arg(kMaxLayoutBytes / (1024 * 1024)));
    std::vector<QString> lines;
    qsizetype start = 0;
    int no = 0;
    // Using <= lets the loop see the empty line after a final line break. That line is dropped
    // below, so abc and abc followed by a line break read the same.
    while (start <= utf8.size()) {
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        ++no;
        QByteArrayView raw(utf8.constData() + start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A fresh stateless decoder per line means an incomplete sequence at a line's end counts
        // as an error on that line.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = dec(raw);
        if (dec.hasError())
            throw LayoutError(no, QStringLiteral("the text is not valid UTF-8"));
        for (QChar c : line)
            if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
                throw LayoutError(no, QStringLiteral("control character 0x%1 in the text")
                                          .arg(c.unicode(), 2, 16, QLatin1Char('0')));
        lines.push_back(std::move(line));
        if (end == utf8.size())
            break;
        start = end + 1;
    }
    if (!lines.empty() && lines.back().isEmpty() && lines.size() > 1)
        lines.pop_back();  // the final line break
    // Reader enforces syntax, block order and unique ids. validateLayout then rechecks ids on the
    // built Layout and adds the reset-group and link checks.
    Layout l = Reader(std::move(lines)).read();
    validateLayout(l);
    return l;
}

// Goes through UTF-8, so text gets the same size limit and per-line checks as bytes.
Layout readLayout(const QString& text) { return readLayout(text.toUtf8()); }

// Writes the header, the report and page lines, the links, and then the blocks in print order.
// Absent optional bands and an absent body write nothing, and read() turns that back into empty
// optionals.
QString writeLayout(const Layout& l)
{
    Writer w;
    w.line(QStringLiteral("VeltaReport %1").arg(kLayoutFormatVersion), {});
    QStringList r;
    if (!l.name.isEmpty())
        r << Writer::attr("name", quote(l.name));
    r << Writer::attr("locale", l.locale);
    w.line(QStringLiteral("report"), r);
    QStringList p{Writer::attr("paper", wordOf(kPaper, l.page.paper)),
                  Writer::attr("orientation", wordOf(kOrientation, l.page.orientation))};
    if (l.page.paper == PaperSize::Custom)
        p << Writer::attr("width", mm(l.page.customWidth))
          << Writer::attr("height", mm(l.page.customHeight));
    p << Writer::attr("margins", mm(l.page.marginLeft) + u',' + mm(l.page.marginTop) + u','
                                     + mm(l.page.marginRight) + u',' + mm(l.page.marginBottom));
    w.line(QStringLiteral("page"), p);
    for (const auto& d : l.links)
        w.line(QStringLiteral("link"),
               {Writer::attr("detail", quote(d.detail)), Writer::attr("master", quote(d.master)),
                Writer::attr("masterField", quote(d.masterField)),
                Writer::attr("detailField", quote(d.detailField))});
    if (l.title)
        w.band("title", *l.title, false);
    if (l.pageHeader)
        w.band("pageHeader", *l.pageHeader, true);
    if (l.body)
        w.section(*l.body);
    if (l.summary)
        w.band("summary", *l.summary, false);
    if (l.pageFooter)
        w.band("pageFooter", *l.pageFooter, false);
    return w.out;
}

// Checks a Layout built in memory as well as one read from text. Every id must be positive and
// unique across sections, groups, bands and elements, each total's reset group must be a group of
// the layout, and each link must name both pipelines and both fields. Errors carry no line number.
void validateLayout(const Layout& l)
{
    QSet<ItemId> ids, groups;
    auto addId = [&](ItemId id) {
        if (id <= 0)
            throw LayoutError(0, QStringLiteral("every band, group, section and element needs a "
                                                "positive id"));
        if (ids.contains(id))
            throw LayoutError(0, QStringLiteral("id %1 is used twice").arg(id));
        ids.insert(id);
    };
    if (l.body)
        validateSection(*l.body, ids, groups, addId);
    // bands() includes group headers, group footers and detail bands; sections and groups
    // themselves were counted above.
    for (const Band* b : l.bands()) {
        addId(b->id);
        for (const auto& e : b->elements)
            addId(e.id);
    }
    for (const Band* b : l.bands())
        for (const auto& e : b->elements)
            if (e.kind == ElementKind::Total && e.resetGroup && !groups.contains(e.resetGroup))
                throw LayoutError(0, QStringLiteral("total %1 resets with group %2, which is not "
                                                    "a group of this layout")
                                         .arg(e.id).arg(e.resetGroup));
    for (const auto& d : l.links)
        if (d.detail.isEmpty() || d.master.isEmpty() || d.masterField.isEmpty()
            || d.detailField.isEmpty())
            throw LayoutError(0, QStringLiteral("a link needs its detail, master and both fields"));
}

Layout readLayoutFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("cannot read the layout %1: %2").arg(path, f.errorString()));
    if (f.size() > kMaxLayoutBytes)
        throw ReportError(QStringLiteral("%1: the layout is larger than %2 MB")
                              .arg(path).arg(kMaxLayoutBytes / (1024 * 1024)));
    try {
        return readLayout(f.readAll());
    } catch (const LayoutError& e) {
        throw LayoutError(e.line(), e.message(), QFileInfo(path).fileName());
    }
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed write leaves
// any existing file in place. Any failing step throws with the file's error text.
void writeLayoutFile(const QString& path, const Layout& layout)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(writeLayout(layout).toUtf8()) < 0 || !f.commit())
        throw ReportError(QStringLiteral("cannot write the layout %1: %2").arg(path, f.errorString()));
}

} // namespace velta::report
