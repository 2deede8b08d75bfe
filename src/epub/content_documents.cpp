/*
 * Divides the panels of an e-book among XHTML documents and rewrites their links, ids and pictures
 * to suit. The constructor runs three passes whose order matters: findPanels sets anchors, parents
 * and runs of unlisted panels, findIdsAndLinks records tags, ids and the runs that links reach,
 * and plan uses these to place each panel in a document. After that href, appendBody and
 * appendIndex work from the stored tables. Tags are kept as offsets into the panels' and the
 * index's XHTML, so that text must not change between the passes and the rewriting.
 */
#include "epub/content_documents.h"

#include <algorithm>
#include <cstdio>

#include "book/book_title.h"
#include "epub/epub_book.h"
#include "epub/xml_text.h"

namespace tolvane {

namespace {

constexpr uint16_t kNoParent = 0xFFFF;
// Stands for no panel or no document. The index is rewritten with it as both, and it equals no
// real position.
constexpr size_t kNone = static_cast<size_t>(-1);

bool isNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A tag of XHTML the normaliser wrote: values in double quotes, with no
// "<", ">" or quote inside.
struct TagView {
    size_t begin = 0;
    size_t end = 0;  // past its ">"
    std::string_view name;
    size_t nameEnd = 0;
    bool closing = false;
};

// Finds the first "<" at or after from and the next ">", so a ">" inside a value would end the tag
// early. For "</h2>" closing is true and the name is "h2". On false the tag is left as it was.
bool nextTag(std::string_view xhtml, size_t from, TagView& tag) {
    const size_t lt = xhtml.find('<', from);
    if (lt == std::string_view::npos) return false;
    const size_t gt = xhtml.find('>', lt);
    if (gt == std::string_view::npos) return false;
    tag.begin = lt;
    tag.end = gt + 1;
    size_t nameStart = lt + 1;
    tag.closing = nameStart < gt && xhtml[nameStart] == '/';
    if (tag.closing) ++nameStart;
    size_t nameEnd = nameStart;
    while (nameEnd < gt && isNameCharacter(xhtml[nameEnd])) ++nameEnd;
    tag.name = xhtml.substr(nameStart, nameEnd - nameStart);
    tag.nameEnd = nameEnd;
    return true;
}

struct AttributeView {
    std::string_view name;
    std::string_view value;
};

// The attributes of a start tag, one at a time.
class Attributes {
public:
    Attributes(std::string_view xhtml, const TagView& tag) : text_(xhtml.substr(tag.nameEnd, tag.end - tag.nameEnd)) {}
    // For ` id="a" href="b">` this gives id, then href, then false. The name is all the text up to
    // the next `="`, so each attribute must have a quoted value.
    bool next(AttributeView& attribute) {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        const size_t equals = text_.find("=\"", pos_);
        if (equals == std::string_view::npos) return false;
        const size_t quote = text_.find('"', equals + 2);
        if (quote == std::string_view::npos) return false;
        attribute.name = text_.substr(pos_, equals - pos_);
        attribute.value = text_.substr(equals + 2, quote - equals - 2);
        pos_ = quote + 1;
        return true;
    }
    // Whether the tag ends with "/>".
    bool empty() const { return text_.size() >= 2 && text_[text_.size() - 2] == '/'; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The first attribute of that name wins. The value is still escaped as in the XHTML, and stays
// untouched when false is returned.
bool valueOf(std::string_view xhtml, const TagView& tag, std::string_view name, std::string_view& value) {
    Attributes attributes(xhtml, tag);
    AttributeView a;
    while (attributes.next(a))
        if (a.name == name) {
            value = a.value;
            return true;
        }
    return false;
}

// The scheme of an absolute address ("http" of "http://x"), as written;
// empty for a relative one.
std::string_view schemeOf(std::string_view href) {
    for (size_t i = 0; i < href.size(); ++i) {
        const char c = href[i];
        if (c == ':') return href.substr(0, i);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Digits and "+-." count only after the first character. Another character before the
        // colon ends the search, so "sub/a:b" is relative.
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    }
    return {};
}

// lowerCase must already be in lower case; only A to Z in text are folded.
bool sameIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i]) return false;
    }
    return true;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A value as XML wrote it, with "&amp;" read back as "&"; the only
// reference that an address the renderer writes can hold.
std::string withAmpersands(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        out += value[i];
        // The "&" is already copied, so this skips "amp;". One level is undone: "&amp;amp;"
        // becomes "&amp;".
        if (value.compare(i, 5, "&amp;") == 0) i += 4;
    }
    return out;
}

