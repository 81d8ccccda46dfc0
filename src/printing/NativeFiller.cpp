/*
 * Fills .odt and .docx templates natively. A package is read from memory with libzip, and each XML
 * part that holds text, or Word's change-tracking setting, is parsed with pugixml. Tracked changes
 * are accepted and recording is switched off. Every <<NAME>> in a paragraph, even one split over
 * several runs or spans, is swapped for a private-use marker. Each changed part is then serialized
 * once and cut at the markers into fixed chunks with slots between them, so Fill and FillTo only
 * join chunks and rendered values per record and write a new zip that copies untouched entries'
 * compressed data as it is.
 */
#include "printing/NativeFiller.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velta {

namespace {

// Gives the file-local functions tr() under the NativeTemplate context, so their messages are
// translated with the class's.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(velta::NativeTemplate)
};

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kWordStrictNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr const char* kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// Both the plain text type and the text-template type count as an OpenDocument text.
constexpr std::string_view kOdtMime = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kOdtTemplateMime = "application/vnd.oasis.opendocument.text-template";

// ---- the package ----------------------------------------------------------------------------

// A zip archive read from memory; the bytes must outlive it.
class ZipReader {
public:
    // The buffer source is created with freep 0, so it never frees the bytes. zip_open_from_source
    // takes ownership of the source only on success, which is why the source is freed here on
    // failure. A failed open leaves zip_ null, and count and find then answer empty.
    explicit ZipReader(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        if (zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error)) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!zip_)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~ZipReader()
    {
        // zip_discard closes without writing anything back, which fits a read-only archive.
        if (zip_)
            zip_discard(zip_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    zip_t* get() const { return zip_; }
    zip_int64_t count() const { return zip_ ? zip_get_num_entries(zip_, 0) : 0; }
    // Names come back as stored, with no encoding conversion. Unlike count and find, name and the
    // index read assume an open archive.
    const char* name(zip_uint64_t index) const { return zip_get_name(zip_, index, ZIP_FL_ENC_RAW); }
    zip_int64_t find(const char* name) const { return zip_ ? zip_name_locate(zip_, name, 0) : -1; }

    // The uncompressed contents of entry index; false when it cannot be read.
    bool read(zip_uint64_t index, std::string& out) const
    {
        zip_stat_t st;
        // Entries whose size is unknown are refused, because the output buffer is sized from it.
        if (zip_stat_index(zip_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        zip_file_t* file = zip_fopen_index(zip_, index, 0);
        if (!file)
            return false;
        out.resize(st.size);
        // An empty entry reads as empty without calling zip_fread. A short read counts as a
        // failure.
        const zip_int64_t got = st.size ? zip_fread(file, out.data(), st.size) : 0;
        zip_fclose(file);
        return got == zip_int64_t(st.size);
    }
    bool read(const char* name, std::string& out) const
    {
        const zip_int64_t index = find(name);
        return index >= 0 && read(zip_uint64_t(index), out);
    }

private:
    zip_t* zip_ = nullptr;
};

bool endsWith(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

enum class PartKind { WordText, WordSettings, OdtContent, OdtStyles };

// The parts of a Word package that hold text or the change-tracking setting, by the content
// types it declares ("/word/document.xml" -> "word/document.xml").
std::vector<std::pair<std::string, PartKind>> wordParts(const ZipReader& zip, bool& hasMain)
{
    std::vector<std::pair<std::string, PartKind>> parts;
    hasMain = false;
    std::string types;
    if (!zip.read("[Content_Types].xml", types))
        return parts;
    pugi::xml_document doc;
    if (!doc.load_buffer(types.data(), types.size()))
        return parts;
    // Only Override elements name single parts, and their element name is compared without its
    // prefix. Default entries, keyed by extension, are not used, so a part typed only by default
    // is not found.
    for (pugi::xml_node o : doc.document_element().children()) {
        const std::string_view local = [&] {
            std::string_view n = o.name();
            const size_t colon = n.find(':');
            return colon == std::string_view::npos ? n : n.substr(colon + 1);
        }();
        if (local != "Override")
            continue;
        std::string part = o.attribute("PartName").value();
        const std::string_view type = o.attribute("ContentType").value();
        // The leading slash is dropped to match zip entry names; a lone "/" is kept as it is.
        if (part.size() > 1 && part[0] == '/')
            part.erase(0, 1);
        // Any ".main+xml" type that mentions wordprocessingml or ms-word counts as the main
        // document, so macro-enabled and template variants are taken too.
        const bool main = endsWith(type, ".main+xml")
            && (type.find("wordprocessingml") != std::string_view::npos
                || type.find("ms-word") != std::string_view::npos);
        if (main)
            hasMain = true;
        if (main || endsWith(type, "wordprocessingml.header+xml")
            || endsWith(type, "wordprocessingml.footer+xml")
            || endsWith(type, "wordprocessingml.footnotes+xml")
            || endsWith(type, "wordprocessingml.endnotes+xml"))
            parts.emplace_back(part, PartKind::WordText);
        else if (endsWith(type, "wordprocessingml.settings+xml"))
            parts.emplace_back(part, PartKind::WordSettings);
    }
    return parts;
}

// A "mimetype" entry decides alone: if present, the package is OpenDocument text only when that
// entry (trailing spaces and line ends trimmed) is a text or text-template type, and None
// otherwise, even when Word parts exist. Without that entry, a declared Word main part makes the
// package Docx.
NativeFormat formatOf(const ZipReader& zip)
{
    if (!zip.get())
        return NativeFormat::None;
    std::string mime;
    if (zip.read("mimetype", mime)) {
        while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r' || mime.back() == ' '))
            mime.pop_back();
        return mime == kOdtMime || mime == kOdtTemplateMime ? NativeFormat::Odt : NativeFormat::None;
    }
    bool hasMain = false;
    wordParts(zip, hasMain);
    return hasMain ? NativeFormat::Docx : NativeFormat::None;
}

// ---- XML ------------------------------------------------------------------------------------

constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata
    | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype
    | pugi::parse_eol;
// Output is raw, with no indentation added, and no default declaration is written. The parse flags
// keep whitespace-only text, comments, processing instructions, the doctype and the part's own
// declaration, so a part is written back in its own form rather than reformatted.
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

std::string serialize(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", kSaveFlags, pugi::encoding_utf8);
    return std::move(w.out);
}

// The prefix (with its colon, or empty for the default namespace) bound to one of the given
// namespaces on the root element; false when none is bound there.
bool prefixOf(pugi::xml_node root, std::initializer_list<const char*> namespaces, std::string& prefix)
{
    // Only the root element's own declarations are checked, and the first matching attribute wins.
    // Example: xmlns:w bound to the Word namespace gives "w:", and a default xmlns gives "".
    for (pugi::xml_attribute a : root.attributes()) {
        const std::string_view name = a.name();
        for (const char* ns : namespaces) {
            if (std::strcmp(a.value(), ns) != 0)
                continue;
            if (name == "xmlns") {
                prefix.clear();
                return true;
            }
            if (name.substr(0, 6) == "xmlns:") {
                prefix = std::string(name.substr(6)) + ':';
                return true;
            }
        }
    }
    return false;
}

// Only &, < and > are escaped; quotes are left as they are.
void escapeInto(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

// How the elements of a paragraph count when its visible text is read.
enum class Role {
    Descend,  // a container of text (span, hyperlink, run...): read what it holds
    Text,     // Word's w:t: its character data is text
    Skip,     // holds no visible text of the paragraph and takes no room (bookmarks, properties)
    Break,    // a tab, a line break, a field, a drawing, a nested paragraph: ends a placeholder
};

// The syntax of one XML part: element names with the part's own prefixes.
struct Syntax {
    // Decides the default role. Unlisted Word elements are containers to read through, while
    // unlisted OpenDocument elements end the text.
    bool word = false;
    std::string prefix;                          // w: or text:
    std::string office;                          // office: (OpenDocument)
    std::unordered_map<std::string, Role> roles; // elements that are not Descend (Word) / not Break (ODF)
    std::string paragraph, heading, textRun, run, runProps, text, span;
    // space stays empty for Word, which tells render to write spaces as they are.
    std::string lineBreak, tab, space;           // what a value's break and tab become

    // Example: under Word an unlisted w:hyperlink is Descend, while under OpenDocument an unlisted
    // text:note is Break.
    Role role(const char* name) const
    {
        const auto it = roles.find(name);
        if (it != roles.end())
            return it->second;
        return word ? Role::Descend : Role::Break;
    }
    // heading is set only for OpenDocument (text:h); an empty heading never matches.
    bool isParagraph(const char* name) const
    {
        return paragraph == name || (!heading.empty() && heading == name);
    }
};

// A value lands inside a w:t, so lineBreak and tab close that w:t, insert the element and reopen a
// w:t with xml:space preserve. span and space stay empty.
Syntax wordSyntax(const std::string& w)
{
    Syntax s;
    s.word = true;
    s.prefix = w;
    s.paragraph = w + "p";
    s.run = w + "r";
    s.runProps = w + "rPr";
    s.text = w + "t";
    s.roles[w + "t"] = Role::Text;
    for (const char* skip : {"rPr", "pPr", "delText", "instrText", "delInstrText", "proofErr",
                             "bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd",
                             "permStart", "permEnd", "lastRenderedPageBreak", "softHyphen"})
        s.roles[w + skip] = Role::Skip;
    for (const char* brk : {"p", "tab", "br", "cr", "sym", "ptab", "noBreakHyphen",
                            "footnoteReference", "endnoteReference", "commentReference",
                            "fldChar", "drawing", "pict", "object", "separator",
                            "continuationSeparator", "footnoteRef", "endnoteRef"})
        s.roles[w + brk] = Role::Break;
    s.lineBreak = "</" + w + "t><" + w + "br/><" + w + "t xml:space=\"preserve\">";
    s.tab = "</" + w + "t><" + w + "tab/><" + w + "t xml:space=\"preserve\">";
    return s;
}

// OpenDocument text sits directly in paragraphs and spans, so a break or tab is a single element.
// space names the element that stands for repeated spaces (e.g. "text:s").
Syntax odfSyntax(const std::string& text, const std::string& office)
{
    Syntax s;
    s.prefix = text;
    s.office = office;
    s.paragraph = text + "p";
    s.heading = text + "h";
    s.span = text + "span";
    for (const char* in : {"span", "a", "meta", "ruby", "ruby-base"})
        s.roles[text + in] = Role::Descend;
    for (const char* skip : {"bookmark", "bookmark-start", "bookmark-end", "reference-mark",
                             "reference-mark-start", "reference-mark-end", "soft-page-break",
                             "toc-mark", "toc-mark-start", "toc-mark-end", "alphabetical-index-mark",
                             "alphabetical-index-mark-start", "alphabetical-index-mark-end",
                             "user-index-mark", "user-index-mark-start", "user-index-mark-end",
                             "ruby-text", "change", "change-start", "change-end"})
        s.roles[text + skip] = Role::Skip;
    s.roles[office + "annotation"] = Role::Skip;
    s.roles[office + "annotation-end"] = Role::Skip;
    s.lineBreak = "<" + text + "line-break/>";
    s.tab = "<" + text + "tab/>";
    s.space = text + "s";
    return s;
}

// ---- accepting tracked changes ----------------------------------------------------------------

// Word: deletions (and text moved away) go, insertions (and text moved here) stay without
// their marks, format changes keep the new format, a deleted table row goes. True when
// anything changed.
bool acceptWordChanges(pugi::xml_node node, const std::string& w)
{
    // Names are compared as prefix plus local name, so elements of other namespaces are never
    // taken for change marks.
    static const char* const removed[] = {
        "del", "moveFrom", "rPrChange", "pPrChange", "sectPrChange", "tblPrChange",
        "tblGridChange", "tcPrChange", "trPrChange", "tblPrExChange", "numberingChange",
        "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart", "moveToRangeEnd",
        "cellIns", "cellDel", "cellMerge", "customXmlInsRangeStart", "customXmlInsRangeEnd",
        "customXmlDelRangeStart", "customXmlDelRangeEnd", "customXmlMoveFromRangeStart",
        "customXmlMoveFromRangeEnd", "customXmlMoveToRangeStart", "customXmlMoveToRangeEnd"};
    // Example: with w = "w:", the name "w:del" matches "del", while "w:delText" does not.
    const auto is = [&](const char* name, const char* local) {
        return std::strncmp(name, w.data(), w.size()) == 0 && std::strcmp(name + w.size(), local) == 0;
    };
    bool changed = false;
    // The next sibling is saved first, because child may be removed or emptied in the loop body.
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element) {
            const char* name = child.name();
            bool remove = false;
            for (const char* r : removed)
                if (is(name, r)) {
                    remove = true;
                    break;
                }
            // A row whose properties mark it deleted or moved away goes as a whole.
            if (!remove && is(name, "tr")) {
                const pugi::xml_node props = child.child((w + "trPr").c_str());
                remove = props.child((w + "del").c_str()) || props.child((w + "moveFrom").c_str());
            }
            if (remove) {
                node.remove_child(child);
                changed = true;
            } else if (is(name, "ins") || is(name, "moveTo")) {
                acceptWordChanges(child, w);
                while (pugi::xml_node inner = child.first_child())
                    node.insert_move_before(inner, child);
                node.remove_child(child);
                changed = true;
            } else {
                changed |= acceptWordChanges(child, w);
            }
        }
        child = next;
    }
    return changed;
}

// OpenDocument: the list of changes and the marks that point into it go; the text flow
// already holds the text as changed.
bool acceptOdfChanges(pugi::xml_node node, const std::string& text)
{
    bool changed = false;
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element) {
            const char* name = child.name();
            // Only elements carrying the text prefix are tested. Removing tracked-changes drops
            // the stored change list, while the marks pointing into it go by their own names.
            const bool ours = std::strncmp(name, text.data(), text.size()) == 0;
            const char* local = name + (ours ? text.size() : 0);
            if (ours && (!std::strcmp(local, "tracked-changes") || !std::strcmp(local, "change")
                         || !std::strcmp(local, "change-start") || !std::strcmp(local, "change-end"))) {
                node.remove_child(child);
                changed = true;
            } else {
                changed |= acceptOdfChanges(child, text);
            }
        }
        child = next;
    }
    return changed;
}

// ---- placeholders in paragraphs ---------------------------------------------------------------

struct Piece {
    pugi::xml_node data;   // character data holding part of the paragraph's text
    std::string text;      // its text as it is being changed
    size_t start = 0;      // where it began in the paragraph's text
    size_t length = 0;     // its length there
    // Set when markParagraph changed this text, so only those nodes are written back or removed.
    bool touched = false;
};

// Builds the paragraph's flat text and the pieces that map its offsets back to character data.
// inText starts true for OpenDocument, while Word text counts only inside w:t. A nested paragraph
// adds a '\n' and is not entered, because it is marked separately when collectParagraphs lists it.
void collectText(pugi::xml_node node, const Syntax& syntax, bool inText, std::string& flat,
                 std::vector<Piece>& pieces)
{
    for (pugi::xml_node child : node.children()) {
        const pugi::xml_node_type type = child.type();
        // In Word, character data outside w:t, such as whitespace between elements, is not part of
        // the text.
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            if (inText) {
                Piece piece;
                piece.data = child;
                piece.text = child.value();
                piece.start = flat.size();
                piece.length = piece.text.size();
                flat += piece.text;
                pieces.push_back(std::move(piece));
            }
            continue;
        }
        if (type != pugi::node_element)
            continue;
        if (syntax.isParagraph(child.name())) {
            flat += '\n';  // a paragraph of its own (a text box, a note)
            continue;
        }
        switch (syntax.role(child.name())) {
        case Role::Descend:
            collectText(child, syntax, inText, flat, pieces);
            break;
        case Role::Text:
            collectText(child, syntax, true, flat, pieces);
            break;
        case Role::Skip:
            break;
        case Role::Break:
            // The '\n' stops findPlaceholders, so a placeholder never spans a tab, break or field.
            flat += '\n';
            break;
        }
    }
}

