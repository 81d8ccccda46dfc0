// The one-pass renderer: walks the layout's sections over their pipelines and lays bands onto
// pages, breaking pages where a band does not fit.
#include "report/Renderer.h"

#include "report/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>

#include <cerrno>
#include <cmath>
#include <unordered_map>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velta::report {

namespace {

// Thrown when the page callback returns false; renderInto catches it, so a cancelled run ends
// without an error and without finishing the document.
struct Cancelled {};

struct Accumulator {
    double sum = 0;
    qint64 count = 0;
    double min = 0, max = 0;
    bool any = false;  // min/max defined
    // Resets everything to zero with any false, so min and max are taken from the next number.
    void reset() { *this = {}; }
};

// There is one state per pipeline, kept in states_ by pipeline address, so every element and total
// on that pipeline shares one snapshot.
struct PipeState {
    Pipeline* pipe = nullptr;
    std::vector<QVariant> values;  // the current record as the report last saw it
    // False until the first read; fieldValue then opens a pipeline that no section walks and reads
    // its first record.
    bool loaded = false;
};

// An element with everything resolved before rendering: its field position, its total's
// accumulator, its loaded image and its font.
struct PreparedElement {
    const Element* e = nullptr;
    PipeState* pipe = nullptr;
    int field = -1;
    // Points into a TotalRef that totals_ holds through a unique_ptr, so the address stays fixed
    // as totals_ grows.
    Accumulator* acc = nullptr;
    QImage image;  // file and embedded images, loaded once
    QFont font;
    std::optional<QFontMetricsF> metrics;  // growing texts only
    bool anchorBottom = false;  // below the growing texts: moves down as the band grows
    BandKind band = BandKind::Detail;
    ItemId bandId = 0;
};

struct PreparedBand {
    const Band* band = nullptr;
    std::vector<PreparedElement> elements;
    // True when any Text or Field element of the band grows.
    bool grows = false;
    Mm100 bottomPad = 0;  // band space below its lowest growing element
};

// One running total per Total element; totals_ owns them.
struct TotalRef {
    Accumulator acc;
    const Element* e = nullptr;
    PipeState* pipe = nullptr;
    int field = -1;
    ItemId group = 0;  // reset group
};

// A text element's evaluated content.
struct Content {
    QString text;
    bool pageCount = false;  // text is a pattern holding %1 / %2
    QVariant value = {};     // fields and totals: a number, date or time as typed
};

// The value a spreadsheet keeps typed: numbers, dates and times; anything else stays text.
QVariant typedValue(const QVariant& v)
{
    // Null stays null, so no typed value is kept.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        // Every integer or floating type becomes a double, so the typed slot holds a single number
        // type.
        return QVariant(v.toDouble());
    case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime:
        return v;
    default:
        // Strings, byte arrays and every other type give an invalid QVariant, so emitText keeps no
        // typed value for them.
        return {};
    }
}

class Engine {
public:
    // now_ is fixed at construction, so every print date or time on every page shows the same
    // instant; RenderOptions can set it.
    Engine(const Layout& layout, PipelineSet& pipes, const RenderOptions& opt, Document& doc,
           const PageCallback& cb)
        : L(layout), P(pipes), opt_(opt), doc_(doc), cb_(cb),
          locale_(QLocale(layout.locale)),
          now_(opt.printDateTime.isValid() ? opt.printDateTime : QDateTime::currentDateTime())
    {
    }

    // The order matters here. Links come before preparation so that a detail's first() filters its
    // rows. Every band is prepared, and every field name checked, before the first page, so a
    // layout error fails before any page is made.
    void run()
    {
        // Both pipeline names must exist; get() throws otherwise.
        for (const auto& link : L.links)
            P.get(link.detail).linkToMaster(&P.get(link.master), link.masterField, link.detailField);
        prepareAll();
        startPage();
        if (L.title)
            printBand(band(*L.title));
        if (L.body)
            runSection(*L.body);
        if (L.summary)
            printBand(band(*L.summary));
        // The last page is finished like the others, with its footer and the page callback, before
        // the document is closed.
        finishPage();
        doc_.finish();
    }

private:
    // ---------------------------------------------------------------- preparation
    PipeState* pipeState(const QString& name)
    {
        // Throws for an unknown pipeline name. Pointers into the unordered_map stay valid as
        // states are added, because rehashing does not move elements.
        Pipeline& p = P.get(name);
        auto& st = states_[&p];
        st.pipe = &p;
        return &st;
    }

