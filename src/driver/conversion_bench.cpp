// Conversion speed on the largest real books and on a large book made with the
// book builder, beside an I/O floor measured in the same run: reading the same
// input files and writing as many bytes into as many files as the conversion
// wrote.
//
//   conversion_bench [BOOKS] [--runs N] [--keep]
//
// BOOKS is a folder of book folders (default ../shared/books); without it only
// the built book is converted. Every conversion runs in a fresh process (this
// program started again with --convert), so that its peak memory is its own;
// the conversion itself runs in that process through runProgram, with the
// console going to /dev/null. Each case is run N times (default 3) and the
// fastest run of the conversion and of the floor is shown.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bitmap_record.h"
#include "book_builder.h"
#include "slot_text.h"
#include "driver/run_context.h"
#include "driver/run_driver.h"

namespace fs = std::filesystem;

using tolvane::testing::addMonospaceLine;
using tolvane::testing::addWords;
using tolvane::testing::BitmapSpec;
using tolvane::testing::BookBuilder;
using tolvane::testing::Bytes;
using tolvane::testing::IndexEntrySpec;
using tolvane::testing::SlotWriter;
using tolvane::testing::u16Bytes;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int resultFd = 3;  // where a converting child reports its time

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool isBookFile(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".inf" || extension == ".hlp";
}

// ---------------------------------------------------------------------------
// The built book: thousands of panels with paragraphs, emphasis, links, lists,
// box-drawn tables in example blocks, program examples and a few hundred
// bitmaps.

class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint64_t state_;
};

enum : uint8_t {
    leftMargin = 0x02,
    style = 0x04,
    crossReference = 0x05,
    linkEnd = 0x08,
    exampleBegin = 0x0B,
    exampleEnd = 0x0C,
    bitmapEscape = 0x0E,
    foreground = 0x13,
    font = 0x19,
};

// Writes the text of one panel into as many slots as its words need: a slot's
// local dictionary holds at most 250 distinct words.
class PanelText {
public:
    PanelText(BookBuilder& book, std::unordered_map<std::string, uint16_t>& words) : book_(book), words_(words) {
        writer_.emplace(book_);
    }

    PanelText& word(const std::string& text) {
        auto known = words_.find(text);
        uint16_t global = known != words_.end() ? known->second : (words_[text] = book_.addWord(text));
        auto found = local_.find(global);
        if (found == local_.end()) {
            if (local_.size() >= 250) nextSlot();
            auto& dictionary = writer_->slot().localDict;
            found = local_.emplace(global, static_cast<uint8_t>(dictionary.size())).first;
            dictionary.push_back(global);
        }
        writer_->byte(found->second);
        return *this;
    }
    PanelText& escape(uint8_t code, const Bytes& args = {}) {
        writer_->escape(code, args);
        return *this;
    }
    PanelText& paragraph() {
        writer_->paragraph();
        return *this;
    }
    PanelText& lineBreak() {
        writer_->lineBreak();
        return *this;
    }
    PanelText& blank() {
        writer_->blank();
        return *this;
    }
    std::vector<uint16_t> finish() {
        nextSlot();
        return slots_;
    }

private:
    void nextSlot() {
        if (!writer_->slot().text.empty()) slots_.push_back(writer_->add());
        writer_.emplace(book_);
        local_.clear();
    }

    BookBuilder& book_;
    std::unordered_map<std::string, uint16_t>& words_;
    std::optional<SlotWriter> writer_;
    std::unordered_map<uint16_t, uint8_t> local_;
    std::vector<uint16_t> slots_;
};

