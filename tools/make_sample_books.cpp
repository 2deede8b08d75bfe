// Writes the sample books that "make demo" converts (tests/support/sample_books.h)
// into the folder given.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_books.h"

namespace {

// Replaces any file already at path. A failed open needs no check of its own: it puts the stream
// in a failed state, the write then does nothing, and the result is false.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

// With --small-books N: N small books "book0000.inf" ... instead, for a
// library of many books (tools/check_browser.sh).
int writeSmallBooks(const std::string& folder, int count) {
    // A count of zero or less writes nothing and returns 0.
    for (int n = 0; n < count; ++n) {
        char name[32];
        // Four digits is a minimum width: 7 gives "/book0007.inf", 12345 gives "/book12345.inf".
        std::snprintf(name, sizeof name, "/book%04d.inf", n);
        if (!writeFile(folder + name, tolvane::testing::smallLibraryBook(n, count))) {
            std::fprintf(stderr, "cannot write the small books into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    // argc is tested first, so argv[2] is read only when it exists.
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--small-books")) {
        std::fprintf(stderr, "usage: make_sample_books <folder> [--small-books N]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    // The error_code overload does not throw; if the folder can't be made, the first writeFile
    // into it fails and reports that.
    std::filesystem::create_directories(folder, error);
    if (argc == 4) return writeSmallBooks(folder, std::atoi(argv[3]));
    // Stops at the first failure, leaving the second book unwritten.
    if (!writeFile(folder + "/tolvane.inf", tolvane::testing::sampleUserGuide().build()) ||
        !writeFile(folder + "/tolvane-more.inf", tolvane::testing::sampleSecondBook().build())) {
        std::fprintf(stderr, "cannot write the sample books into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
