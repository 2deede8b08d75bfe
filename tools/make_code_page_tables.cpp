// Writes the code page tables of src/text from the C library's converters
// (iconv), so that the program carries them and converts the same way on
// every system. Run it where iconv knows every page below:
//
//   c++ -std=c++20 -O2 -o /tmp/make_code_page_tables tools/make_code_page_tables.cpp
//   /tmp/make_code_page_tables src/text
//
// It writes single_byte_tables.h (the bytes 0x80..0xFF of every page) and
// double_byte_tables.cpp (the two-byte characters of the DBCS pages).
// text/code_page_test.cpp compares the tables with iconv again at run time.

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kReplacement = 0xFFFD;
constexpr int kFirstTrail = 0x40;
constexpr int kTrailCount = 0xFF - kFirstTrail;  // 0x40..0xFE

struct Page {
    int number;
    const char* converter;  // iconv's name; the nearest one where iconv has no twin
    bool doubleByte;
};

// Every code page the program reads, in the order -c lists them.
const Page kPages[] = {
    {850, "IBM850", false},  {437, "IBM437", false},  {852, "IBM852", false},   {855, "IBM855", false},
    {857, "IBM857", false},  {860, "IBM860", false},  {861, "IBM861", false},   {862, "IBM862", false},
    {863, "IBM863", false},  {864, "IBM864", false},  {865, "IBM865", false},   {866, "IBM866", false},
    {869, "IBM869", false},  {874, "IBM874", false},  {1004, "IBM1004", false}, {1250, "CP1250", false},
    {1251, "CP1251", false}, {1252, "CP1252", false}, {1253, "CP1253", false},  {1254, "CP1254", false},
    {1255, "CP1255", false}, {1256, "CP1256", false}, {1257, "CP1257", false},  {932, "IBM932", true},
    {942, "IBM943", true},   {943, "IBM943", true},   {949, "CP949", true},     {950, "CP950", true},
    {1381, "GBK", true},     {1386, "GBK", true},
};

// Converts a byte sequence to one UTF-16 code unit; kReplacement when iconv
// refuses it, leaves bytes over or gives more than one character.
uint16_t convert(iconv_t converter, const std::string& bytes) {
    char output[8];
    char* in = const_cast<char*>(bytes.data());
    char* out = output;
    size_t inLeft = bytes.size();
    size_t outLeft = sizeof output;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return kReplacement;
    if (inLeft != 0 || sizeof output - outLeft != 2) return kReplacement;
    const uint16_t unit =
        static_cast<uint16_t>(static_cast<uint8_t>(output[0]) | (static_cast<uint8_t>(output[1]) << 8));
    if (unit >= 0xD800 && unit <= 0xDFFF) return kReplacement;
    return unit;
}

iconv_t openConverter(const char* name) {
    iconv_t converter = iconv_open("UTF-16LE", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::cerr << "iconv does not know " << name << "\n";
        std::exit(1);
    }
    return converter;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// A UTF-16 string literal that shows the characters themselves where that is
// safe in any editor (ideographs, Hangul, kana, full-width forms, U+FFFD) and
// escapes every other code unit.
std::string literal(const std::vector<uint16_t>& units) {
    auto plain = [](uint16_t u) {
        return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
            (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xFF01 && u <= 0xFF5E) || u == 0xFFFD;
    };
    std::string text = "u\"";
    for (uint16_t u : units) {
        char part[16];
        if (plain(u)) {
            if (u < 0x800) {
                text += static_cast<char>(0xC0 | (u >> 6));
                text += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                text += static_cast<char>(0xE0 | (u >> 12));
                text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (u & 0x3F));
            }
        } else if (u >= 0xA0) {
            std::snprintf(part, sizeof part, "\\u%04X", u);
            text += part;
        } else {
            // A hex escape ends only where the literal ends.
            std::snprintf(part, sizeof part, "\\x%02X\" u\"", u);
            text += part;
        }
    }
    return text + "\"";
}

std::string hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string mask(const bool (&bytes)[256]) {
    std::string text = "{";
    for (int word = 0; word < 4; ++word) {
        uint64_t bits = 0;
        for (int bit = 0; bit < 64; ++bit)
            if (bytes[word * 64 + bit]) bits |= uint64_t{1} << bit;
        char part[32];
        std::snprintf(part, sizeof part, "%s0x%016llXull", word ? ", " : "", static_cast<unsigned long long>(bits));
        text += part;
    }
    return text + "}";
}