class BookMaker {
public:
    BookMaker(int panels, int bitmaps) : panels_(panels), bitmaps_(bitmaps), noise_(20240611) {
        static const char* const syllables[] = {"ka", "lo", "mir", "ten", "vas", "du", "pre", "sol", "qui", "ne",
                                                "ram", "bo", "tis", "gle", "win", "dow", "pro", "cess", "ing", "at"};
        for (int n = 0; n < 3000; ++n) {
            std::string w;
            int parts = 1 + static_cast<int>(noise_.below(4));
            for (int k = 0; k < parts; ++k) w += syllables[noise_.below(20)];
            if (n % 11 == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
            if (n % 9 == 0) w += ".";
            else if (n % 13 == 0) w += ",";
            vocabulary_.push_back(w);
        }
    }

    Bytes build() {
        book_.title = "Built benchmark book";
        book_.addFont({"System Proportional", 0, 0, 850});
        book_.addFont({"Courier", 12, 8, 850});
        for (int n = 0; n < bitmaps_; ++n) bitmapOffsets_.push_back(book_.addBitmapRecord(makeBitmap(n)));
        int nextBitmap = 0;
        for (int p = 0; p < panels_; ++p) {
            PanelText text(book_, words_);
            prose(text, 40 + noise_.below(60));
            words(text, "See also");
            text.escape(crossReference, u16Bytes(static_cast<uint16_t>(noise_.below(static_cast<uint32_t>(panels_)))));
            prose(text, 2 + noise_.below(3));
            text.escape(linkEnd).word("for").word("details.").paragraph();
            if (p % 3 == 0) list(text, p % 2 == 0);
            if (p % 4 == 1) table(text);
            if (p % 7 == 2) example(text);
            if (nextBitmap < bitmaps_ && p % std::max(1, panels_ / bitmaps_) == 0)
                text.escape(bitmapEscape, bitmapArgs(nextBitmap++ % 3 == 0 ? 0x04 : 0x00));
            prose(text, 30 + noise_.below(50));
            uint8_t level = p % 25 == 0 ? 1 : p % 5 == 0 ? 2 : 3;
            book_.addPanel("Topic " + std::to_string(p) + " " + vocabulary_[noise_.below(3000)], level, text.finish());
            if (p % 2 == 0)
                book_.addIndexEntry(IndexEntrySpec{1, false, static_cast<uint16_t>(p), vocabulary_[noise_.below(3000)]});
        }
        return book_.build();
    }

private:
    Bytes bitmapArgs(uint8_t flags) {
        uint32_t offset = bitmapOffsets_[bitmapUse_++ % bitmapOffsets_.size()];
        return tolvane::testing::bitmapArgs(flags, offset);
    }

    void prose(PanelText& text, uint32_t count) {
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t roll = noise_.below(40);
            if (roll == 0) {
                text.escape(style, {2}).word(vocabulary_[noise_.below(3000)]).escape(style, {0});
            } else if (roll == 1) {
                text.escape(foreground, {2}).word(vocabulary_[noise_.below(3000)]).escape(foreground, {0});
            } else if (roll == 2) {
                text.escape(font, {1}).word(vocabulary_[noise_.below(3000)]).escape(font, {0});
            } else {
                // Words cluster like the words of a real text: a panel uses
                // a few hundred of them.
                text.word(vocabulary_[(window_ + noise_.below(200)) % 3000]);
            }
        }
        window_ = (window_ + 37) % 3000;
    }

    void words(PanelText& text, const std::string& spaced) { addWords(text, spaced); }

    void list(PanelText& text, bool numbered) {
        text.lineBreak();
        int items = 3 + static_cast<int>(noise_.below(4));
        for (int n = 1; n <= items; ++n) {
            text.lineBreak().escape(leftMargin, {2});
            text.word(numbered ? std::to_string(n) + "." : "\x07");
            text.escape(leftMargin, {static_cast<uint8_t>(numbered ? 6 : 4)});
            prose(text, 6 + noise_.below(20));
        }
        text.lineBreak().escape(leftMargin, {0}).paragraph();
    }

    void monospaceLine(PanelText& text, const std::string& line) { addMonospaceLine(text, line); }

    // A box-drawn grid in code page 850 bytes.
    void table(PanelText& text) {
        int columns = 3 + static_cast<int>(noise_.below(2));
        int rows = 3 + static_cast<int>(noise_.below(6));
        const int width = 14;
        auto rule = [&](char left, char middle, char right) {
            std::string line(1, left);
            for (int c = 0; c < columns; ++c) {
                line += std::string(width, '\xC4');
                line += c + 1 < columns ? middle : right;
            }
            return line;
        };
        text.escape(exampleBegin);
        monospaceLine(text, rule('\xDA', '\xC2', '\xBF'));
        for (int r = 0; r < rows; ++r) {
            if (r > 0) monospaceLine(text, rule('\xC3', '\xC5', '\xB4'));
            std::string line = "\xB3";
            for (int c = 0; c < columns; ++c) {
                std::string cell(1, ' ');
                cell += vocabulary_[noise_.below(3000)].substr(0, width - 2);
                cell.resize(width, ' ');
                line += cell + "\xB3";
            }
            monospaceLine(text, line);
        }
        monospaceLine(text, rule('\xC0', '\xC1', '\xD9'));
        text.escape(exampleEnd);
    }