// Writes the value as it is, so the caller must have escaped it.
void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

}  // namespace

namespace {

// The start tags where links, ids and pictures are: of a and img elements
// and of elements with an id, by where they start.
void collectTags(std::string_view xhtml, std::vector<uint32_t>& at) {
    TagView tag;
    for (size_t from = 0; nextTag(xhtml, from, tag); from = tag.end) {
        if (tag.closing) continue;
        // On elements other than a and img an id counts only as the first attribute, one space
        // after the name. Tags not collected here are copied unchanged by rewrite.
        if (tag.name == "a" || tag.name == "img" || xhtml.compare(tag.nameEnd, 5, " id=\"") == 0)
            at.push_back(static_cast<uint32_t>(tag.begin));
    }
}

void forEachHref(std::string_view xhtml, const std::function<void(std::string_view)>& take) {
    TagView tag;
    for (size_t at = 0; nextTag(xhtml, at, tag); at = tag.end) {
        std::string_view href;
        if (!tag.closing && tag.name == "a" && valueOf(xhtml, tag, "href", href)) take(href);
    }
}

}  // namespace

ContentDocuments::ContentDocuments(const EpubBook& epub, const std::vector<uint16_t>& parents,
                                   const std::vector<uint8_t>& levels, std::string_view indexXhtml,
                                   std::string_view bookName, std::function<std::string(std::string_view)> bookTitleOf)
    : epub_(epub),
      indexXhtml_(indexXhtml),
      bookName_(bookName),
      bookTitleOf_(std::move(bookTitleOf)),
      parents_(parents),
      levels_(levels) {
    const size_t count = epub.panels().size();
    // Both lists are brought to the number of panels, as later code indexes them by panel; panels
    // past the end of a given list become top entries of level 1.
    parents_.resize(count, kNoParent);
    levels_.resize(count, 1);
    findPanels();
    findIdsAndLinks();
    plan();
}

void ContentDocuments::findPanels() {
    const std::vector<EpubPanel>& panels = epub_.panels();
    const size_t count = panels.size();
    listed_.resize(count);
    listedParent_.assign(count, kNoParent);
    anchors_.resize(count);
    runOf_.assign(count, kNoRun);
    std::unordered_set<std::string> anchorsTaken;
    uint32_t runs = 0;
    for (size_t i = 0; i < count; ++i) {
        const EpubPanel& panel = panels[i];
        listed_[i] = !panel.hidden && hasVisibleText(panel.titleHtml.c_str());
        // emplace keeps the first panel of a repeated page name, so links by that name lead there.
        panelOfPage_.emplace(panel.pageName, static_cast<uint32_t>(i));
        // The letter comes first because an XML id cannot start with a digit, as a page name may.
        std::string anchor(1, 'p');
        anchor += identifierPart(panel.pageName);
        std::replace(anchor.begin(), anchor.end(), '.', '_');  // "." parts the ids within a panel
        // An anchor already taken gets the panel's position: a repeat of "px" at panel 7 becomes
        // "px_7".
        if (!anchorsTaken.insert(anchor).second) {
            anchor += '_';
            anchor += std::to_string(i);
        }
        anchors_[i] = anchor;
        // Neighbouring unlisted panels share a run number, and a listed one parts them: listed,
        // unlisted, unlisted, listed, unlisted gives none, 0, 0, none, 1.
        if (!listed_[i]) runOf_[i] = i > 0 && runOf_[i - 1] != kNoRun ? runOf_[i - 1] : runs++;
    }
    runReached_.assign(runs, false);
    // The nearest listed entry above each: the tree of the navigation.
    for (size_t i = 0; i < count; ++i) {
        uint16_t parent = parents_[i];
        // Climbs past unlisted parents: if the parent of panel 3 is an unlisted 2, whose parent is
        // a listed 0, panel 3 goes under 0. A parent must come before the panel, which also keeps
        // the index in range, and steps ends the climb if parents form a circle.
        for (size_t steps = 0; parent != kNoParent && parent < i && steps < count; ++steps) {
            if (listed_[parent]) break;
            parent = parents_[parent];
        }
        // Checked again, because the climb can also end without a listed panel.
        listedParent_[i] = parent < i && listed_[parent] ? parent : kNoParent;
    }
}

