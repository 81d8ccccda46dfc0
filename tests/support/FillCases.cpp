/*
 * Builds DOCX and ODT packages in memory from a Fixture, reads a filled copy back into a
 * PackageView, checks that view against a FillCase, and lists the fill cases themselves.
 * makePackage turns a fixture into archive bytes, writing each Place where its format keeps that
 * kind of text: body, table cell, frame, shape, notes, headers or footer. readPackage walks the
 * XML parts of a copy and collects plain text, per-run formats, and whether any tracked-change
 * markup or change recording is left. checkCase compares that view with the case's expectations.
 * Change ids are passed through each builder by reference, so numbering continues across all parts
 * of one package.
 */
#include "support/FillCases.h"

#include <QHash>
#include <QRegularExpression>

#include <pugixml.hpp>
#include <zip.h>

#include <functional>
#include <stdexcept>

namespace velta::test {

namespace {

// Escapes text for XML element content; every run text and deleted-text region goes through it, so
// values holding "&" or "<<" stay text rather than markup.
QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// A zip of the given entries, in order; the first stored when `storeFirst`.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>>& entries, bool storeFirst)
{
    // Writes the archive into a growable in-memory buffer source. zip_source_keep adds a reference
    // so the buffer outlives zip_close, which otherwise frees its source; after closing, the
    // finished archive is read back out of that buffer. Entry data is added without copying (freep
    // 0), so the entries list must stay alive until zip_close, which it does for the length of
    // this call.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("cannot make a zip");
    zip_source_keep(buffer);
    bool first = true;
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), s, 0);
        // The first entry is stored uncompressed only for the leading "mimetype" entry of an ODT;
        // makeDocx passes false and every entry is deflated.
        zip_set_file_compression(z, zip_uint64_t(i), first && storeFirst ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        first = false;
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("cannot write a zip");
    // After zip_close the buffer source holds the whole archive; its size comes from seeking to
    // the end, then all bytes are read from the start in one call.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray bytes(qsizetype(size), '\0');
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep, freeing the buffer.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

QList<Paragraph> at(const Fixture& f, Place place)
{
    // Paragraphs of one place, in fixture order; header, footer and note parts are filled from
    // this.
    QList<Paragraph> out;
    for (const Paragraph& p : f.paragraphs)
        if (p.place == place)
            out << p;
    return out;
}

// ---- Word ----

QString wordRuns(const QList<Run>& runs, int& changeId)
{
    // Turns runs into WordprocessingML runs: bold and italic become w:b and w:i inside w:rPr, and
    // a deleted run is wrapped in w:del with its text in w:delText, taking the next change id.
    // Example: a bold deleted run "X" with changeId 1 gives w:del w:id="1" holding
    // <w:rPr><w:b/></w:rPr> and delText "X", and leaves changeId at 2.
    QString out;
    for (const Run& r : runs) {
        QString props;
        if (r.bold)
            props += QStringLiteral("<w:b/>");
        if (r.italic)
            props += QStringLiteral("<w:i/>");
        if (!props.isEmpty())
            props = QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>");
        if (r.deleted)
            out += QStringLiteral("<w:del w:id=\"%1\" w:author=\"Revisor\" w:date=\"2024-01-02T00:00:00Z\"><w:r>%2"
                                  "<w:delText xml:space=\"preserve\">%3</w:delText></w:r></w:del>")
                       .arg(changeId++)
                       .arg(props, esc(r.text));
        else
            out += QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>").arg(props, esc(r.text));
    }
    return out;
}

QString wordParagraphs(const QList<Paragraph>& ps, int& changeId, const QString& props = {})
{
    QString out;
    for (const Paragraph& p : ps)
        out += QStringLiteral("<w:p>") + props + wordRuns(p.runs, changeId) + QStringLiteral("</w:p>");
    // An empty list still yields one empty paragraph, so header, footer and note parts built for a
    // place with no paragraphs are never empty.
    return out.isEmpty() ? QStringLiteral("<w:p/>") : out;
}

const char* const kWordNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";

QByteArray makeDocx(const Fixture& f)
{
    // changeId is shared by the body and by the header, footer and note parts. Those parts are
    // built later, inside the zipOf initializer list, which C++ evaluates left to right, so their
    // ids follow the body's.
    int changeId = 1;
    QString body;
    // Numbers each shape's wp:docPr, starting at 1.
    int shapes = 1;
    for (const Paragraph& p : f.paragraphs) {
        // Each fixture paragraph is placed on its own, so two TableCell paragraphs give two
        // separate tables and two Frame paragraphs give two framed paragraphs.
        QList<Paragraph> one{p};
        switch (p.place) {
        case Place::Body:
            body += wordParagraphs(one, changeId);
            break;
        case Place::TableCell:
            // A one-row, one-column table around the paragraph, followed by an empty paragraph.
            body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr><w:tblGrid>"
                                   "<w:gridCol w:w=\"8000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"8000\" "
                                   "w:type=\"dxa\"/></w:tcPr>%1</w:tc></w:tr></w:tbl><w:p/>")
                        .arg(wordParagraphs(one, changeId));
            break;
        case Place::Frame:
            // The frame is a paragraph whose w:pPr carries a w:framePr positioned relative to the
            // page.
            body += wordParagraphs(one, changeId,
                                   QStringLiteral("<w:pPr><w:framePr w:w=\"4000\" w:h=\"800\" w:hAnchor=\"page\" "
                                                  "w:vAnchor=\"page\" w:x=\"6000\" w:y=\"6000\"/></w:pPr>"));
            break;
        case Place::Shape: {
            // The text box content is built once and inserted twice, once in the wps choice and
            // once in the VML fallback. readPackage walks both, so in a DOCX copy a shape's text
            // appears twice in the view's text, which doubles what placeholdersLeft and counted
            // checks see there.
            const QString text = wordParagraphs(one, changeId);
            body += QStringLiteral(
                        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:inline>"
                        "<wp:extent cx=\"2540000\" cy=\"762000\"/><wp:docPr id=\"%1\" name=\"Forma %1\"/>"
                        "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
                        "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"762000\"/></a:xfrm>"
                        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx><w:txbxContent>%2"
                        "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:inline>"
                        "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect style=\"width:200pt;height:60pt\">"
                        "<v:textbox><w:txbxContent>%2</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>"
                        "</mc:AlternateContent></w:r></w:p>")
                        .arg(shapes++)
                        .arg(text);
            break;
        }
        case Place::Footnote:
            // Footnote and endnote paragraphs leave only a marker paragraph in the body, with a
            // reference to note id 1. Their text goes into footnotes.xml or endnotes.xml through
            // notes(), all within that single note.
            body += QStringLiteral("<w:p><w:r><w:t>Nota</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>");
            break;
        case Place::Endnote:
            body += QStringLiteral("<w:p><w:r><w:t>Fim</w:t></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>");
            break;
        // Header, Footer and FirstHeader paragraphs are not part of the body; part() writes them
        // into their own parts.
        default:
            break;
        }
    }
    // The section names header1 as the first-page header, header2 as the default header and
    // footer1 as the default footer. w:titlePg turns on the separate first-page header, so
    // FirstHeader and Header text live in different parts. The final empty paragraph comes before
    // w:sectPr, which closes the body.
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document%1><w:body>%2<w:p/>"
                       "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rIdH1\"/><w:headerReference "
                       "w:type=\"default\" r:id=\"rIdH2\"/><w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>"
                       "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1701\" "
                       "w:bottom=\"1417\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                       "<w:titlePg/></w:sectPr></w:body></w:document>")
            .arg(QLatin1String(kWordNamespaces), body);
    // Builds a header or footer part, with root w:hdr or w:ftr, holding all paragraphs of one
    // place.
    const auto part = [&](const char* root, Place place) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:%1%2>%3</w:%1>")
            .arg(QLatin1String(root), QLatin1String(kWordNamespaces), wordParagraphs(at(f, place), changeId))
            .toUtf8();
    };
    // Builds the footnotes or endnotes part: the separator note (id -1), the continuation
    // separator note (id 0), then note 1. Note 1 is the one the body references point at, and it
    // holds every paragraph of that place.
    const auto notes = [&](const char* root, const char* note, Place place) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:%1%2>"
                              "<w:%3 w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:%3>"
                              "<w:%3 w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/>"
                              "</w:r></w:p></w:%3><w:%3 w:id=\"1\">%4</w:%3></w:%1>")
            .arg(QLatin1String(root), QLatin1String(kWordNamespaces), QLatin1String(note),
                 wordParagraphs(at(f, place), changeId))
            .toUtf8();
    };
    const QString ct = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    QString types = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    // One Override per part under word/, each content type being the shared prefix ct plus its
    // suffix; the names match the parts passed to zipOf below.
    for (const auto& [name, type] : {std::pair{"document", "document.main+xml"}, {"settings", "settings+xml"},
                                    {"header1", "header+xml"}, {"header2", "header+xml"}, {"footer1", "footer+xml"},
                                    {"footnotes", "footnotes+xml"}, {"endnotes", "endnotes+xml"}})
        types += QStringLiteral("<Override PartName=\"/word/%1.xml\" ContentType=\"%2%3\"/>")
                     .arg(QLatin1String(name), ct, QLatin1String(type));
    types += QStringLiteral("</Types>");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // The ids rIdH1, rIdH2 and rIdF1 are the ones that the section properties in document.xml
    // refer to.
    for (const auto& [id, type, target] :
         {std::tuple{"rIdS", "settings", "settings.xml"}, {"rIdH1", "header", "header1.xml"},
          {"rIdH2", "header", "header2.xml"}, {"rIdF1", "footer", "footer1.xml"},
          {"rIdFn", "footnotes", "footnotes.xml"}, {"rIdEn", "endnotes", "endnotes.xml"}})
        rels += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2%3\" Target=\"%4\"/>")
                    .arg(QLatin1String(id), rel, QLatin1String(type), QLatin1String(target));
    rels += QStringLiteral("</Relationships>");
    // Change recording is switched on by w:trackRevisions in settings.xml, which readPackage also
    // reads and reports as tracked changes.
    const QString settings =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings%1>%2</w:settings>")
            .arg(QLatin1String(kWordNamespaces), f.recordChanges ? QStringLiteral("<w:trackRevisions/>") : QString());
    // The entry order here is also the order in which readPackage walks DOCX parts, so body text
    // precedes header, footer and note text in the view.
    return zipOf({{QStringLiteral("[Content_Types].xml"), types.toUtf8()},
                  {QStringLiteral("_rels/.rels"),
                   QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                                  "Id=\"rId1\" Type=\"%1officeDocument\" Target=\"word/document.xml\"/></Relationships>")
                       .arg(rel)
                       .toUtf8()},
                  {QStringLiteral("word/_rels/document.xml.rels"), rels.toUtf8()},
                  {QStringLiteral("word/document.xml"), document.toUtf8()},
                  {QStringLiteral("word/settings.xml"), settings.toUtf8()},
                  {QStringLiteral("word/header1.xml"), part("hdr", Place::FirstHeader)},
                  {QStringLiteral("word/header2.xml"), part("hdr", Place::Header)},
                  {QStringLiteral("word/footer1.xml"), part("ftr", Place::Footer)},
                  {QStringLiteral("word/footnotes.xml"), notes("footnotes", "footnote", Place::Footnote)},
                  {QStringLiteral("word/endnotes.xml"), notes("endnotes", "endnote", Place::Endnote)}},
                 false);
}