    void example(PanelText& text) {
        text.escape(exampleBegin);
        int lines = 4 + static_cast<int>(noise_.below(10));
        for (int n = 0; n < lines; ++n) {
            std::string line(static_cast<size_t>(2 * (n % 4)), ' ');
            line += vocabulary_[noise_.below(3000)] + " = " + vocabulary_[noise_.below(3000)] + "(" +
                    std::to_string(n) + ");";
            monospaceLine(text, line);
        }
        text.escape(exampleEnd);
    }

    // Pictures of the kinds books hold: 1-bit line art, 4-bit diagrams, 8-bit
    // screen shots and a few true-colour images.
    Bytes makeBitmap(int n) {
        BitmapSpec spec;
        static const uint16_t depths[] = {1, 4, 8, 4, 8, 24};
        spec.cBitCount = depths[n % 6];
        spec.cx = static_cast<uint16_t>(64 + noise_.below(340));
        spec.cy = static_cast<uint16_t>(48 + noise_.below(250));
        uint32_t colours = spec.cBitCount == 24 ? 0 : 1u << spec.cBitCount;
        for (uint32_t c = 0; c < colours; ++c) spec.palette.push_back((c * 0x3B17D1u) & 0xFFFFFF);
        spec.pixels.assign(static_cast<size_t>(spec.cx) * spec.cy, 0);
        // A background (a gentle gradient in true colour) and a few filled boxes.
        uint32_t boxes = 4 + noise_.below(12);
        std::vector<std::array<uint32_t, 5>> shapes;
        for (uint32_t b = 0; b < boxes; ++b)
            shapes.push_back({noise_.below(spec.cx), noise_.below(spec.cy), 8 + noise_.below(spec.cx / 2),
                              6 + noise_.below(spec.cy / 2), noise_.next()});
        for (uint32_t y = 0; y < spec.cy; ++y)
            for (uint32_t x = 0; x < spec.cx; ++x) {
                uint32_t value = spec.cBitCount == 24 ? 0xF0F0F0 - ((x + y) & 0x3F) * 0x010101 : 0;
                for (const auto& s : shapes)
                    if (x >= s[0] && x < s[0] + s[2] && y >= s[1] && y < s[1] + s[3])
                        value = spec.cBitCount == 24 ? s[4] & 0xFFFFFF : s[4] % colours;
                spec.pixels[static_cast<size_t>(y) * spec.cx + x] = value;
            }
        return tolvane::testing::makeBitmapRecord(spec);
    }

    int panels_;
    int bitmaps_;
    Noise noise_;
    BookBuilder book_;
    std::vector<std::string> vocabulary_;
    std::unordered_map<std::string, uint16_t> words_;
    std::vector<uint32_t> bitmapOffsets_;
    size_t bitmapUse_ = 0;
    uint32_t window_ = 0;
};

// ---------------------------------------------------------------------------
// Measuring.

struct Case {
    std::string label;
    std::string input;               // a book file or a folder of books
    std::vector<std::string> files;  // the book files it reads
};

struct OutputFileInfo {
    fs::path relative;
    uintmax_t size;
};

struct Figures {
    double seconds = 1e300;
    double floorSeconds = 1e300;
    long peakKb = 0;
    uintmax_t inputBytes = 0;
    uintmax_t outputBytes = 0;
    size_t files = 0;
    size_t pages = 0;
    int exitCode = 0;
};

std::vector<OutputFileInfo> listOutput(const fs::path& root, uintmax_t& bytes, size_t& pages) {
    std::vector<OutputFileInfo> files;
    bytes = 0;
    pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files.push_back({fs::relative(entry.path(), root), entry.file_size()});
        bytes += files.back().size;
        if (entry.path().extension() == ".html") ++pages;
    }
    return files;
}