void ContentDocuments::findIdsAndLinks() {
    // Marks the run of target as reached if the link comes from outside that run: from a listed
    // panel, another run or the index. The test for kNone must come first, as runOf_ has no such
    // element.
    auto reach = [this](size_t target, size_t from) {
        const uint32_t run = runOf_[target];
        if (run != kNoRun && (from == kNone || runOf_[from] != run)) runReached_[run] = true;
    };
    const size_t count = epub_.panels().size();
    tagEnds_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view xhtml = epub_.panelXhtml(i);
        const size_t first = tags_.size();
        collectTags(xhtml, tags_);
        // The tags of all panels lie in one list, and this is the end of panel i's share. Panels
        // with 3, 0 and 2 tags give 3, 3 and 5, so the last owns tags 3 and 4; appendBody cuts its
        // slices this way.
        tagEnds_[i] = tags_.size();
        for (size_t k = first; k < tags_.size(); ++k) {
            TagView tag;
            // Starting at a recorded "<" finds the same tag again, so the result needs no check.
            nextTag(xhtml, tags_[k], tag);
            std::string_view value;
            if (xhtml.compare(tag.nameEnd, 5, " id=\"") == 0 && valueOf(xhtml, tag, "id", value))
                ids_.insert(innerId(i, value));
            if (tag.name == "a" && valueOf(xhtml, tag, "href", value)) {
                const size_t target = pageTarget(value);
                if (target != kNone && target != i) reach(target, i);
            }
        }
    }
    // The index is no panel: its tags are kept apart and its ids are not recorded.
    collectTags(indexXhtml_, indexTags_);
    forEachHref(indexXhtml_, [&](std::string_view href) {
        const size_t target = pageTarget(href);
        if (target != kNone) reach(target, kNone);
    });
}

// Walks the panels in order with up to two documents open: a linear one for the reading order and
// a companion outside it. A panel is never split, so a document can grow past the target size.
void ContentDocuments::plan() {
    const size_t count = epub_.panels().size();
    documentOf_.assign(count, 0);
    size_t linear = kNone, companion = kNone;
    size_t linearSize = 0, companionSize = 0;
    auto open = [this](bool isLinear) {
        ContentDocument document;
        // Room for "part", 20 digits, ".xhtml" and the final zero, 31 bytes in all. The first
        // document is "part0001.xhtml".
        char name[32];
        std::snprintf(name, sizeof name, "part%04zu.xhtml", documents_.size() + 1);
        document.fileName = name;
        document.linear = isLinear;
        documents_.push_back(std::move(document));
        return documents_.size() - 1;
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t size = epub_.panelXhtml(i).size();
        size_t document;
        // Unlisted panels leave the reading order only if a link from outside their run leads to
        // them; others stay in the linear document, where a reader comes across them.
        if (runOf_[i] != kNoRun && runReached_[runOf_[i]]) {
            if (companion == kNone || companionSize >= kTargetSize) {
                companion = open(false);
                companionSize = 0;
            }
            document = companion;
            companionSize += size;
        } else {
            const bool topLevel = listed_[i] && listedParent_[i] == kNoParent;
            // A linear document ends before a top entry, unless it holds no text yet; before a
            // listed panel once it has the target size; and before any linear panel at twice that
            // size. At 1.2 times the target, a nested listed panel starts a new document while an
            // unlisted one still joins the old.
            const bool start = linear == kNone || (linearSize > 0 && topLevel) ||
                (listed_[i] && linearSize >= kTargetSize) || linearSize >= 2 * kTargetSize;
            if (start) {
                linear = open(true);
                linearSize = 0;
                // The next reached run then opens a companion of its own, placed after this linear
                // document.
                companion = kNone;
            }
            document = linear;
            linearSize += size;
        }
        documents_[document].panels.push_back(static_cast<uint32_t>(i));
        documentOf_[i] = static_cast<uint32_t>(document);
    }
    // A spine needs a document in the reading order, even for a book
    // without entries.
    if (documents_.empty()) open(true);
    // This happens when every panel lies in a reached run, as when all are unlisted and the index
    // links to them.
    if (std::none_of(documents_.begin(), documents_.end(), [](const ContentDocument& d) { return d.linear; }))
        for (ContentDocument& document : documents_) document.linear = true;
}

std::string ContentDocuments::innerId(size_t panel, std::string_view id) const {
    // Anchors hold no ".", so equal ids in two panels stay distinct. Recording, writing and
    // linking must all build ids here, or the lookup in ids_ would miss.
    return anchors_[panel] + "." + identifierPart(id);
}

