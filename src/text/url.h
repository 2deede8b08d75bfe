#pragma once
// File names taken from the disk or from a book go into HREF and SRC values
// percent-encoded, so that no name can end the attribute or turn part of
// itself into a query or fragment.

#include <string>
#include <string_view>

namespace tolvane {

std::string encodeUrlPath(std::string_view name);

}  // namespace tolvane