// Lists paragraphs in document order, a parent before the paragraphs nested inside it, so nested
// ones are listed too.
void collectParagraphs(pugi::xml_node node, const Syntax& syntax, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (syntax.isParagraph(child.name()))
            out.push_back(child);
        collectParagraphs(child, syntax, out);
    }
}

struct Match {
    size_t begin, end;  // in the paragraph's text, "<<" to ">>" included
};

// Every "<<NAME>>" in text: a name of at least one character, no "<", ">" or break inside.
std::vector<Match> findPlaceholders(const std::string& text)
{
    std::vector<Match> found;
    size_t pos = text.find("<<");
    while (pos != std::string::npos) {
        size_t j = pos + 2;
        while (j < text.size() && text[j] != '<' && text[j] != '>' && text[j] != '\n')
            ++j;
        if (j > pos + 2 && j + 1 < text.size() && text[j] == '>' && text[j + 1] == '>') {
            found.push_back({pos, j + 2});
            // The search resumes after a match's end, so matches never overlap.
            pos = text.find("<<", j + 2);
        } else {
            pos = text.find("<<", pos + 1);
        }
    }
    return found;
}

struct Slot {
    int name = 0;          // index into the template's names
    std::string original;  // the placeholder as written, escaped: kept when the record lacks it
};

