/*
 * Turns the panels kept by an EpubBook into one EPUB archive. writeEpub gathers the metadata, lets
 * ContentDocuments plan which panel goes where, and adds the content documents, the index, the
 * navigation, the style sheet and the package to a ZipWriter in that order. FolderPictures is
 * shared by the bodies and the index: it puts pictures into the archive as they are met and
 * remembers them for the manifest, so the package must be made after both. The archive is complete
 * before an output file is created for it.
 */
#include "epub/epub_book.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "book/book.h"
#include "book/book_language.h"
#include "book/book_title.h"
#include "book/contents_hierarchy.h"
#include "book/toc_entry.h"
#include "epub/book_identifier.h"
#include "epub/content_documents.h"
#include "epub/epub_style.h"
#include "epub/xml_text.h"
#include "epub/zip_writer.h"
#include "log/book_report.h"
#include "platform/output_file.h"
#include "platform/output_folder.h"
#include "png/checksums.h"
#include "resindex/other_books.h"

namespace tolvane {

namespace {

// kContainer spells this folder out again, so the two must change together. The links inside the
// package are relative to it and leave it out.
constexpr const char* kPackageFolder = "EPUB/";
// packageText writes this name and that of the navigation document as literals in the manifest, so
// a change here needs one there.
constexpr const char* kStyleSheet = "tolvane.css";
constexpr const char* kNavigation = "nav.xhtml";

const char kContainer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles>\n"
    "<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "</rootfiles>\n"
    "</container>\n";

// The build time "2023-11-14 22:13:20" read into its fields; false when it
// is not of that form.
bool readBuildTime(const std::string& text, int fields[6]) {
    // The fields may be filled even when the result is false: "2023-13-14 22:13:20" gives six
    // numbers and then fails on month 13. A caller that goes on must set its defaults again.
    return std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &fields[0], &fields[1], &fields[2], &fields[3],
                       &fields[4], &fields[5]) == 6 &&
        fields[1] >= 1 && fields[1] <= 12 && fields[2] >= 1 && fields[2] <= 31;
}

// The text of a title (escaped HTML), as XHTML text.
std::string titleText(std::string_view titleHtml) {
    // The normaliser writes into text through a reference, so it is finished before text is
    // returned.
    std::string text;
    XhtmlNormaliser normaliser(text);
    normaliser.write(titleHtml);
    normaliser.finish();
    return text;
}

// The pictures of the pages, read back from the book's folder and put into
// the e-book once each, however many pages show them.
class FolderPictures : public PictureShelf {
public:
    // Both references are kept, so the folder and the archive must outlive this object.
    FolderPictures(OutputFolder& folder, ZipWriter& zip) : folder_(folder), zip_(zip) {}

    // Looks a picture up twice: first by its decoded name, which saves reading the file again,
    // then by its bytes, which lets equal pictures under different names share one file in the
    // e-book.
    std::string place(std::string_view source) override {
        std::string name = percentDecoded(source);
        auto known = placed_.find(name);
        if (known != placed_.end()) return known->second;
        // This creates an empty path at once, so a source refused below is remembered as such and
        // not tried again. The returns below fill or hand back this same entry.
        std::string& path = placed_[name];
        // Only a picture of the book's own folder.
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return path;
        std::string bytes;
        // The length 8 is given in the comparison, so a file shorter than the PNG signature counts
        // as different and is refused.
        static const char signature[] = "\x89PNG\r\n\x1A\n";
        if (!folder_.readFile(name, bytes) || bytes.compare(0, 8, signature, 8) != 0) return path;
        const uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // The checksum only narrows the candidates. Length and then the bytes themselves decide,
        // as two different pictures can have the same CRC.
        auto same = byContent_.equal_range(crc);
        for (auto it = same.first; it != same.second; ++it)
            if (it->second.second == bytes.size() && kept_[it->second.first] == bytes)
                return path = pictures[it->second.first];
        char file[32];
        // Numbers start at 1: with no picture kept yet the first becomes images/picture0001.png.
        // The path has no "EPUB/" in front, as the documents and the manifest refer to it from
        // inside that folder.
        std::snprintf(file, sizeof file, "images/picture%04zu.png", pictures.size() + 1);
        path = file;
        zip_.add(kPackageFolder + path, bytes, ZipWriter::Method::stored);  // PNG is deflated already
        // The index and the length are taken before the two vectors grow and before bytes is moved
        // away. kept_ and pictures must grow together, since one index serves both.
        byContent_.emplace(crc, std::make_pair(pictures.size(), bytes.size()));
        kept_.push_back(std::move(bytes));
        pictures.push_back(path);
        return path;
    }

