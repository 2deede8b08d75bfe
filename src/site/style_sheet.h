#pragma once
// "tolvane.css": the fixed rules that give the pages their look, one rule per
// font of the book and one foreground and one background class per colour.

#include <string>

namespace tolvane {

struct Book;
struct ColoursUsed;
struct ExtendedData;

// The style sheet text for a book.
std::string styleSheetText(const Book& book, const ExtendedData& extended);

// The rules that follow it for the colours the book's panels used that not
// every sheet has (see colourBlack); empty when there are none.
std::string usedColourRules(const ColoursUsed& used);

}  // namespace tolvane