std::string ContentDocuments::href(size_t panel) const {
    return documents_[documentOf_[panel]].fileName + "#" + anchors_[panel];
}

size_t ContentDocuments::pageTarget(std::string_view href) const {
    if (href.empty() || href[0] == '#' || !schemeOf(href).empty()) return kNone;
    std::string_view path = href.substr(0, href.find('#'));
    // Page names need no escapes; a link written with some is read first.
    std::string decoded;
    // decoded is declared outside because path goes on pointing into it. References are read
    // before percent escapes: the other way round, "%26amp;" would be decoded twice.
    if (path.find_first_of("%&") != std::string_view::npos) path = decoded = percentDecoded(withAmpersands(path));
    // Tested after decoding, so a "/" written as "%2F" is refused too.
    if (path.find('/') != std::string_view::npos || !endsWith(path, ".html")) return kNone;
    auto found = panelOfPage_.find(path.substr(0, path.size() - 5));
    return found == panelOfPage_.end() ? kNone : found->second;
}

// Sorts a link into one of four kinds: kept as written, led to a panel or the index, marked as
// another book, or reduced to text, which is also the result when no target is found.
ContentDocuments::Link ContentDocuments::resolve(std::string_view href, size_t fromPanel, size_t fromDocument) const {
    Link link;
    if (href.empty()) return link;  // text
    const std::string_view scheme = schemeOf(href);
    if (!scheme.empty()) {
        // An absolute address with a scheme not in this list becomes text.
        bool web = false;
        for (const char* known : {"http", "https", "ftp", "mailto", "news"})
            web = web || sameIgnoringCase(scheme, known);
        link.kind = web ? Link::Kind::keep : Link::Kind::text;
        return link;
    }
    const size_t hash = href.find('#');
    size_t target = pageTarget(href);
    if (target == kNone) {
        const std::string path = percentDecoded(withAmpersands(href.substr(0, hash)));
        if (path.empty()) {
            // A bare "#x" means the panel it stands in. In the index that is kNone, so the link
            // ends as text below.
            target = fromPanel;
        } else if (path.compare(0, 3, "../") == 0) {
            // "../other/page.html" gives "other"; without a second "/" the whole rest is the
            // folder.
            const std::string folder = path.substr(3, path.find('/', 3) - 3);
            link.kind = Link::Kind::otherBook;
            link.note = bookTitleOf_ ? bookTitleOf_(folder) : "";
            // The note goes into the XHTML as it is, so the folder name is escaped here, and
            // bookTitleOf_ must return text that is ready for markup.
            if (link.note.empty()) link.note = xmlEscaped(folder);
            return link;
        } else if (path == bookName_ + "_index.html" && !indexXhtml_.empty()) {
            link.kind = Link::Kind::panel;
            link.href = std::string(indexFileName());
            return link;
        }
        if (target == kNone) return link;  // text
    }
    link.kind = Link::Kind::panel;
    const size_t document = documentOf_[target];
    // Within one document the fragment is enough. From the index fromDocument is kNone, so the
    // file is named each time.
    if (document != fromDocument) link.href = documents_[document].fileName;
    link.href += '#';
    if (hash != std::string_view::npos) {
        std::string inner = innerId(target, percentDecoded(withAmpersands(href.substr(hash + 1))));
        // A fragment that matches no recorded id falls back to the panel's anchor, so the link
        // still has a target.
        if (ids_.count(inner)) {
            link.href += inner;
            return link;
        }
    }
    link.href += anchors_[target];
    return link;
}

