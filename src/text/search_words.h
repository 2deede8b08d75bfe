#pragma once
// The words of a text as the reading site's search sees them: runs of
// letters, digits and "_", folded to lower case without accents exactly as
// the site script folds a query; in scripts written without blanks (Chinese,
// Japanese, Korean) every character is a word of its own.

#include <string>
#include <string_view>

namespace tolvane {

// The folded form of one character (code point).
char32_t foldForSearch(char32_t c);

// Calls word(folded) for every word of the UTF-8 text, in order; folded is
// UTF-8 and valid only during the call.
template <typename WordFunction>
void forEachSearchWord(std::string_view text, WordFunction&& word);

// Implementation detail of forEachSearchWord: the next word of text from
// position at on, folded into out; false when there is none. at moves past it.
bool nextSearchWord(std::string_view text, size_t& at, std::string& out);

template <typename WordFunction>
void forEachSearchWord(std::string_view text, WordFunction&& word) {
    std::string folded;
    size_t at = 0;
    while (nextSearchWord(text, at, folded)) word(std::string_view(folded));
}

}  // namespace tolvane
