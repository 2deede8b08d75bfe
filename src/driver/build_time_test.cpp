/*
 * Checks the time texts against fixed strings, including the inputs that must fall back or come
 * out empty.
 */
#include "driver/build_time.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(BuildTime, CompilerDateAndTimeBecomeYearMonthDay) {
    EXPECT_EQ(compilerTimeText("Dec  8 2026", "17:16:11"), "2026-12-08 17:16:11");
    EXPECT_EQ(compilerTimeText("Jan 31 2025", "00:00:01"), "2025-01-31 00:00:01");
    // "Foo" is not in the month table, while "Dec" on the next line is a month but too short to
    // hold a day and year.
    EXPECT_EQ(compilerTimeText("Foo  8 2026", "17:16:11"), "Foo  8 2026 17:16:11");
    EXPECT_EQ(compilerTimeText("Dec", "17:16:11"), "Dec 17:16:11");
}

TEST(BuildTime, SourceDateEpochIsThatMomentInUtc) {
    struct Case {
        const char* epoch;
        const char* text;
    } cases[] = {
        {"0", "1970-01-01 00:00:00"},
        {"1700000000", "2023-11-14 22:13:20"},
        {"1709251199", "2024-02-29 23:59:59"},
        {nullptr, ""},
        {"", ""},
        {"-5", ""},
        {" 12", ""},
        {"12a", ""},
        {"1.5", ""},
        {"99999999999999999999999", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(epochTimeText(c.epoch), c.text) << (c.epoch ? c.epoch : "(none)");
}

TEST(BuildTime, TheRunsSourceDateEpochWins) {
    EXPECT_EQ(buildTimeText("1700000000"), "2023-11-14 22:13:20");
    // This text depends on the build, so it is only required to exist and to match the one an
    // invalid run value gives.
    std::string fallback = buildTimeText(nullptr);
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(buildTimeText("not a number"), fallback);
}

}  // namespace
}  // namespace tolvane
