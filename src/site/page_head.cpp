#include "site/page_head.h"

#include "platform/output_file.h"
#include "site/reading_site_files.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

// The reading site's scripts: the book's contents tree, the page's own
// script, then the site script that builds the sidebar from them. (Its
// style rules stand in tolvane.css.)
void writeReadingSiteLinks(OutputFile& file, const PageHeadInfo& info) {
    file.write("<SCRIPT SRC=\"");
    file.write(info.bookNameHref);
    file.write(contentsScriptSuffix);
    file.write("\" DEFER></SCRIPT>");
    if (!info.pageScript.empty()) {
        file.write("<SCRIPT SRC=\"");
        file.write(info.pageScript);
        file.write("\" DEFER></SCRIPT>");
    }
    file.write("<SCRIPT SRC=\"");
    file.write(readingScriptName);
    file.write("\" DEFER></SCRIPT>\n");
}

}  // namespace

void writePageHead(OutputFile& file, const PageHeadInfo& info, const char* title, const char* windowText,
                   bool wholeBook) {
    file.write("<!DOCTYPE html>\n<HTML>\n");
    if (windowText) {
        while (*windowText == ' ') ++windowText;
        if (*windowText) {
            file.write("<!-- panel window: ");
            file.write(windowText);
            file.write(" -->\n");
        }
    }
    file.write("<HEAD>\n<META CHARSET=\"utf-8\">\n");
    if (info.modern) file.write("<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n");
    file.write("<TITLE>");
    file.write(title ? title : "");
    file.write("</TITLE>\n<!-- tolvane " TOLVANE_VERSION " - ");
    file.write(info.buildTime);
    file.write(" -->\n<META NAME=\"generator\" CONTENT=\"tolvane " TOLVANE_VERSION "\">\n");
    if (wholeBook)
        file.print(
            "<META NAME=\"description\" CONTENT=\"Complete book: all %d panels in table of contents order. "
            "The single pages in this folder hold the same content, one panel each.\">\n",
            info.tocCount);
    else {
        file.write("<LINK REL=\"alternate\" TYPE=\"text/html\" HREF=\"");
        file.write(info.bookNameHref);
        file.write("_all.html\" TITLE=\"Complete book\">\n");
    }
    file.write("<LINK REL=\"stylesheet\" TYPE=\"text/css\" HREF=\"tolvane.css\">\n");
    if (info.modern) writeReadingSiteLinks(file, info);
    file.write("</HEAD>\n<BODY>\n");
}

void writePageEnd(OutputFile& file) { file.write("\n</BODY>\n</HTML>\n"); }

}  // namespace tolvane
