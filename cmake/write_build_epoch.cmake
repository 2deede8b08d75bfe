# Writes the header TOLVANE_BUILD_EPOCH_HEADER with the SOURCE_DATE_EPOCH of
# the build (empty when it is unset or not a whole number of seconds). Run at
# configure time and again by every build, so the value of the build wins;
# the file is rewritten only when the value changes, so an unchanged build
# compiles nothing.
set(TOLVANE_BUILD_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(TOLVANE_BUILD_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
file(CONFIGURE OUTPUT "${TOLVANE_BUILD_EPOCH_HEADER}" @ONLY CONTENT [=[
#pragma once
// SOURCE_DATE_EPOCH while the program was built, or empty; written by
// cmake/write_build_epoch.cmake.

#define TOLVANE_BUILD_SOURCE_DATE_EPOCH "@TOLVANE_BUILD_EPOCH@"
]=])
