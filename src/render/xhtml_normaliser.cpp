#include "render/xhtml_normaliser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tolvane {

namespace {

// What an element may hold and what closes it.
enum class Category : uint8_t {
    phrasing,      // span and its kind: holds text, never a block
    formatting,    // emphasis and links, opened again after a block as browsers do
    voidPhrasing,  // br, img
    flow,          // div and its kind: holds blocks and text
    phrasingOnly,  // p, headings, pre: hold text only, a block ends them
    voidBlock,     // hr
    list,          // ul, ol: hold list items only
    listItem,
    definitionList,
    definitionItem,
    table,
    tableSection,  // thead, tbody, tfoot
    tableRow,
    tableCell,
    tableCaption,
    columnGroup,
    voidColumn,
    ignored,  // the tag goes, the content stays
    skipped,  // the tag and its content go
};

struct Element {
    const char* name;     // as HTML writes it, lower case
    const char* outName;  // in the XHTML
    Category category;
    const char* style;  // what an element that XHTML lacks becomes, or nullptr
};

using C = Category;

// Sorted by name; index 0 stands for "none".
constexpr Element kElements[] = {
    {"", "", C::ignored, nullptr},
    {"a", "a", C::formatting, nullptr},
    {"abbr", "abbr", C::phrasing, nullptr},
    {"address", "div", C::flow, nullptr},
    {"article", "article", C::flow, nullptr},
    {"aside", "aside", C::flow, nullptr},
    {"b", "b", C::formatting, nullptr},
    {"bdi", "bdi", C::phrasing, nullptr},
    {"bdo", "bdo", C::phrasing, nullptr},
    {"big", "span", C::formatting, "font-size:larger"},
    {"blink", "span", C::phrasing, nullptr},
    {"blockquote", "blockquote", C::flow, nullptr},
    {"body", "", C::ignored, nullptr},
    {"br", "br", C::voidPhrasing, nullptr},
    {"caption", "caption", C::tableCaption, nullptr},
    {"center", "div", C::flow, "text-align:center"},
    {"cite", "cite", C::phrasing, nullptr},
    {"code", "code", C::formatting, nullptr},
    {"col", "col", C::voidColumn, nullptr},
    {"colgroup", "colgroup", C::columnGroup, nullptr},
    {"dd", "dd", C::definitionItem, nullptr},
    {"del", "del", C::phrasing, nullptr},
    {"dfn", "dfn", C::phrasing, nullptr},
    {"dir", "ul", C::list, nullptr},
    {"div", "div", C::flow, nullptr},
    {"dl", "dl", C::definitionList, nullptr},
    {"dt", "dt", C::definitionItem, nullptr},
    {"em", "em", C::formatting, nullptr},
    {"figcaption", "div", C::flow, nullptr},
    {"figure", "figure", C::flow, nullptr},
    {"font", "span", C::formatting, nullptr},
    {"footer", "div", C::flow, nullptr},
    {"h1", "h1", C::phrasingOnly, nullptr},
    {"h2", "h2", C::phrasingOnly, nullptr},
    {"h3", "h3", C::phrasingOnly, nullptr},
    {"h4", "h4", C::phrasingOnly, nullptr},
    {"h5", "h5", C::phrasingOnly, nullptr},
    {"h6", "h6", C::phrasingOnly, nullptr},
    {"head", "", C::skipped, nullptr},
    {"header", "div", C::flow, nullptr},
    {"hr", "hr", C::voidBlock, nullptr},
    {"html", "", C::ignored, nullptr},
    {"i", "i", C::formatting, nullptr},
    {"img", "img", C::voidPhrasing, nullptr},
    {"ins", "ins", C::phrasing, nullptr},
    {"kbd", "kbd", C::phrasing, nullptr},
    {"li", "li", C::listItem, nullptr},
    {"listing", "pre", C::phrasingOnly, nullptr},
    {"main", "div", C::flow, nullptr},
    {"mark", "mark", C::phrasing, nullptr},
    {"menu", "ul", C::list, nullptr},
    {"nav", "nav", C::flow, nullptr},
    {"nobr", "span", C::formatting, "white-space:nowrap"},
    {"noscript", "", C::skipped, nullptr},
    {"ol", "ol", C::list, nullptr},
    {"p", "p", C::phrasingOnly, nullptr},
    {"plaintext", "pre", C::phrasingOnly, nullptr},
    {"pre", "pre", C::phrasingOnly, nullptr},
    {"q", "q", C::phrasing, nullptr},
    {"s", "s", C::formatting, nullptr},
    {"samp", "samp", C::phrasing, nullptr},
    {"script", "", C::skipped, nullptr},
    {"section", "section", C::flow, nullptr},
    {"small", "small", C::formatting, nullptr},
    {"span", "span", C::phrasing, nullptr},
    {"strike", "s", C::formatting, nullptr},
    {"strong", "strong", C::formatting, nullptr},
    {"style", "", C::skipped, nullptr},
    {"sub", "sub", C::phrasing, nullptr},
    {"sup", "sup", C::phrasing, nullptr},
    {"table", "table", C::table, nullptr},
    {"tbody", "tbody", C::tableSection, nullptr},
    {"td", "td", C::tableCell, nullptr},
    {"template", "", C::skipped, nullptr},
    {"tfoot", "tfoot", C::tableSection, nullptr},
    {"th", "th", C::tableCell, nullptr},
    {"thead", "thead", C::tableSection, nullptr},
    {"title", "", C::skipped, nullptr},
    {"tr", "tr", C::tableRow, nullptr},
    {"tt", "code", C::formatting, nullptr},
    {"u", "u", C::formatting, nullptr},
    {"ul", "ul", C::list, nullptr},
    {"var", "var", C::phrasing, nullptr},
    {"wbr", "wbr", C::voidPhrasing, nullptr},
    {"xmp", "pre", C::phrasingOnly, nullptr},
};
constexpr size_t kElementCount = sizeof kElements / sizeof kElements[0];
static_assert(kElementCount < 256);

constexpr uint8_t elementIndex(std::string_view name) {
    for (size_t i = 1; i < kElementCount; ++i)
        if (name == kElements[i].name) return static_cast<uint8_t>(i);
    return 0;
}

constexpr uint8_t kA = elementIndex("a");
constexpr uint8_t kLi = elementIndex("li");
constexpr uint8_t kUl = elementIndex("ul");
constexpr uint8_t kDd = elementIndex("dd");
constexpr uint8_t kDl = elementIndex("dl");
constexpr uint8_t kTr = elementIndex("tr");
constexpr uint8_t kTd = elementIndex("td");
constexpr uint8_t kBr = elementIndex("br");
constexpr uint8_t kTable = elementIndex("table");
constexpr uint8_t kFont = elementIndex("font");

constexpr bool sortedByName() {
    for (size_t i = 2; i < kElementCount; ++i)
        if (!(std::string_view(kElements[i - 1].name) < std::string_view(kElements[i].name))) return false;
    return true;
}
static_assert(sortedByName());

Category categoryOf(uint8_t element) { return kElements[element].category; }
bool isInline(uint8_t element) {
    Category c = categoryOf(element);
    return c == C::phrasing || c == C::formatting;
}
bool isTablePart(Category c) {
    return c == C::table || c == C::tableSection || c == C::tableRow || c == C::tableCell || c == C::tableCaption ||
        c == C::columnGroup;
}

// Where the names of each first letter start in kElements, which is sorted.
struct ElementIndex {
    uint8_t first[27] = {};
    constexpr ElementIndex() {
        size_t i = 1;
        for (int letter = 0; letter < 26; ++letter) {
            first[letter] = static_cast<uint8_t>(i);
            while (i < kElementCount && kElements[i].name[0] == 'a' + letter) ++i;
        }
        first[26] = static_cast<uint8_t>(i);
    }
};
constexpr ElementIndex kElementIndex;

// The element of a lower-case name; 0 for one XHTML does not know. Runs for
// every tag.
uint8_t lookUpElement(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return 0;
    const int letter = name[0] - 'a';
    for (size_t i = kElementIndex.first[letter]; i < kElementIndex.first[letter + 1]; ++i)
        if (name == kElements[i].name) return static_cast<uint8_t>(i);
    return 0;
}

// Named references of HTML that XML lacks become numbers; the five of XML
// stay as they are.
struct NamedReference {
    const char* name;
    uint32_t code;
};
constexpr NamedReference kNamedReferences[] = {
    {"AElig", 198},   {"Aacute", 193},  {"Acirc", 194},   {"Agrave", 192},  {"Aring", 197},   {"Atilde", 195},
    {"Auml", 196},    {"Ccedil", 199},  {"Dagger", 8225}, {"ETH", 208},     {"Eacute", 201},  {"Ecirc", 202},
    {"Egrave", 200},  {"Euml", 203},    {"Iacute", 205},  {"Icirc", 206},   {"Igrave", 204},  {"Iuml", 207},
    {"Ntilde", 209},  {"Oacute", 211},  {"Ocirc", 212},   {"Ograve", 210},  {"Oslash", 216},  {"Otilde", 213},
    {"Ouml", 214},    {"Prime", 8243},  {"THORN", 222},   {"Uacute", 218},  {"Ucirc", 219},   {"Ugrave", 217},
    {"Uuml", 220},    {"Yacute", 221},  {"aacute", 225},  {"acirc", 226},   {"acute", 180},   {"aelig", 230},
    {"agrave", 224},  {"aring", 229},   {"atilde", 227},  {"auml", 228},    {"bdquo", 8222},  {"brvbar", 166},
    {"bull", 8226},   {"ccedil", 231},  {"cedil", 184},   {"cent", 162},    {"copy", 169},    {"curren", 164},
    {"dagger", 8224}, {"darr", 8595},   {"deg", 176},     {"divide", 247},  {"eacute", 233},  {"ecirc", 234},
    {"egrave", 232},  {"emsp", 8195},   {"ensp", 8194},   {"eth", 240},     {"euml", 235},    {"euro", 8364},
    {"frac12", 189},  {"frac14", 188},  {"frac34", 190},  {"harr", 8596},   {"hellip", 8230}, {"iacute", 237},
    {"icirc", 238},   {"iexcl", 161},   {"igrave", 236},  {"iquest", 191},  {"iuml", 239},    {"laquo", 171},
    {"larr", 8592},   {"ldquo", 8220},  {"lrm", 8206},    {"lsaquo", 8249}, {"lsquo", 8216},  {"macr", 175},
    {"mdash", 8212},  {"micro", 181},   {"middot", 183},  {"nbsp", 160},    {"ndash", 8211},  {"not", 172},
    {"ntilde", 241},  {"oacute", 243},  {"ocirc", 244},   {"ograve", 242},  {"ordf", 170},    {"ordm", 186},
    {"oslash", 248},  {"otilde", 245},  {"ouml", 246},    {"para", 182},    {"permil", 8240}, {"plusmn", 177},
    {"pound", 163},   {"prime", 8242},  {"raquo", 187},   {"rarr", 8594},   {"rdquo", 8221},  {"reg", 174},
    {"rlm", 8207},    {"rsaquo", 8250}, {"rsquo", 8217},  {"sbquo", 8218},  {"sect", 167},    {"shy", 173},
    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},    {"szlig", 223},   {"thinsp", 8201}, {"thorn", 254},
    {"times", 215},   {"trade", 8482},  {"uacute", 250},  {"uarr", 8593},   {"ucirc", 251},   {"ugrave", 249},
    {"uml", 168},     {"uuml", 252},    {"yacute", 253},  {"yen", 165},     {"yuml", 255},    {"zwj", 8205},
    {"zwnj", 8204},
};

