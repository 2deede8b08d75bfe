#pragma once
// The three writers every byte of panel HTML passes through. They decide where
// bytes go (the panel page, the whole-book page, or the monospace capture),
// convert and escape book text on the way, and count the output columns that
// drive line wrapping and the visible characters of the text. The whole-book copy gets links between panel pages
// rewritten into links to anchors of the same page.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane {

class CodePage;
class MonospaceCapture;
class OutputFile;
struct PanelState;
class XhtmlNormaliser;

struct HtmlStream {
    OutputFile* pageFile = nullptr;       // none when the page could not be created
    OutputFile* wholeBookFile = nullptr;  // none when the whole-book page could not be created
    bool mirrorOn = false;
    MonospaceCapture* capture = nullptr;
    const CodePage* codePage = nullptr;
    uint32_t textCharacters = 0;  // visible characters of book text written so far
    // Set for an e-book (-E): everything the page gets goes here as well,
    // to become its XHTML form.
    XhtmlNormaliser* xhtml = nullptr;
};

void writeRaw(HtmlStream& out, std::string_view markup);
// As writeRaw, with the whole-book copy as it stands: its links keep
// leading to the panel pages.
void writeRawKeepingLinks(HtmlStream& out, std::string_view markup);
void writeMarkup(HtmlStream& out, std::string_view markup, PanelState* state);
// Book text in the code page; escaped and converted on the way out.
void writeText(HtmlStream& out, const char* text, size_t length, PanelState* state);
void writeText(HtmlStream& out, const char* text, PanelState* state);
void mirrorToWholeBook(HtmlStream& out, const char* text, size_t length);

}  // namespace tolvane
