/*
 * Encodes and decodes the words stamps are made of, and guards the whole text with a digest.
 * Reading goes from the outside in: checkedLines verifies the check line and strips both ends,
 * splitWords cuts each remaining line, and the caller's readLine decodes the words. The words are
 * views into the stamp's text, which must outlive them.
 */
#include "driver/stamp_text.h"

#include <charconv>
#include <iterator>

#include "platform/content_digest.h"
#include "platform/output_file.h"
#include "platform/output_folder.h"

namespace tolvane::stamp_text {

namespace {

constexpr std::string_view checkKey = "check ";
// The leading line break makes a search match only at the start of a line, not inside one.
constexpr std::string_view checkLineStart = "\ncheck ";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string word(std::string_view text) {
    if (text.empty()) return "-";
    if (text == "-") return "%2D";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, as a negative char would index digits out of range. A blank, 0x20, gives 2 and
        // 0, so "a b" becomes "a%20b".
        auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && byte != '%') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

bool unword(std::string_view token, std::string& text) {
    text.clear();
    if (token.empty()) return false;
    if (token == "-") return true;
    if (token.find('%') == std::string_view::npos) {
        text = token;
        return true;
    }
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            text += token[i];
            continue;
        }
        // Both hex digits must be there: in "%2" i + 2 is 2, the size, so it is refused. "%2D"
        // passes and gives 2 * 16 + 13 = 45, the "-".
        if (i + 2 >= token.size()) return false;
        int high = hexValue(token[i + 1]), low = hexValue(token[i + 2]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool splitWords(std::string_view line, Words& words) {
    words.n = 0;
    while (!line.empty()) {
        // Checked before storing, so a thirteenth word fails instead of running past the array.
        if (words.n == Words::capacity) return false;
        size_t blank = line.find(' ');
        words.w[words.n] = line.substr(0, blank);
        if (words.w[words.n++].empty()) return false;
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank + 1);
        // A blank was just removed, so nothing after it means the line ended in a blank.
        if (line.empty()) return false;
    }
    return words.n > 0;
}

std::string statWords(const files::FileStat& f) {
    std::string text;
    text.reserve(96);
    auto put = [&text](auto value, char after) {
        // Room for any 64-bit integer, which takes at most 20 characters with its sign.
        char digits[24];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        if (after) text += after;
    };
    put(f.size, ' ');
    put(f.device, ':');
    put(f.inode, ' ');
    put(f.modifiedNs, ':');
    put(f.changedNs, '\0');
    return text;
}

bool readStatWords(const Words& w, size_t at, files::FileStat& stat) {
    // Needs words at, at + 1 and at + 2; on false the stat may be partly filled.
    if (at + 3 > w.n) return false;
    const std::string_view identity = w[at + 1], times = w[at + 2];
    const size_t colon = identity.find(':'), dot = times.find(':');
    if (colon == std::string_view::npos || dot == std::string_view::npos) return false;
    return number(w[at], stat.size) && number(identity.substr(0, colon), stat.device) &&
        number(identity.substr(colon + 1), stat.inode) && number(times.substr(0, dot), stat.modifiedNs) &&
        number(times.substr(dot + 1), stat.changedNs);
}

void addCheck(std::string& text) {
    // Taken before the key is appended, as the digest covers only the text above the check line.
    const std::string digest = contentDigest(text);
    text += checkKey;
    text += digest;
    text += '\n';
}

std::optional<std::string_view> checkedLines(std::string_view text, std::string_view formatLine) {
    if (!text.starts_with(formatLine) || !text.ends_with("\n")) return std::nullopt;
    // Searching backwards from before the final line break finds the last check line.
    const size_t checkLine = text.rfind(checkLineStart, text.size() - 2);
    // The line break found may be the format line's own, which leaves an empty body; an earlier
    // one would lie inside the format line.
    if (checkLine == std::string_view::npos || checkLine + 1 < formatLine.size()) return std::nullopt;
    // Keeps the line break before "check", so the digest sees the same bytes addCheck did.
    const std::string_view body = text.substr(0, checkLine + 1);
    if (text.substr(checkLine + checkLineStart.size()) != contentDigest(body) + "\n") return std::nullopt;
    return body.substr(formatLine.size());
}

bool readCheckedLines(std::string_view text, std::string_view formatLine,
                      const std::function<bool(const Words&)>& readLine) {
    std::optional<std::string_view> lines = checkedLines(text, formatLine);
    if (!lines) return false;
    for (std::string_view rest = *lines; !rest.empty();) {
        const size_t end = rest.find('\n');
        Words words;
        if (!splitWords(rest.substr(0, end), words) || !readLine(words)) return false;
        // The line break is found each time, as the checked lines end in one.
        rest.remove_prefix(end + 1);
    }
    return true;
}

bool writeStampFile(const std::string& folder, const std::string& name, const std::string& text) {
    DiskFolder disk(folder);
    OutputFile file;
    if (!file.create(disk, name)) return false;
    file.write(text);
    // Only a successful close counts as written; otherwise the partial file is removed.
    if (file.close()) return true;
    disk.removeFile(name);
    return false;
}

}  // namespace tolvane::stamp_text