    std::vector<std::string> pictures;  // in the manifest

private:
    OutputFolder& folder_;
    ZipWriter& zip_;
    // From decoded name to path in the e-book; an empty path marks a source that cannot be shown.
    std::unordered_map<std::string, std::string> placed_;
    // From CRC to the picture's index in pictures and kept_, and its length in bytes.
    std::unordered_multimap<uint32_t, std::pair<size_t, size_t>> byContent_;
    // The bytes of each picture in the e-book, held until the end for comparison with later ones.
    std::vector<std::string> kept_;
};

// The fields are pasted into markup as they stand, so whatever fills them must have made them fit
// for XML.
struct Metadata {
    std::string title;  // XML text
    std::string language;
    std::string identifier;
    std::string modified;
    std::string source;
};

// Leaves the body element open; the caller adds the content and then kXhtmlEnd. The title must
// already be XHTML text, as it is not escaped here.
std::string xhtmlStart(const Metadata& meta, std::string_view title, bool navigation = false) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n";
    out += "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
    // The epub:type attributes of the navigation need this prefix declared; without it the
    // document is not valid namespaced XML.
    if (navigation) out += " xmlns:epub=\"http://www.idpf.org/2007/ops\"";
    // "und" means that the language is not known, so the document then makes no claim about it.
    if (meta.language != "und") out += " lang=\"" + meta.language + "\" xml:lang=\"" + meta.language + "\"";
    out += ">\n<head>\n<title>";
    out += title;
    out += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"";
    out += kStyleSheet;
    out += "\"/>\n</head>\n<body>\n";
    return out;
}

const char kXhtmlEnd[] = "</body>\n</html>\n";

// The navigation document: the contents as nested lists, and landmarks.
class Navigation {
public:
    // Keeps references only, so the book, the plan and the title must outlive the object.
    Navigation(const EpubBook& epub, const ContentDocuments& documents, const std::string& bookTitle)
        : epub_(epub), documents_(documents), bookTitle_(bookTitle) {}

    std::string text(const Metadata& meta, bool hasIndex) {
        std::string out = xhtmlStart(meta, meta.title, true);
        out += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n";
        listContents(out);
        out += "</nav>\n<nav epub:type=\"landmarks\" id=\"landmarks\" hidden=\"hidden\">\n<h2>Landmarks</h2>\n<ol>\n";
        out += "<li><a epub:type=\"toc\" href=\"nav.xhtml#toc\">Contents</a></li>\n";
        // Only the first document in the reading order becomes the start of the text; a pop-up's
        // document is passed over.
        for (const ContentDocument& document : documents_.documents())
            if (document.linear) {
                out +=
                    "<li><a epub:type=\"bodymatter\" href=\"" + document.fileName + "\">" + bookTitle_ + "</a></li>\n";
                break;
            }
        if (hasIndex) out += "<li><a epub:type=\"index\" href=\"index.xhtml\">Index</a></li>\n";
        out += "</ol>\n</nav>\n";
        out += kXhtmlEnd;
        return out;
    }

private:
    // Tries three sources in turn, so that the list is not left without entries: the listed panels
    // as a tree, then the titled panels as a flat list, then the documents themselves.
    void listContents(std::string& out) {
        const size_t count = epub_.panels().size();
        // Indexed by panel number. Panels are visited in rising order, so children and roots keep
        // the order of the book.
        children_.assign(count, {});
        std::vector<uint32_t> roots;
        for (size_t i = 0; i < count; ++i) {
            if (!documents_.listed(i)) continue;
            const uint16_t parent = documents_.listedParent(i);
            (parent == 0xFFFF ? roots : children_[parent]).push_back(static_cast<uint32_t>(i));
        }
        if (roots.empty()) {
            // A help book lists nothing: every titled panel, one after another.
            for (size_t i = 0; i < count; ++i)
                if (hasVisibleText(epub_.panels()[i].titleHtml.c_str())) roots.push_back(static_cast<uint32_t>(i));
        }
        // No panel has a title to show, so each document gets the book's title and a number, for
        // instance "book.inf (1)".
        if (roots.empty()) {
            out += "<ol>\n";
            size_t n = 0;
            for (const ContentDocument& document : documents_.documents())
                out += "<li><a href=\"" + document.fileName + "\">" + bookTitle_ + " (" + std::to_string(++n) +
                    ")</a></li>\n";
            out += "</ol>\n";
            return;
        }
        list(out, roots, 0);
    }

    // Writes one ordered list and calls itself for children, inside the li element of their parent
    // as EPUB navigation requires. Depth starts at 0 and children are followed only below 64,
    // which bounds the recursion.
    void list(std::string& out, const std::vector<uint32_t>& entries, int depth) {
        out += "<ol>\n";
        for (uint32_t i : entries) {
            out += "<li><a href=\"" + documents_.href(i) + "\">" + titleText(epub_.panels()[i].titleHtml) + "</a>";
            if (!children_[i].empty() && depth < 64) {
                out += '\n';
                list(out, children_[i], depth + 1);
            }
            out += "</li>\n";
        }
        out += "</ol>\n";
    }