// ---- OpenDocument ----

const char* const kOdfNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\"";

// Automatic text styles T1 (bold), T2 (italic) and T3 (bold and italic). odfRuns picks among them,
// and both content.xml and styles.xml carry them, so spans in headers and footers resolve too.
const char* const kTextStyles =
    "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
    "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/></style:style>"
    "<style:style style:name=\"T3\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\" "
    "fo:font-style=\"italic\"/></style:style>";

QString odfRuns(const QList<Run>& runs, QString& regions, int& changeId)
{
    // A deleted run becomes a text:changed-region holding the deleted text, appended to regions,
    // plus a text:change marker at its place in the paragraph. Example: with changeId 4, the
    // region and the marker both use id "ct4" and changeId becomes 5.
    QString out;
    for (const Run& r : runs) {
        if (r.deleted) {
            const QString id = QStringLiteral("ct%1").arg(changeId++);
            regions += QStringLiteral("<text:changed-region text:id=\"%1\"><text:deletion><office:change-info>"
                                      "<dc:creator>Revisor</dc:creator><dc:date>2024-01-02T00:00:00</dc:date>"
                                      "</office:change-info><text:p>%2</text:p></text:deletion></text:changed-region>")
                           .arg(id, esc(r.text));
            out += QStringLiteral("<text:change text:change-id=\"%1\"/>").arg(id);
        } else if (r.bold || r.italic) {
            // Style number: bold and italic gives 3, bold alone 1, italic alone 2, matching
            // kTextStyles.
            out += QStringLiteral("<text:span text:style-name=\"T%1\">%2</text:span>")
                       .arg(r.bold && r.italic ? 3 : r.bold ? 1 : 2)
                       .arg(esc(r.text));
        } else {
            out += esc(r.text);
        }
    }
    return out;
}