// Starts this program again to convert one input; returns the conversion's
// seconds (negative on failure) and its peak resident memory.
double convertInChild(const std::string& input, const fs::path& output, long& peakKb, int& exitCode) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        if (fds[1] != resultFd) {
            dup2(fds[1], resultFd);
            close(fds[1]);
        }
        const char* argv[] = {"conversion_bench", "--convert", input.c_str(), output.c_str(), nullptr};
        execv("/proc/self/exe", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (report.empty()) return -1;
    return std::atof(report.c_str());
}

// The floor: read every input file whole, then write a file of the same size
// for every file the conversion wrote, in the same folders.
double ioFloor(const Case& c, const std::vector<OutputFileInfo>& outputs, const fs::path& root) {
    static std::vector<char> payload;
    uintmax_t largest = 0;
    for (const auto& file : outputs) largest = std::max(largest, file.size);
    if (payload.size() < largest) payload.assign(static_cast<size_t>(largest), 'x');
    auto start = Clock::now();
    std::vector<char> data;
    for (const std::string& path : c.files) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) continue;
        std::fseek(in, 0, SEEK_END);
        long size = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        data.resize(static_cast<size_t>(std::max(size, 0L)));
        size_t got = std::fread(data.data(), 1, data.size(), in);
        std::fclose(in);
        if (got != data.size()) std::fprintf(stderr, "short read of %s\n", path.c_str());
    }
    fs::path lastFolder;
    for (const auto& file : outputs) {
        fs::path target = root / file.relative;
        if (target.parent_path() != lastFolder) {
            lastFolder = target.parent_path();
            fs::create_directories(lastFolder);
        }
        std::FILE* out = std::fopen(target.c_str(), "w");
        if (!out) continue;
        std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
        std::fwrite(payload.data(), 1, static_cast<size_t>(file.size), out);
        std::fclose(out);
    }
    return secondsSince(start);
}

Figures measure(const Case& c, const fs::path& work, int runs) {
    Figures f;
    for (const std::string& path : c.files) f.inputBytes += fs::file_size(path);
    fs::create_directories(work);
    for (int run = 0; run < runs; ++run) {
        fs::path output = work / ("out-" + std::to_string(run));
        fs::path floor = work / ("floor-" + std::to_string(run));
        fs::remove_all(output);
        fs::remove_all(floor);
        long peak = 0;
        double seconds = convertInChild(c.input, output, peak, f.exitCode);
        if (seconds < 0 || f.exitCode != 0) {
            std::fprintf(stderr, "%s: conversion failed (exit %d)\n", c.label.c_str(), f.exitCode);
            if (f.exitCode == 0) f.exitCode = 1;
            return f;
        }
        f.seconds = std::min(f.seconds, seconds);
        f.peakKb = std::max(f.peakKb, peak);
        if (!fs::is_directory(output)) {
            std::fprintf(stderr, "%s: the conversion wrote nothing\n", c.label.c_str());
            f.exitCode = 1;
            return f;
        }
        std::vector<OutputFileInfo> outputs = listOutput(output, f.outputBytes, f.pages);
        f.files = outputs.size();
        f.floorSeconds = std::min(f.floorSeconds, ioFloor(c, outputs, floor));
        fs::remove_all(output);
        fs::remove_all(floor);
    }
    return f;
}

int convertMain(const char* input, const char* output) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    tolvane::RunContext ctx;
    if (quiet) ctx.console = tolvane::Console(quiet);
    const char* argv[] = {"tolvane", input, output};
    auto start = Clock::now();
    int code = tolvane::runProgram(3, argv, ctx);
    double seconds = secondsSince(start);
    char report[64];
    int length = std::snprintf(report, sizeof report, "%.6f\n", seconds);
    if (write(resultFd, report, static_cast<size_t>(length)) != length) return 2;
    return code;
}

