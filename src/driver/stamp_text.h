#pragma once
// The text the stamps of update runs are written in: lines of words after a
// first line that names the format, any text as one word, and a last line
// "check <digest of all before it>", by which a stamp cut short or changed
// is known and read as no stamp at all.

#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tolvane::stamp_text {

// A text as one word: bytes outside 0x21..0x7E and "%" as %XX; the empty
// text as "-", and "-" itself as %2D.
std::string word(std::string_view text);
// The text of a word; false when it is none.
bool unword(std::string_view token, std::string& text);

template <typename Number>
bool number(std::string_view token, Number& value) {
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return !token.empty() && error == std::errc() && end == token.data() + token.size();
}

// The words of one line; a stamp's line has at most `capacity`.
struct Words {
    static constexpr size_t capacity = 12;
    std::string_view w[capacity];
    size_t n = 0;
    const std::string_view& operator[](size_t i) const { return w[i]; }
};
// False for an empty line, an empty word (two blanks) or too many words.
bool splitWords(std::string_view line, Words& words);

// A file's size, times and identity as three words, "size device:inode
// modified:changed", and back from words[at..at+2].
std::string statWords(const files::FileStat& stat);
bool readStatWords(const Words& words, size_t at, files::FileStat& stat);

// Ends a stamp with its check line.
void addCheck(std::string& text);
// The lines between the format line and the check line, when the text
// starts with formatLine and its check holds.
std::optional<std::string_view> checkedLines(std::string_view text, std::string_view formatLine);
// Reads a checked stamp line by line; false when the check fails or a line
// is not one readLine takes.
bool readCheckedLines(std::string_view text, std::string_view formatLine,
                      const std::function<bool(const Words&)>& readLine);

// Writes a stamp or cache file in one piece; one that could not be written
// whole is removed. False when it was not written.
bool writeStampFile(const std::string& folder, const std::string& name, const std::string& text);

}  // namespace tolvane::stamp_text