QString odfParagraphs(const QList<Paragraph>& ps, QString& regions, int& changeId)
{
    QString out;
    for (const Paragraph& p : ps)
        out += QStringLiteral("<text:p>") + odfRuns(p.runs, regions, changeId) + QStringLiteral("</text:p>");
    // As in wordParagraphs, an empty list still gives one empty paragraph, so header and footer
    // elements are never left empty.
    return out.isEmpty() ? QStringLiteral("<text:p/>") : out;
}

QByteArray makeOdt(const Fixture& f)
{
    // regions gathers the change regions of the body, table, frame, shape and note paragraphs. It
    // is written at the start of office:text in content.xml, before the fixed "Contrato"
    // paragraph. body follows that paragraph, so every fixture paragraph comes after the
    // first-page paragraph.
    QString regions, body;
    int changeId = 1;
    for (const Paragraph& p : f.paragraphs) {
        const QList<Paragraph> one{p};
        switch (p.place) {
        case Place::Body:
            body += odfParagraphs(one, regions, changeId);
            break;
        case Place::TableCell:
            // The table, frame and shape are each built around the single paragraph; the frame and
            // the shape sit inside a text:p that anchors them.
            body += QStringLiteral("<table:table table:name=\"Tabela1\"><table:table-column/><table:table-row>"
                                   "<table:table-cell office:value-type=\"string\">%1</table:table-cell>"
                                   "</table:table-row></table:table>")
                        .arg(odfParagraphs(one, regions, changeId));
            break;
        case Place::Frame:
            body += QStringLiteral("<text:p><draw:frame draw:name=\"Quadro1\" text:anchor-type=\"paragraph\" "
                                   "svg:width=\"8cm\" svg:height=\"2cm\" draw:z-index=\"0\"><draw:text-box>%1"
                                   "</draw:text-box></draw:frame></text:p>")
                        .arg(odfParagraphs(one, regions, changeId));
            break;
        case Place::Shape:
            body += QStringLiteral("<text:p><draw:rect draw:name=\"Forma1\" text:anchor-type=\"paragraph\" "
                                   "svg:x=\"0cm\" svg:y=\"0cm\" svg:width=\"8cm\" svg:height=\"2cm\" "
                                   "draw:z-index=\"1\">%1</draw:rect></text:p>")
                        .arg(odfParagraphs(one, regions, changeId));
            break;
        case Place::Footnote:
        case Place::Endnote: {
            const bool foot = p.place == Place::Footnote;
            // Notes are inline in ODF: the marker word, then a text:note with a fixed id (ftn1 or
            // edn1), a citation ("1" or "i") and the paragraph as its body.
            body += QStringLiteral("<text:p>%1<text:note text:id=\"%2\" text:note-class=\"%3\"><text:note-citation>"
                                   "%4</text:note-citation><text:note-body>%5</text:note-body></text:note></text:p>")
                        .arg(foot ? QStringLiteral("Nota") : QStringLiteral("Fim"),
                             foot ? QStringLiteral("ftn1") : QStringLiteral("edn1"),
                             foot ? QStringLiteral("footnote") : QStringLiteral("endnote"),
                             foot ? QStringLiteral("1") : QStringLiteral("i"),
                             odfParagraphs(one, regions, changeId));
            break;
        }
        default:
            break;
        }
    }
    // The first paragraph starts the "First Page" page style; the pages after it take "Standard".
    const QString content =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content%1><office:automatic-styles>"
                       "<style:style style:name=\"P1\" style:family=\"paragraph\" "
                       "style:master-page-name=\"First_20_Page\"/>%2</office:automatic-styles><office:body>"
                       "<office:text%3>%4<text:p text:style-name=\"P1\">Contrato</text:p>%5</office:text>"
                       "</office:body></office:document-content>")
            .arg(QLatin1String(kOdfNamespaces), QLatin1String(kTextStyles),
                 f.recordChanges ? QStringLiteral(" text:track-changes=\"true\"") : QString(),
                 regions.isEmpty() ? QString()
                                   : QStringLiteral("<text:tracked-changes>") + regions + QStringLiteral("</text:tracked-changes>"),
                 body);
    // Header and footer runs live in styles.xml, which gets no tracked-changes list here; any
    // change regions produced for them land in this string and are not written.
    QString unused;
    // Standard carries the Header and Footer paragraphs. First_20_Page carries only the
    // FirstHeader paragraphs, has no footer, and hands on to Standard for the pages after it.
    const QString styles =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles%1><office:styles/>"
                       "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
                       "fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" "
                       "fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/><style:header-style><style:header-footer-properties "
                       "fo:min-height=\"0.5cm\"/></style:header-style><style:footer-style><style:header-footer-properties "
                       "fo:min-height=\"0.5cm\"/></style:footer-style></style:page-layout>%2</office:automatic-styles>"
                       "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
                       "<style:header>%3</style:header><style:footer>%4</style:footer></style:master-page>"
                       "<style:master-page style:name=\"First_20_Page\" style:display-name=\"First Page\" "
                       "style:page-layout-name=\"pm1\" style:next-style-name=\"Standard\"><style:header>%5</style:header>"
                       "</style:master-page></office:master-styles></office:document-styles>")
            .arg(QLatin1String(kOdfNamespaces), QLatin1String(kTextStyles),
                 odfParagraphs(at(f, Place::Header), unused, changeId),
                 odfParagraphs(at(f, Place::Footer), unused, changeId),
                 odfParagraphs(at(f, Place::FirstHeader), unused, changeId));
    // The manifest lists the root media type and the two XML parts.
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:"
        "opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:version=\"1.3\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // mimetype comes first and, with storeFirst true, is stored uncompressed.
    return zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                  {QStringLiteral("content.xml"), content.toUtf8()},
                  {QStringLiteral("styles.xml"), styles.toUtf8()},
                  {QStringLiteral("META-INF/manifest.xml"), manifest}},
                 true);
}

