#include "driver/build_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvane {

std::string buildTimeText(const char* date, const char* time) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char text[64];
    const char* found = std::strlen(date) >= 3 ? std::strstr(months, std::string(date, 3).c_str()) : nullptr;
    if (!found || (found - months) % 3 != 0 || std::strlen(date) < 11) {
        std::snprintf(text, sizeof text, "%s %s", date, time);
        return text;
    }
    int month = static_cast<int>(found - months) / 3 + 1;
    int day = std::atoi(date + 4);
    std::snprintf(text, sizeof text, "%.4s-%02d-%02d %s", date + 7, month, day, time);
    return text;
}

}  // namespace tolvane