// The template being read: its names and the slots found so far.
struct Catalogue {
    // names holds the upper-case names in the order first met across all parts, and index maps
    // each name to its position. count is the number of slots, with repeats included.
    QStringList names;
    QHash<QString, int> index;
    int count = 0;

    // Example: meeting A, b, a gives ids 0, 1, 0 and names A, B.
    int nameId(const QString& upper)
    {
        const auto it = index.constFind(upper);
        if (it != index.constEnd())
            return *it;
        names << upper;
        index.insert(upper, int(names.size() - 1));
        return int(names.size() - 1);
    }
};

// Example: mark M and index 12 give M12M. The number is an index into the slot list of the part
// being prepared.
std::string markerText(const std::string& mark, size_t index)
{
    return mark + std::to_string(index) + mark;
}

// Replaces the placeholders of one paragraph by markers; the slots are appended.
void markParagraph(pugi::xml_node paragraph, const Syntax& syntax, const std::string& mark,
                   Catalogue& catalogue, std::vector<Slot>& slotList)
{
    // The same flat text and pieces as in prepare's test, rebuilt here because the earlier
    // paragraphs' marking has changed the tree.
    std::string flat;
    std::vector<Piece> pieces;
    collectText(paragraph, syntax, !syntax.word, flat, pieces);
    if (flat.find("<<") == std::string::npos)
        return;
    const std::vector<Match> matches = findPlaceholders(flat);
    if (matches.empty())
        return;
    // Names are listed in the order they are met; the text is changed from its end.
    std::vector<int> ids;
    // The name is the text between "<<" and ">>", upper-cased so that record fields match it
    // whatever their case.
    for (const Match& m : matches)
        ids.push_back(catalogue.nameId(
            QString::fromUtf8(flat.data() + m.begin + 2, qsizetype(m.end - m.begin - 4)).toUpper()));
    // Working from the last match backwards keeps the offsets of earlier matches valid, since each
    // replacement only changes text at or after its own start.
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
        size_t first = 0;
        // first becomes the first piece that ends after the match begins, i.e. the one holding its
        // "<<".
        while (first < pieces.size() && pieces[first].start + pieces[first].length <= m->begin)
            ++first;
        if (first == pieces.size())
            continue;
        Slot slot;
        const std::string written = flat.substr(m->begin, m->end - m->begin);
        // Turns the reverse iterator into a forward index. With three matches, rbegin is match 2.
        slot.name = ids[size_t(matches.rend() - m - 1)];
        escapeInto(slot.original, written);
        const std::string marker = markerText(mark, slotList.size());
        slotList.push_back(std::move(slot));
        ++catalogue.count;

        Piece& head = pieces[first];
        const size_t local = m->begin - head.start;
        // A placeholder within one piece is replaced in place. Otherwise the head keeps its text
        // before the placeholder plus the marker, and each later piece it covers loses its covered
        // prefix. Example: pieces "x<<NA" and "ME>>y" become "x"+marker and "y".
        if (m->end <= head.start + head.length) {
            head.text.replace(local, m->end - m->begin, marker);
        } else {
            head.text.replace(local, std::string::npos, marker);
            for (size_t k = first + 1; k < pieces.size() && pieces[k].start < m->end; ++k) {
                // cut is how much of piece k lies before the match's end.
                const size_t cut = std::min(m->end, pieces[k].start + pieces[k].length) - pieces[k].start;
                pieces[k].text.erase(0, cut);
                pieces[k].touched = true;
            }
        }
        head.touched = true;
        // Word drops leading and trailing spaces of a w:t without xml:space preserve, and a value
        // may begin or end with spaces.
        if (syntax.word) {
            pugi::xml_node t = head.data.parent();
            pugi::xml_attribute space = t.attribute("xml:space");
            if (!space)
                space = t.append_attribute("xml:space");
            space.set_value("preserve");
        }
    }
    for (Piece& piece : pieces) {
        if (!piece.touched)
            continue;
        if (!piece.text.empty()) {
            piece.data.set_value(piece.text.c_str());
            continue;
        }
        // What the placeholder left empty goes: the text, then an emptied run or span.
        pugi::xml_node holder = piece.data.parent();
        holder.remove_child(piece.data);
        if (holder.first_child())
            continue;
        if (syntax.word && syntax.text == holder.name()) {
            pugi::xml_node run = holder.parent();
            run.remove_child(holder);
            bool onlyProps = syntax.run == run.name();
            for (pugi::xml_node c : run.children())
                onlyProps = onlyProps && c.type() == pugi::node_element && syntax.runProps == c.name();
            if (onlyProps)
                run.parent().remove_child(run);
        } else if (!syntax.word && syntax.span == holder.name()) {
            holder.parent().remove_child(holder);
        }
    }
}

} // namespace

