#pragma once
// Small helpers for the XML of an e-book: text from outside the book (file
// names) made valid UTF-8, escaping, and names XML takes as identifiers.

#include <string>
#include <string_view>

namespace tolvane {

// The text with every byte sequence that is not UTF-8, and every character
// XML does not allow, replaced by U+FFFD; &, <, > and " escaped.
std::string xmlEscaped(std::string_view text);

// Escaped text (HTML text with its references) with every byte sequence
// that is not UTF-8, and every character XML does not allow, replaced by
// U+FFFD.
std::string validCharacters(std::string_view escapedText);

// A name that stands as an XML identifier: letters, digits, "-", "_" and
// "."; anything else becomes "_".
std::string identifierPart(std::string_view text);

// Percent escapes decoded ("a%20b" is "a b"); a "%" without two hex digits
// stays as it is.
std::string percentDecoded(std::string_view text);

}  // namespace tolvane
