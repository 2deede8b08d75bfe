#include "site/page_head.h"

#include "platform/output_file.h"
#include "tolvane_version.h"

namespace tolvane {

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
    file.write("<HEAD>\n<META CHARSET=\"utf-8\">\n<TITLE>");
    file.write(title ? title : "");
    file.write("</TITLE>\n<!-- tolvane " TOLVANE_VERSION " - ");
    file.write(info.buildTime);
    file.write(" -->\n<META NAME=\"generator\" CONTENT=\"tolvane " TOLVANE_VERSION "\">\n");
    if (wholeBook)
        file.print("<META NAME=\"description\" CONTENT=\"Complete book: all %d panels in table of contents order. "
                   "The single pages in this folder hold the same content, one panel each.\">\n",
                   info.tocCount);
    else {
        file.write("<LINK REL=\"alternate\" TYPE=\"text/html\" HREF=\"");
        file.write(info.bookNameHref);
        file.write("_all.html\" TITLE=\"Complete book\">\n");
    }
    file.write("<LINK REL=\"stylesheet\" TYPE=\"text/css\" HREF=\"tolvane.css\">\n</HEAD>\n<BODY>\n");
}

void writePageEnd(OutputFile& file) { file.write("\n</BODY>\n</HTML>\n"); }

}  // namespace tolvane