// ---- the template -------------------------------------------------------------------------------

struct NativeTemplate::Data {
    // chunks and slots alternate, starting and ending with a chunk. style indexes styles, and
    // fixedSize is the chunks' total length, used to reserve the output.
    struct Part {
        std::vector<std::string> chunks;  // one more than the slots
        std::vector<Slot> slotList;
        int style = 0;
        size_t fixedSize = 0;
    };
    // How a part writes breaks, tabs and spaces. Equal styles are shared, so a value is rendered
    // once per style rather than once per part.
    struct Style {
        std::string lineBreak, tab, space;
        bool operator==(const Style&) const = default;
    };

    // Declared before zip, so the reader, which reads these bytes without owning them, is
    // destroyed first.
    QByteArray package;
    std::unique_ptr<ZipReader> zip;
    NativeFormat format = NativeFormat::None;
    std::vector<std::string> entryNames;
    // Also tells write which entries take new contents; all other entries keep their compressed
    // data.
    std::vector<int> partOf;  // per entry: index into parts, or -1 when copied as it is
    std::vector<Part> parts;
    std::vector<Style> styles;
    Catalogue catalogue;

    // Reads one XML part; false when it needs no change.
    bool prepare(std::string xml, PartKind kind, Part& part, const std::string& entry);
    // Returns the index of an equal style already listed, and appends the style otherwise.
    int styleOf(const Syntax& syntax)
    {
        const Style s{syntax.lineBreak, syntax.tab, syntax.space};
        for (size_t i = 0; i < styles.size(); ++i)
            if (styles[i] == s)
                return int(i);
        styles.push_back(s);
        return int(styles.size() - 1);
    }
    void render(std::string& out, const QString& value, const Style& style) const;
    std::vector<std::string> fill(const OfficeRecord& record) const;
    void write(zip_t* out, const std::vector<std::string>& contents) const;
};

