#pragma once
// Finds the books of a directory and names each book's output folder: the
// file name without folder and extension, with "_hlp" for an HLP book that has
// an INF twin beside it.

#include <cstddef>
#include <string>
#include <vector>

namespace tolvane {

// The part of path after its last slash or backslash, without its extension.
size_t baseName(const char* path, char* out, size_t size);
// The folder name of the book at path, cut to size - 1 characters.
void bookFolderName(const char* path, char* folderName, size_t size);
std::string bookFolderName(const std::string& path, size_t size = 260);
// The folder a book's pages go into: its folder name, with a "_" in front
// of a name made only of dots, which would lead out of the output folder.
std::string outputFolderName(const std::string& bookPath);
// A name whose last dot is followed by "inf" or "hlp" in any case.
bool isBookFileName(const char* name);

struct BookList {
    std::vector<std::string> paths;  // sorted by bytes
};
// -1 when the directory cannot be searched or holds no plain file; else the
// number of book paths found, however many there are.
int listBookFiles(const std::string& directory, BookList& list);

}  // namespace tolvane
