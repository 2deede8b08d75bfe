#pragma once
// The named colours of the colour escapes: the one table from which the
// attributes take the class names of coloured text and the style sheet the
// colour of each class.

namespace tolvane {

inline constexpr int colourCount = 15;
// Entry 0 is the default colour, which has no class.
inline constexpr const char* colourNames[colourCount] = {"default", "blue",     "red",       "pink",     "green",
                                                         "cyan",    "yellow",   "brown",     "darkgray", "darkblue",
                                                         "darkred", "darkpink", "darkgreen", "darkcyan", "palegray"};
inline constexpr const char* colourValues[colourCount] = {"",        "#0000c0", "#c00000", "#c000c0", "#008000",
                                                          "#008080", "#806000", "#804000", "#555555", "#000080",
                                                          "#800000", "#800080", "#006000", "#006060", "#999999"};

}  // namespace tolvane
