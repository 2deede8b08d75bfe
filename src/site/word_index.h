#pragma once
// The library's search over every book of a directory run (-M), split so
// that a query loads little whatever the size of the library: a word index
// cut by word prefix into small scripts, and each book's titles and texts in
// chunks that only the results shown load. Scripts, not data files: pages
// opened from file:// may load scripts but not read files.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

struct ReadingBook;

// A book's share of the library's index: every word of its titles, index
// terms and texts, each with the entries that hold it.
struct BookWordIndex {
    // By word, sorted; the items of a word are its entries in rising order,
    // each as the distance from the one before in base 36, then, unless it
    // is ".1", "." and in base 36 the count in the text (at most 63) plus 64
    // for the title, 128 for an index term, 256 for a title of this word alone.
    std::vector<std::pair<std::string, std::string>> words;
    // The first entry of each chunk of titles and texts.
    std::vector<size_t> chunkStarts;
};

// The book's word index, and its chunk scripts "<book>_text_<k>.js", each
// calling tolvaneChunk(book, k, [[page name, title, text], ...]).
BookWordIndex bookWordIndex(const ReadingBook& book, std::string_view bookName, std::vector<std::string>& chunkScripts);

// The word index as text, kept beside a book's output so that a later run
// can build the library's index without converting the book again: a first
// line that names the format, the chunk starts, then a word and its items
// a line.
std::string wordIndexText(const BookWordIndex& index);
// False when the text is no whole word index of this format.
bool readWordIndexText(std::string_view text, BookWordIndex& index);

// The name of chunk k's script in the book's folder.
std::string textChunkName(std::string_view bookName, size_t k);

// One script of the library's index: its file name and text.
struct IndexShard {
    std::string key;  // the word prefix it holds
    std::string fileName;
    std::string text;
};

// The library's index over the books (in the order of the library page),
// cut into scripts of about maxBytes each: a script holds the words whose
// longest prefix among the keys is its key, as
// tolvaneShard(key, {word: "book:items;book:items", ...}).
std::vector<IndexShard> libraryIndexShards(const std::vector<const BookWordIndex*>& books, size_t maxBytes = 48 * 1024);

}  // namespace tolvane
