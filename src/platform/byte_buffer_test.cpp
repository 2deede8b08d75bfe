#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/huge_pages.h"

namespace tolvane {
namespace {

std::vector<uint8_t> pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 9));
    return bytes;
}

bool holds(const ByteBuffer& buffer, const std::vector<uint8_t>& bytes) {
    return buffer.length() == bytes.size() && std::equal(bytes.begin(), bytes.end(), buffer.data());
}

// Buffers grow from the C library's memory into blocks of huge pages and
// on; every byte stays where it was, whatever the steps.
TEST(ByteBuffer, KeepsEveryByteAsItGrowsIntoHugePages) {
    struct Case {
        size_t firstCapacity;
        size_t step;
        size_t total;
    };
    for (const Case& c : std::vector<Case>{
             {1, 1, 70000}, {4096, 3000, 5 << 20}, {65536, 1 << 20, 9 << 20}, {size_t{3} << 20, 777777, 7 << 20}}) {
        SCOPED_TRACE(std::to_string(c.firstCapacity) + " by " + std::to_string(c.step));
        const std::vector<uint8_t> bytes = pattern(c.total, static_cast<unsigned>(c.step));
        ByteBuffer buffer(c.firstCapacity);
        for (size_t at = 0; at < bytes.size(); at += c.step) {
            const size_t n = std::min(c.step, bytes.size() - at);
            ASSERT_EQ(buffer.append(bytes.data() + at, n), n);
        }
        EXPECT_FALSE(buffer.failed());
        EXPECT_TRUE(holds(buffer, bytes));
        EXPECT_GE(buffer.capacity(), buffer.length());
    }
}

// A block of huge pages holds more than was asked for, but the buffer never
// offers room past its limit.
TEST(ByteBuffer, NeverOffersRoomPastItsLimit) {
    const size_t limit = (size_t{3} << 20) + 5;
    ByteBuffer buffer(65536, limit);
    ASSERT_TRUE(buffer.reserveInHugePages(100));
    EXPECT_LE(buffer.capacity(), limit);
    ASSERT_TRUE(buffer.appendRepeated('x', limit - 1));
    EXPECT_LE(buffer.capacity(), limit);
    EXPECT_EQ(buffer.writableTail(2), nullptr);
    EXPECT_NE(buffer.writableTail(1), nullptr);
    buffer.appendByte('y');
    EXPECT_FALSE(buffer.failed());
    buffer.appendByte('z');
    EXPECT_TRUE(buffer.failed());
    EXPECT_EQ(buffer.length(), limit);
}

// A buffer in huge pages moves, swaps, keeps its block when asked to shrink
// and starts afresh when released, as one from the C library does.
TEST(ByteBuffer, BlocksOfHugePagesMoveAndReleaseLikeAnyMemory) {
    const std::vector<uint8_t> bytes = pattern(300000, 7);
    ByteBuffer first;
    ASSERT_TRUE(first.reserveInHugePages(bytes.size()));
    EXPECT_GE(first.capacity(), bytes.size());
    const uint8_t* block = first.data();
    first.append(bytes.data(), bytes.size());
    EXPECT_EQ(first.data(), block);  // the room reserved was used, not moved

    ByteBuffer second(std::move(first));
    EXPECT_TRUE(holds(second, bytes));
    EXPECT_EQ(first.length(), 0u);
    second.shrinkToFit();
    EXPECT_TRUE(holds(second, bytes));

    ByteBuffer third(16);
    third.append("abc", 3);
    third = std::move(second);
    EXPECT_TRUE(holds(third, bytes));
    third.append(bytes.data(), bytes.size());  // grows out of its block
    std::vector<uint8_t> twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(holds(third, twice));

    third.release();
    EXPECT_EQ(third.length(), 0u);
    EXPECT_EQ(third.capacity(), 0u);
    third.append("de", 2);
    EXPECT_TRUE(holds(third, {'d', 'e'}));

    ByteBuffer small(16);
    small.append("fgh", 3);
    small.shrinkToFit();
    EXPECT_EQ(small.capacity(), 3u);
    EXPECT_TRUE(holds(small, {'f', 'g', 'h'}));
}

TEST(LargeBlock, IsAlignedToAHugePageAndHoldsWholeOnes) {
    for (size_t bytes : {size_t{1}, kHugePageBytes - 1, kHugePageBytes, kHugePageBytes + 1, size_t{5} << 20}) {
        LargeBlock block = mapLargeBlock(bytes);
        if (!block.data) GTEST_SKIP() << "no anonymous mappings here";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % kHugePageBytes, 0u) << bytes;
        EXPECT_EQ(block.size % kHugePageBytes, 0u) << bytes;
        EXPECT_GE(block.size, bytes);
        EXPECT_LT(block.size, bytes + kHugePageBytes);
        static_cast<uint8_t*>(block.data)[block.size - 1] = 1;  // the whole block is there to write
        unmapLargeBlock(block);
    }
}

}  // namespace
}  // namespace tolvane
