/*
 * Makes one sortable text form from either a count of seconds or the compiler's date and time
 * strings. epochTimeText reports bad input as an empty string, and buildTimeText uses that to step
 * on to its next source. compilerTimeText stands last because it falls back to the raw strings.
 */
#include "driver/build_time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "build_epoch.h"

namespace tolvane {

std::string compilerTimeText(const char* date, const char* time) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char text[64];
    const char* found = std::strlen(date) >= 3 ? std::strstr(months, std::string(date, 3).c_str()) : nullptr;
    // A match must start on a multiple of 3: "anF" is found at offset 1 but is no month. The year
    // is read from offset 7, hence 11 characters.
    if (!found || (found - months) % 3 != 0 || std::strlen(date) < 11) {
        std::snprintf(text, sizeof text, "%s %s", date, time);
        return text;
    }
    int month = static_cast<int>(found - months) / 3 + 1;
    // atoi skips the padding blank, so "Dec  8 2026" gives day 8.
    int day = std::atoi(date + 4);
    std::snprintf(text, sizeof text, "%.4s-%02d-%02d %s", date + 7, month, day, time);
    return text;
}

std::string epochTimeText(const char* epoch) {
    // strtoull itself would accept leading blanks and a minus sign.
    if (!epoch || *epoch < '0' || *epoch > '9') return "";
    char* end = nullptr;
    errno = 0;
    unsigned long long seconds = std::strtoull(epoch, &end, 10);
    if (errno != 0 || *end != '\0') return "";
    std::time_t moment = static_cast<std::time_t>(seconds);
    // Converting back catches a count that time_t cannot hold.
    if (moment < 0 || static_cast<unsigned long long>(moment) != seconds) return "";
    std::tm utc{};
    char text[64];
    if (!gmtime_r(&moment, &utc) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc) == 0) return "";
    return text;
}

std::string buildTimeText(const char* runEpoch) {
    std::string text = epochTimeText(runEpoch);
    if (text.empty()) text = epochTimeText(TOLVANE_BUILD_SOURCE_DATE_EPOCH);
    if (text.empty()) text = compilerTimeText(__DATE__, __TIME__);
    return text;
}

}  // namespace tolvane
