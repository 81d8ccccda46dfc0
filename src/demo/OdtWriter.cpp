// The demo contract's OpenDocument text, made without an office: a zip of stored entries.
#include "demo/OdtWriter.h"

#include <QDataStream>
#include <QIODevice>

#include <array>
#include <cstdint>

namespace velta::demo {

namespace {

// Computes the CRC-32 that zip entries carry, using a 256-entry table built once on first use.
// Each byte is xored into the low byte of the running value to pick a table entry, and the result
// is inverted at the end. Empty data gives 0, because the start value and the final xor cancel
// out.
std::uint32_t crc32(const QByteArray& data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ std::uint8_t(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A zip archive of stored (uncompressed) entries, in the order added.
class StoredZip {
public:
    // Appends the entry's local header, name and raw data to body_, and its central-directory
    // record to directory_. Sizes are written as 32 bits and the name length as 16 bits, so data
    // must stay under 4 GiB and names under 64 KiB.
    void add(const QByteArray& name, const QByteArray& data)
    {
        const std::uint32_t crc = crc32(data);
        // The offset is taken before anything is appended, so it is where this local header
        // starts; the central record stores it to point back to the entry.
        const auto offset = std::uint32_t(body_.size());
        QDataStream local(&body_, QIODevice::Append);
        local.setByteOrder(QDataStream::LittleEndian);
        // Local header signature, then the fields shared with the central record. With method
        // stored, the compressed and uncompressed sizes both equal data.size().
        local << std::uint32_t(0x04034b50);
        header(local, name, data, crc);
        local.writeRawData(name.constData(), int(name.size()));
        local.writeRawData(data.constData(), int(data.size()));

        QDataStream central(&directory_, QIODevice::Append);
        central.setByteOrder(QDataStream::LittleEndian);
        // Central record signature, then the "version made by" field, which the local header
        // lacks.
        central << std::uint32_t(0x02014b50) << std::uint16_t(20);
        header(central, name, data, crc);
        central << std::uint16_t(0)   // comment length
                << std::uint16_t(0)   // disk
                << std::uint16_t(0)   // internal attributes
                << std::uint32_t(0)   // external attributes
                << offset;
        central.writeRawData(name.constData(), int(name.size()));
        // Counts the entries for the end record. The counter is 16 bits, so an archive holds at
        // most 65535 entries.
        ++entries_;
    }

    // Lays out the bodies, then the directory, then the end-of-central-directory record: two disk
    // numbers of 0, the entry count twice (this disk and total), the directory size, the
    // directory's offset, and a comment length of 0. The offset equals body_.size() because the
    // directory starts right after the bodies. Calling this again returns the same bytes.
    QByteArray bytes() const
    {
        QByteArray out = body_ + directory_;
        QDataStream end(&out, QIODevice::Append);
        end.setByteOrder(QDataStream::LittleEndian);
        end << std::uint32_t(0x06054b50) << std::uint16_t(0) << std::uint16_t(0) << entries_
            << entries_ << std::uint32_t(directory_.size()) << std::uint32_t(body_.size())
            << std::uint16_t(0);
        return out;
    }

private:
    // The fields local and central headers share, from "version needed" to "extra length".
    static void header(QDataStream& s, const QByteArray& name, const QByteArray& data,
                       std::uint32_t crc)
    {
        s << std::uint16_t(10)      // version needed: stored
          << std::uint16_t(0x0800)  // names in UTF-8
          << std::uint16_t(0)       // method: stored
          << std::uint16_t(0)       // time 00:00
          << std::uint16_t((2024 - 1980) << 9 | 1 << 5 | 1) // date 2024-01-01
          << crc << std::uint32_t(data.size()) << std::uint32_t(data.size())
          << std::uint16_t(name.size()) << std::uint16_t(0);
    }

    // Each entry's local header, name and data, back to back in the order added.
    QByteArray body_;
    // Each entry's central record, in the same order as body_.
    QByteArray directory_;
    std::uint16_t entries_ = 0;
};

// The namespace declarations and version that both the content root and the styles root carry.
const char* const kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " office:version=\"1.2\"";

// The default paragraph style applies to every text paragraph. "Title" is the style
// makeOdtDocument names on the title paragraph.
const char* const kStyles =
    "<office:styles>"
    "<style:default-style style:family=\"paragraph\">"
    "<style:paragraph-properties fo:margin-bottom=\"0.25cm\" fo:line-height=\"130%\"/>"
    "<style:text-properties fo:font-size=\"11pt\"/>"
    "</style:default-style>"
    "<style:style style:name=\"Title\" style:family=\"paragraph\">"
    "<style:paragraph-properties fo:text-align=\"center\" fo:margin-bottom=\"0.6cm\"/>"
    "<style:text-properties fo:font-size=\"15pt\" fo:font-weight=\"bold\"/>"
    "</style:style>"
    "</office:styles>";

// Lists the package root, content.xml and styles.xml; the mimetype entry is not listed in it.
const char* const kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
    " manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
    " manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

} // namespace

// Escapes the title and every paragraph with toHtmlEscaped, so a placeholder such as "<<NOME>>" is
// written as "&lt;&lt;NOME&gt;&gt;" and appears literally in the document. An empty string in
// paragraphs still makes an empty paragraph, which is how kContractText gets its blank line. An
// empty title adds no title paragraph.
QByteArray makeOdtDocument(const QStringList& paragraphs, const QString& title)
{
    QString body;
    if (!title.isEmpty())
        body += QStringLiteral("<text:p text:style-name=\"Title\">%1</text:p>").arg(title.toHtmlEscaped());
    for (const QString& p : paragraphs)
        body += QStringLiteral("<text:p>%1</text:p>").arg(p.toHtmlEscaped());
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray content = xml + "<office:document-content" + kNamespaces
        + "><office:body><office:text>" + body.toUtf8()
        + "</office:text></office:body></office:document-content>";
    const QByteArray styles = xml + "<office:document-styles" + kNamespaces + ">" + kStyles
        + "</office:document-styles>";

    StoredZip zip;
    // The media type comes first and stored, so the file can be recognised by its start.
    zip.add("mimetype", "application/vnd.oasis.opendocument.text");
    zip.add("content.xml", content);
    zip.add("styles.xml", styles);
    zip.add("META-INF/manifest.xml", kManifest);
    return zip.bytes();
}

} // namespace velta::demo
