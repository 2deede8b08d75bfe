/*
 * Turns a book's path into the name of its output folder and lists the books of a directory.
 * outputFolderName calls bookFolderName, which builds on baseName and asks the file system for an
 * INF twin, so the result can change with what lies beside the book. The char buffer forms cut to
 * the given size and end their text with a zero.
 */
#include "resindex/book_discovery.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace tolvane {

size_t baseName(const char* path, char* out, size_t size) {
    if (!out || size == 0) return 0;
    if (!path) {
        out[0] = '\0';
        return 0;
    }
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') start = p + 1;
    // Searched from start, so a dot in a folder's name is no extension: "a.b/readme" gives
    // "readme" and "docs/cmd.ref.inf" gives "cmd.ref".
    const char* dot = std::strrchr(start, '.');
    size_t length = dot ? static_cast<size_t>(dot - start) : std::strlen(start);
    length = std::min(length, size - 1);
    std::memcpy(out, start, length);
    out[length] = '\0';
    return length;
}

static bool equalsLowered(const char* text, const char* lower) {
    for (; *lower; ++text, ++lower) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *lower) return false;
    }
    return *text == '\0';
}

void bookFolderName(const char* path, char* folderName, size_t size) {
    if (!folderName || size == 0) return;
    size_t length = baseName(path, folderName, size);
    if (!path) return;
    const char* dot = std::strrchr(path, '.');
    if (!dot || !equalsLowered(dot + 1, "hlp")) return;
    size_t stemLength = static_cast<size_t>(dot - path);
    if (stemLength > 1019) return;
    std::string stem(path, stemLength);
    if (!files::fileExists(stem + ".inf") && !files::fileExists(stem + ".INF")) return;
    // Four characters and the zero: in a buffer of 8, "cmd" just fits as "cmd_hlp" (3 + 5), while
    // "view" stays without the suffix.
    if (length + 5 <= size) std::memcpy(folderName + length, "_hlp", 5);
}

std::string bookFolderName(const std::string& path, size_t size) {
    std::vector<char> buffer(size ? size : 1);
    bookFolderName(path.c_str(), buffer.data(), buffer.size());
    return buffer.data();
}

std::string outputFolderName(const std::string& bookPath) {
    std::string name = bookFolderName(bookPath, 260);
    // An empty name, as from ".inf", also has no other character and becomes "_"; ".." becomes
    // "_..".
    if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return name;
}

bool isBookFileName(const char* name) {
    if (!name) return false;
    const char* dot = std::strrchr(name, '.');
    return dot && (equalsLowered(dot + 1, "inf") || equalsLowered(dot + 1, "hlp"));
}

int listBookFiles(const std::string& directory, BookList& list) {
    list = BookList{};
    std::vector<std::string> names;
    if (directory.empty() || !files::listPlainFiles(directory, names)) return -1;
    for (const std::string& name : names)
        if (isBookFileName(name.c_str())) list.paths.push_back(directory + "/" + name);
    std::sort(list.paths.begin(), list.paths.end());
    return static_cast<int>(list.paths.size());
}

}  // namespace tolvane