// xml is taken by value because load_buffer_inplace parses inside that buffer, which must outlive
// doc for the whole call.
bool NativeTemplate::Data::prepare(std::string xml, PartKind kind, Part& part, const std::string& entry)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8);
    if (!parsed)
        throw NativeFillError(Texts::tr("O documento não pôde ser lido: a parte \"%1\" está danificada (%2).")
                                  .arg(QString::fromStdString(entry), QString::fromUtf8(parsed.description())));
    pugi::xml_node root = doc.document_element();
    bool changed = false;
    Syntax syntax;
    if (kind == PartKind::WordText || kind == PartKind::WordSettings) {
        std::string w;
        // A part whose root binds neither Word namespace, transitional or strict, is left as it
        // is.
        if (!prefixOf(root, {kWordNs, kWordStrictNs}, w))
            return false;
        if (kind == PartKind::WordSettings) {
            // Recording changes is switched off in the copy.
            while (pugi::xml_node track = root.child((w + "trackRevisions").c_str())) {
                root.remove_child(track);
                changed = true;
            }
            if (changed)
                part.chunks.push_back(serialize(doc));
            return changed;
        }
        syntax = wordSyntax(w);
        // Changes are accepted before placeholders are sought, so deleted text never forms a
        // placeholder and inserted text does.
        changed = acceptWordChanges(root, w);
    } else {
        std::string text, office;
        if (!prefixOf(root, {kTextNs}, text))
            return false;
        prefixOf(root, {kOfficeNs}, office);
        syntax = odfSyntax(text, office);
        changed = acceptOdfChanges(root, text);
        if (kind == PartKind::OdtContent) {
            // Recording changes is switched off in the copy.
            pugi::xml_node body = root.child((office + "body").c_str()).child((office + "text").c_str());
            if (body) {
                const std::string name = text + "track-changes";
                pugi::xml_attribute track = body.attribute(name.c_str());
                if (!track || std::strcmp(track.value(), "false") != 0) {
                    if (!track)
                        track = body.append_attribute(name.c_str());
                    track.set_value("false");
                    changed = true;
                }
            }
        }
    }

    std::vector<pugi::xml_node> paragraphs;
    collectParagraphs(root, syntax, paragraphs);
    bool anyPlaceholder = false;
    for (pugi::xml_node p : paragraphs) {
        // Cheap test first: most paragraphs hold no "<" at all.
        std::string flat;
        std::vector<Piece> pieces;
        collectText(p, syntax, !syntax.word, flat, pieces);
        if (flat.find("<<") != std::string::npos && !findPlaceholders(flat).empty()) {
            anyPlaceholder = true;
            break;
        }
    }
    // A part needing no change answers false, so its entry is copied as it is.
    if (!changed && !anyPlaceholder)
        return false;

    // A marker that the part's own text never holds: a private-use character.
    std::string mark;
    {
        // Candidates run from U+F8FF down to U+F800, each built as its three-byte UTF-8 form. The
        // first one absent from the serialized part is used, and if all 256 appear the part cannot
        // be prepared.
        const std::string plain = serialize(doc);
        for (char32_t c = 0xF8FF; c >= 0xF800 && mark.empty(); --c) {
            const std::string candidate{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                                        char(0x80 | (c & 0x3F))};
            if (plain.find(candidate) == std::string::npos)
                mark = candidate;
        }
        if (mark.empty())
            throw NativeFillError(Texts::tr("O documento não pôde ser preparado."));
    }
    std::vector<Slot> slotList;
    // Every paragraph is marked, nested ones included. A parent sees a nested paragraph only as
    // '\n', so no text is marked twice.
    for (pugi::xml_node p : paragraphs)
        markParagraph(p, syntax, mark, catalogue, slotList);
    part.style = styleOf(syntax);

    // The part as text, cut at the markers.
    const std::string out = serialize(doc);
    size_t from = 0;
    for (;;) {
        const size_t at = out.find(mark, from);
        if (at == std::string::npos)
            break;
        const size_t digits = at + mark.size();
        const size_t close = out.find(mark, digits);
        if (close == std::string::npos)
            break;
        part.chunks.push_back(out.substr(from, at - from));
        // The number between two marks picks the slot. This reorders slots into document order,
        // while marking within a paragraph had run backwards.
        part.slotList.push_back(slotList.at(std::stoul(out.substr(digits, close - digits))));
        from = close + mark.size();
    }
    // The text after the last marker closes the list, so chunks number slots + 1 even when a part
    // has no slots.
    part.chunks.push_back(out.substr(from));
    for (const std::string& c : part.chunks)
        part.fixedSize += c.size();
    return true;
}