    int fieldOf(PipeState* st, const QString& field, const Element& e)
    {
        const int i = st->pipe->fieldIndex(field);
        if (i < 0)
            throw ReportError(QStringLiteral("the element %1 uses the field %2, which the pipeline "
                                             "%3 does not have")
                                  .arg(e.id).arg(field, st->pipe->userName()));
        return i;
    }

    void prepareSection(const Section& s)
    {
        for (const auto& g : s.groups) {
            if (g.header)
                prepareBand(*g.header, g.id);
            if (g.footer)
                prepareBand(*g.footer, g.id);
            // A group with no field never breaks inside its section; it opens once and closes at
            // the end.
            if (!g.field.isEmpty()) {
                PipeState* st = s.pipeline.isEmpty() ? nullptr : pipeState(s.pipeline);
                if (!st || st->pipe->fieldIndex(g.field) < 0)
                    throw ReportError(QStringLiteral("the group %1 breaks on the field %2, which "
                                                     "its section's pipeline does not have")
                                          .arg(g.id).arg(g.field));
                // Stored by group id; runSection reads it through keyOf.
                groupField_[g.id] = st->pipe->fieldIndex(g.field);
            }
        }
        // The detail band is prepared with group 0, so a group-reset total in it must name its
        // group.
        prepareBand(s.detail, 0);
        for (const auto& c : s.children)
            prepareSection(c);
    }

    // Each band is prepared once and found later by its address in bands_.
    void prepareAll()
    {
        if (L.title)
            prepareBand(*L.title, 0);
        if (L.pageHeader)
            prepareBand(*L.pageHeader, 0);
        if (L.body)
            prepareSection(*L.body);
        if (L.summary)
            prepareBand(*L.summary, 0);
        if (L.pageFooter)
            prepareBand(*L.pageFooter, 0);
    }

    QImage loadImage(const Element& e)
    {
        QImage img;
        // Embedded data is decoded now, so a bad image stops the run before any page is made.
        if (e.imageSource == ImageSource::Embedded) {
            if (!img.loadFromData(e.imageData))
                throw ReportError(QStringLiteral("the image of element %1 cannot be read").arg(e.id));
            return img;
        }
        // A relative path resolves against opt_.baseDir, or the current directory when none is
        // set; QDir::filePath returns an absolute imageFile unchanged.
        const QString path = QDir(opt_.baseDir.isEmpty() ? QDir::currentPath() : opt_.baseDir)
                                 .filePath(e.imageFile);
        if (!img.loadFromData(readImageFile(e, path)))
            throw ReportError(QStringLiteral("the image file %1 of element %2 cannot be read")
                                  .arg(e.imageFile).arg(e.id));
        return img;
    }