// ---- reading a copy ----

std::string local(const char* name)
{
    // local keeps the part of a qualified name after its first colon, or the whole name when there
    // is none; prefix below keeps the part before it, or an empty string. Example: "w:delText"
    // gives "delText" and "w".
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}
std::string prefix(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name)) : std::string();
}

bool on(pugi::xml_node n, const char* attr)
{
    // A missing attribute counts as off; a present one is on unless its value is "0", "false" or
    // "none".
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return false;
    const std::string v = a.value();
    return v != "0" && v != "false" && v != "none";
}

QString wordFormat(pugi::xml_node run)
{
    const pugi::xml_node props = run.child("w:rPr");
    QString f;
    // A bare w:b or w:i means on; with w:val the value decides, so w:val="0" or "false" cancels
    // it. The result is "", "b", "i" or "bi". A run without w:rPr yields null child nodes, so its
    // format is "".
    if (pugi::xml_node b = props.child("w:b"); b && (!b.attribute("w:val") || on(b, "w:val")))
        f += QLatin1Char('b');
    if (pugi::xml_node i = props.child("w:i"); i && (!i.attribute("w:val") || on(i, "w:val")))
        f += QLatin1Char('i');
    return f;
}

// Reader adds to view across every part it is given; odfStyles holds the automatic style map of
// the part being walked.
struct Reader {
    PackageView& view;
    QHash<QString, QString> odfStyles;  // automatic text/paragraph style -> "b", "i", "bi", ""