// Example for OpenDocument: "a  b" gives "a <text:s/>b", and "   x" at a line start gives <text:s
// text:c="3"/>x. For Word, spaces pass as they are.
void NativeTemplate::Data::render(std::string& out, const QString& value, const Style& style) const
{
    const QByteArray utf8 = value.toUtf8();
    const char* s = utf8.constData();
    const qsizetype n = utf8.size();
    bool lineStart = true;  // no visible character before on this line of the value
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        switch (c) {
        case '\r':
            // \r\n counts as one break, and a lone \r counts as one too.
            if (i + 1 < n && s[i + 1] == '\n')
                ++i;
            [[fallthrough]];
        case '\n':
            out += style.lineBreak;
            lineStart = true;
            continue;
        case '\t':
            out += style.tab;
            // A tab counts as a line start, so a space after it is written as a space element.
            lineStart = true;
            continue;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ':
            if (!style.space.empty()) {
                // OpenDocument folds repeated spaces into one: spaces after the first, or at
                // the start of a line, are written as space elements.
                qsizetype run = 1;
                while (i + run < n && s[i + run] == ' ')
                    ++run;
                qsizetype elements = run;
                if (!lineStart) {
                    out += ' ';
                    --elements;
                }
                if (elements == 1)
                    out += '<' + style.space + "/>";
                else if (elements > 1)
                    out += '<' + style.space + " " + style.space.substr(0, style.space.size() - 1)
                        + "c=\"" + std::to_string(elements) + "\"/>";
                i += run - 1;
                lineStart = false;
                continue;
            }
            out += c;
            break;
        default:
            // Other control characters cannot be written in XML.
            if (static_cast<unsigned char>(c) < 0x20)
                continue;
            out += c;
        }
        lineStart = false;
    }
}

