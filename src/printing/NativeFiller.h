#pragma once
// Filling .odt and .docx documents without an office suite.
//
// A NativeTemplate reads the stored package once: it finds the parts that hold the document's
// text (OpenDocument: content.xml and styles.xml, where the page styles' headers and footers
// live; Word: the main document, its headers, footers, footnotes and endnotes, text boxes
// included since they live inside those parts), finds every placeholder "<<NAME>>" in the
// visible text of each paragraph, even when it is split over several runs or spans, and keeps
// each part as literal pieces with a slot per placeholder. Filling a copy then only joins the
// pieces with the record's values, so one template fills many copies quickly.
//
// What a copy gets:
// - each placeholder takes the format of its first character; the rest of its text is dropped
//   from the runs it spread over;
// - placeholder names are matched without regard to case; a placeholder whose name is no field
//   of the record stays as it was written;
// - values are written as text: escaped, their line breaks (LF, CR+LF or CR) and tabs turned into
//   the format's own break and tab elements (in OpenDocument, repeated spaces kept as such), and
//   never read again as placeholders, so a value holding "<<NOME>>" is written as is;
// - the template's tracked changes are accepted (deleted text is gone, inserted text stays, so a
//   placeholder with a deleted typo inside it is found), and change recording is switched off:
//   the copy holds no tracked change;
// - every other entry of the package is copied byte for byte (compressed data included).
#include "printing/office/DocumentFiller.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace velta {

// The package could not be read, is not a text document, or a copy could not be written.
class NativeFillError : public std::runtime_error {
public:
    explicit NativeFillError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class NativeFormat { None, Odt, Docx };

// The format of a stored document, told from its contents: an OpenDocument text (or text
// template) package, a Word package with a main document part, or None for anything else
// (.doc, .rtf, a damaged file).
NativeFormat NativeFormatOf(const QByteArray& package);
// "odt", "docx", or empty for None.
QString NativeSuffix(NativeFormat format);

class NativeTemplate {
public:
    // Reads and prepares the package. Throws NativeFillError when it is no .odt/.docx text
    // document or one of its text parts cannot be read.
    explicit NativeTemplate(const QByteArray& package);
    ~NativeTemplate();
    NativeTemplate(const NativeTemplate&) = delete;
    NativeTemplate& operator=(const NativeTemplate&) = delete;

    NativeFormat format() const;
    // The placeholders found, their names in upper case, each once, in the order first met.
    QStringList placeholderNames() const;
    // How many placeholders the template holds in all its parts.
    int placeholderCount() const;

    // Writes the copy filled with record to path (written under a temporary name and renamed,
    // so a failed copy leaves no half-written file). Throws NativeFillError.
    void FillTo(const OfficeRecord& record, const QString& path) const;
    // The filled copy's bytes.
    QByteArray Fill(const OfficeRecord& record) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace velta
