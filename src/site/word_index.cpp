/*
 * Turns a book into a word index and scripts of its texts, and merges the indexes of several books
 * into scripts cut by word prefix. bookWordIndex walks the entries in rising order, gathers a code
 * per word and appends it to that word's growing items. The result can pass through wordIndexText
 * and readWordIndexText before libraryIndexShards joins it with others. Cutting relies on sorted
 * words, since words that share a prefix must stand side by side; the ordered maps provide this.
 */
#include "site/word_index.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "site/reading_site.h"
#include "text/search_words.h"

namespace tolvane {

namespace {

// A chunk is closed after the entry that brings it to this size, so it can run over by part of an
// entry; an entry is never split.
constexpr size_t chunkBytes = 16 * 1024;

// The flags start at 64 because the low six bits of a code hold the count. Two uses in the text
// plus a one-word title give 2 + 64 + 256 = 322, written "8y".
enum : unsigned { inTitle = 64, inTerm = 128, wholeTitle = 256 };

// Digits come out lowest first and are then appended in reverse: 38 gives '2', then '1', and so
// "12". The do loop makes 0 come out as "0", and a 64-bit value needs at most 13 digits.
void appendBase36(std::string& out, size_t value) {
    char digits[16];
    int n = 0;
    do {
        size_t digit = value % 36;
        digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= 36;
    } while (value);
    while (n) out += digits[--n];
}

// A word's items as they grow, entry by entry.
struct Postings {
    std::string items;
    // Starting from 0 makes a word's first item the entry number itself.
    size_t lastEntry = 0;
};

// The words of one entry: their counts in the text and where else they stand.
using EntryWords = std::unordered_map<std::string, unsigned>;

// Must be called with rising entries, since the distance is an unsigned subtraction. A word with
// code 66 in entry 1 and code 1 in entry 39 grows from "1.1u" to "1.1u,12". The unordered walk
// does no harm, as each word appends to its own items.
void addEntryWords(std::map<std::string, Postings>& words, const EntryWords& entryWords, size_t entry) {
    for (const auto& [word, code] : entryWords) {
        Postings& postings = words[word];
        if (!postings.items.empty()) postings.items += ',';
        appendBase36(postings.items, entry - postings.lastEntry);
        postings.lastEntry = entry;
        if (code != 1) {
            postings.items += '.';
            appendBase36(postings.items, code);
        }
    }
}

// Makes a plain ASCII file name part from any UTF-8 key: "z" gives "7a". Without the cast a byte
// above 0x7F could be sign-extended and print as more than two digits.
std::string hexOf(std::string_view text) {
    std::string out;
    char digits[3];
    for (char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

// The length of the first n characters of UTF-8 text, in bytes (all of it
// when it is shorter).
size_t prefixBytes(std::string_view text, size_t n) {
    // Each step takes one byte and then its continuation bytes (10xxxxxx), so a cut never falls
    // inside a character.
    size_t at = 0;
    for (size_t k = 0; k < n && at < text.size(); ++k) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

struct LibraryWord {
    // A view into the strings of the books' own indexes, which must outlive it.
    std::string_view word;
    std::string postings;  // "book:items;book:items"
};

// Cuts the sorted words [from, to), all of which start with the prefix of
// length characters, into shards of at most maxBytes where a longer prefix
// allows it.
void cutShards(const std::vector<LibraryWord>& words, size_t from, size_t to, size_t length, size_t maxBytes,
               std::vector<std::pair<size_t, size_t>>& ranges, std::vector<std::string>& keys) {
    size_t bytes = 0;
    // An estimate: a flat 6 bytes per word besides its text, and nothing for the script's frame.
    for (size_t k = from; k < to; ++k) bytes += words[k].word.size() + words[k].postings.size() + 6;
    std::string_view prefix = words[from].word.substr(0, prefixBytes(words[from].word, length));
    // At eight characters the range is kept whole even if it is too large, which bounds the
    // recursion.
    if (bytes <= maxBytes || length >= 8) {
        ranges.emplace_back(from, to);
        keys.emplace_back(prefix);
        return;
    }
    // The words no longer than the prefix stay under it; the others go by
    // one character more.
    size_t k = from;
    // All words here start with the prefix, so equal size means equal text. Sorting puts such a
    // word first.
    size_t own = from;
    while (own < to && words[own].word.size() == prefix.size()) ++own;
    if (own > from) {
        ranges.emplace_back(from, own);
        keys.emplace_back(prefix);
    }
    // Each run that shares one more character is cut on its own, and may split again.
    for (k = own; k < to;) {
        std::string_view longer = words[k].word.substr(0, prefixBytes(words[k].word, length + 1));
        size_t end = k;
        while (end < to && words[end].word.substr(0, longer.size()) == longer) ++end;
        cutShards(words, k, end, length + 1, maxBytes, ranges, keys);
        k = end;
    }
}

}  // namespace

namespace {

constexpr std::string_view wordIndexFormat = "tolvane words 1\n";

}  // namespace

// A word "end" can't be mistaken for the closing line, because a tab follows every word.
std::string wordIndexText(const BookWordIndex& index) {
    std::string text(wordIndexFormat);
    text += "chunks";
    for (size_t start : index.chunkStarts) text += " " + std::to_string(start);
    text += "\n";
    for (const auto& [word, items] : index.words) text += word + "\t" + items + "\n";
    text += "end\n";
    return text;
}

bool readWordIndexText(std::string_view text, BookWordIndex& index) {
    // Cleared first, then filled as lines are read, so after a false result the index may hold
    // only a part.
    index = BookWordIndex{};
    if (text.substr(0, wordIndexFormat.size()) != wordIndexFormat) return false;
    text.remove_prefix(wordIndexFormat.size());
    auto nextLine = [&text](std::string_view& line) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line.substr(0, 6) != "chunks") return false;
    // p stands on the space before each number: for "chunks 0 12" it goes 6, 8, 11. from_chars
    // skips no blanks, so a doubled space fails.
    for (size_t p = 6; p < line.size();) {
        if (line[p] != ' ') return false;
        size_t value = 0;
        auto [end, error] = std::from_chars(line.data() + p + 1, line.data() + line.size(), value);
        if (error != std::errc()) return false;
        index.chunkStarts.push_back(value);
        p = static_cast<size_t>(end - line.data());
    }
    while (nextLine(line)) {
        // Anything after the closing line makes the text invalid.
        if (line == "end") return text.empty();
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        index.words.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    // The lines ran out before "end", so a text that was cut short is refused.
    return false;
}

std::string textChunkName(std::string_view bookName, size_t k) {
    return std::string(bookName) + "_text_" + std::to_string(k) + ".js";
}

BookWordIndex bookWordIndex(const ReadingBook& book, std::string_view bookName,
                            std::vector<std::string>& chunkScripts) {
    BookWordIndex index;
    std::map<std::string, Postings> words;
    // Groups the terms by entry once, so the main loop needn't search them all for each panel.
    // Terms that point past the last panel are left out.
    std::vector<std::vector<const IndexTerm*>> termsOf(book.panelCount());
    for (const IndexTerm& term : book.terms)
        if (term.entry < termsOf.size()) termsOf[term.entry].push_back(&term);
    EntryWords entryWords;
    std::string text, title, chunk;
    size_t chunkEntries = 0;
    auto endChunk = [&] {
        chunk += "]);\n";
        chunkScripts.push_back(std::move(chunk));
        // A moved-from string has no certain content, hence the clear.
        chunk.clear();
        chunkEntries = 0;
    };
    for (size_t i = 0; i < book.panelCount() && i < book.entries.size(); ++i) {
        entryWords.clear();
        text.clear();
        appendVisibleText(text, book.body(i));
        title = visibleText(book.entries[i].titleHtml);
        forEachSearchWord(text, [&](std::string_view word) {
            unsigned& code = entryWords[std::string(word)];
            // Stops at 63: one more would carry into the inTitle bit.
            if ((code & 63) < 63) ++code;
        });
        size_t titleWords = 0;
        std::string onlyWord;
        forEachSearchWord(title, [&](std::string_view word) {
            entryWords[std::string(word)] |= inTitle;
            onlyWord = word;
            ++titleWords;
        });
        // Counts words, not different words, so a title that repeats one word doesn't qualify.
        if (titleWords == 1) entryWords[onlyWord] |= wholeTitle;
        for (const IndexTerm* term : termsOf[i])
            forEachSearchWord(visibleText(term->textHtml),
                              [&](std::string_view word) { entryWords[std::string(word)] |= inTerm; });
        addEntryWords(words, entryWords, i);

        // A chunk is opened only when an entry is there to go in, so none is empty. Its number is
        // its position in chunkStarts.
        if (chunkEntries == 0) {
            index.chunkStarts.push_back(i);
            chunk = "tolvaneChunk(";
            appendScriptString(chunk, bookName);
            chunk += ',' + std::to_string(index.chunkStarts.size() - 1) + ",[\n";
        } else {
            chunk += ",\n";
        }
        chunk += '[';
        appendScriptString(chunk, book.entries[i].pageName);
        chunk += ',';
        appendScriptString(chunk, title);
        chunk += ',';
        appendScriptString(chunk, text);
        chunk += ']';
        ++chunkEntries;
        if (chunk.size() >= chunkBytes) endChunk();
    }
    // Closes the last chunk when it ended below the size limit.
    if (chunkEntries) endChunk();
    index.words.reserve(words.size());
    for (auto& [word, postings] : words) index.words.emplace_back(word, std::move(postings.items));
    return index;
}

std::vector<IndexShard> libraryIndexShards(const std::vector<const BookWordIndex*>& books, size_t maxBytes) {
    // Every word of every book with its postings, in word order.
    std::map<std::string_view, std::string> merged;
    // Books are taken in order, so a word's parts stand by rising book number, as in "0:0.1o;1:4".
    for (size_t b = 0; b < books.size(); ++b) {
        for (const auto& [word, items] : books[b]->words) {
            std::string& postings = merged[word];
            if (!postings.empty()) postings += ';';
            postings += std::to_string(b) + ':' + items;
        }
    }
    std::vector<LibraryWord> words;
    words.reserve(merged.size());
    for (auto& [word, postings] : merged) words.push_back(LibraryWord{word, std::move(postings)});
    std::vector<IndexShard> shards;
    if (words.empty()) return shards;
    std::vector<std::pair<size_t, size_t>> ranges;
    std::vector<std::string> keys;
    // The first cut by one character is made even if everything would fit in one script.
    for (size_t k = 0; k < words.size();) {
        std::string_view first = words[k].word.substr(0, prefixBytes(words[k].word, 1));
        size_t end = k;
        while (end < words.size() && words[end].word.substr(0, first.size()) == first) ++end;
        cutShards(words, k, end, 1, maxBytes, ranges, keys);
        k = end;
    }
    for (size_t s = 0; s < ranges.size(); ++s) {
        IndexShard shard;
        shard.key = keys[s];
        shard.fileName = "w" + hexOf(keys[s]) + ".js";
        shard.text = "tolvaneShard(";
        appendScriptString(shard.text, keys[s]);
        shard.text += ",{\n";
        for (size_t k = ranges[s].first; k < ranges[s].second; ++k) {
            if (k > ranges[s].first) shard.text += ",\n";
            appendScriptString(shard.text, words[k].word);
            shard.text += ':';
            appendScriptString(shard.text, words[k].postings);
        }
        shard.text += "\n});\n";
        shards.push_back(std::move(shard));
    }
    return shards;
}

}  // namespace tolvane