    // Walks one WordprocessingML subtree; run is the enclosing w:r, or a null node outside runs.
    // Text is taken only from character data directly inside a w:t within a run. Elements outside
    // the w namespace (markup compatibility, drawing, VML) are descended with the same run, which
    // is how text box content is reached.
    void word(pugi::xml_node node, pugi::xml_node run)
    {
        for (pugi::xml_node c : node.children()) {
            if (c.type() == pugi::node_pcdata) {
                if (run && local(node.name()) == "t" && prefix(node.name()) == "w") {
                    const QString t = QString::fromUtf8(c.value());
                    view.text += t;
                    view.runs.append({t, wordFormat(run)});
                }
                continue;
            }
            if (c.type() != pugi::node_element || prefix(c.name()) != "w") {
                if (c.type() == pugi::node_element)
                    word(c, run);
                continue;
            }
            const std::string n = local(c.name());
            // Any revision element, or w:trackRevisions from settings.xml, marks the copy as still
            // holding tracked changes. Names containing "Change" cover the property-change
            // elements such as w:rPrChange.
            if (n == "del" || n == "moveFrom" || n == "ins" || n == "moveTo" || n.find("Change") != std::string::npos
                || n == "trackRevisions")
                view.trackedChanges = true;
            // Deleted text, moved-away text and field instructions are skipped, so they never
            // reach view.text; inserted text (w:ins) is walked like ordinary content.
            if (n == "del" || n == "moveFrom" || n == "delText" || n == "instrText")
                continue;
            // Requiring a run keeps the tab stops in w:pPr/w:tabs, which are also w:tab elements,
            // from adding tab characters.
            if (n == "tab" && run)
                view.text += QLatin1Char('\t');
            else if ((n == "br" || n == "cr") && run)
                view.text += QLatin1Char('\n');
            else if (n == "r")
                word(c, c);
            else if (n == "p") {
                // Paragraph children are walked with no run, so only their w:r children set one.
                // Each paragraph ends with a newline, including paragraphs nested in table cells
                // and text boxes.
                word(c, {});
                view.text += QLatin1Char('\n');
            } else
                word(c, run);
        }
    }

    // Maps each automatic style name in this part to "b", "i", "bi" or ""; a style without text
    // properties, such as P1, maps to "".
    void styles(pugi::xml_node root)
    {
        for (pugi::xml_node s : root.child("office:automatic-styles").children("style:style")) {
            const pugi::xml_node tp = s.child("style:text-properties");
            QString f;
            if (QByteArray(tp.attribute("fo:font-weight").value()) == "bold")
                f += QLatin1Char('b');
            if (QByteArray(tp.attribute("fo:font-style").value()) == "italic")
                f += QLatin1Char('i');
            odfStyles.insert(QString::fromUtf8(s.attribute("style:name").value()), f);
        }
    }