    const EpubBook& epub_;
    const ContentDocuments& documents_;
    const std::string& bookTitle_;
    std::vector<std::vector<uint32_t>> children_;
};

// Call this once the bodies and the index are written: the manifest takes the pictures from the
// list that place fills meanwhile.
std::string packageText(const Metadata& meta, const ContentDocuments& documents, const FolderPictures& pictures,
                        bool hasIndex) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    // The id must equal the unique-identifier attribute of the package element above.
    out += "<dc:identifier id=\"book-id\">" + meta.identifier + "</dc:identifier>\n";
    out += "<dc:title>" + meta.title + "</dc:title>\n";
    out += "<dc:language>" + meta.language + "</dc:language>\n";
    out += "<dc:source>" + meta.source + "</dc:source>\n";
    out += "<meta property=\"dcterms:modified\">" + meta.modified + "</meta>\n";
    out += "</metadata>\n<manifest>\n";
    out += "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    out += "<item id=\"css\" href=\"tolvane.css\" media-type=\"text/css\"/>\n";
    char id[32];
    for (size_t d = 0; d < documents.documents().size(); ++d) {
        // The spine loop below forms the same ids again, so both must use one format:
        // documents()[0] is d0001 in either place.
        std::snprintf(id, sizeof id, "d%04zu", d + 1);
        out += "<item id=\"" + std::string(id) + "\" href=\"" + documents.documents()[d].fileName +
            "\" media-type=\"application/xhtml+xml\"/>\n";
    }
    if (hasIndex) out += "<item id=\"index\" href=\"index.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    for (size_t p = 0; p < pictures.pictures.size(); ++p) {
        // The letter i keeps picture ids apart from the d of the documents, as ids must be unique
        // in the package.
        std::snprintf(id, sizeof id, "i%04zu", p + 1);
        out +=
            "<item id=\"" + std::string(id) + "\" href=\"" + pictures.pictures[p] + "\" media-type=\"image/png\"/>\n";
    }
    // The contents come first, as in a printed book; reading apps open the
    // book where the landmarks say its text starts.
    out += "</manifest>\n<spine>\n<itemref idref=\"nav\"/>\n";
    for (size_t d = 0; d < documents.documents().size(); ++d) {
        std::snprintf(id, sizeof id, "d%04zu", d + 1);
        out += "<itemref idref=\"" + std::string(id) + "\"";
        // Left out for the others, since an itemref is linear by default.
        if (!documents.documents()[d].linear) out += " linear=\"no\"";
        out += "/>\n";
    }
    if (hasIndex) out += "<itemref idref=\"index\"/>\n";
    out += "</spine>\n</package>\n";
    return out;
}

// The title of a document: its first listed panel's, else the book's.
std::string documentTitle(const EpubBook& epub, const ContentDocuments& documents, const ContentDocument& document,
                          const std::string& bookTitle) {
    for (uint32_t i : document.panels)
        if (documents.listed(i)) return titleText(epub.panels()[i].titleHtml);
    // A document without a listed panel, such as that of a pop-up, is named by its first panel
    // with a visible title before the book's title is used.
    for (uint32_t i : document.panels)
        if (hasVisibleText(epub.panels()[i].titleHtml.c_str())) return titleText(epub.panels()[i].titleHtml);
    return bookTitle;
}

Metadata metadataOf(const EpubSources& sources) {
    const Book& book = sources.book;
    Metadata meta;
    meta.title = validCharacters(readerTitleHtml(book, sources.codePage, sources.fileName));
    meta.language = bookLanguageTag(book);
    if (meta.language.empty()) meta.language = "und";
    meta.identifier = bookIdentifier(book.image.data(), book.image.size());
    meta.source = xmlEscaped(sources.fileName);
    int t[6] = {2000, 1, 1, 0, 0, 0};
    // Sets every field again, because a failed reading may have overwritten some of them. The date
    // then is 2000-01-01T00:00:00Z.
    if (!readBuildTime(sources.buildTime, t)) t[0] = 2000, t[1] = 1, t[2] = 1, t[3] = t[4] = t[5] = 0;
    char modified[40];
    std::snprintf(modified, sizeof modified, "%04d-%02d-%02dT%02d:%02d:%02dZ", t[0], t[1], t[2], t[3], t[4], t[5]);
    meta.modified = modified;
    return meta;
}

// A build time that cannot be read gives a default ZipTime; the fields are not looked at in that
// case.
ZipTime zipTimeOf(const std::string& buildTime) {
    int t[6];
    if (!readBuildTime(buildTime, t)) return ZipTime{};
    return ZipTime::of(t[0], t[1], t[2], t[3], t[4], t[5]);
}

}  // namespace

