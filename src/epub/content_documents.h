#pragma once
// How a book's panels are laid out as the content documents of its e-book,
// and the links, ids and pictures of their XHTML made to fit.
//
// The spine follows the contents: a document per top-level entry, split
// before a listed entry once it grows past a size a phone opens quickly.
// Panels the contents do not list stay where they are, unless a link from
// elsewhere leads to them (the help viewer showed them as pop-ups and
// side windows): then they go into a document of their own beside the
// document they follow, outside the reading order (non-linear).
//
// Links between panels lead to the panel's section in its document; web
// and mail addresses stay links; a link into another book becomes text
// followed by that book's title, as a reader cannot follow it out of the
// e-book; any other link becomes text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvane {

class EpubBook;

// The pictures the documents show, each put into the e-book once.
class PictureShelf {
public:
    virtual ~PictureShelf() = default;
    // The e-book's path (relative to the documents) of the picture a page's
    // IMG showed as `source`; empty when it cannot be had.
    virtual std::string place(std::string_view source) = 0;
};

struct ContentDocument {
    std::string fileName;  // "part0001.xhtml"
    bool linear = true;
    std::vector<uint32_t> panels;
};

class ContentDocuments {
public:
    // About 128 KB of XHTML opens quickly on a phone; a document grows past
    // it only up to the next listed entry.
    static constexpr size_t kTargetSize = 128 * 1024;

    // parents: each panel's parent entry (0xFFFF for none); levels: its
    // level in the hierarchy. indexXhtml: the index list, or empty.
    // bookTitleOf gives the title (XHTML text) of another book by its
    // folder name, or "".
    ContentDocuments(const EpubBook& epub, const std::vector<uint16_t>& parents, const std::vector<uint8_t>& levels,
                     std::string_view indexXhtml, std::string_view bookName,
                     std::function<std::string(std::string_view)> bookTitleOf);

    const std::vector<ContentDocument>& documents() const { return documents_; }
    bool listed(size_t panel) const { return listed_[panel]; }
    uint16_t listedParent(size_t panel) const { return listedParent_[panel]; }
    uint8_t level(size_t panel) const { return levels_[panel]; }
    // "part0001.xhtml#p004_L2_Intro": where the panel's section is.
    std::string href(size_t panel) const;
    std::string_view indexFileName() const { return "index.xhtml"; }

    // The sections of document d, its panels' links, ids and pictures made
    // to fit.
    void appendBody(size_t d, std::string& out, PictureShelf& pictures);
    // The index list with its links made to fit.
    void appendIndex(std::string& out, PictureShelf& pictures);

private:
    struct Link {
        enum class Kind { keep, panel, otherBook, text } kind = Kind::text;
        std::string href;  // rewritten, for panel
        std::string note;  // for otherBook: the book's title
    };

    void findPanels();
    void findIdsAndLinks();
    void plan();
    // The panel a link between panels leads to, or -1.
    size_t pageTarget(std::string_view href) const;
    Link resolve(std::string_view href, size_t fromPanel, size_t fromDocument) const;
    void rewrite(std::string_view xhtml, const uint32_t* tags, size_t tagCount, size_t panel, size_t document,
                 std::string& out, PictureShelf& pictures);
    std::string innerId(size_t panel, std::string_view id) const;

    const EpubBook& epub_;
    std::string_view indexXhtml_;
    std::string bookName_;
    std::function<std::string(std::string_view)> bookTitleOf_;
    std::vector<uint16_t> parents_;
    std::vector<uint8_t> levels_;
    std::vector<bool> listed_;
    std::vector<uint16_t> listedParent_;
    std::vector<std::string> anchors_;
    // Looked up by views of the links' text, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> panelOfPage_;
    std::unordered_set<std::string> ids_;  // every panel's ids, as they are written
    std::unordered_set<std::string> idsWritten_;
    // Where the tags with links, ids and pictures start: those of panel i
    // end at tagEnds_[i].
    std::vector<uint32_t> tags_;
    std::vector<size_t> tagEnds_;
    std::vector<uint32_t> indexTags_;
    std::vector<uint32_t> documentOf_;
    std::vector<ContentDocument> documents_;
    std::vector<uint32_t> runOf_;  // unlisted panels: their run, else kNoRun
    std::vector<bool> runReached_;
    static constexpr uint32_t kNoRun = 0xFFFFFFFFu;
};

}  // namespace tolvane