    // Walks an ODF subtree; format is the inherited run format, and inText says whether character
    // data here counts as document text. Character data goes into both view.text and view.runs,
    // while spaces, tabs and line breaks from their elements go into view.text only.
    void odf(pugi::xml_node node, const QString& format, bool inText)
    {
        for (pugi::xml_node c : node.children()) {
            if (c.type() == pugi::node_pcdata) {
                if (inText) {
                    const QString t = QString::fromUtf8(c.value());
                    view.text += t;
                    view.runs.append({t, format});
                }
                continue;
            }
            if (c.type() != pugi::node_element)
                continue;
            const std::string name = c.name();
            // Recording is reported from text:track-changes on office:text. A tracked-changes list
            // counts only when it has children, and its contents, the deleted text, are never
            // walked.
            if (name == "office:text" && on(c, "text:track-changes"))
                view.trackedChanges = true;
            if (name == "text:tracked-changes") {
                if (c.first_child())
                    view.trackedChanges = true;
                continue;
            }
            if (name == "text:change" || name == "text:change-start" || name == "text:change-end") {
                view.trackedChanges = true;
                continue;
            }
            // Annotation text is left out of the view.
            if (name == "office:annotation")
                continue;
            if (name == "text:p" || name == "text:h") {
                // A paragraph or heading resets the format to that of its own style, "" when the
                // style is unknown or absent, and ends with a newline.
                odf(c, odfStyles.value(QString::fromUtf8(c.attribute("text:style-name").value())), true);
                view.text += QLatin1Char('\n');
            } else if (name == "text:span") {
                const QString style = QString::fromUtf8(c.attribute("text:style-name").value());
                // A span with a known style takes that style's format, replacing the inherited one
                // rather than adding to it; an unknown style keeps the inherited format.
                odf(c, odfStyles.contains(style) ? odfStyles.value(style) : format, inText);
            } else if (name == "text:s") {
                // text:s stands for text:c spaces: 1 when the attribute is missing, and at least 1
                // otherwise. Example: text:c="3" gives three spaces, text:c="0" gives one.
                view.text += QString(std::max(1, c.attribute("text:c").as_int(1)), QLatin1Char(' '));
            } else if (name == "text:tab") {
                view.text += QLatin1Char('\t');
            } else if (name == "text:line-break") {
                view.text += QLatin1Char('\n');
            } else {
                // Other elements pass inText on only for links, notes and note citations; frames,
                // shapes, tables and note bodies reset it, and their own text:p children set it
                // again. So a note citation such as "1" lands in the text right before the note
                // body's text.
                odf(c, format, inText && (name == "text:a" || name == "text:note" || name == "text:note-citation"));
            }
        }
    }
};

std::string entry(zip_t* z, const char* name)
{
    // Reads a whole entry into a string. A missing entry, or one that cannot be opened, gives an
    // empty string, which parses to no document element, so the walk adds nothing.
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    std::string out(st.size, '\0');
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f)
        return {};
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return out;
}

} // namespace

QByteArray makePackage(const Fixture& fixture, NativeFormat format)
{
    // Any format other than Docx gets an ODT.
    return format == NativeFormat::Docx ? makeDocx(fixture) : makeOdt(fixture);
}

QString PackageView::formatOf(const QString& needle) const
{
    // Returns the format of the first run whose text holds the whole needle, or "?" if none does,
    // so a value split across two runs or text nodes is not found. Example: for runs "Em " and
    // "Recife hoje" with formats "" and "b", formatOf("Recife") is "b".
    for (const Styled& r : runs)
        if (r.text.contains(needle))
            return r.format;
    return QStringLiteral("?");
}

PackageView readPackage(const QByteArray& package)
{
    // reader holds a reference to view, which is returned by value at the end.
    PackageView view;
    Reader reader{view, {}};
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source reads the package bytes in place without taking ownership. Once
    // zip_open_from_source succeeds, the archive owns the source and zip_discard frees both; on
    // failure the source is freed here. Bytes that are not a zip give a view whose text is "<not a
    // zip>" and which has no runs.
    zip_source_t* src = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!z) {
        if (src)
            zip_source_free(src);
        view.text = QStringLiteral("<not a zip>");
        return view;
    }
    const NativeFormat format = NativeFormatOf(package);
    std::vector<std::string> names;
    // Entry names are copied out first, so the DOCX branch can walk them in archive order.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names.emplace_back(zip_get_name(z, zip_uint64_t(i), 0));
    if (format == NativeFormat::Odt) {
        // styles.xml is read before content.xml, so header and footer text precede body text in
        // the view. odfStyles is cleared for each part because each part has its own automatic
        // style names.
        for (const char* part : {"styles.xml", "content.xml"}) {
            const std::string xml = entry(z, part);
            pugi::xml_document doc;
            // parse_ws_pcdata keeps character data made only of whitespace, such as a run holding
            // a single space, which pugixml drops by default.
            doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
            reader.odfStyles.clear();
            reader.styles(doc.document_element());
            reader.odf(doc.document_element(), {}, false);
        }
    } else {
        // Only the document, header, footer, note and settings parts are read. Example:
        // "word/header2.xml" matches, while "word/_rels/document.xml.rels" does not.
        static const QRegularExpression textPart(
            QStringLiteral("^word/(document|header\\d*|footer\\d*|footnotes|endnotes|settings)\\.xml$"));
        for (const std::string& n : names) {
            if (!textPart.match(QString::fromStdString(n)).hasMatch())
                continue;
            const std::string xml = entry(z, n.c_str());
            pugi::xml_document doc;
            doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
            reader.word(doc.document_element(), {});
        }
    }
    zip_discard(z);
    return view;
}

