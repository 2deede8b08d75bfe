#pragma once

// Ways of putting text into a slot that every slot writer shares: the book
// builder's SlotWriter, and the writers of the benchmark and the fuzz seeds
// that keep their own dictionaries. A writer needs word(std::string),
// blank() and lineBreak().

#include <algorithm>
#include <string>
#include <string_view>

namespace tolvane::testing {

// Every run of characters between blanks becomes one word.
template <class Text>
Text& addWords(Text& text, std::string_view spaced) {
    size_t start = 0;
    while (start < spaced.size()) {
        size_t end = std::min(spaced.find(' ', start), spaced.size());
        if (end > start) text.word(std::string(spaced.substr(start, end - start)));
        start = end + 1;
    }
    return text;
}

// One line of a monospace block: runs of characters become words, every
// blank a blank item, and the line ends with a line break.
template <class Text>
Text& addMonospaceLine(Text& text, std::string_view line) {
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ' ') continue;
        if (i > start) text.word(std::string(line.substr(start, i - start)));
        if (i < line.size()) text.blank();
        start = i + 1;
    }
    text.lineBreak();
    return text;
}

}  // namespace tolvane::testing