std::vector<std::string> NativeTemplate::Data::fill(const OfficeRecord& record) const
{
    // The first field of each name fills it, as the office's replacing in field order does.
    const qsizetype names = catalogue.names.size();
    // fieldOf maps each catalogue name to the first record field of the same upper-case name, or
    // -1 when the record has none.
    std::vector<int> fieldOf(size_t(names), -1);
    for (qsizetype f = 0; f < record.size(); ++f) {
        const auto it = catalogue.index.constFind(record[f].name.toUpper());
        if (it != catalogue.index.constEnd() && fieldOf[size_t(*it)] < 0)
            fieldOf[size_t(*it)] = int(f);
    }
    // One cache slot per (style, name): key = style × names + name, so with 3 names, style 1 and
    // name 2 the key is 5. A repeated placeholder is rendered once per record and style.
    std::vector<std::string> rendered(styles.size() * size_t(names));
    std::vector<char> done(rendered.size(), 0);

    std::vector<std::string> contents(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        const Part& part = parts[p];
        std::string& out = contents[p];
        // The 32 bytes per slot are only a guess for reserving, not a limit.
        out.reserve(part.fixedSize + part.slotList.size() * 32);
        for (size_t i = 0; i < part.slotList.size(); ++i) {
            out += part.chunks[i];
            const Slot& slot = part.slotList[i];
            const int field = fieldOf[size_t(slot.name)];
            // A name the record lacks keeps the placeholder as written, already escaped.
            if (field < 0) {
                out += slot.original;
                continue;
            }
            const size_t key = size_t(part.style) * size_t(names) + size_t(slot.name);
            if (!done[key]) {
                render(rendered[key], record[field].text, styles[size_t(part.style)]);
                done[key] = 1;
            }
            out += rendered[key];
        }
        out += part.chunks.back();
    }
    return contents;
}