    // The bytes of an image file. Only a regular file is read, and only up to the size bound:
    // a pipe, a device or a terminal named by a layout would block the print or never end.
    // The file is opened without waiting and checked on the open descriptor, so it cannot be
    // swapped for something else between the check and the read.
    QByteArray readImageFile(const Element& e, const QString& path)
    {
        auto fail = [&](const QString& why) {
            return ReportError(QStringLiteral("the image file %1 of element %2 %3")
                                   .arg(e.imageFile).arg(e.id).arg(why));
        };
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, O_NOCTTY stops a
        // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
        // child processes.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw fail(QStringLiteral("cannot be read"));
        // Closes the descriptor on every path, including the throws below.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        // The check runs on the descriptor itself, so the object tested is the object that was
        // opened.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw fail(QStringLiteral("is not a regular file"));
        const qint64 limit = opt_.maxImageBytes;
        auto tooBig = [&] {
            return fail(QStringLiteral("is larger than %1 bytes, the most an image may have")
                            .arg(limit));
        };
        // The size is checked before any allocation, so an oversized file costs no memory.
        if (st.st_size > limit)
            throw tooBig();
        QByteArray data;
        data.resize(qsizetype(st.st_size) + 1);  // one more to see a file that grew meanwhile
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, std::size_t(data.size() - got));
            // A read cut short by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw fail(QStringLiteral("cannot be read"));
            // End of file; a file that shrank since fstat ends the loop early.
            if (n == 0)
                break;
            got += n;
        }
        // Reading one byte past the size fstat reported exposes growth; a file exactly at the
        // limit that gained a byte is refused here.
        if (got > limit)
            throw tooBig();
        data.truncate(got);
        return data;
    }

    void prepareBand(const Band& b, ItemId group)
    {
        PreparedBand pb;
        pb.band = &b;
        // Stays -1 until a growing element is found, then holds the lowest bottom edge among the
        // growing texts.
        Mm100 lowestGrow = -1;
        for (const auto& e : b.elements) {
            PreparedElement pe;
            pe.e = &e;
            pe.band = b.kind;
            pe.bandId = b.id;
            switch (e.kind) {
            case ElementKind::Field:
                pe.pipe = pipeState(e.pipeline);
                pe.field = fieldOf(pe.pipe, e.field, e);
                break;
            case ElementKind::Total: {
                auto t = std::make_unique<TotalRef>();
                t->e = &e;
                t->pipe = pipeState(e.pipeline);
                t->field = e.field.isEmpty() ? -1 : fieldOf(t->pipe, e.field, e);
                // An explicit resetGroup wins; otherwise the total takes the group of the band it
                // sits in.
                t->group = e.resetGroup ? e.resetGroup : group;
                if (e.reset == TotalReset::Group && !t->group)
                    throw ReportError(QStringLiteral("the total %1 resets with a group but is not "
                                                     "in a group band and names no group")
                                          .arg(e.id));
                pe.acc = &t->acc;
                // totals_ owns the total, and the element keeps only a pointer to its accumulator.
                totals_.push_back(std::move(t));
                break;
            }
            case ElementKind::Image:
                if (e.imageSource == ImageSource::Field) {
                    pe.pipe = pipeState(e.pipeline);
                    pe.field = fieldOf(pe.pipe, e.field, e);
                } else {
                    // File and embedded images are loaded once here and reused every time the band
                    // prints.
                    pe.image = loadImage(e);
                }
                break;
            default:
                break;
            }
            pe.font = modelFont(e.font);
            // Only Text and Field elements can grow; they get font metrics for their line height
            // and mark the band as growing.
            if (e.grow && (e.kind == ElementKind::Text || e.kind == ElementKind::Field)) {
                pe.metrics.emplace(pe.font);
                pb.grows = true;
                lowestGrow = std::max(lowestGrow, e.rect.bottom());
            }
            pb.elements.push_back(std::move(pe));
        }
        if (pb.grows) {
            // The space under the lowest growing text is kept below the grown text; a band 2000
            // high whose lowest growing bottom is at 1500 keeps 500.
            pb.bottomPad = std::max(0, b.height - lowestGrow);
            for (auto& pe : pb.elements)
                pe.anchorBottom = !pe.metrics && pe.e->rect.y >= lowestGrow;
        }
        bands_.emplace(&b, std::move(pb));
    }

    // std::unordered_map::at throws for a band that was never prepared.
    PreparedBand& band(const Band& b) { return bands_.at(&b); }

    // ---------------------------------------------------------------- data
    void snapshot(PipeState& st)
    {
        // Copies the whole current record, so the values survive next(); group footers printed
        // after a key change still show the previous record.
        const int n = int(st.pipe->fieldNames().size());
        st.values.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            st.values[std::size_t(i)] = st.pipe->value(i);
        st.loaded = true;
    }

    // The current value of a field; a pipeline no section walks is read at its first record.
    const QVariant& fieldValue(PipeState& st, int field)
    {
        // A pipeline that no section walks is opened and placed on its first record once; later
        // reads reuse that snapshot.
        if (!st.loaded) {
            if (!st.pipe->isOpen())
                st.pipe->open();
            st.pipe->first();
            snapshot(st);
        }
        return st.values[std::size_t(field)];
    }

    void accumulate(PipeState* st)
    {
        // Every total on this pipeline is fed whatever its reset scope; the scope only decides
        // when it is cleared.
        for (auto& t : totals_) {
            if (t->pipe != st)
                continue;
            Accumulator& a = t->acc;
            // A total without a field counts records.
            if (t->field < 0) {
                ++a.count;
                continue;
            }
            const QVariant& v = st->values[std::size_t(t->field)];
            // Null values are neither counted nor summed.
            if (v.isNull())
                continue;
            bool ok = false;
            const double d = v.toDouble(&ok);
            // A value that is not a number still adds to count, which is also the divisor of Avg,
            // but not to sum, min or max.
            ++a.count;
            if (!ok)
                continue;
            a.sum += d;
            // The first number sets both min and max, and later numbers widen them.
            a.min = a.any ? std::min(a.min, d) : d;
            a.max = a.any ? std::max(a.max, d) : d;
            a.any = true;
        }
    }

    // Clears the totals of the given scope; for Group scope, only those of the given group.
    void resetTotals(TotalReset scope, ItemId group = 0)
    {
        for (auto& t : totals_)
            if (t->e->reset == scope && (scope != TotalReset::Group || t->group == group))
                t->acc.reset();
    }

    QVariant totalValue(const PreparedElement& pe) const
    {
        const Accumulator& a = *pe.acc;
        switch (pe.e->func) {
        case TotalFunc::Sum: return a.sum;
        case TotalFunc::Count: return a.count;
        // Avg, Min and Max stay null until a number has been seen, while Sum and Count give 0.
        case TotalFunc::Avg: return a.count && a.any ? QVariant(a.sum / double(a.count)) : QVariant();
        case TotalFunc::Min: return a.any ? QVariant(a.min) : QVariant();
        case TotalFunc::Max: return a.any ? QVariant(a.max) : QVariant();
        }
        return {};
    }

    Content content(PreparedElement& pe)
    {
        const Element& e = *pe.e;
        switch (e.kind) {
        case ElementKind::Text: return {e.text};
        case ElementKind::Field: {
            const QVariant& v = fieldValue(*pe.pipe, pe.field);
            return {formatValue(v, e.format, locale_), false, typedValue(v)};
        }
        case ElementKind::Total: {
            const QVariant v = totalValue(pe);
            return {formatValue(v, e.format, locale_), false, typedValue(v)};
        }
        case ElementKind::System:
            switch (e.system) {
            // The page being filled is the last one added, so the page count so far is its number.
            case SystemValue::PageNumber: return {QString::number(doc_.pageCount())};
            // The total page count is not known until the end, so the text stays a pattern;
            // emitText passes it to the document through setPageCountPattern.
            case SystemValue::PageCount: return {QStringLiteral("%2"), true};
            case SystemValue::PageOfPages:
                // The default pattern holds %1 for this page and %2 for the page total.
                return {e.text.isEmpty() ? QStringLiteral("Página %1 de %2") : e.text, true};
            case SystemValue::PrintDate: return {formatValue(now_.date(), e.format, locale_)};
            case SystemValue::PrintTime: return {formatValue(now_.time(), e.format, locale_)};
            case SystemValue::PrintDateTime: return {formatValue(now_, e.format, locale_)};
            }
            break;
        default:
            break;
        }
        return {};
    }

    // ---------------------------------------------------------------- pages
    void startPage()
    {
        // Refuses to start a page past opt_.maxPages, so a layout that never ends stops with an
        // error.
        if (doc_.pageCount() >= opt_.maxPages)
            throw ReportError(QStringLiteral("the report passed %1 pages and was stopped")
                                  .arg(opt_.maxPages));
        Page& p = doc_.addPage();
        page_ = &p;
        // Page totals clear at each new page, before the header bands print.
        resetTotals(TotalReset::Page);
        const PageSetup& s = L.page;
        y_ = s.marginTop;
        // bottom_ is the lowest point a band may reach: the page height less the bottom margin and
        // the footer's height.
        bottom_ = s.pageHeight() - s.marginBottom - (L.pageFooter ? L.pageFooter->height : 0);
        repeating_ = true;  // headers never break pages
        // A page header that does not repeat prints on the first page only.
        if (L.pageHeader && (L.pageHeader->repeat || p.number == 1))
            placeBand(band(*L.pageHeader));
        // The repeating headers of groups that are open now print again at the top of each later
        // page.
        if (p.number > 1)
            for (const Band* h : repeatHeaders_)
                placeBand(band(*h));
        repeating_ = false;
        // While atTop_ is set, the next band is placed even if it is taller than the page, so a
        // band too tall for any page cannot break pages forever.
        atTop_ = true;
    }

    void finishPage()
    {
        if (L.pageFooter) {
            // The footer sits at a fixed place above the bottom margin, wherever the content
            // ended.
            y_ = L.page.pageHeight() - L.page.marginBottom - L.pageFooter->height;
            repeating_ = true;
            placeBand(band(*L.pageFooter));
            repeating_ = false;
        }
        const int index = doc_.pageCount() - 1;
        // The callback sees each page once it is complete; returning false stops the run through
        // Cancelled.
        if (cb_ && !cb_(doc_, index))
            throw Cancelled{};
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // ---------------------------------------------------------------- placing
    void emitText(const PreparedElement& pe, const Content& c, Mm100 top, Mm100 height)
    {
        const Element& e = *pe.e;
        TextItem t;
        t.rect = {L.page.marginLeft + e.rect.x, top, e.rect.width, height};
        t.font = e.font;
        t.align = e.align;
        t.valign = e.valign;
        // A growing text always wraps.
        t.wrap = e.wrap || e.grow;
        // Only what the box can show is kept: a huge value costs no more than a short one.
        // A single line may run on to the page's edge.
        const Mm100 across = t.wrap ? t.rect.width : std::max(t.rect.width, L.page.pageWidth() - t.rect.x);
        // A page-count pattern is kept whole because its final text is not known yet; shownText
        // shortens other text and sets t.clip when it cut anything.
        t.text = c.pageCount ? c.text : shownText(c.text, e.font, across, height, t.wrap, &t.clip);
        t.color = e.color;
        t.band = pe.band;
        t.element = e.id;
        t.bandId = pe.bandId;
        t.kind = e.kind;
        // A typed value is kept only for text shown in full, so a cut-short cell carries no value
        // it does not show.
        if (!t.clip && c.value.isValid()) {
            t.value = c.value;
            t.format = e.format;
        }
        page_->items.emplace_back(std::move(t));
        // The item's index is its position after the push.
        if (c.pageCount)
            doc_.setPageCountPattern(*page_, page_->items.size() - 1, c.text);
    }

    void emitGraphic(PreparedElement& pe, Mm100 bandTop)
    {
        const Element& e = *pe.e;
        // Element rectangles are relative to the band; they are shifted by the left margin and the
        // band's top.
        const RectMm r{L.page.marginLeft + e.rect.x, bandTop + e.rect.y, e.rect.width, e.rect.height};
        if (e.kind == ElementKind::Line) {
            page_->items.emplace_back(LineItem{r.x, r.y, r.right(), r.bottom(), e.pen, e.lineColor});
        } else if (e.kind == ElementKind::Rect) {
            page_->items.emplace_back(RectItem{r, e.pen, e.lineColor, e.fill});
        } else if (e.kind == ElementKind::Image) {
            // Static images come from preparation, while field images are decoded from the field's
            // bytes each time the band prints; bytes that do not decode give a null image.
            QImage img = pe.image;
            if (e.imageSource == ImageSource::Field) {
                const QVariant& v = fieldValue(*pe.pipe, pe.field);
                img = QImage::fromData(v.toByteArray());
            }
            page_->items.emplace_back(ImageItem{r, img, e.scale});
            // With pen > 0, the border is drawn as a separate unfilled rectangle over the image.
            if (e.pen > 0)
                page_->items.emplace_back(RectItem{r, e.pen, e.lineColor, QColor()});
        }
    }

    static bool isText(const Element& e)
    {
        return e.kind == ElementKind::Text || e.kind == ElementKind::Field
               || e.kind == ElementKind::System || e.kind == ElementKind::Total;
    }

    // Places a band that does not grow at y_, without any page break.
    void placeBand(PreparedBand& pb)
    {
        for (auto& pe : pb.elements) {
            if (isText(*pe.e))
                emitText(pe, content(pe), y_ + pe.e->rect.y, pe.e->rect.height);
            else
                emitGraphic(pe, y_);
        }
        // The band always takes its designed height.
        y_ += pb.band->height;
    }

    // The elements of a growing band that do not grow: those above the growing texts with the
    // band's top at `top`, or those anchored below them with the band's bottom at top + height.
    void placeFixed(PreparedBand& pb, Mm100 top, bool anchored)
    {
        for (auto& pe : pb.elements) {
            // printBand places the growing texts; anchored chooses which of the fixed elements are
            // placed now.
            if (pe.metrics || pe.anchorBottom != anchored)
                continue;
            if (isText(*pe.e))
                emitText(pe, content(pe), top + pe.e->rect.y, pe.e->rect.height);
            else
                emitGraphic(pe, top);
        }
    }

    struct GrowLine {
        int start, length;
    };
    struct Grow {
        PreparedElement* pe;
        Content c;
        std::vector<GrowLine> lines;
        std::size_t next = 0;
        Mm100 lineHeight = 0;
    };

    // The lines of a growing text in its box's width. Each paragraph is laid out on its own and
    // a long one in slices, so the layout's memory does not follow the value's size; a slice's
    // last line may be cut short by the slice's end, so it starts the next slice instead. A
    // paragraph's last line holds its line break. Past the line limit the print stops with an
    // error: a growing text is never cut short in silence.
    std::vector<GrowLine> breakLines(const PreparedElement& pe, const QString& text)
    {
        // Slices of 8192 characters bound the size of each QTextLayout.
        constexpr qsizetype kSlice = 8192;
        std::vector<GrowLine> out;
        if (text.isEmpty())
            return out;
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        auto add = [&](GrowLine line) {
            if (out.size() >= std::size_t(opt_.maxGrowLines))
                throw ReportError(QStringLiteral("the growing text of element %1 needs more than "
                                                 "%2 lines, the most a growing text may take")
                                      .arg(pe.e->id).arg(opt_.maxGrowLines));
            out.push_back(line);
        };
        const qsizetype n = text.size();
        qsizetype pos = 0;
        while (true) {
            const qsizetype nl = text.indexOf(u'\n', pos);
            const qsizetype end = nl < 0 ? n : nl;
            const std::size_t first = out.size();
            qsizetype at = pos;
            while (at < end) {
                qsizetype len = std::min(end - at, kSlice);
                // A slice never ends between the two halves of a surrogate pair.
                if (at + len < end && text[at + len - 1].isHighSurrogate())
                    --len;
                // more means that the paragraph goes on past this slice.
                const bool more = at + len < end;
                QTextLayout tl(text.mid(at, len), pe.font);
                tl.setTextOption(o);
                std::vector<GrowLine> lines;
                tl.beginLayout();
                while (true) {
                    QTextLine line = tl.createLine();
                    if (!line.isValid())
                        break;
                    line.setLineWidth(pe.e->rect.width);
                    // Line starts are stored relative to the whole text by adding the slice's
                    // start.
                    lines.push_back({int(at) + line.textStart(), line.textLength()});
                    if (more && lines.size() > std::size_t(opt_.maxGrowLines))
                        break;  // the limit is passed already; no need to lay out the rest
                }
                tl.endLayout();
                // At least one line is always kept, so at advances and the loop ends.
                if (more && lines.size() > 1)
                    lines.pop_back();
                for (const GrowLine& l : lines)
                    add(l);
                // The next slice starts where the last kept line ended.
                at = more ? qsizetype(lines.back().start) + lines.back().length : end;
            }
            if (nl < 0)
                break;
            if (out.size() == first)
                add({int(pos), 1});  // an empty paragraph: its line break alone
            else
                ++out.back().length;  // the line break ends the paragraph's last line
            pos = nl + 1;
            if (pos == n) {
                add({int(pos), 0});  // a text that ends with a line break ends with an empty line
                break;
            }
        }
        return out;
    }

    void printBand(PreparedBand& pb, PipeState* rowOf = nullptr)
    {
        const Band& b = *pb.band;
        // A break before the band is skipped at the top of a page, so it never leaves an empty
        // page.
        if (b.pageBreakBefore && !atTop_)
            newPage();
        if (!pb.grows) {
            // A band that does not fit moves to a new page unless the page is still empty; on an
            // empty page it is placed even if it runs past the bottom.
            if (y_ + b.height > bottom_ && !atTop_)
                newPage();
            // The row is added to the totals before the band prints, so a total in the detail band
            // includes its own row.
            if (rowOf)
                accumulate(rowOf);
            placeBand(pb);
            atTop_ = false;
            return;
        }
        if (rowOf)
            accumulate(rowOf);
        // Growing texts: lay out their lines, then place them, page after page if need be.
        std::vector<Grow> grows;
        Mm100 height = b.height;
        for (auto& pe : pb.elements) {
            if (!pe.metrics)
                continue;
            // The line height is the font's line spacing, rounded up.
            Grow g{&pe, content(pe), {}, 0, Mm100(std::ceil(pe.metrics->lineSpacing()))};
            g.lines = breakLines(pe, g.c.text);
            // A growing text never takes less than its designed height.
            const Mm100 need = std::max(pe.e->rect.height, Mm100(g.lines.size()) * g.lineHeight);
            // The band's height if it does not break: each growing element's top plus its text
            // plus the space below, with the tallest winning.
            height = std::max(height, pe.e->rect.y + need + pb.bottomPad);
            grows.push_back(std::move(g));
        }
        // Moves to a new page first when the band does not fit here and either must stay together
        // or would fit on an empty page; otherwise it starts here and splits across pages.
        if (y_ + height > bottom_ && !atTop_
            && (b.keepTogether || height <= bottom_ - L.page.marginTop))
            newPage();
        bool firstPart = true;
        while (true) {
            const Mm100 avail = bottom_ - y_;
            // On the first part, the fixed elements above the growing texts hold the designed
            // height less the bottom space; later parts start empty.
            Mm100 used = firstPart ? b.height - pb.bottomPad : 0;
            bool done = true;
            for (auto& g : grows) {
                // Later parts start at the top of the new page's body.
                const Mm100 base = firstPart ? g.pe->e->rect.y : 0;
                std::size_t take = 0;
                // Takes lines while they fit; at the top of a page at least one line is taken, so
                // the loop advances even when one line is taller than the page's body.
                while (g.next + take < g.lines.size()
                       && (base + Mm100(take + 1) * g.lineHeight <= avail
                           || (take == 0 && atTop_)))
                    ++take;
                // An empty growing text still prints its box on the first part.
                if (take > 0 || (firstPart && g.lines.empty())) {
                    Content part = g.c;
                    Mm100 h = g.pe->e->rect.height;
                    if (!g.lines.empty()) {
                        const GrowLine& a = g.lines[g.next];
                        const GrowLine& z = g.lines[g.next + take - 1];
                        part.text = g.c.text.mid(a.start, z.start + z.length - a.start);
                        // Trailing line breaks are dropped from the part; they are counted in the
                        // lines only to end paragraphs.
                        while (part.text.endsWith(u'\n'))
                            part.text.chop(1);
                        h = Mm100(take) * g.lineHeight;
                        // The last piece of a text that ends on the first part keeps at least its
                        // designed height.
                        if (firstPart && g.next + take == g.lines.size())
                            h = std::max(h, g.pe->e->rect.height);
                    }
                    emitText(*g.pe, part, y_ + base, h);
                    used = std::max(used, base + h);
                }
                g.next += take;
                if (g.next < g.lines.size())
                    done = false;
            }
            // The fixed elements above the growing texts print only with the first part.
            if (firstPart)
                placeFixed(pb, y_, false);
            if (done) {
                // The band ends below its tallest part plus the bottom space, and on the first
                // part no higher than its designed height; anchored elements are placed so that
                // the band's bottom meets that point.
                const Mm100 bottom = y_ + std::max(used + pb.bottomPad, firstPart ? b.height : 0);
                placeFixed(pb, bottom - b.height, true);
                y_ = bottom;
                break;
            }
            // The page is full: what is left continues on the next page.
            y_ += used;
            newPage();
            firstPart = false;
        }
        atTop_ = false;
    }

    // ---------------------------------------------------------------- sections
    void openGroup(const Group& g)
    {
        // Group totals reset when the group opens, before its header prints.
        resetTotals(TotalReset::Group, g.id);
        if (g.header) {
            printBand(band(*g.header));
            // A repeating header stays listed until its group closes, so startPage prints it again
            // on every new page.
            if (g.header->repeat)
                repeatHeaders_.push_back(&*g.header);
        }
    }

    void closeGroup(const Group& g)
    {
        if (g.header && g.header->repeat)
            std::erase(repeatHeaders_, &*g.header);
        if (g.footer)
            printBand(band(*g.footer));
    }

    void runSection(const Section& s)
    {
        // A section without a pipeline prints its groups and detail once, like a single record.
        if (s.pipeline.isEmpty()) {
            for (const auto& g : s.groups)
                openGroup(g);
            printBand(band(s.detail));
            for (const auto& c : s.children)
                runSection(c);
            for (auto it = s.groups.rbegin(); it != s.groups.rend(); ++it)
                closeGroup(*it);
            return;
        }
        PipeState& st = *pipeState(s.pipeline);
        Pipeline& p = *st.pipe;
        if (!p.isOpen())
            p.open();
        // For a linked detail this filters by the master's current record, where the enclosing
        // section has just placed it.
        p.first();
        // An empty pipeline prints nothing, not even its group headers and footers.
        if (p.eof())
            return;
        snapshot(st);
        const std::size_t n = s.groups.size();
        auto keyOf = [&](std::size_t level) {
            const Group& g = s.groups[level];
            // Group keys are read from the pipeline's current record, not from the snapshot.
            return g.field.isEmpty() ? QString() : valueKey(p.value(groupField_.value(g.id)));
        };
        std::vector<QString> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            keys[i] = keyOf(i);
            openGroup(s.groups[i]);
        }
        while (true) {
            printBand(band(s.detail), &st);
            for (const auto& c : s.children)
                runSection(c);
            p.next();
            if (p.eof())
                break;
            // Finds the outermost group whose key changed; every group inside it closes and
            // reopens too, even if its own key stayed the same. For keys (A,1) followed by (B,1),
            // both groups break.
            std::size_t level = n;
            for (std::size_t i = 0; i < n; ++i)
                if (keyOf(i) != keys[i]) {
                    level = i;
                    break;
                }
            for (std::size_t i = n; i-- > level;)
                closeGroup(s.groups[i]);  // with the previous record's values
            // The snapshot is taken after the footers, so they show the previous record, and
            // before the headers, so they show the new one.
            snapshot(st);
            for (std::size_t i = level; i < n; ++i) {
                keys[i] = keyOf(i);
                openGroup(s.groups[i]);
            }
        }
        // At the end every group closes, innermost first.
        for (std::size_t i = n; i-- > 0;)
            closeGroup(s.groups[i]);
    }

    const Layout& L;
    PipelineSet& P;
    const RenderOptions& opt_;
    Document& doc_;
    const PageCallback& cb_;
    QLocale locale_;
    QDateTime now_;

    // Keyed by pipeline address; elements and totals hold pointers into the map.
    std::unordered_map<const Pipeline*, PipeState> states_;
    std::unordered_map<const Band*, PreparedBand> bands_;
    std::vector<std::unique_ptr<TotalRef>> totals_;
    // Maps a group id to the position of its break field in the section's pipeline.
    QHash<ItemId, int> groupField_;
    // The headers of open groups marked to repeat, outermost first, printed again after each page
    // break.
    std::vector<const Band*> repeatHeaders_;

    Page* page_ = nullptr;
    // y_ is the next free position on the page, and bottom_ is the lowest point a band may reach.
    Mm100 y_ = 0, bottom_ = 0;
    bool atTop_ = true;
    bool repeating_ = false;
};

} // namespace

