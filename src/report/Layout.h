#pragma once
// The report layout: page set-up, bands and the elements on them.
//
// Plain value types: copying a Layout gives an independent copy (a designer keeps copies for
// undo), comparing two layouts with == compares every setting. Every band, group, section and
// element carries an id unique within its layout, so a designer can keep a selection across
// edits and the text format can name things.
//
// Lengths are whole hundredths of a millimetre ("mm100") everywhere; element positions are
// relative to the top-left corner of their band.
#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace velta::report {

using Mm100 = int;   // 1/100 mm
using ItemId = int;  // unique within one layout, > 0

// Base of every error the report engine raises; the text is for the user.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

struct RectMm {
    Mm100 x = 0, y = 0, width = 0, height = 0;
    Mm100 right() const { return x + width; }
    Mm100 bottom() const { return y + height; }
    friend bool operator==(const RectMm&, const RectMm&) = default;
};

enum class PaperSize { A4, Letter, Custom };
enum class Orientation { Portrait, Landscape };

struct PageSetup {
    PaperSize paper = PaperSize::A4;
    Orientation orientation = Orientation::Portrait;
    // Only read for PaperSize::Custom (portrait width and height).
    Mm100 customWidth = 21000, customHeight = 29700;
    Mm100 marginLeft = 1000, marginTop = 1000, marginRight = 1000, marginBottom = 1000;

    // The sheet as printed (orientation applied).
    Mm100 pageWidth() const;
    Mm100 pageHeight() const;
    // The printable area inside the margins.
    Mm100 bodyWidth() const { return pageWidth() - marginLeft - marginRight; }
    Mm100 bodyHeight() const { return pageHeight() - marginTop - marginBottom; }
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double pointSize = 10;  // kept to two decimals
    bool bold = false, italic = false, underline = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

enum class ElementKind {
    Text,    // static text
    Field,   // a field of a pipeline's current record, formatted
    System,  // page number, page count, "page X of Y", print date/time
    Total,   // sum/count/avg/min/max of a field over a scope
    Line,    // from the top-left to the bottom-right corner of its rect (width or height 0: straight)
    Rect,    // frame and optional fill
    Image,   // from a file, from the layout itself or from a binary field
};

enum class SystemValue { PageNumber, PageCount, PageOfPages, PrintDate, PrintTime, PrintDateTime };
enum class TotalFunc { Sum, Count, Avg, Min, Max };
enum class TotalReset { Report, Page, Group };
enum class ImageSource { File, Embedded, Field };
enum class ImageScale { Stretch, Fit, None };

struct Element {
    ItemId id = 0;
    ElementKind kind = ElementKind::Text;
    QString name;  // optional, for the designer
    RectMm rect;

    // Text-like kinds (Text, Field, System, Total).
    QString text;       // Text: the text. System PageOfPages: template with %1 (page) and %2 (count).
    QString pipeline;   // Field, Total, Image(Field): user name of the pipeline
    QString field;      // Field, Total (optional for Count), Image(Field)
    QString format;     // display format, see docs/layout-format.md
    SystemValue system = SystemValue::PageNumber;
    TotalFunc func = TotalFunc::Sum;
    TotalReset reset = TotalReset::Report;
    ItemId resetGroup = 0;  // TotalReset::Group: the group; 0 = the group whose band holds it
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    QColor color = QColor(0, 0, 0);
    bool wrap = false;  // break lines at word boundaries inside the width
    bool grow = false;  // the element (and its band) grows to show every line; implies wrap

    // Graphics (Line, Rect; pen also frames an Image when > 0).
    Mm100 pen = 20;               // pen width; 0 draws no frame
    QColor lineColor = QColor(0, 0, 0);
    QColor fill;                  // invalid = no fill

    // Image.
    ImageSource imageSource = ImageSource::File;
    QString imageFile;            // ImageSource::File: path, relative to the layout file's folder
    QByteArray imageData;         // ImageSource::Embedded: the encoded image (PNG, JPEG...)
    ImageScale scale = ImageScale::Fit;

    friend bool operator==(const Element&, const Element&) = default;
};

enum class BandKind { Title, PageHeader, GroupHeader, GroupFooter, Detail, Summary, PageFooter };

struct Band {
    ItemId id = 0;
    BandKind kind = BandKind::Detail;
    Mm100 height = 500;
    bool pageBreakBefore = false;  // start a new page before printing the band
    bool keepTogether = false;     // never split the band across pages
    // PageHeader: true = on every page, false = first page only.
    // GroupHeader: true = printed again at the top of a page where its group goes on.
    bool repeat = false;
    std::vector<Element> elements;

    friend bool operator==(const Band&, const Band&) = default;
};

// A group breaks a section's rows where the value of `field` (of the section's pipeline)
// changes. An empty field makes one group around all the rows of each run of the section:
// its header and footer act as the section's own heading and closing lines.
struct Group {
    ItemId id = 0;
    QString field;
    std::optional<Band> header;  // kind GroupHeader
    std::optional<Band> footer;  // kind GroupFooter
    friend bool operator==(const Group&, const Group&) = default;
};

// A detail band printed once per record of a pipeline, with its groups (outermost first) and
// the sections of detail pipelines printed under each record (master/detail). A section with
// no pipeline prints its detail band once.
struct Section {
    ItemId id = 0;
    QString pipeline;
    std::vector<Group> groups;
    Band detail;  // kind Detail
    std::vector<Section> children;
    friend bool operator==(const Section&, const Section&) = default;
};

// A master/detail link declared by the layout: the detail pipeline shows only the records whose
// detailField equals masterField of the master's current record. Pipelines whose data source
// follows its master by itself need no link.
struct DataLink {
    QString detail;
    QString master;
    QString masterField;
    QString detailField;
    friend bool operator==(const DataLink&, const DataLink&) = default;
};

struct Layout {
    QString name;
    QString locale = QStringLiteral("pt_BR");  // number and date formatting
    PageSetup page;
    std::vector<DataLink> links;
    std::optional<Band> title;
    std::optional<Band> pageHeader;
    std::optional<Section> body;
    std::optional<Band> summary;
    std::optional<Band> pageFooter;

    friend bool operator==(const Layout&, const Layout&) = default;

    // The largest id in use plus one.
    ItemId nextId() const;
    // Finders for the designer; nullptr when absent.
    Band* findBand(ItemId id);
    const Band* findBand(ItemId id) const;
    Element* findElement(ItemId id);
    const Element* findElement(ItemId id) const;
    // Every band in print order (title, page header, sections depth-first, summary, footer).
    std::vector<const Band*> bands() const;
    std::vector<Band*> bands();
};

// An empty layout on an A4 portrait page.
Layout emptyLayout();

} // namespace velta::report
