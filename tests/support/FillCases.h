#pragma once
// Small .docx and .odt documents with placeholders where real documents put them, the records
// to fill them with and what the filled copy must show: one table for both fillers (the native
// one and the office's), so both are held to the same expectations.
#include "printing/NativeFiller.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velta::test {

// Where a paragraph sits in the document.
enum class Place {
    Body,
    TableCell,
    FirstHeader,  // the header of the first page
    Header,       // the header of the following pages: no page of a one-page copy uses it
    Footer,       // the footer of the following pages
    Frame,        // a text frame (Word: a text box)
    Shape,        // a drawing shape's text
    Footnote,
    Endnote,
};

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool deleted = false;  // a tracked deletion
};

struct Paragraph {
    Place place = Place::Body;
    QList<Run> runs;
};

struct Fixture {
    QList<Paragraph> paragraphs;
    bool recordChanges = false;  // the document was stored with change recording on
};

// The package of fixture in the given format (Odt or Docx).
QByteArray makePackage(const Fixture& fixture, NativeFormat format);

struct FillCase {
    const char* name = "";
    Fixture fixture;
    OfficeRecord record;
    QStringList expected;        // texts the copy shows
    QStringList absent;          // texts it must not show
    int placeholdersLeft = 0;    // "<<" the copy may still show (values holding them)
    QString formatted;           // a text whose format is checked...
    QString format;              // ...against this: "b", "i", "bi" or "" (plain)
    QString counted;             // a text that must appear...
    int times = 0;               // ...this many times
};
QList<FillCase> fillCases();

// What a filled package shows.
struct PackageView {
    QString text;                // the visible text of every text part, paragraphs on lines
    bool trackedChanges = false; // any tracked change left, or change recording on
    // The direct format ("b", "i", "bi" or "") of the run holding text; "?" when not found.
    QString formatOf(const QString& text) const;

    struct Styled {
        QString text;
        QString format;
    };
    QList<Styled> runs;
};
PackageView readPackage(const QByteArray& package);

// Checks one case's expectations on a filled copy; empty when all hold, else what failed.
QString checkCase(const FillCase& c, const PackageView& copy);

} // namespace velta::test