void NativeTemplate::Data::write(zip_t* out, const std::vector<std::string>& contents) const
{
    const auto failed = [&] {
        return NativeFillError(Texts::tr("Não foi possível gravar a cópia do documento: %1")
                                   .arg(QString::fromUtf8(zip_strerror(out))));
    };
    // Entries are written in the package's order, with their original names.
    for (size_t e = 0; e < entryNames.size(); ++e) {
        const std::string& name = entryNames[e];
        zip_int64_t added = -1;
        if (partOf[e] >= 0) {
            const std::string& data = contents[size_t(partOf[e])];
            // With freep 0 the buffer is not copied, so contents must live until zip_close; both
            // callers keep it until after closing.
            zip_source_t* source = zip_source_buffer(out, data.data(), data.size(), 0);
            if (!source)
                throw failed();
            added = zip_file_add(out, name.c_str(), source, 0);
            // zip_file_add takes ownership of the source only on success, so the source is freed
            // here on failure.
            if (added < 0) {
                zip_source_free(source);
                throw failed();
            }
            // The original entry's modification time is copied when libzip reports it.
            zip_set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 6);
            zip_stat_t st;
            if (zip_stat_index(zip->get(), e, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
                zip_file_set_mtime(out, zip_uint64_t(added), st.mtime, 0);
        } else if (!name.empty() && name.back() == '/') {
            added = zip_dir_add(out, name.c_str(), 0);
        } else {
            // The whole entry, taken with its compressed data as it is.
            zip_source_t* source = zip_source_zip(out, zip->get(), e, 0, 0, -1);
            if (!source)
                throw failed();
            added = zip_file_add(out, name.c_str(), source, 0);
            if (added < 0) {
                zip_source_free(source);
                throw failed();
            }
        }
        // Also catches a failed zip_dir_add, which has no check of its own.
        if (added < 0)
            throw failed();
    }
}

// None for bytes that are not a zip, and for a zip that is neither OpenDocument text nor a Word
// document.
NativeFormat NativeFormatOf(const QByteArray& package)
{
    const ZipReader zip(package);
    return formatOf(zip);
}

QString NativeSuffix(NativeFormat format)
{
    switch (format) {
    case NativeFormat::Odt: return QStringLiteral("odt");
    case NativeFormat::Docx: return QStringLiteral("docx");
    case NativeFormat::None: break;
    }
    return {};
}

// The package is copied into d before the reader is made, because the reader reads those bytes
// without owning them.
NativeTemplate::NativeTemplate(const QByteArray& package) : d(std::make_unique<Data>())
{
    d->package = package;
    d->zip = std::make_unique<ZipReader>(d->package);
    d->format = formatOf(*d->zip);
    if (d->format == NativeFormat::None)
        throw NativeFillError(Texts::tr("O documento não é um texto .odt ou .docx."));

    std::vector<std::pair<std::string, PartKind>> wanted;
    if (d->format == NativeFormat::Odt) {
        // For OpenDocument the text lives in content.xml and styles.xml (headers and footers are
        // kept in styles).
        wanted = {{"content.xml", PartKind::OdtContent}, {"styles.xml", PartKind::OdtStyles}};
    } else {
        bool hasMain = false;
        wanted = wordParts(*d->zip, hasMain);
    }
    const zip_int64_t n = d->zip->count();
    d->entryNames.reserve(size_t(n));
    d->partOf.assign(size_t(n), -1);
    // Every entry name is recorded, so write can rebuild the package. Wanted parts are matched by
    // exact name, and the first match ends the search.
    for (zip_int64_t e = 0; e < n; ++e) {
        const char* name = d->zip->name(zip_uint64_t(e));
        if (!name)
            throw NativeFillError(Texts::tr("O documento não pôde ser lido."));
        d->entryNames.emplace_back(name);
        for (const auto& [part, kind] : wanted) {
            if (part != name)
                continue;
            std::string xml;
            if (!d->zip->read(zip_uint64_t(e), xml))
                throw NativeFillError(Texts::tr("O documento não pôde ser lido: a parte \"%1\" está danificada.")
                                          .arg(QString::fromUtf8(name)));
            Data::Part prepared;
            // partOf is set only when prepare reports a change; other parts are copied as they
            // are.
            if (d->prepare(std::move(xml), kind, prepared, name)) {
                d->partOf[size_t(e)] = int(d->parts.size());
                d->parts.push_back(std::move(prepared));
            }
            break;
        }
    }
}

NativeTemplate::~NativeTemplate() = default;

NativeFormat NativeTemplate::format() const
{
    return d->format;
}

// Upper-case names, in the order first met across parts in entry order.
QStringList NativeTemplate::placeholderNames() const
{
    return d->catalogue.names;
}

// Counts each placeholder occurrence, so a repeated name counts each time.
int NativeTemplate::placeholderCount() const
{
    return d->catalogue.count;
}

// contents stays alive until zip_close, because write adds sources that point into it.
// ZIP_TRUNCATE replaces an existing file.
void NativeTemplate::FillTo(const OfficeRecord& record, const QString& path) const
{
    const std::vector<std::string> contents = d->fill(record);
    int code = 0;
    zip_t* out = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw NativeFillError(Texts::tr("Não foi possível gravar o arquivo \"%1\": %2").arg(path, why));
    }
    try {
        d->write(out, contents);
    } catch (...) {
        zip_discard(out);
        throw;
    }
    if (zip_close(out) != 0) {
        // The error text is read before zip_discard, which frees the archive it belongs to.
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        throw NativeFillError(Texts::tr("Não foi possível gravar o arquivo \"%1\": %2").arg(path, why));
    }
}

// Builds the filled package in a libzip memory buffer and returns its bytes.
QByteArray NativeTemplate::Fill(const OfficeRecord& record) const
{
    const std::vector<std::string> contents = d->fill(record);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* out = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!out) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (buffer)
            zip_source_free(buffer);
        throw NativeFillError(Texts::tr("Não foi possível gravar a cópia do documento: %1").arg(why));
    }
    zip_error_fini(&error);
    // The extra reference keeps the buffer alive through zip_close, which would otherwise free it,
    // so it can be read back. Each exit path below frees it once.
    zip_source_keep(buffer);
    try {
        d->write(out, contents);
    } catch (...) {
        zip_discard(out);
        zip_source_free(buffer);
        throw;
    }
    if (zip_close(out) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        zip_source_free(buffer);
        throw NativeFillError(Texts::tr("Não foi possível gravar a cópia do documento: %1").arg(why));
    }
    QByteArray bytes;
    // The size is read by seeking to the end, then the buffer is rewound and read whole. A short
    // read clears the bytes, and empty bytes throw.
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (bytes.isEmpty())
        throw NativeFillError(Texts::tr("Não foi possível gravar a cópia do documento."));
    return bytes;
}

} // namespace velta
