#include "site/page_head.h"

#include "platform/output_file.h"
#include "site/reading_site_files.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

// The reading site's scripts: the page's own script (the search index on the
// search page), then the site script, which holds up nothing: it starts once
// the page is read and then loads the book's contents tree for the sidebar.
// (Its style rules stand in tolvane.css.)
void writeReadingSiteLinks(OutputFile& file, const PageHeadInfo& info) {
    if (!info.pageScript.empty()) {
        file.write("<SCRIPT SRC=\"");
        file.write(info.pageScript);
        file.write("\" DEFER></SCRIPT>");
    }
    file.write("<SCRIPT SRC=\"");
    file.write(readingScriptName);
    // After the page's own script, which a page of its own needs first.
    file.write(info.pageScript.empty() ? "\" ASYNC></SCRIPT>\n" : "\" DEFER></SCRIPT>\n");
}

// The reading site's top of the page: a link past everything to the text,
// then the bar with the contents button (shown by the script), the book's
// title and the search box, which works as a plain form too.
void writeReadingTopBar(OutputFile& file, const PageHeadInfo& info) {
    const SiteWords& words = info.words;
    file.write("<A CLASS=\"skip\" HREF=\"#main\">");
    file.write(words[SiteWord::skipToText]);
    file.write(
        "</A>\n<HEADER CLASS=\"mtop\"><BUTTON TYPE=\"button\" CLASS=\"sbt\" ARIA-CONTROLS=\"sb\" "
        "ARIA-EXPANDED=\"false\" ARIA-LABEL=\"");
    file.write(words[SiteWord::contents]);
    file.write("\" HIDDEN>&#9776;</BUTTON>");
    if (!info.libraryHref.empty()) {
        file.write("<A CLASS=\"mlib\" HREF=\"");
        file.write(info.libraryHref);
        file.write("\">");
        file.write(words[SiteWord::library]);
        file.write("</A><SPAN CLASS=\"msep\" ARIA-HIDDEN=\"true\">&rsaquo;</SPAN>");
    }
    file.write("<A CLASS=\"mbook\" HREF=\"");
    file.write(info.bookNameHref);
    file.write(".html\">");
    file.write(info.bookTitleHtml);
    file.write("</A>");
    if (!info.folderHtml.empty()) {
        file.write("<SPAN CLASS=\"mfile\">");
        file.write(info.folderHtml);
        file.write("</SPAN>");
    }
    file.write("<FORM ROLE=\"search\" ACTION=\"");
    file.write(info.bookNameHref);
    file.write(searchPageSuffix);
    file.write("\"><INPUT TYPE=\"search\" NAME=\"q\" PLACEHOLDER=\"");
    file.write(words[SiteWord::search]);
    file.write(" (/)\" ARIA-LABEL=\"");
    file.write(words[SiteWord::searchBook]);
    file.write("\"></FORM></HEADER>\n");
}

}  // namespace

void writePageHead(OutputFile& file, const PageHeadInfo& info, const char* title, const char* windowText,
                   bool wholeBook) {
    if (info.modern) {
        file.write("<!DOCTYPE html>\n<HTML LANG=\"");
        file.write(info.language);
        file.write("\">\n");
    } else {
        file.write("<!DOCTYPE html>\n<HTML>\n");
    }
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
    if (info.modern) writeReadingTopBar(file, info);
}

void writePageEnd(OutputFile& file) { file.write("\n</BODY>\n</HTML>\n"); }

void writeMainStart(OutputFile& file, const PageHeadInfo& info) {
    if (info.modern) file.write("<MAIN ID=\"main\">\n");
}

void writeMainEnd(OutputFile& file, const PageHeadInfo& info) {
    if (info.modern) file.write("\n</MAIN>\n");
}

}  // namespace tolvane
