/*
 * Checks which form of a bitmap array is chosen and how far its chain is followed, on images built
 * in memory with the array at offset 0. arrayOf puts the same small record behind different
 * display sizes, and elementStarts works out where each element must then lie. One table of cases
 * varies the display sizes, another damages an intact two-element image; two more tests cover a
 * chain past the limit and a header cut short.
 */
#include "bitmap/bitmap_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bitmap_record.h"

namespace tolvane {
namespace {

using testing::BitmapArrayForm;
using testing::Bytes;
using testing::RawBitmapArrayHeader;

struct Display {
    uint16_t cx, cy;
};

// A 4-bit 4 x 2 record; its pixels do not matter here.
Bytes smallRecord() {
    testing::BitmapSpec spec;
    spec.cx = 4;
    spec.cy = 2;
    spec.cBitCount = 4;
    spec.pixels.assign(8, 3);
    return testing::makeBitmapRecord(spec);
}

Bytes arrayOf(const std::vector<Display>& displays) {
    std::vector<BitmapArrayForm> forms;
    for (const Display& d : displays) forms.push_back({d.cx, d.cy, smallRecord()});
    return testing::makeBitmapArray(forms);
}

// Where each element of an array made by arrayOf begins.
std::vector<size_t> elementStarts(const std::vector<Display>& displays) {
    std::vector<size_t> starts;
    size_t at = 0;
    for (size_t i = 0; i < displays.size(); ++i) {
        starts.push_back(at);
        at += kBitmapArrayHeaderSize + smallRecord().size();
    }
    return starts;
}

struct ChoiceCase {
    const char* name;
    std::vector<Display> displays;
    // Counts from 1 like BitmapArrayElement::number, so the tests subtract 1 to index displays and
    // starts.
    unsigned number;
};

// Areas decide only while no 0 x 0 form is chosen: 1024 x 768 = 786432 beats 307200 and 480000.
// The comparison is strict, so equals keep the earlier form. 640 x 0 has area 0 without being 0 x
// 0, so 320 x 200 wins.
TEST(BitmapArray, ShowsTheFormForAnyDisplayElseTheOneForTheLargest) {
    const ChoiceCase cases[] = {
        {"one form", {{0, 0}}, 1},
        {"any display first, as books store it", {{0, 0}, {800, 600}, {640, 480}}, 1},
        {"any display after others", {{640, 480}, {0, 0}, {800, 600}}, 2},
        {"the first of two for any display", {{640, 480}, {0, 0}, {0, 0}}, 2},
        {"none for any display: the largest", {{640, 480}, {1024, 768}, {800, 600}}, 2},
        {"the earlier of two equals", {{800, 600}, {800, 600}}, 1},
        {"a display given only in one direction is not any display", {{640, 0}, {320, 200}}, 2},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = arrayOf(c.displays);
        ByteReader reader(image.data(), image.size());
        ASSERT_TRUE(isBitmapArray(reader, 0));
        BitmapArrayElement chosen = chooseBitmapArrayElement(reader, 0);
        EXPECT_EQ(chosen.number, c.number);
        // The walk goes on after a 0 x 0 form is found, so count covers the whole chain even when
        // number is 1.
        EXPECT_EQ(chosen.count, c.displays.size());
        EXPECT_EQ(chosen.header, elementStarts(c.displays)[c.number - 1] + kBitmapArrayHeaderSize);
        EXPECT_EQ(chosen.cxDisplay, c.displays[c.number - 1].cx);
        EXPECT_EQ(chosen.cyDisplay, c.displays[c.number - 1].cy);
    }
}

struct ChainEndCase {
    const char* name;
    // Alters the image of an array for 640 x 480, then any display.
    std::function<void(Bytes&)> damage;
    unsigned count;
};

// Writes the low byte first, as the record's fields are stored; at + 3 must lie inside the image.
void putLe32(Bytes& image, size_t at, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(BitmapArray, TheChainEndsWhereItsNextElementCannotBeRead) {
    const size_t second = elementStarts({{640, 480}, {0, 0}})[1];
    // 14 + 26 + 48 = 88, the 48 being 16 colours of 3 bytes. Cutting the image to 60 bytes
    // therefore loses this field, and planes 5 times 4 bits = 20 exceeds kMaxPlaneBits.
    const size_t lengthOfData = kBitmapArrayHeaderSize + 26 + 48;  // of the first element
    const ChainEndCase cases[] = {
        {"as stored", [](Bytes&) {}, 2},
        {"offNext 0 ends it, whatever follows", [](Bytes& image) { putLe32(image, 6, 0); }, 1},
        {"no array header next", [&](Bytes& image) { image[second + 1] = 'M'; }, 1},
        {"no bitmap header in the next element", [&](Bytes& image) { image[second + 14] = 'X'; }, 1},
        {"next element's bitmap header in the plain file form", [&](Bytes& image) { image[second + 14] = 'B'; }, 2},
        {"next element cut by the end of the file", [&](Bytes& image) { image.resize(second + 30); }, 1},
        {"lengthOfData past the end of the file", [&](Bytes& image) { putLe32(image, lengthOfData, 0xFFFFFFF0u); }, 1},
        {"first element's planes times bits unusable: its end is unknown",
         [](Bytes& image) { image[kBitmapArrayHeaderSize + 22] = 5; }, 1},
        {"the file ends before the first element's data record", [](Bytes& image) { image.resize(60); }, 1},
    };
    for (const ChainEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = arrayOf({{640, 480}, {0, 0}});
        // Must come before the reader is made, which is given the image's pointer and size, and
        // some cases shrink the image.
        c.damage(image);
        ByteReader reader(image.data(), image.size());
        BitmapArrayElement chosen = chooseBitmapArrayElement(reader, 0);
        EXPECT_EQ(chosen.count, c.count);
        EXPECT_EQ(chosen.number, c.count);  // the form for any display, when the chain reaches it
    }
}

TEST(BitmapArray, ALongChainIsReadAsFarAsItsLimit) {
    std::vector<Display> displays(kMaxBitmapArrayElements + 6, Display{640, 480});
    // The 0 x 0 form is element 70, beyond the limit of 64; the 64 read are equal, so the first
    // stays chosen.
    displays.back() = {0, 0};
    Bytes image = arrayOf(displays);
    ByteReader reader(image.data(), image.size());
    BitmapArrayElement chosen = chooseBitmapArrayElement(reader, 0);
    EXPECT_EQ(chosen.count, kMaxBitmapArrayElements);
    EXPECT_EQ(chosen.number, 1u);
}

TEST(BitmapArray, AnArrayHeaderCutShortStillNamesItsFirstElement) {
    Bytes image = testing::makeBitmapArrayHeader(RawBitmapArrayHeader{});
    // Leaves only three of the four offNext bytes and no display size. The returned header, 14,
    // lies past the image's end, so a caller must check it before reading there.
    image.resize(9);
    ByteReader reader(image.data(), image.size());
    ASSERT_TRUE(isBitmapArray(reader, 0));
    BitmapArrayElement chosen = chooseBitmapArrayElement(reader, 0);
    EXPECT_EQ(chosen.header, kBitmapArrayHeaderSize);
    EXPECT_EQ(chosen.number, 1u);
    EXPECT_EQ(chosen.count, 1u);
}

}  // namespace
}  // namespace tolvane
