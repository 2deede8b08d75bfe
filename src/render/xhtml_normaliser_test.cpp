/*
 * Checks the normaliser's output in four ways: exact text for small HTML samples, the same output
 * however the input is cut, several fragments through one instance, and well-formedness for random
 * tag sequences. Most checks write HTML, call finish() and only then look at the string, because
 * gathered input may still be unread before that. The gathering size decides what is exercised:
 * the default reads these short inputs in one pass, while a size of 1 reads every piece as it
 * comes.
 */
#include "render/xhtml_normaliser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xml_check.h"

namespace tolvane {
namespace {

// With the default gathering size a short input only collects in write() and is read when finish()
// is called, so the return must come after it. The string is declared before the normaliser, which
// keeps a pointer to it.
std::string normalised(std::string_view html) {
    std::string out;
    XhtmlNormaliser normaliser(out);
    normaliser.write(html);
    normaliser.finish();
    return out;
}

using testing::wellFormedFragment;

TEST(XhtmlNormaliser, Cases) {
    struct Case {
        // Printed when a case fails, and also compared in the loop below to pick out one case, so
        // renaming that case changes how it is checked.
        const char* name;
        const char* html;
        const char* xhtml;
    } cases[] = {
        {"paragraphs close, breaks are void", "<P>\nText<BR>more\n<P>\nnext", "<p>\nText<br/>more\n</p><p>\nnext</p>"},
        {"names lowered, values quoted", "<A HREF=\"x.html\">a</A><IMG SRC=\"a.png\" WIDTH=2 HEIGHT=2>",
         "<a href=\"x.html\">a</a><img src=\"a.png\" width=\"2\" height=\"2\" alt=\"\"/>"},
        {"list items close", "<UL CLASS=\"terms\"><LI CLASS=\"num\">one\n<LI>two</UL>",
         "<ul class=\"terms\"><li class=\"num\">one\n</li><li>two</li></ul>"},
        {"emphasis opens again inside a block", "<B>bold<DIV CLASS=\"lines\">in</DIV>after</B>",
         "<b>bold</b><div class=\"lines\"><b>in</b></div><b>after</b>"},
        {"a span opens again inside the block it held", "<SPAN CLASS=x>a<P>b</SPAN>c",
         "<span class=\"x\">a</span><p><span class=\"x\">b</span>c</p>"},
        {"a span opened in a paragraph ends with it", "<P><SPAN CLASS=x>a<P>b</SPAN>",
         "<p><span class=\"x\">a</span></p><p>b</p>"},
        {"references become numbers", "a&nbsp;b &middot; &amp; &#65; &#x41; &#150; &#0;",
         "a&#160;b &#183; &amp; &#65; &#65; &#8211; &#65533;"},
        {"what is no reference is text", "&bogus; & x &lt &", "&amp;bogus; &amp; x &amp;lt &amp;"},
        {"comments and declarations go", "<!-- a <B> comment -->text<!DOCTYPE html><?xml x?>!", "text!"},
        {"angle brackets in text", "x < y > z <3", "x &lt; y &gt; z &lt;3"},
        {"content of a list gets an item", "<UL><P>para<LI>item</UL>",
         "<ul><li style=\"list-style:none\"><p>para</p></li><li>item</li></ul>"},
        {"lists in lists stand in items", "<UL>\n<UL>\n<LI>a\n</UL>\n</UL>",
         "<ul>\n<li style=\"list-style:none\"><ul>\n<li>a\n</li></ul>\n</li></ul>"},
        {"an item without a list gets one", "<LI>orphan", "<ul><li>orphan</li></ul>"},
        {"cells and rows close", "<TABLE CLASS=\"ipf\"><TR><TD>a<TD COLSPAN=2>b<TR><TD>c</TABLE>",
         "<table class=\"ipf\"><tr><td>a</td><td colspan=\"2\">b</td></tr><tr><td>c</td></tr></table>"},
        {"text in a table gets a row and cell", "<TABLE>\n<TR>\nx</TABLE>", "<table>\n<tr><td>\nx</td></tr></table>"},
        {"a table part outside a table goes", "<TD>x</TD><TR>y", "xy"},
        {"a block ends no cell", "<TABLE><TR><TD><DIV>a</TD>b</DIV>c</TABLE>",
         "<table><tr><td><div>a</div></td><td>bc</td></tr></table>"},
        {"the newline after pre goes, as in browsers", "\n<PRE>\nline\n</PRE>\n", "\n<pre>line\n</pre>\n"},
        {"the viewer's attributes go", "<A VIEWPORT DEPENDENT XPOS=30% HREF=\"x.html\" TARGET=\"main\">t</A>",
         "<a href=\"x.html\">t</a>"},
        {"links never nest", "<A HREF=a>1<A HREF=b>2</A>3", "<a href=\"a\">1</a><a href=\"b\">2</a>3"},
        {"unknown tags go, their text stays", "<BLINKY>x</BLINKY><FRAMESET>y", "xy"},
        {"scripts go with their text", "<SCRIPT>alert(1)</SCRIPT>ok<STYLE>p{}</STYLE>", "ok"},
        {"obsolete elements become styles",
         "<CENTER>x</CENTER><FONT COLOR=red FACE=Courier>f</FONT><TT>t</TT><P ALIGN=center>p",
         "<div style=\"text-align:center\">x</div><span style=\"color:red;font-family:Courier\">f</span>"
         "<code>t</code><p style=\"text-align:center\">p</p>"},
        {"own style wins", "<TD NOWRAP STYLE=\"color:red\">", ""},
        {"control characters are replaced", "a\x01z\tb", "a\xEF\xBF\xBDz\tb"},
        {"an end tag without its element goes", "<B>a</I>b</B></P></DIV>", "<b>ab</b>"},
        {"crossed emphasis is untangled", "<I><B>x</I>y</B>", "<i><b>x</b></i><b>y</b>"},
        {"what is open at the end closes", "<DIV><UL><LI><B>x", "<div><ul><li><b>x</b></li></ul></div>"},
        {"a cut tag is text", "a <B", "a &lt;B"},
        {"a cut reference is text", "a &nbsp", "a &amp;nbsp"},
        {"attributes once", "<SPAN CLASS=a CLASS=b title='q\"t' lang=de>",
         "<span class=\"a\" title=\"q&quot;t\" lang=\"de\"></span>"},
        {"references in values", "<SPAN TITLE=\"a &amp; b&nbsp;<c> & d\">",
         "<span title=\"a &amp; b&#160;&lt;c&gt; &amp; d\"></span>"},
        {"ids stay, a copy opened again has none", "<SPAN ID=s>a<DIV>b</DIV></SPAN>",
         "<span id=\"s\">a</span><div><span>b</span></div>"},
        {"a named anchor becomes an id", "<A NAME=\"fig1\">F</A>", "<a id=\"fig1\">F</a>"},
        {"headings end paragraphs", "<P>a<H2>t</H2>b", "<p>a</p><h2>t</h2>b"},
        {"a block ends a heading it stands in", "<H3>a<DIV>b</DIV>", "<h3>a</h3><div>b</div>"},
        {"rule is void and ends a paragraph", "<P>a<HR CLASS=pb>b", "<p>a</p><hr class=\"pb\"/>b"},
        {"definition lists", "<DL><DT>t<DD>d<P>more</DL>", "<dl><dt>t</dt><dd>d<p>more</p></dd></dl>"},
        {"odd values are left out", "<IMG SRC=a WIDTH=2px HEIGHT=\"3\"><TD>", "<img src=\"a\" height=\"3\" alt=\"\"/>"},
    };
    for (const Case& c : cases) {
        std::string out = normalised(c.html);
        // A cell outside a table is dropped, so this case is wrapped in a table and a row before
        // it is compared, and its xhtml field is not read. The comparison goes through std::string
        // to compare characters, not pointers.
        if (std::string(c.name) == "own style wins") {
            // NOWRAP turns into white-space:nowrap and is put before the cell's own color:red. The
            // order matters because in CSS the later of two declarations for the same property
            // wins.
            EXPECT_EQ(normalised(std::string("<TABLE><TR>") + c.html + "x</TABLE>"),
                      "<table><tr><td style=\"white-space:nowrap;color:red\">x</td></tr></table>");
            continue;
        }
        EXPECT_EQ(out, c.xhtml) << c.name;
        // Checked apart from the equality, so that an expected text in the table that is itself
        // not well-formed fails as well.
        EXPECT_TRUE(wellFormedFragment(out)) << c.name;
    }
}

// Cuts one sample at every position and expects the output of the uncut sample. The sample holds a
// quoted value with a reference in it, a comment with dashes inside, a newline after PRE and a
// numeric reference, so that cuts fall within each of them.
TEST(XhtmlNormaliser, PiecesGiveWhatTheWholeGives) {
    const std::string html =
        "<P>\nA <A CLASS=\"extlink\" HREF=\"x.html\" TITLE=\"a &amp; b\">link</A> &nbsp;<!-- c -- -->"
        "<UL><LI>x<PRE>\ny</PRE><B>z</UL><TABLE><TR><TD>1</TABLE>&#9664; end &amp;";
    const std::string whole = normalised(html);
    // Runs from 1 to size - 1, so both pieces hold at least one byte.
    for (size_t cut = 1; cut < html.size(); ++cut) {
        std::string out;
        // A gathering size of 1 makes each write read at once. With the default the two pieces
        // would be joined before reading and the cut would test nothing.
        XhtmlNormaliser normaliser(out, 1);
        normaliser.write(html.substr(0, cut));
        normaliser.write(html.substr(cut));
        normaliser.finish();
        EXPECT_EQ(out, whole) << "cut at " << cut;
    }
    std::string out;
    XhtmlNormaliser normaliser(out, 1);
    // Every boundary at once: &#9664; arrives in seven writes, so an unfinished reference has to
    // survive many calls. The pointer is to the loop's own copy of the byte, which is enough
    // because write() appends it to its buffer.
    for (char c : html) normaliser.write(&c, 1);
    normaliser.finish();
    EXPECT_EQ(out, whole);
}

// Each finish() must leave nothing behind for the next fragment. The B open in the first is not
// opened again around "two", and the comment left open in the second does not swallow "three".
TEST(XhtmlNormaliser, FragmentsFollowOneAnother) {
    std::string out;
    XhtmlNormaliser normaliser(out);
    normaliser.write("<B>one<UL><LI>a");
    normaliser.finish();
    normaliser.write("two <!-- open");
    normaliser.finish();
    normaliser.write("three");
    normaliser.finish();
    EXPECT_EQ(out, "<b>one</b><ul><li><b>a</b></li></ul>two three");
}

// Whatever HTML comes, the XHTML is well-formed: random tag soup of the
// renderer's own tags and of stray characters.
TEST(XhtmlNormaliser, AnyTagSoupBecomesWellFormed) {
    const char* const pieces[] = {
        "<P>",
        "</P>",
        "<BR>",
        "<B>",
        "</B>",
        "<I>",
        "</I>",
        "<U>",
        "</U>",
        "<SPAN CLASS=\"a\">",
        "</SPAN>",
        "<DIV CLASS=\"lines\" STYLE=\"x\">",
        "</DIV>",
        "<UL>",
        "</UL>",
        "<OL>",
        "</OL>",
        "<LI>",
        "</LI>",
        "<DL>",
        "<DT>",
        "<DD>",
        "</DL>",
        "<TABLE>",
        "</TABLE>",
        "<TR>",
        "</TR>",
        "<TD>",
        "</TD>",
        "<TH>",
        "<THEAD>",
        "<CAPTION>",
        "<COLGROUP>",
        "<COL>",
        "<PRE>",
        "</PRE>",
        "<H2 ID=x>",
        "</H2>",
        "<A HREF=\"y.html\">",
        "</A>",
        "<IMG SRC=p.png>",
        "<HR>",
        "<CENTER>",
        "</CENTER>",
        "<FONT COLOR=red>",
        "</FONT>",
        "<!-- c -->",
        "text",
        " ",
        "\n",
        "&amp;",
        "&nbsp;",
        "&",
        "<",
        ">",
        "\"",
        "'",
        "<X>",
        "</X>",
        "<SCRIPT>",
        "</SCRIPT>",
        "<TT>",
        "<NOBR>",
        "</br>",
        "<!",
        "<?",
        "=",
        "</",
        "<A NAME=n>",
        "&#",
        ";",
    };
    // The fixed seed repeats the same sequence on each run with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 random(25);
    // Both bounds are inclusive, hence the - 1. Adding or removing a piece changes the range and
    // with it the sequences drawn.
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::string out;
    // One instance serves all rounds, so state that outlives finish() can also show up as a
    // failure in a later round, whose printed HTML alone may not reproduce it.
    XhtmlNormaliser normaliser(out);
    for (int round = 0; round < 3000; ++round) {
        // Empties the string the normaliser still points to, so that each round is judged on its
        // own output.
        out.clear();
        std::string html;
        // Pieces are joined without separators and can form new constructs, such as "&#" and ";"
        // giving a reference without digits. Forty pieces of at most 29 bytes make 1160 at most,
        // far below the gathering size, so a round is read in finish().
        for (int n = 0; n < 40; ++n) html += pieces[pick(random)];
        normaliser.write(html);
        normaliser.finish();
        ASSERT_TRUE(wellFormedFragment(out)) << "from " << html;
    }
}

}  // namespace
}  // namespace tolvane