// The characters browsers give the numbers 0x80-0x9F (Windows-1252);
// 0 where they give U+FFFD.
constexpr uint16_t kWindows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr uint32_t kReplacement = 0xFFFD;

bool isXmlCharacter(uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
        (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void appendNumber(std::string& to, uint32_t code) {
    char digits[16];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code);
    to += "&#";
    while (n) to += digits[--n];
    to += ';';
}

// Bytes that end a run of plain text.
struct TextBytes {
    bool special[256] = {};
    constexpr TextBytes() {
        for (int b = 0; b < 0x20; ++b) special[b] = b != '\t' && b != '\n' && b != '\r';
        for (char c : {'<', '&', '>'}) special[static_cast<unsigned char>(c)] = true;
    }
};
constexpr TextBytes kTextBytes;

// Bytes inside a tag that the tag's reading must look at: its end, and
// what may start a quoted value.
struct TagBytes {
    bool special[256] = {};
    constexpr TagBytes() {
        for (char c : {'>', '=', '"', '\''}) special[static_cast<unsigned char>(c)] = true;
    }
};
constexpr TagBytes kTagBytes;

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool allDigits(std::string_view value) {
    return !value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A value that may stand in a style declaration as it is: a colour, a
// length, a percentage, a font name of letters.
bool plainStyleValue(std::string_view value) {
    return !value.empty() && value.size() <= 40 && std::all_of(value.begin(), value.end(), [](char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '#' || c == '%' || c == '.' || c == '-' || c == ' ';
    });
}

// The attributes the normaliser reads; any other is left out.
enum class Name : uint8_t {
    other,
    id,
    className,
    title,
    lang,
    dir,
    style,
    href,
    name,
    src,
    alt,
    width,
    height,
    colspan,
    rowspan,
    span,
    start,
    value,
    align,
    valign,
    bgcolor,
    nowrap,
    color,
    face,
};
static_assert(static_cast<unsigned>(Name::face) < 32, "a bit of a word for each name");

// A lowered attribute name to its Name; short and case-blind, as it runs
// for every attribute of every tag.
Name nameOf(const char* lowered, size_t length) {
    static const struct {
        const char* text;
        Name name;
    } names[] = {
        {"id", Name::id},           {"class", Name::className}, {"title", Name::title},   {"lang", Name::lang},
        {"dir", Name::dir},         {"style", Name::style},     {"href", Name::href},     {"name", Name::name},
        {"src", Name::src},         {"alt", Name::alt},         {"width", Name::width},   {"height", Name::height},
        {"colspan", Name::colspan}, {"rowspan", Name::rowspan}, {"span", Name::span},     {"start", Name::start},
        {"value", Name::value},     {"align", Name::align},     {"valign", Name::valign}, {"bgcolor", Name::bgcolor},
        {"nowrap", Name::nowrap},   {"color", Name::color},     {"face", Name::face},
    };
    const std::string_view text(lowered, length);
    for (const auto& entry : names)
        if (text == entry.text) return entry.name;
    return Name::other;
}

struct Attribute {
    Name name;
    std::string_view value;
};

// Splits the inside of a start tag (behind its name) into attributes, one
// at a time.
class AttributeReader {
public:
    explicit AttributeReader(std::string_view text) : text_(text) {}
    bool next(Attribute& attribute) {
        const size_t n = text_.size();
        while (pos_ < n && (isBlank(text_[pos_]) || text_[pos_] == '/')) ++pos_;
        if (pos_ >= n) return false;
        const size_t start = pos_;
        char lowerName[16];
        size_t length = 0;
        while (pos_ < n && !isBlank(text_[pos_]) && text_[pos_] != '=' && text_[pos_] != '/' &&
               !(text_[pos_] == '>' && pos_ > start)) {
            if (length < sizeof lowerName) lowerName[length] = lowered(text_[pos_]);
            ++length;
            ++pos_;
        }
        if (pos_ == start) ++pos_;  // a stray character on its own
        attribute.name = length <= sizeof lowerName ? nameOf(lowerName, length) : Name::other;
        size_t look = pos_;
        while (look < n && isBlank(text_[look])) ++look;
        attribute.value = {};
        if (look >= n || text_[look] != '=') return true;
        pos_ = look + 1;
        while (pos_ < n && isBlank(text_[pos_])) ++pos_;
        if (pos_ < n && (text_[pos_] == '"' || text_[pos_] == '\'')) {
            const char quote = text_[pos_++];
            const size_t valueStart = pos_;
            while (pos_ < n && text_[pos_] != quote) ++pos_;
            attribute.value = text_.substr(valueStart, pos_ - valueStart);
            if (pos_ < n) ++pos_;
        } else {
            const size_t valueStart = pos_;
            while (pos_ < n && !isBlank(text_[pos_])) ++pos_;
            attribute.value = text_.substr(valueStart, pos_ - valueStart);
        }
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

void appendStyle(std::string& style, std::string_view property, std::string_view value) {
    if (!style.empty() && style.back() != ';') style += ';';
    style += property;
    style += ':';
    style += value;
}

}  // namespace

void XhtmlNormaliser::readGathered() {
    read(input_.data(), input_.size());
    input_.clear();
}

void XhtmlNormaliser::read(const char* html, size_t length) {
    size_t i = 0;
    while (i < length) {
        char c = html[i];
        switch (state_) {
            case State::text: {
                size_t run = i;
                while (run < length && !kTextBytes.special[static_cast<unsigned char>(html[run])]) ++run;
                if (run > i) {
                    writeText(html + i, run - i);
                    i = run;
                    continue;
                }
                ++i;
                if (c == '<') {
                    pending_.assign(1, '<');
                    state_ = State::tag;
                    quote_ = 0;
                    afterEquals_ = false;
                } else if (c == '&') {
                    pending_.assign(1, '&');
                    state_ = State::reference;
                } else if (c == '>') {
                    writeText("&gt;", 4);
                } else {
                    // A control character XML does not allow.
                    writeText("\xEF\xBF\xBD", 3);
                }
                continue;
            }
            case State::tag: {
                if (pending_.size() == 1 && !isAsciiLetter(c) && c != '/') {
                    if (c == '!' || c == '?') {
                        pending_ += c;
                        ++i;
                        state_ = c == '!' ? State::declaration : State::bogusComment;
                    } else {
                        // "<" that starts no tag is text.
                        state_ = State::text;
                        writeText("&lt;", 4);
                    }
                    continue;
                }
                if (quote_) {
                    // The value up to its closing quote, at once.
                    const void* end = std::memchr(html + i, quote_, length - i);
                    const size_t run = end ? static_cast<size_t>(static_cast<const char*>(end) - html) + 1 : length;
                    pending_.append(html + i, run - i);
                    if (end) quote_ = 0;
                    i = run;
                    continue;
                }
                size_t run = i;
                while (run < length && !kTagBytes.special[static_cast<unsigned char>(html[run])]) ++run;
                if (run > i) {
                    // A quote opens a value only right behind "=".
                    if (afterEquals_) {
                        for (size_t k = i; k < run; ++k)
                            if (!isBlank(html[k])) {
                                afterEquals_ = false;
                                break;
                            }
                    }
                    pending_.append(html + i, run - i);
                    i = run;
                    continue;
                }
                ++i;
                pending_ += c;
                if (c == '>') {
                    endTag();
                } else if (c == '=') {
                    afterEquals_ = true;
                } else if (afterEquals_) {
                    quote_ = c;  // c is a quote
                    afterEquals_ = false;
                }
                continue;
            }
            case State::declaration:
                // "<!--" starts a comment; any other "<!" a declaration, dropped like one.
                ++i;
                pending_ += c;
                if (pending_ == "<!--") {
                    state_ = State::comment;
                    dashes_ = 0;
                } else if (std::string_view("<!--").substr(0, pending_.size()) != pending_) {
                    state_ = c == '>' ? State::text : State::bogusComment;
                }
                continue;
            case State::comment:
                ++i;
                if (c == '>' && dashes_ >= 2) state_ = State::text;
                dashes_ = c == '-' ? dashes_ + 1 : 0;
                continue;
            case State::bogusComment:
                ++i;
                if (c == '>') state_ = State::text;
                continue;
            case State::reference:
                if (c == ';') {
                    pending_ += c;
                    ++i;
                    endReference();
                } else if ((isAsciiLetter(c) || (c >= '0' && c <= '9') || (c == '#' && pending_.size() == 1)) &&
                           pending_.size() < 32) {
                    pending_ += c;
                    ++i;
                } else {
                    endReference();  // not a reference: written as text, c read again
                }
                continue;
        }
    }
}

void XhtmlNormaliser::finish() {
    readGathered();
    if (state_ == State::tag || state_ == State::reference) {
        // What was cut short is text.
        std::string rest;
        rest.swap(pending_);
        state_ = State::text;
        for (char c : rest) {
            if (c == '<') writeText("&lt;", 4);
            else if (c == '&') writeText("&amp;", 5);
            else if (c == '>') writeText("&gt;", 4);
            else if (c == '"' || c == '\'' || !kTextBytes.special[static_cast<unsigned char>(c)]) writeText(&c, 1);
        }
    }
    state_ = State::text;
    skipping_ = 0;
    closeOpenInlines();
    while (!blocks_.empty()) closeTopBlock();
    inlines_.clear();
    tags_.clear();
    skipNewline_ = false;
}

void XhtmlNormaliser::writeText(const char* text, size_t length) {
    if (skipping_) return;
    if (skipNewline_) {
        skipNewline_ = false;
        if (text[0] == '\n') {
            ++text;
            --length;
            if (length == 0) return;
        }
    }
    if (contentNeedsPreparing()) {
        bool blank = true;
        for (size_t i = 0; i < length && blank; ++i) blank = isBlank(text[i]);
        prepareForContent(blank);
    }
    out_->append(text, length);
}

void XhtmlNormaliser::endReference() {
    std::string name;
    name.swap(pending_);
    state_ = State::text;
    if (name.size() >= 3 && name.back() == ';') {
        std::string reference;
        appendReference(std::string_view(name).substr(1, name.size() - 2), reference);
        if (!reference.empty()) {
            writeText(reference.data(), reference.size());
            return;
        }
    }
    writeText("&amp;", 5);
    if (name.size() > 1) writeText(name.data() + 1, name.size() - 1);
}

// The XML form of the reference &name; into `to`; nothing when it is none.
void XhtmlNormaliser::appendReference(std::string_view name, std::string& to) {
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
        to += '&';
        to += name;
        to += ';';
        return;
    }
    if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return;
        uint32_t code = 0;
        for (char c : digits) {
            int digit = c >= '0' && c <= '9'                    ? c - '0'
                : hex && lowered(c) >= 'a' && lowered(c) <= 'f' ? lowered(c) - 'a' + 10
                                                                : -1;
            if (digit < 0) return;
            code = std::min<uint32_t>(code * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
        }
        if (code >= 0x80 && code <= 0x9F) code = kWindows1252[code - 0x80] ? kWindows1252[code - 0x80] : kReplacement;
        if (!isXmlCharacter(code)) code = kReplacement;
        appendNumber(to, code);
        return;
    }
    for (const NamedReference& reference : kNamedReferences)
        if (name == reference.name) {
            appendNumber(to, reference.code);
            return;
        }
}

// A complete tag in pending_.
void XhtmlNormaliser::endTag() {
    state_ = State::text;
    std::string& tag = pending_;
    bool closing = tag.size() > 1 && tag[1] == '/';
    size_t nameStart = closing ? 2 : 1;
    size_t nameEnd = nameStart;
    while (nameEnd < tag.size() && !isBlank(tag[nameEnd]) && tag[nameEnd] != '/' && tag[nameEnd] != '>') {
        tag[nameEnd] = lowered(tag[nameEnd]);
        ++nameEnd;
    }
    uint8_t element = lookUpElement(std::string_view(tag).substr(nameStart, nameEnd - nameStart));
    if (skipping_) {
        if (closing && element == skipping_) skipping_ = 0;
        return;
    }
    if (element == 0) return;  // a tag XHTML does not know: its text stays
    if (closing) {
        endElement(element);
        return;
    }
    bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    startElement(element, std::string_view(tag).substr(nameEnd, tag.size() - 1 - nameEnd), selfClosing);
}

// Writes the start tag of the element into tag_: attributes XHTML has, with
// quoted values; those it lacks become styles or go. The id goes into id_
// and, withId, into the tag. A tag written before is taken as it was.
void XhtmlNormaliser::writeStartTag(uint8_t element, std::string_view attributeText, bool selfClosing, bool withId) {
    const uint16_t key = static_cast<uint16_t>(element << 2 | selfClosing << 1 | withId);
    if (known_.empty()) known_.resize(kKnownTags);
    KnownTag& known = known_[(std::hash<std::string_view>{}(attributeText) ^ key) % kKnownTags];
    if (known.key == key && known.html == attributeText) {
        tag_ = known.xhtml;
        id_ = known.id;
        return;
    }
    buildStartTag(element, attributeText, selfClosing, withId);
    known.key = key;
    known.html.assign(attributeText);
    known.xhtml = tag_;
    known.id = id_;
}

void XhtmlNormaliser::buildStartTag(uint8_t element, std::string_view attributeText, bool selfClosing, bool withId) {
    const Element& info = kElements[element];
    const Category category = info.category;
    const std::string_view out = info.outName;
    const bool image = out == "img";
    tag_.assign(1, '<');
    tag_ += out;
    id_.clear();
    style_.clear();
    value_.clear();  // the style attribute
    if (info.style) style_ = info.style;
    AttributeReader reader(attributeText);
    Attribute a;
    uint32_t seen = 0;  // by Name: each is taken once, the first time
    bool hasAlt = false;
    while (reader.next(a)) {
        const Name name = a.name;
        const uint32_t bit = uint32_t{1} << static_cast<unsigned>(name);
        if (name == Name::other || (seen & bit)) continue;
        seen |= bit;
        const std::string_view value = a.value;
        const bool positive = allDigits(value) && value.find_first_not_of('0') != std::string_view::npos;
        const char* keep = nullptr;  // the attribute as XHTML keeps it
        switch (name) {
            case Name::className: keep = "class"; break;
            case Name::title: keep = "title"; break;
            case Name::lang: keep = "lang"; break;
            case Name::dir:
                if (value == "ltr" || value == "rtl" || value == "auto") keep = "dir";
                break;
            case Name::id:
            case Name::name:
                if ((name == Name::id || out == "a") && id_.empty()) id_.assign(value);
                break;
            case Name::style: value_.assign(value); break;
            case Name::href:
                if (out == "a") keep = "href";
                break;
            case Name::src:
                if (image) keep = "src";
                break;
            case Name::alt:
                if (image) {
                    keep = "alt";
                    hasAlt = true;
                }
                break;
            case Name::width:
            case Name::height:
                if (image) {
                    if (allDigits(value)) keep = name == Name::width ? "width" : "height";
                } else if (name == Name::width && plainStyleValue(value)) {
                    appendStyle(style_, "width", value);
                    if (allDigits(value)) style_ += "px";
                }
                break;
            case Name::colspan:
            case Name::rowspan:
                if (category == C::tableCell && positive) keep = name == Name::colspan ? "colspan" : "rowspan";
                break;
            case Name::span:
                if ((category == C::columnGroup || category == C::voidColumn) && positive) keep = "span";
                break;
            case Name::start:
                if (out == "ol" && allDigits(value)) keep = "start";
                break;
            case Name::value:
                if (out == "li" && allDigits(value)) keep = "value";
                break;
            case Name::align:
                if (!image && plainStyleValue(value)) appendStyle(style_, "text-align", value);
                break;
            case Name::valign:
                if (plainStyleValue(value)) appendStyle(style_, "vertical-align", value);
                break;
            case Name::bgcolor:
                if (plainStyleValue(value)) appendStyle(style_, "background-color", value);
                break;
            case Name::nowrap: appendStyle(style_, "white-space", "nowrap"); break;
            case Name::color:
                if (element == kFont && plainStyleValue(value)) appendStyle(style_, "color", value);
                break;
            case Name::face:
                if (element == kFont && plainStyleValue(value)) appendStyle(style_, "font-family", value);
                break;
            case Name::other: break;
        }
        if (!keep) continue;
        tag_ += ' ';
        tag_ += keep;
        tag_ += "=\"";
        appendAttributeValue(value);
        tag_ += '"';
    }
    if (!value_.empty()) {
        // The element's own style comes last, so that it wins.
        if (!style_.empty()) style_ += ';';
        style_ += value_;
    }
    if (!style_.empty()) {
        tag_ += " style=\"";
        appendAttributeValue(style_);
        tag_ += '"';
    }
    if (image && !hasAlt) tag_ += " alt=\"\"";
    if (withId && !id_.empty()) {
        const size_t end = tag_.size();
        tag_ += " id=\"";
        appendAttributeValue(id_);
        tag_ += '"';
        // The id goes first, where readers of the XHTML look for it.
        std::rotate(tag_.begin() + static_cast<std::ptrdiff_t>(1 + out.size()),
                    tag_.begin() + static_cast<std::ptrdiff_t>(end), tag_.end());
    }
    tag_ += selfClosing ? "/>" : ">";
}

// An attribute value of the HTML, quoted for XML: references as in text,
// quotes and angle brackets escaped, control characters replaced.
void XhtmlNormaliser::appendAttributeValue(std::string_view value) {
    size_t from = 0;
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        if (!kTextBytes.special[static_cast<unsigned char>(c)] && c != '"') continue;
        tag_.append(value.substr(from, k - from));
        from = k + 1;
        if (c == '"') tag_ += "&quot;";
        else if (c == '<') tag_ += "&lt;";
        else if (c == '>') tag_ += "&gt;";
        else if (c != '&') tag_ += "\xEF\xBF\xBD";  // a control character
        else {
            const size_t end = value.find(';', k);
            const size_t before = tag_.size();
            if (end != std::string_view::npos && end - k < 33) appendReference(value.substr(k + 1, end - k - 1), tag_);
            if (tag_.size() == before) {
                tag_ += "&amp;";
            } else {
                from = end + 1;
                k = end;
            }
        }
    }
    tag_.append(value.substr(from));
}

void XhtmlNormaliser::startElement(uint8_t element, std::string_view attributes, bool selfClosing) {
    const Category category = categoryOf(element);
    skipNewline_ = false;
    switch (category) {
        case C::ignored: return;
        case C::skipped: skipping_ = element; return;
        case C::phrasing:
        case C::formatting: {
            if (element == kA) endElement(kA);  // links never nest: a new one ends the one open
            // Inline elements left open pile up only in broken HTML; past
            // this many their tags go and their text stays.
            if (inlines_.size() >= kMostInlines) return;
            prepareForContent(false);
            writeStartTag(element, attributes, false, false);
            Inline entry{element, static_cast<uint32_t>(tags_.size()), static_cast<uint32_t>(tag_.size()),
                         static_cast<uint32_t>(blocks_.size()), true};
            tags_ += tag_;
            if (!id_.empty()) writeStartTag(element, attributes, false, true);
            out_->append(tag_);
            inlines_.push_back(entry);
            return;
        }
        case C::voidPhrasing:
            prepareForContent(false);
            writeStartTag(element, attributes, true, true);
            out_->append(tag_);
            return;
        default: break;
    }
    if (isTablePart(category) || category == C::voidColumn) {
        // A table part outside a table: its tag goes.
        if (category != C::table && findBlock(kTable, false) == kNone) return;
    }
    prepareForBlock(element);
    const bool isVoid = category == C::voidBlock || category == C::voidColumn;
    (void)selfClosing;  // as in browsers, "/>" does not end an element that is not void
    writeStartTag(element, attributes, isVoid, true);
    if (isVoid) {
        out_->append(tag_);
        return;
    }
    openBlock(element, tag_);
    if (kElements[element].outName == std::string_view("pre")) skipNewline_ = true;
}

size_t XhtmlNormaliser::findBlock(uint8_t element, bool stopAtTable) const {
    for (size_t i = blocks_.size(); i-- > 0;) {
        if (blocks_[i] == element) return i;
        if (stopAtTable && isTablePart(categoryOf(blocks_[i]))) return kNone;
    }
    return kNone;
}

// Closes back to the nearest open block that `matches`, looking no further
// than one that `stops` the search: through it (it closes too) or above it.
template <typename Matches, typename Stops>
void XhtmlNormaliser::closeBack(Matches matches, Stops stops, bool through) {
    for (size_t i = blocks_.size(); i-- > 0;) {
        if (matches(categoryOf(blocks_[i]))) {
            closeBlocksDownTo(through ? i : i + 1);
            return;
        }
        if (stops(categoryOf(blocks_[i]))) return;
    }
}

// Makes room for a block: closes the open inline elements (they open again
// inside it), ends the list item, row or cell that this one follows and the
// paragraph or heading it may not stand in, and supplies the item, row or
// cell that it must stand in.
void XhtmlNormaliser::prepareForBlock(uint8_t element) {
    const Category category = categoryOf(element);
    closeOpenInlines();
    auto always = [](Category) { return true; };
    auto tableBound = [](Category c) { return c == C::table; };
    if (category == C::listItem) {
        for (size_t i = blocks_.size(); i-- > 0;) {
            if (blocks_[i] == kLi) {
                closeBlocksDownTo(i);
                break;
            }
            if (categoryOf(blocks_[i]) == C::list || isTablePart(categoryOf(blocks_[i]))) break;
        }
    } else if (category == C::definitionItem) {
        closeBack([](Category c) { return c == C::definitionItem; },
                  [](Category c) { return c == C::definitionList || isTablePart(c); }, true);
    } else if (category == C::tableRow) {
        closeBack([](Category c) { return c == C::tableRow; },
                  [](Category c) { return c == C::table || c == C::tableSection; }, true);
        closeBack([](Category c) { return c == C::table || c == C::tableSection; }, always, false);
        return;
    } else if (category == C::tableCell) {
        closeBack([](Category c) { return c == C::tableCell; },
                  [](Category c) { return c == C::tableRow || c == C::table || c == C::tableSection; }, true);
        closeBack([](Category c) { return c == C::table || c == C::tableSection || c == C::tableRow; }, always, false);
        if (categoryOf(blocks_.back()) != C::tableRow) openBlock(kTr, "<tr>");
        return;
    } else if (category == C::tableSection || category == C::tableCaption || category == C::columnGroup) {
        closeBack(tableBound, always, false);
        return;
    } else if (category == C::voidColumn) {
        if (categoryOf(blocks_.back()) != C::columnGroup) closeBack(tableBound, always, false);
        return;
    }
    // A paragraph, heading or preformatted block holds no block.
    while (!blocks_.empty() && categoryOf(blocks_.back()) == C::phrasingOnly) closeTopBlock();
    const Category parent = blocks_.empty() ? C::flow : categoryOf(blocks_.back());
    if (category == C::listItem) {
        if (parent != C::list) openBlock(kUl, "<ul>");
    } else if (category == C::definitionItem) {
        if (parent != C::definitionList) openBlock(kDl, "<dl>");
    } else {
        supplyContainer();
    }
}

// Lists, definition lists and tables hold their items, rows and cells only:
// other content gets one made for it.
void XhtmlNormaliser::supplyContainer() {
    if (blocks_.empty()) return;
    switch (categoryOf(blocks_.back())) {
        case C::list: openBlock(kLi, "<li style=\"list-style:none\">"); break;
        case C::definitionList: openBlock(kDd, "<dd>"); break;
        case C::table:
        case C::tableSection:
            openBlock(kTr, "<tr>");
            openBlock(kTd, "<td>");
            break;
        case C::tableRow: openBlock(kTd, "<td>"); break;
        case C::columnGroup:
            closeTopBlock();
            supplyContainer();
            break;
        default: break;
    }
}

// Whether text could need an item, row or cell made for it, or inline
// elements opened again; most text needs neither.
bool XhtmlNormaliser::contentNeedsPreparing() const {
    if (!blocks_.empty()) {
        const Category parent = categoryOf(blocks_.back());
        if (parent == C::list || parent == C::definitionList || parent == C::table || parent == C::tableSection ||
            parent == C::tableRow || parent == C::columnGroup)
            return true;
    }
    for (const Inline& entry : inlines_)
        if (!entry.open) return true;
    return false;
}

// Before text or an inline element: the item, row or cell it must stand in,
// and the inline elements a block closed, opened again. Blank text between
// items or rows needs neither.
void XhtmlNormaliser::prepareForContent(bool blank) {
    if (blank) return;
    if (!blocks_.empty()) {
        const Category parent = categoryOf(blocks_.back());
        if (parent == C::list || parent == C::definitionList || parent == C::table || parent == C::tableSection ||
            parent == C::tableRow || parent == C::columnGroup) {
            closeOpenInlines();
            supplyContainer();
        }
    }
    reopenInlines();
}

void XhtmlNormaliser::openBlock(uint8_t element, std::string_view startTag) {
    out_->append(startTag);
    blocks_.push_back(element);
}

void XhtmlNormaliser::closeOpenInlines() {
    for (size_t i = inlines_.size(); i-- > 0;) {
        Inline& entry = inlines_[i];
        if (!entry.open) continue;
        appendEndTag(entry.element);
        entry.open = false;
    }
}

void XhtmlNormaliser::reopenInlines() {
    for (Inline& entry : inlines_) {
        if (entry.open) continue;
        out_->append(tags_, entry.tagStart, entry.tagLength);
        entry.open = true;
    }
}

void XhtmlNormaliser::appendEndTag(uint8_t element) {
    *out_ += "</";
    *out_ += kElements[element].outName;
    *out_ += '>';
}

// Closes the top block with the inline elements inside it. Those opened in
// it end there, but emphasis and links, which browsers carry on after the
// block, are opened again where text follows.
void XhtmlNormaliser::closeTopBlock() {
    closeOpenInlines();
    appendEndTag(blocks_.back());
    blocks_.pop_back();
    const uint32_t depth = static_cast<uint32_t>(blocks_.size());
    size_t kept = 0;
    for (Inline& entry : inlines_) {
        if (entry.home > depth) {
            if (categoryOf(entry.element) != C::formatting) continue;
            entry.home = depth;
        }
        inlines_[kept++] = entry;
    }
    inlines_.resize(kept);
    if (inlines_.empty()) tags_.clear();
}

void XhtmlNormaliser::closeBlocksDownTo(size_t count) {
    while (blocks_.size() > count) closeTopBlock();
}

void XhtmlNormaliser::endElement(uint8_t element) {
    skipNewline_ = false;
    const Category category = categoryOf(element);
    if (isInline(element)) {
        for (size_t i = inlines_.size(); i-- > 0;) {
            if (inlines_[i].element != element) continue;
            // Those opened after it close with it and open again after it.
            for (size_t k = inlines_.size(); k-- > i;) {
                if (!inlines_[k].open) continue;
                appendEndTag(inlines_[k].element);
                inlines_[k].open = false;
            }
            inlines_.erase(inlines_.begin() + static_cast<std::ptrdiff_t>(i));
            if (inlines_.empty()) tags_.clear();
            return;
        }
        return;
    }
    if (element == kBr) {
        startElement(kBr, {}, true);  // "</br>" breaks a line in browsers
        return;
    }
    if (category == C::ignored || category == C::skipped || category == C::voidPhrasing || category == C::voidBlock ||
        category == C::voidColumn)
        return;
    // A block ends with whatever is open inside it. An end tag without its
    // block is dropped, and one never reaches out of a table cell or table.
    for (size_t i = blocks_.size(); i-- > 0;) {
        const Category open = categoryOf(blocks_[i]);
        if (blocks_[i] == element) {
            closeBlocksDownTo(i);
            return;
        }
        if (open == C::table && category != C::table) return;
        if (!isTablePart(category) && isTablePart(open)) return;
    }
}

}  // namespace tolvane
