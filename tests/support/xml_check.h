/*
 * Walks the XML once from front to back, keeping a stack of the elements still open. Each turn of
 * the loop consumes one reference, character, declaration or tag and moves past it. The first rule
 * broken ends the walk with a gtest failure that gives the position and the text around it. The
 * fragment check goes through the same walk after wrapping its input in a root element.
 */
#pragma once
// A check that XML is well-formed, enough of XML to catch what the e-book's
// writers could get wrong: every start tag closed in order, names lower
// case, values quoted, references of XML's five or numbers, no bare "<",
// ">" or "&" in text. A prolog ("<?xml ...?>", "<!DOCTYPE html>") may lead.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

inline ::testing::AssertionResult wellFormedXml(std::string_view xml) {
    std::vector<std::string> open;
    // Quotes up to 60 characters before the fault and 120 in all: a fault at 100 shows the text
    // from 40 on.
    auto fail = [&](const std::string& why, size_t at) {
        return ::testing::AssertionFailure() << why << " at " << at << ": " << xml.substr(at > 60 ? at - 60 : 0, 120);
    };
    bool rootSeen = false;
    for (size_t i = 0; i < xml.size();) {
        const char c = xml[i];
        if (c == '>') return fail("bare >", i);
        if (c == '&') {
            const size_t end = xml.find(';', i);
            if (end == std::string_view::npos) return fail("& without ;", i);
            std::string_view name = xml.substr(i + 1, end - i - 1);
            // Decimal references only: "#160" passes, while "#xA0" fails at the x and a lone "#"
            // is too short.
            const bool number =
                name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string_view::npos;
            if (!number && name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
                return fail("reference", i);
            i = end + 1;
            continue;
        }
        if (c != '<') {
            if (open.empty() && c != ' ' && c != '\n') return fail("text outside the root", i);
            ++i;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
            if (rootSeen) return fail("declaration inside the document", i);
            const size_t end = xml.find('>', i);
            if (end == std::string_view::npos) return fail("declaration without end", i);
            i = end + 1;
            continue;
        }
        // A quote toggles the state, so a ">" inside a value does not end the tag.
        size_t end = i + 1;
        bool quoted = false;
        for (; end < xml.size(); ++end) {
            if (xml[end] == '"') quoted = !quoted;
            else if (quoted && xml[end] == '<') return fail("< in a value", end);
            else if (!quoted && xml[end] == '>') break;
        }
        if (end == xml.size()) return fail("tag without end", i);
        std::string_view tag = xml.substr(i + 1, end - i - 1);
        const bool closing = tag[0] == '/';
        const bool empty = tag.back() == '/';
        // Cuts at the first blank or slash, so "/p" gives "p" and "br/" gives "br".
        std::string name(tag.substr(closing ? 1 : 0));
        name = name.substr(0, name.find_first_of(" /"));
        for (char n : name)
            if (!(n >= 'a' && n <= 'z') && !(n >= '0' && n <= '9') && n != ':' && n != '-')
                return fail("name " + name, i);
        if (closing) {
            if (open.empty() || open.back() != name) return fail("</" + name + "> closes nothing open", i);
            open.pop_back();
        } else if (!empty) {
            // A self-closing tag skips both branches, as it leaves nothing to close.
            if (open.empty() && rootSeen) return fail("a second root", i);
            open.push_back(name);
            rootSeen = true;
        }
        i = end + 1;
    }
    if (!open.empty()) return ::testing::AssertionFailure() << "<" << open.back() << "> left open";
    return ::testing::AssertionSuccess();
}

// Well-formed XML without prolog and root: a fragment such as a panel's.
inline ::testing::AssertionResult wellFormedFragment(std::string_view xml) {
    // The added root lets text and sibling elements stand at the top level. It also shifts
    // reported positions by its 6 characters.
    return wellFormedXml("<root>" + std::string(xml) + "</root>");
}

}  // namespace tolvane::testing