void ContentDocuments::rewrite(std::string_view xhtml, const uint32_t* tags, size_t tagCount, size_t panel,
                               size_t document, std::string& out, PictureShelf& pictures) {
    // Everything before this offset is already in out or deliberately skipped. It moves forward
    // only, so tags must be in ascending order.
    size_t copied = 0;
    // The end tag of a link that became text, and what follows it.
    size_t unlinkedEnd = std::string_view::npos;
    std::string unlinkedNote;
    auto endUnlinked = [&] {
        out.append(xhtml.substr(copied, unlinkedEnd - copied));
        out += "</span>";
        if (!unlinkedNote.empty()) out += "<span class=\"otherbook\"> (<cite>" + unlinkedNote + "</cite>)</span>";
        // Skips the four characters of "</a>", which "</span>" has replaced.
        copied = unlinkedEnd + 4;
        unlinkedEnd = std::string_view::npos;
    };
    std::string tagText;
    for (size_t k = 0; k < tagCount; ++k) {
        // A pending end tag before this tag must be replaced first, or it would be copied as
        // "</a>". With none pending, unlinkedEnd is npos and the test fails.
        if (unlinkedEnd < tags[k]) endUnlinked();
        TagView tag;
        nextTag(xhtml, tags[k], tag);
        const bool isLink = tag.name == "a";
        const bool isPicture = tag.name == "img";
        Attributes attributes(xhtml, tag);
        AttributeView a;
        tagText.assign(1, '<');
        bool dropTag = false;
        Link link;
        if (isLink) {
            std::string_view hrefValue;
            if (valueOf(xhtml, tag, "href", hrefValue)) link = resolve(hrefValue, panel, document);
            else link.kind = Link::Kind::keep;
            const bool unlinked = link.kind == Link::Kind::text || link.kind == Link::Kind::otherBook;
            if (unlinked) {
                // Links never nest: the next end tag of a link is this one's.
                unlinkedEnd = xhtml.find("</a>", tag.end);
                unlinkedNote = link.kind == Link::Kind::otherBook ? link.note : "";
            }
            tagText += unlinked ? "span" : "a";
        } else {
            tagText += tag.name;
        }
        while (attributes.next(a)) {
            if (a.name == "id") {
                // Ids in the index are dropped, as there is no panel anchor to put before them.
                if (panel == kNone) continue;
                std::string id = innerId(panel, a.value);
                // An id repeated in a panel is written the first time and left off after that, as
                // ids must be unique. The set outlives this call, and nothing here empties it:
                // running appendBody again for the same document would leave out these ids.
                if (idsWritten_.insert(id).second) appendAttribute(tagText, a.name, id);
            } else if (isLink && a.name == "href") {
                // For the other two kinds the href is left out, since the tag is now a span.
                if (link.kind == Link::Kind::keep) appendAttribute(tagText, a.name, a.value);
                else if (link.kind == Link::Kind::panel) appendAttribute(tagText, a.name, link.href);
            } else if (isPicture && a.name == "src") {
                std::string placed = pictures.place(withAmpersands(a.value));
                // Without a placed picture the whole img tag is left out; the text around it is
                // still copied.
                if (placed.empty()) dropTag = true;
                appendAttribute(tagText, a.name, xmlEscaped(placed));
            } else {
                appendAttribute(tagText, a.name, a.value);
            }
        }
        tagText += attributes.empty() ? "/>" : ">";
        out.append(xhtml.substr(copied, tag.begin - copied));
        if (!dropTag) out += tagText;
        copied = tag.end;
    }
    // The last unlinked link may end after the last recorded tag.
    if (unlinkedEnd != std::string_view::npos) endUnlinked();
    out.append(xhtml.substr(copied));
}

void ContentDocuments::appendBody(size_t d, std::string& out, PictureShelf& pictures) {
    for (uint32_t i : documents_[d].panels) {
        const EpubPanel& panel = epub_.panels()[i];
        out += "<section class=\"panel\" id=\"";
        out += anchors_[i];
        out += "\">\n";
        // The title alone decides: a hidden panel with a visible title gets a heading although it
        // is not listed.
        if (hasVisibleText(panel.titleHtml.c_str())) {
            // XHTML has h1 to h6, so level 0 gives h1 and level 9 gives h6; the clamp also keeps
            // the level a single digit.
            const char level = static_cast<char>('0' + std::clamp<int>(levels_[i], 1, 6));
            std::string title;
            XhtmlNormaliser normaliser(title);
            normaliser.write(panel.titleHtml);
            normaliser.finish();
            out += "<h";
            out += level;
            out += " class=\"pt\">";
            out += title;
            out += "</h";
            out += level;
            out += ">\n";
        }
        const size_t firstTag = i ? tagEnds_[i - 1] : 0;
        rewrite(epub_.panelXhtml(i), tags_.data() + firstTag, tagEnds_[i] - firstTag, i, d, out, pictures);
        out += "\n</section>\n";
    }
}

void ContentDocuments::appendIndex(std::string& out, PictureShelf& pictures) {
    rewrite(indexXhtml_, indexTags_.data(), indexTags_.size(), kNone, kNone, out, pictures);
}

}  // namespace tolvane
