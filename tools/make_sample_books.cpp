// Writes the sample books that "make demo" converts (tests/support/sample_books.h)
// into the folder given.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_books.h"

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_books <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!writeFile(folder + "/tolvane.inf", tolvane::testing::sampleUserGuide().build()) ||
        !writeFile(folder + "/tolvane-more.inf", tolvane::testing::sampleSecondBook().build())) {
        std::fprintf(stderr, "cannot write the sample books into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
