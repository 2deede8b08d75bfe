#pragma once
// The XHTML form of what the renderer writes. The pages are HTML as browsers
// read it: upper-case tags, unquoted values, paragraphs and list items left
// open, attributes of the help viewer; an e-book needs well-formed XHTML that
// validates. One streaming pass turns the one into the other, so that the
// renderer and its escape handlers stay as they are.
//
// What it does, much as a browser builds its tree from such HTML: names
// lower case, values quoted, void elements closed, entity references as
// numbers (no HTML-only names), comments dropped. A stack of open blocks
// closes what a new block ends (a paragraph, a list item); inline elements
// never hold a block: they are closed before it and opened again inside it,
// as browsers open emphasis again. Lists and tables get the item, row or
// cell that content needs, attributes that XHTML lacks become styles or go.
// Tags it does not know are dropped and their text kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class XhtmlNormaliser {
public:
    // The XHTML is appended to `out`, which must outlive the writes. HTML
    // is read once `gathered` bytes of it have come (tests read every piece
    // as it comes).
    explicit XhtmlNormaliser(std::string& out, size_t gathered = 64 * 1024) : out_(&out), gathered_(gathered) {}

    // HTML in any pieces: a tag or reference may be split between calls.
    // The renderer writes a word or a tag at a time: the pieces are
    // gathered and read in one pass.
    void write(const char* html, size_t length) {
        input_.append(html, length);
        if (input_.size() >= gathered_) readGathered();
    }
    void write(std::string_view html) { write(html.data(), html.size()); }
    // Ends the fragment: what is left of a cut tag goes as text, every open
    // element is closed. The next write starts a new fragment.
    void finish();

private:
    enum class State : uint8_t { text, tag, declaration, comment, bogusComment, reference };
    struct Inline {
        uint8_t element;
        uint32_t tagStart;  // its start tag, without an id, in tags_
        uint32_t tagLength;
        uint32_t home;  // blocks open when it was opened
        bool open;
    };

    static constexpr size_t kNone = static_cast<size_t>(-1);

    void readGathered();
    void read(const char* html, size_t length);
    static constexpr size_t kMostInlines = 48;

    void writeText(const char* text, size_t length);
    void endTag();
    void endReference();
    static void appendReference(std::string_view name, std::string& to);
    void writeStartTag(uint8_t element, std::string_view attributes, bool selfClosing, bool withId);
    void buildStartTag(uint8_t element, std::string_view attributes, bool selfClosing, bool withId);
    void appendAttributeValue(std::string_view value);

    void startElement(uint8_t element, std::string_view attributes, bool selfClosing);
    void endElement(uint8_t element);
    void prepareForContent(bool blank);
    void prepareForBlock(uint8_t element);
    void supplyContainer();
    size_t findBlock(uint8_t element, bool stopAtTable) const;
    template <typename Matches, typename Stops>
    void closeBack(Matches matches, Stops stops, bool through);
    void openBlock(uint8_t element, std::string_view startTag);
    void closeTopBlock();
    void closeBlocksDownTo(size_t count);
    void closeOpenInlines();
    void reopenInlines();
    void appendEndTag(uint8_t element);
    bool contentNeedsPreparing() const;

    // Start tags written before, by the HTML they came from: the renderer
    // writes the same few tags again and again.
    struct KnownTag {
        std::string html;  // the attributes' text
        std::string xhtml;
        std::string id;
        uint16_t key = 0xFFFF;  // element, whether void, whether with its id
    };
    static constexpr size_t kKnownTags = 1024;
    std::vector<KnownTag> known_;

    std::string* out_;
    size_t gathered_;
    std::string input_;  // gathered, not yet read
    State state_ = State::text;
    std::string pending_;  // a tag or reference not yet complete
    char quote_ = 0;       // inside a quoted value of a pending tag
    bool afterEquals_ = false;
    unsigned dashes_ = 0;  // dashes just seen inside a comment
    bool skipNewline_ = false;
    uint8_t skipping_ = 0;  // element whose content is being dropped, or 0
    std::vector<uint8_t> blocks_;
    std::vector<Inline> inlines_;
    std::string tags_;
    std::string tag_;  // scratch for one start tag
    std::string id_;
    std::string style_;
    std::string value_;
};

}  // namespace tolvane