// Finishes the normaliser before taking the size, so that what it still writes counts towards this
// panel. Only the end is stored: with ends of 100 and 250, panelXhtml(1) is bytes 100 to 249.
void EpubBook::endPanel(const TocEntry& entry) {
    normaliser_.finish();
    EpubPanel panel;
    panel.pageName = entry.pageName;
    panel.titleHtml = entry.title;
    panel.level = entry.level;
    panel.hidden = entry.hidden;
    panel.end = xhtml_.size();
    panels_.push_back(std::move(panel));
}

std::string epubFileName(const Book& book) { return book.name + ".epub"; }

void writeEpub(const EpubBook& epub, const EpubSources& sources, OutputFolder& folder, BookReport& report) {
    const Book& book = sources.book;
    const Metadata meta = metadataOf(sources);
    const size_t count = epub.panels().size();
    std::vector<uint16_t> parents;
    std::vector<uint8_t> levels;
    // The hierarchy is used only if it has one parent per panel, as it is indexed by panel number.
    // Otherwise parents stays empty and the levels come from the panels.
    if (sources.hierarchy.present() && sources.hierarchy.parentOf.size() == count) {
        parents = sources.hierarchy.parentOf;
        levels = sources.hierarchy.effectiveLevel;
    } else {
        for (const EpubPanel& panel : epub.panels()) levels.push_back(panel.level);
    }
    // ContentDocuments keeps a view of this string, so it must stay alive and unchanged while
    // documents is in use.
    std::string indexXhtml;
    {
        XhtmlNormaliser normaliser(indexXhtml);
        normaliser.write(epub.indexHtml);
        normaliser.finish();
    }
    const bool hasIndex = !indexXhtml.empty();
    // An unknown book gives an empty string, which ContentDocuments takes as no title.
    auto bookTitleOf = [&sources](std::string_view folderName) {
        std::string title;
        if (!sources.otherBooks.bookTitle(std::string(folderName), title)) return std::string();
        return validCharacters(title);
    };
    ContentDocuments documents(epub, parents, levels, indexXhtml, book.name, bookTitleOf);

    ZipWriter zip(zipTimeOf(sources.buildTime));
    // The EPUB container format wants this entry first and uncompressed, so that the file type can
    // be recognised from the first bytes.
    zip.add("mimetype", "application/epub+zip", ZipWriter::Method::stored);
    zip.add("META-INF/container.xml", kContainer, ZipWriter::Method::deflated);
    FolderPictures pictures(folder, zip);
    std::string text;
    text.reserve(2 * ContentDocuments::kTargetSize);
    for (size_t d = 0; d < documents.documents().size(); ++d) {
        const ContentDocument& document = documents.documents()[d];
        text = xhtmlStart(meta, documentTitle(epub, documents, document, meta.title));
        if (document.panels.empty()) text += "<h1>" + meta.title + "</h1>\n";  // a book without entries
        // May add pictures to the archive through place, so the document's own entry is added only
        // after its body is complete.
        documents.appendBody(d, text, pictures);
        text += kXhtmlEnd;
        zip.add(kPackageFolder + document.fileName, text, ZipWriter::Method::deflated);
    }
    if (hasIndex) {
        text = xhtmlStart(meta, "Index");
        text += "<h1>Index</h1>\n<div class=\"index\">\n";
        documents.appendIndex(text, pictures);
        text += "\n</div>\n";
        text += kXhtmlEnd;
        zip.add(std::string(kPackageFolder) + "index.xhtml", text, ZipWriter::Method::deflated);
    }
    // The names and links come from the same plan as the bodies, so each href leads to a section's
    // document.
    zip.add(std::string(kPackageFolder) + kNavigation, Navigation(epub, documents, meta.title).text(meta, hasIndex),
            ZipWriter::Method::deflated);
    zip.add(std::string(kPackageFolder) + kStyleSheet, epubStyleText(book, sources.extended),
            ZipWriter::Method::deflated);
    zip.add(std::string(kPackageFolder) + "package.opf", packageText(meta, documents, pictures, hasIndex),
            ZipWriter::Method::deflated);
    zip.finish();

    const std::string name = epubFileName(book);
    // An incomplete archive is reported before a file is created, so no partial e-book is begun in
    // the folder.
    if (!zip.ok()) {
        report.reportIncompleteFile(name);
        return;
    }
    OutputFile file;
    if (!file.create(folder, name)) {
        report.reportUncreatedFile(name, file.createError());
        return;
    }
    file.write(reinterpret_cast<const char*>(zip.archive().data()), zip.archive().length());
    report.closeFile(file);
}

}  // namespace tolvane
