#include "epub/book_identifier.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// The namespace of tolvane's book identifiers (made once at random).
constexpr uint8_t kNamespace[16] = {0xea, 0x38, 0x3a, 0x90, 0x67, 0xe6, 0x40, 0xc2,
                                    0x94, 0xcf, 0x26, 0xc6, 0xb8, 0x0e, 0x52, 0x5d};

uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

class Sha1 {
public:
    void update(const uint8_t* bytes, size_t count) {
        if (count == 0) return;
        total_ += count;
        if (used_) {
            size_t take = std::min(count, sizeof block_ - used_);
            std::memcpy(block_ + used_, bytes, take);
            used_ += take;
            bytes += take;
            count -= take;
            if (used_ < sizeof block_) return;
            compress(block_);
            used_ = 0;
        }
        for (; count >= 64; bytes += 64, count -= 64) compress(bytes);
        std::memcpy(block_, bytes, count);
        used_ = count;
    }

    std::array<uint8_t, 20> finish() {
        const uint64_t bits = total_ * 8;
        const uint8_t one = 0x80;
        update(&one, 1);
        const uint8_t zero = 0;
        while (used_ != 56) update(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        update(length, 8);
        std::array<uint8_t, 20> digest{};
        for (int i = 0; i < 20; ++i)
            digest[static_cast<size_t>(i)] = static_cast<uint8_t>(h_[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    void compress(const uint8_t* block) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
                uint32_t{block[4 * i + 3]};
        for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rotateLeft(b, 30), b = a, a = next;
        }
        h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e;
    }

    uint32_t h_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint8_t block_[64] = {};
    size_t used_ = 0;
    uint64_t total_ = 0;
};

}  // namespace

std::array<uint8_t, 20> sha1(const uint8_t* bytes, size_t count) {
    Sha1 hash;
    hash.update(bytes, count);
    return hash.finish();
}

std::string bookIdentifier(const uint8_t* bytes, size_t count) {
    Sha1 hash;
    hash.update(kNamespace, sizeof kNamespace);
    hash.update(bytes, count);
    std::array<uint8_t, 20> digest = hash.finish();
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);  // the variant of RFC 9562
    static const char hex[] = "0123456789abcdef";
    std::string id = "urn:uuid:";
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[digest[i] >> 4];
        id += hex[digest[i] & 15];
    }
    return id;
}

}  // namespace tolvane
