#pragma once
// The build time text that the banner and every page head show. It follows
// SOURCE_DATE_EPOCH, so that two builds or runs of the same source can write
// byte-identical pages.

#include <string>

namespace tolvane {

// "2026-12-08 17:16:11" from the compiler's __DATE__ and __TIME__; the raw
// date and time when the month cannot be read.
std::string compilerTimeText(const char* date, const char* time);

// The moment a SOURCE_DATE_EPOCH value names, in UTC, as "2023-11-14
// 22:13:20"; empty when the value is missing or not a whole number of seconds.
std::string epochTimeText(const char* epoch);

// The build time text of a run: the run's SOURCE_DATE_EPOCH (runEpoch) when it
// is valid, else the one the program was built with, else the compiler's
// date and time.
std::string buildTimeText(const char* runEpoch);

}  // namespace tolvane