// The two-byte characters of one converter: which bytes lead, which follow,
// and one row of code points per lead byte.
struct DoubleByteSet {
    bool lead[256] = {};
    bool trail[256] = {};
    std::vector<std::vector<uint16_t>> rows;
};

DoubleByteSet readDoubleBytes(iconv_t converter) {
    DoubleByteSet set;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        std::vector<uint16_t> row(kTrailCount, kReplacement);
        bool any = false;
        for (int trail = kFirstTrail; trail < 0xFF; ++trail) {
            std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            uint16_t unit = convert(converter, pair);
            if (unit == kReplacement) continue;
            row[trail - kFirstTrail] = unit;
            set.trail[trail] = true;
            any = true;
        }
        if (!any) continue;
        set.lead[lead] = true;
        set.rows.push_back(row);
    }
    return set;
}

std::string identifier(const char* converter) {
    std::string name;
    for (const char* c = converter; *c; ++c) name += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    return name;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_code_page_tables OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::map<std::string, DoubleByteSet> doubleBytes;

    std::ostringstream single;
    single << "#pragma once\n"
              "// Generated by tools/make_code_page_tables.cpp from the C library's converters;\n"
              "// do not edit. The bytes 0x80..0xFF of every code page the program reads.\n\n"
              "#include \"text/code_page_data.h\"\n\n"
              "namespace tolvane::code_page_data {\n\n"
              "inline constexpr SingleByteHalf singleByteHalves[] = {\n";
    for (const Page& page : kPages) {
        iconv_t converter = openConverter(page.converter);
        if (page.doubleByte && !doubleBytes.count(page.converter))
            doubleBytes[page.converter] = readDoubleBytes(converter);
        single << "    {" << page.number << ", \"" << page.converter << "\", " << (page.doubleByte ? "true" : "false")
               << ", {\n";
        for (int byte = 0x80; byte < 0x100; ++byte) {
            bool lead = page.doubleByte && doubleBytes[page.converter].lead[byte];
            uint16_t unit = lead ? kReplacement : convert(converter, std::string(1, static_cast<char>(byte)));
            if (byte % 8 == 0) single << "        ";
            single << hex4(unit) << ",";
            single << (byte % 8 == 7 ? "  // " + hex2(byte - 7) + "\n" : " ");
        }
        single << "    }},\n";
        iconv_close(converter);
    }
    single << "};\n\n}  // namespace tolvane::code_page_data\n";
    writeFile(folder + "/single_byte_tables.h", single.str());

    std::ostringstream pairs;
    pairs << "// Generated by tools/make_code_page_tables.cpp from the C library's converters;\n"
             "// do not edit. The two-byte characters of the DBCS code pages: one row per\n"
             "// lead byte, one code point per trail byte 0x40..0xFE, U+FFFD where the pair\n"
             "// means nothing.\n\n"
             "#include \"text/code_page_data.h\"\n\n"
             "namespace tolvane::code_page_data {\n\nnamespace {\n";
    for (const auto& [converter, set] : doubleBytes) {
        pairs << "\nconst char16_t " << identifier(converter.c_str()) << "Rows[][" << kTrailCount + 1 << "] = {\n";
        int row = 0;
        for (int lead = 0x80; lead < 0x100; ++lead) {
            if (!set.lead[lead]) continue;
            pairs << "    // lead byte " << hex2(lead) << "\n";
            const std::vector<uint16_t>& units = set.rows[static_cast<size_t>(row++)];
            for (size_t k = 0; k < units.size(); k += 48) {
                std::vector<uint16_t> part(units.begin() + static_cast<long>(k),
                                           units.begin() + static_cast<long>(std::min(k + 48, units.size())));
                pairs << "    " << literal(part) << (k + 48 >= units.size() ? ",\n" : "\n");
            }
        }
        pairs << "};\n";
    }
    pairs << "\n}  // namespace\n\nconst DoubleByteSet doubleByteSets[] = {\n";
    for (const auto& [converter, set] : doubleBytes) {
        pairs << "    {\"" << converter << "\",\n     " << mask(set.lead) << ",\n     " << mask(set.trail) << ",\n     "
              << identifier(converter.c_str()) << "Rows, " << set.rows.size() << "},\n";
    }
    pairs << "};\nconst size_t doubleByteSetCount = " << doubleBytes.size()
          << ";\n\n}  // namespace tolvane::code_page_data\n";
    writeFile(folder + "/double_byte_tables.cpp", pairs.str());
    return 0;
}
