#pragma once
// The cross-book index: which book and page define a resource number, which
// page of a named book carries a title, and which folder names are known.

#include <cstddef>
#include <string>

namespace tolvane {

class Console;

class ResourceIndex {
public:
    // Each lookup returns false and leaves its outputs untouched when it
    // finds nothing.
    bool lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const;
    bool lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                     std::string& page) const;
    bool findBookFolder(const std::string& name, std::string& folder) const;

    // Adds every book of the directory; returns how many were accepted, or -1
    // when the directory cannot be searched.
    int indexBookDirectory(const std::string& directory, Console& console);

    unsigned long resourceEntryCount() const { return 0; }
    int booksWithResourcesCount() const { return 0; }
    void releaseIndex() {}
};

}  // namespace tolvane