void renderInto(Document& doc, const Layout& layout, PipelineSet& pipelines,
                const RenderOptions& options, const PageCallback& onPage)
{
    // A Document holds one run only; one that has pages or is finished is refused.
    if (doc.pageCount() > 0 || doc.finished())
        throw ReportError(QStringLiteral("a document is rendered only once"));
    try {
        // A cancelled run returns quietly, leaving the document unfinished with the pages made so
        // far.
        Engine(layout, pipelines, options, doc, onPage).run();
    } catch (const Cancelled&) {
    }
}

std::shared_ptr<Document> renderReport(const Layout& layout, PipelineSet& pipelines,
                                       const RenderOptions& options, const PageCallback& onPage)
{
    // The document starts from the layout's page setup.
    auto doc = std::make_shared<Document>(layout.page);
    renderInto(*doc, layout, pipelines, options, onPage);
    return doc;
}

// ---------------------------------------------------------------------------------------------

ReportRun::ReportRun(Layout layout, PipelineSet& pipelines, RenderOptions options, QObject* parent)
    : QObject(parent), layout_(std::move(layout)), pipelines_(pipelines), options_(std::move(options))
{
}

std::shared_ptr<Document> ReportRun::run()
{
    // Each run starts with a new Document, announced through started before any page.
    cancelled_ = false;
    running_ = true;
    doc_ = std::make_shared<Document>(layout_.page);
    emit started(doc_);
    try {
        // The callback turns each finished page into signals and reports cancellation by returning
        // false.
        renderInto(*doc_, layout_, pipelines_, options_, [&](const Document&, int index) {
            emit pageAdded(index);
            emit statusChanged(tr("Gerando o relatório: página %1").arg(index + 1));
            return !cancelled_;
        });
    } catch (const std::exception& e) {
        // On failure, failed carries the exception's text and the exception still reaches the
        // caller.
        running_ = false;
        emit failed(QString::fromUtf8(e.what()));
        throw;
    }
    running_ = false;
    // A cancelled run leaves the document unfinished and emits neither the page count nor
    // finished.
    if (doc_->finished()) {
        emit statusChanged(tr("%n página(s)", nullptr, doc_->pageCount()));
        emit finished();
    }
    return doc_;
}

} // namespace velta::report
