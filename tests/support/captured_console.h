#pragma once
// A Console whose output is kept in memory, for tests that check it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/console.h"

namespace tolvane::testing {

class CapturedConsole {
public:
    CapturedConsole() : file_(open_memstream(&text_, &length_)), console(file_) {}
    ~CapturedConsole() {
        std::fclose(file_);
        std::free(text_);
    }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::string text() {
        std::fflush(file_);
        return std::string(text_, length_);
    }

private:
    char* text_ = nullptr;
    size_t length_ = 0;
    std::FILE* file_;

public:
    Console console;
};

}  // namespace tolvane::testing
