#pragma once
// The reading site's script and style sheet, carried inside the program (they
// are kept as source files in src/site/reading_assets and embedded at build time).

#include <string_view>

namespace tolvane {

std::string_view readingSiteScript();
std::string_view readingSiteStyle();

}  // namespace tolvane
