#pragma once
// The style sheet of a book's e-book: rules for the classes the renderer
// writes, made for reading apps: sizes relative to the reader's text, the
// book's colours and fonts where it sets them, monospace blocks that wrap
// on a small screen, nothing fixed to a screen's width.

#include <string>

namespace tolvane {

struct Book;
struct ExtendedData;

std::string epubStyleText(const Book& book, const ExtendedData& extended);

}  // namespace tolvane
