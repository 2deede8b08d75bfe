#include "site/page_head.h"

#include "site/output_file.h"

namespace tolvane {

void writePageHead(OutputFile& file, const PageHeadInfo& info, const char* title, const char* windowText,
                   bool wholeBook) {
    file.write("<!DOCTYPE html>\n<HTML>\n");
    if (windowText) {
        while (*windowText == ' ') ++windowText;
        if (*windowText) file.print("<!-- panel window: %s -->\n", windowText);
    }
    file.write("<HEAD>\n");
    file.write("<META CHARSET=\"utf-8\">\n");
    file.print("<TITLE>%s</TITLE>\n", title ? title : "");
    file.print("<!-- %s %s - %s -->\n", "tolvane", "1.12", info.buildTime.c_str());
    file.print("<META NAME=\"generator\" CONTENT=\"%s %s\">\n", "tolvane", "1.12");
    if (wholeBook)
        file.print("<META NAME=\"description\" CONTENT=\"Complete book: all %d panels in table of contents order. "
                   "The single pages in this folder hold the same content, one panel each.\">\n",
                   info.tocCount);
    else
        file.print("<LINK REL=\"alternate\" TYPE=\"text/html\" HREF=\"%s_all.html\" TITLE=\"Complete book\">\n",
                   info.bookNameHref.c_str());
    file.print("<LINK REL=\"stylesheet\" TYPE=\"text/css\" HREF=\"%s\">\n", "tolvane.css");
    file.write("</HEAD>\n<BODY>\n");
}

void writePageEnd(OutputFile& file) { file.write("\n</BODY>\n</HTML>\n"); }

}  // namespace tolvane