QString checkCase(const FillCase& c, const PackageView& copy)
{
    // Collects every failed expectation instead of stopping at the first. An empty result means
    // the case passed; otherwise the result is the problems joined by "; ", followed by the copy's
    // full text.
    QStringList problems;
    for (const QString& e : c.expected)
        if (!copy.text.contains(e))
            problems << QStringLiteral("missing \"%1\"").arg(e);
    for (const QString& a : c.absent)
        if (copy.text.contains(a))
            problems << QStringLiteral("still shows \"%1\"").arg(a);
    // Placeholders left are counted as occurrences of "<<" in the text, so a case that keeps an
    // unfilled or literal placeholder sets placeholdersLeft to match.
    if (copy.text.count(QStringLiteral("<<")) != c.placeholdersLeft)
        problems << QStringLiteral("%1 \"<<\" left, %2 expected").arg(copy.text.count(QStringLiteral("<<"))).arg(c.placeholdersLeft);
    if (copy.text.contains(QLatin1Char('\r')))
        problems << QStringLiteral("a carriage return is left");
    // Any tracked change or enabled recording left in the copy fails every case, not only the
    // cases built with deletions or recording.
    if (copy.trackedChanges)
        problems << QStringLiteral("tracked changes are left (or recording is on)");
    // The format is checked only when formatted is set. An expected "" means plain, and the "?"
    // from formatOf fails the check when the value does not sit within one run.
    if (!c.formatted.isEmpty() && copy.formatOf(c.formatted) != c.format)
        problems << QStringLiteral("\"%1\" has format \"%2\", \"%3\" expected").arg(c.formatted, copy.formatOf(c.formatted), c.format);
    // counted is checked as an exact number of occurrences; fifty_times expects 50.
    if (!c.counted.isEmpty() && copy.text.count(c.counted) != c.times)
        problems << QStringLiteral("\"%1\" appears %2 times, %3 expected").arg(c.counted).arg(copy.text.count(c.counted)).arg(c.times);
    if (problems.isEmpty())
        return {};
    return problems.join(QStringLiteral("; ")) + QStringLiteral("\n--- text:\n") + copy.text;
}

namespace {

FillCase fillCase(const char* name, const Fixture& fixture, const OfficeRecord& record,
                  const QStringList& expected, const QStringList& absent = {}, int placeholdersLeft = 0)
{
    // Fills the common fields; formatted, format, counted and times keep FillCase's defaults
    // unless a case sets them afterwards.
    FillCase c;
    c.name = name;
    c.fixture = fixture;
    c.record = record;
    c.expected = expected;
    c.absent = absent;
    c.placeholdersLeft = placeholdersLeft;
    return c;
}

} // namespace

