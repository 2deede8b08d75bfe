#pragma once

#include <string>

namespace tolvane {

// "2026-12-08 17:16:11" from the compiler's build date and time; the raw
// date and time when the month cannot be read.
std::string buildTimeText(const char* date = __DATE__, const char* time = __TIME__);

}  // namespace tolvane
