#include "resindex/resource_index.h"

#include <vector>

#include "driver/kernel.h"
#include "log/console.h"
#include "resindex/book_discovery.h"

namespace tolvane {

bool ResourceIndex::lookupResource(unsigned, std::string&, std::string&) const { return false; }
bool ResourceIndex::lookupTitle(const std::string&, const std::string&, std::string&, std::string&) const {
    return false;
}
bool ResourceIndex::findBookFolder(const std::string&, std::string&) const { return false; }

}  // namespace tolvane

namespace tolvane {

int ResourceIndex::indexBookDirectory(const std::string& directory, Console& console) {
    std::vector<std::string> names;
    if (!kernel::listPlainFiles(directory, names)) return -1;
    int accepted = 0;
    for (const std::string& name : names) {
        if (!isBookFileName(name.c_str())) continue;
        kernel::FileImage file = kernel::readWholeFile(directory + "/" + name);
        if (file.status != kernel::ReadStatus::ok || file.bytes.size() < 100 || file.bytes[0] != 'H' ||
            file.bytes[1] != 'S')
            continue;
        console.print("  %-12s %6lu\n", bookFolderName(directory + "/" + name, 64).c_str(), 0ul);
        console.flush();
        ++accepted;
    }
    return accepted;
}

}  // namespace tolvane
