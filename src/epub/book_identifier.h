#pragma once
// The identifier of a book's e-book: the same book file always gets the
// same one, whenever and wherever it is converted, so that a reading app
// knows a converted book again; another file gets another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

// SHA-1 (FIPS 180-4) of the bytes.
std::array<uint8_t, 20> sha1(const uint8_t* bytes, size_t count);

// "urn:uuid:" and a name-based UUID (RFC 9562, version 5) of the book's
// bytes in tolvane's own namespace.
std::string bookIdentifier(const uint8_t* bytes, size_t count);

}  // namespace tolvane
