#pragma once
// The identifier of a book's e-book: the same book file always gets the
// same one, whenever and wherever it is converted, so that a reading app
// knows a converted book again; another file gets another.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

// XXH64 (xxHash, 64 bits) of the bytes with the seed: fast enough to hash
// every book whole while it converts, at about a byte a cycle.
uint64_t xxh64(const uint8_t* bytes, size_t count, uint64_t seed);

// "urn:uuid:" and a UUID (RFC 9562, version 8, vendor-specific) made of the
// book's bytes: the XXH64 of the bytes with the seeds 0 and 1.
std::string bookIdentifier(const uint8_t* bytes, size_t count);

}  // namespace tolvane
