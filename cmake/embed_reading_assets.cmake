# Writes the reading site's script and style sheet into a C++ source file, so
# that the program carries them and writes them into every book folder.
#   cmake -DASSET_DIR=... -DOUTPUT=... -P embed_reading_assets.cmake
file(READ ${ASSET_DIR}/reading_site.js script)
file(READ ${ASSET_DIR}/reading_site.css style)
set(source "// Generated from src/site/reading_assets by cmake/embed_reading_assets.cmake.\n")
string(APPEND source "#include \"site/reading_assets.h\"\n\nnamespace tolvane {\n\n")
string(APPEND source "std::string_view readingSiteScript() {\n    return R\"tolvane_asset(${script})tolvane_asset\";\n}\n\n")
string(APPEND source "std::string_view readingSiteStyle() {\n    return R\"tolvane_asset(${style})tolvane_asset\";\n}\n\n")
string(APPEND source "}  // namespace tolvane\n")
file(WRITE ${OUTPUT}.new "${source}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
