#pragma once
// The named colours of the colour escapes: the one table from which the
// attributes take the class names of coloured text and the style sheet the
// colour of each class.

namespace tolvane {

// Index n is the value the IPF compiler stores for a colour name: books
// compiled from :color. tags store black as 14 and palegray as 15 (neutral
// shares 7 with brown, so it has no entry of its own).
inline constexpr int colourCount = 16;
// Entry 0 is the default colour, which has no class.
inline constexpr const char* colourNames[colourCount] = {
    "default",  "blue",     "red",     "pink",     "green",     "cyan",     "yellow", "brown",
    "darkgray", "darkblue", "darkred", "darkpink", "darkgreen", "darkcyan", "black",  "palegray"};
inline constexpr const char* colourValues[colourCount] = {
    "",        "#0000c0", "#c00000", "#c000c0", "#008000", "#008080", "#806000", "#804000",
    "#555555", "#000080", "#800000", "#800080", "#006000", "#006060", "#000000", "#999999"};

// Black's rules are written only into the style sheets of books whose text
// uses it, so that every other book's sheet stays as it was before black had
// a class.
inline constexpr int colourBlack = 14;

// The colours a book's panels used that not every style sheet has rules for.
struct ColoursUsed {
    bool black = false;
};

}  // namespace tolvane
