#pragma once
// The names of the files that the reading site (-M) adds to a book folder and
// to the output root, in one place for the writers and the pages that link them.

namespace tolvane {

inline constexpr const char* readingScriptName = "tolvane.js";
// Behind the book name: the contents tree, the search page and its index.
inline constexpr const char* contentsScriptSuffix = "_toc.js";
inline constexpr const char* searchPageSuffix = "_search.html";
inline constexpr const char* searchScriptSuffix = "_search.js";
// The library page of a directory run, at the output root.
inline constexpr const char* libraryPageName = "index.html";
// The folder of the library's search index, beside it (another name when a
// book's folder has this one).
inline constexpr const char* librarySearchFolder = "tolvane-search";

}  // namespace tolvane