void printRow(const std::string& label, const Figures& f) {
    const double mb = 1e6;
    const double inputMb = static_cast<double>(f.inputBytes) / mb;
    const double outputMb = static_cast<double>(f.outputBytes) / mb;
    const double pages = static_cast<double>(f.pages);
    std::printf("%-28s %8.2f %7zu %7zu %8.2f | %7.3f %8.1f %8.0f %8.1f %7.1f | %7.3f %8.1f %8.0f %8.1f | %5.0f%%\n",
                label.c_str(), inputMb, f.pages, f.files, outputMb, f.seconds, inputMb / f.seconds, pages / f.seconds,
                outputMb / f.seconds, static_cast<double>(f.peakKb) / 1024.0, f.floorSeconds, inputMb / f.floorSeconds,
                pages / f.floorSeconds, outputMb / f.floorSeconds, 100.0 * f.floorSeconds / f.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return convertMain(argv[2], argv[3]);

    std::string books = "../shared/books";
    int runs = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep") keep = true;
        else if (!arg.empty() && arg[0] != '-') books = arg;
        else {
            std::fprintf(stderr, "usage: conversion_bench [BOOKS] [--runs N] [--keep]\n");
            return 2;
        }
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/conversion-bench.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path work = pattern;

    std::vector<Case> cases;
    std::error_code error;
    if (fs::is_directory(books, error)) {
        // The five largest books, one by one, and the folder with the most
        // bytes of books as one directory run.
        std::vector<std::pair<uintmax_t, fs::path>> all;
        std::vector<std::pair<uintmax_t, fs::path>> folders;
        for (const auto& folder : fs::directory_iterator(books)) {
            if (!folder.is_directory()) continue;
            uintmax_t total = 0;
            for (const auto& file : fs::directory_iterator(folder.path()))
                if (file.is_regular_file() && isBookFile(file.path())) {
                    all.push_back({file.file_size(), file.path()});
                    total += file.file_size();
                }
            folders.push_back({total, folder.path()});
        }
        std::sort(all.rbegin(), all.rend());
        std::sort(folders.rbegin(), folders.rend());
        for (size_t n = 0; n < all.size() && n < 5; ++n)
            cases.push_back({all[n].second.filename().string(), all[n].second.string(), {all[n].second.string()}});
        if (!folders.empty()) {
            Case folder{folders[0].second.filename().string() + "/ (directory run)", folders[0].second.string(), {}};
            for (const auto& file : fs::directory_iterator(folders[0].second))
                if (file.is_regular_file() && isBookFile(file.path())) folder.files.push_back(file.path().string());
            std::sort(folder.files.begin(), folder.files.end());
            cases.push_back(folder);
        }
    } else {
        std::printf("No books at %s: only the built book is converted.\n", books.c_str());
    }

    constexpr int builtPanels = 4000;
    constexpr int builtBitmaps = 300;
    fs::path built = work / "built" / "benchbook.inf";
    fs::create_directories(built.parent_path());
    {
        Bytes image = BookMaker(builtPanels, builtBitmaps).build();
        std::FILE* out = std::fopen(built.c_str(), "wb");
        if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", built.c_str());
            return 1;
        }
    }
    cases.push_back({"built book (" + std::to_string(builtPanels) + " panels)", built.string(), {built.string()}});

    std::printf("Conversion speed, fastest of %d runs; peak memory of the converting process.\n", runs);
    std::printf("Floor: reading the same input files and writing as many bytes into as many files.\n\n");
    std::printf("%-28s %8s %7s %7s %8s | %7s %8s %8s %8s %7s | %7s %8s %8s %8s | %6s\n", "", "input", "", "output",
                "output", "convert", "", "", "", "peak", "floor", "", "", "", "speed");
    std::printf("%-28s %8s %7s %7s %8s | %7s %8s %8s %8s %7s | %7s %8s %8s %8s | %6s\n", "case", "MB", "pages",
                "files", "MB", "s", "in MB/s", "pages/s", "out MB/s", "MB", "s", "in MB/s", "pages/s", "out MB/s",
                "/floor");
    std::fflush(stdout);
    int status = 0;
    for (const Case& c : cases) {
        fs::path caseWork = work / "case";
        Figures f = measure(c, caseWork, runs);
        fs::remove_all(caseWork);
        if (f.exitCode != 0) {
            status = 1;
            continue;
        }
        printRow(c.label, f);
        std::fflush(stdout);
    }
    if (keep) std::printf("\nThe built book is kept in %s\n", built.parent_path().c_str());
    else fs::remove_all(work);
    return status;
}