QList<FillCase> fillCases()
{
    const OfficeField nome{QStringLiteral("NOME"), QStringLiteral("Ana Souza")};
    const OfficeField cidade{QStringLiteral("CIDADE"), QStringLiteral("Recife")};
    // A fixture with one paragraph of one plain run at the given place, with change recording off.
    const auto one = [](Place place, const QString& text) {
        return Fixture{{Paragraph{place, {Run{text}}}}, false};
    };
    QList<FillCase> cases;
    // <<OUTRO>> has no field, so it must survive untouched and is the one "<<" left.
    cases.append(fillCase("body", Fixture{{{Place::Body, {Run{QStringLiteral("Cliente: ")}, Run{QStringLiteral("<<NOME>>")},
                                                   Run{QStringLiteral(", sem campo: <<OUTRO>>.")}}}}},
                  {nome}, {QStringLiteral("Cliente: Ana Souza, sem campo: <<OUTRO>>.")}, {}, 1));
    // Each of these single-place cases checks that filling reaches that part of the package.
    cases.append(fillCase("table_cell", one(Place::TableCell, QStringLiteral("Cidade: <<CIDADE>>")), {cidade},
                  {QStringLiteral("Cidade: Recife")}));
    cases.append(fillCase("first_page_header", one(Place::FirstHeader, QStringLiteral("Topo <<NOME>>")), {nome},
                  {QStringLiteral("Topo Ana Souza")}));
    cases.append(fillCase("following_page_header", one(Place::Header, QStringLiteral("Seguinte <<NOME>>")), {nome},
                  {QStringLiteral("Seguinte Ana Souza")}));
    cases.append(fillCase("footer", one(Place::Footer, QStringLiteral("Rodapé <<CIDADE>>")), {cidade},
                  {QStringLiteral("Rodapé Recife")}));
    cases.append(fillCase("text_frame", one(Place::Frame, QStringLiteral("Quadro <<NOME>>")), {nome},
                  {QStringLiteral("Quadro Ana Souza")}));
    cases.append(fillCase("shape", one(Place::Shape, QStringLiteral("Logo <<NOME>>")), {nome},
                  {QStringLiteral("Logo Ana Souza")}));
    cases.append(fillCase("footnote", one(Place::Footnote, QStringLiteral("Nota de <<CIDADE>>")), {cidade},
                  {QStringLiteral("Nota de Recife")}));
    cases.append(fillCase("endnote", one(Place::Endnote, QStringLiteral("Fim em <<CIDADE>>")), {cidade},
                  {QStringLiteral("Fim em Recife")}));
    {
        // The placeholder is spread over three runs with the middle one, "DA", bold. The value
        // must come out plain, taking the format of the run that holds the placeholder's first
        // characters.
        FillCase c = fillCase("split_over_three_runs_middle_bold",
                   Fixture{{{Place::Body, {Run{QStringLiteral("Em <<CI")}, Run{QStringLiteral("DA"), true},
                                           Run{QStringLiteral("DE>> hoje")}}}}},
                   {cidade}, {QStringLiteral("Em Recife hoje")});
        c.formatted = QStringLiteral("Recife");
        c.format = QString();
        cases.append(c);
    }
    {
        // Only "<<" is italic, so the value must take the italic format of the run that holds the
        // placeholder's start.
        FillCase c = fillCase("first_character_italic",
                   Fixture{{{Place::Body, {Run{QStringLiteral("Sr. ")}, Run{QStringLiteral("<<"), false, true},
                                           Run{QStringLiteral("NOME>>, bem-vindo")}}}}},
                   {nome}, {QStringLiteral("Sr. Ana Souza, bem-vindo")});
        c.formatted = QStringLiteral("Ana Souza");
        c.format = QStringLiteral("i");
        cases.append(c);
    }
    // Two placeholders with nothing between them must both be filled.
    cases.append(fillCase("adjacent", one(Place::Body, QStringLiteral("[<<A>><<B>>]")),
                  {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}},
                  {QStringLiteral("[12]")}));
    {
        // Fifty copies of the placeholder in one run; all 50 must be filled.
        FillCase c = fillCase("fifty_times", one(Place::Body, QStringLiteral("<<NOME>>; ").repeated(50)), {nome},
                   {QStringLiteral("Ana Souza; Ana Souza; ")});
        c.counted = QStringLiteral("Ana Souza");
        c.times = 50;
        cases.append(c);
    }
    // Placeholders whose case differs from the field names, such as <<Cidade>> against CIDADE,
    // must still be filled.
    cases.append(fillCase("lower_case", one(Place::Body, QStringLiteral("Sr(a). <<nome>> de <<Cidade>>.")),
                  {{QStringLiteral("nome"), QStringLiteral("Ana Souza")}, cidade},
                  {QStringLiteral("Sr(a). Ana Souza de Recife.")}));
    // The OBS value contains "<<NOME>>". It must stay literal even though NOME is filled
    // afterwards, so one "<<" remains.
    cases.append(fillCase("value_holding_a_placeholder", one(Place::Body, QStringLiteral("Obs: <<OBS>>; nome: <<NOME>>.")),
                  {{QStringLiteral("OBS"), QStringLiteral("ver <<NOME>>")}, {QStringLiteral("NOME"), QStringLiteral("Ana")}},
                  {QStringLiteral("Obs: ver <<NOME>>; nome: Ana.")}, {}, 1));
    // XML special characters in a value must appear literally in the copy's text.
    cases.append(fillCase("ampersand_and_quotes", one(Place::Body, QStringLiteral("Razão: <<NOME>>.")),
                  {{QStringLiteral("NOME"), QStringLiteral("Souza & Filhos \"Ltda\" <ME> 'x'")}},
                  {QStringLiteral("Razão: Souza & Filhos \"Ltda\" <ME> 'x'.")}));
    // CR LF and a lone CR must both become a line feed while tabs stay; checkCase also rejects any
    // carriage return left.
    cases.append(fillCase("line_breaks_and_tabs", one(Place::Body, QStringLiteral("Obs: <<OBS>>.")),
                  {{QStringLiteral("OBS"), QStringLiteral("linha 1\r\nlinha 2\tfim\rlinha 3")}},
                  {QStringLiteral("Obs: linha 1\nlinha 2\tfim\nlinha 3.")}));
    // Two spaces in a row must survive.
    cases.append(fillCase("repeated_spaces", one(Place::Body, QStringLiteral("[<<NOME>>]")),
                  {{QStringLiteral("NOME"), QStringLiteral("Ana  Souza")}}, {QStringLiteral("[Ana  Souza]")}));
    // A tracked deletion, "X", sits inside the placeholder. The placeholder must still be found,
    // the X must not show, and no tracked change may remain.
    cases.append(fillCase("tracked_deletion_inside",
                  Fixture{{{Place::Body, {Run{QStringLiteral("Cidade: <<CI")}, Run{QStringLiteral("X"), false, false, true},
                                          Run{QStringLiteral("DADE>>.")}}}}},
                  {cidade}, {QStringLiteral("Cidade: Recife.")}, {QStringLiteral("X")}));
    {
        // Recording is on in the template; the copy must have it off, since checkCase fails
        // whenever recording is on.
        Fixture f = one(Place::Body, QStringLiteral("Sr. <<NOME>>."));
        f.recordChanges = true;
        cases.append(fillCase("change_recording_on", f, {nome}, {QStringLiteral("Sr. Ana Souza.")}));
    }
    return cases;
}

} // namespace velta::test
