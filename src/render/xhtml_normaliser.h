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
    // The XHTML is appended to `out`, which must outlive the writes.
    explicit XhtmlNormaliser(std::string& out) : out_(&out) {}

    // HTML in any pieces: a tag or reference may be split between calls.
    void write(const char* html, size_t length);
    void write(std::string_view html) { write(html.data(), html.size()); }
    // Ends the fragment: what is left of a cut tag goes as text, every open
    // element is closed. The next write starts a new fragment.
    void finish();

private:
    enum class State : uint8_t { text, tag, comment, bogusComment, reference };
    struct Inline {
        uint8_t element;
        uint32_t tagStart;  // its start tag, without an id, in tags_
        uint32_t tagLength;
        uint32_t home;  // blocks open when it was opened
        bool open;
    };

    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kMostInlines = 48;

    void writeText(const char* text, size_t length);
    void endTag();
    void endReference();
    static void appendReference(std::string_view name, std::string& to);
    void writeStartTag(uint8_t element, std::string_view attributes, bool selfClosing, bool withId);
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

    std::string* out_;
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
    std::string attributes_;
};

}  // namespace tolvane
