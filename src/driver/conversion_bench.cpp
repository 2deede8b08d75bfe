// Conversion speed on the largest real books, on a large book made with the
// book builder and on a built book holding one photo, each with -j1 (one
// thing at a time) and with the default number of jobs, beside an I/O floor
// measured in the same run: reading the same input files and writing as
// many bytes into as many files as the conversion wrote. Then the goals.
//
//   conversion_bench [BOOKS] [--runs N] [--only LABEL] [--keep]
//
// BOOKS is a folder of book folders (default ../shared/books); without it only
// the built books are converted. --only runs the cases whose label starts
// with LABEL, or with one of several separated by commas ("100 small,600 small"). Every conversion runs in a fresh process (this
// program started again with --convert), so that its peak memory is its own;
// the conversion itself runs in that process through runProgram, with the
// console going to /dev/null. Each case is run N times (default 3) and the
// fastest run of the conversion and of the floor is shown. The largest books
// are then converted again with -M (the reading site), beside the plain
// conversion, with the size of the site and of its search index. The folder
// of 600 small books is also converted with update runs (-u): unchanged,
// and after one of its books changed; the folder of 5,000 shows how time and
// memory grow with the number of books.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench_pictures.h"
#include "bitmap_record.h"
#include "book_builder.h"
#include "driver/run_context.h"
#include "driver/run_driver.h"
#include "sample_books.h"
#include "slot_text.h"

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
        static const char* const syllables[] = {"ka",  "lo", "mir", "ten", "vas", "du",  "pre", "sol",  "qui", "ne",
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
                book_.addIndexEntry(
                    IndexEntrySpec{1, false, static_cast<uint16_t>(p), vocabulary_[noise_.below(3000)]});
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
    std::string input;                   // a book file or a folder of books
    std::vector<std::string> files;      // the book files it reads
    std::vector<std::string> options{};  // before the input, such as -M
};

struct OutputFileInfo {
    fs::path relative;
    uintmax_t size;
};

struct Figures {
    double seconds = 1e300;             // with -j1
    double parallelSeconds = 1e300;     // with the default number of jobs
    double parallelCpuSeconds = 1e300;  // processor time of all its threads (and the process start)
    double floorSeconds = 1e300;
    long peakKb = 0;
    long parallelPeakKb = 0;
    uintmax_t inputBytes = 0;
    uintmax_t outputBytes = 0;
    size_t files = 0;
    size_t pages = 0;
    int exitCode = 0;
    uintmax_t searchIndexBytes = 0;  // the reading site's "<book>_search.js" files
    uintmax_t epubBytes = 0;         // the e-books of -E
    double largestEpubShare = 0;     // the largest of a book's e-book against the rest of its folder
};

std::vector<OutputFileInfo> listOutput(const fs::path& root, Figures& f) {
    std::vector<OutputFileInfo> files;
    f.outputBytes = 0;
    f.pages = 0;
    f.searchIndexBytes = 0;
    f.epubBytes = 0;
    // By book folder (the first part of the path; "" for a single book):
    // its e-book's bytes and those of everything else in it.
    std::map<std::string, std::pair<uintmax_t, uintmax_t>> books;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files.push_back({fs::relative(entry.path(), root), entry.file_size()});
        f.outputBytes += files.back().size;
        if (entry.path().extension() == ".html") ++f.pages;
        std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.ends_with("_search.js")) f.searchIndexBytes += files.back().size;
        const fs::path& relative = files.back().relative;
        std::string book = relative.has_parent_path() ? relative.begin()->string() : "";
        if (entry.path().extension() == ".epub") {
            f.epubBytes += files.back().size;
            books[book].first += files.back().size;
        } else {
            books[book].second += files.back().size;
        }
    }
    f.largestEpubShare = 0;
    for (const auto& [book, bytes] : books)
        if (bytes.first && bytes.second)
            f.largestEpubShare =
                std::max(f.largestEpubShare, static_cast<double>(bytes.first) / static_cast<double>(bytes.second));
    return files;
}

// Starts this program again to convert one input; returns the conversion's
// seconds (negative on failure), its peak resident memory and, when asked,
// the number of books it converted (an update run leaves the others).
double convertInChild(const std::string& jobs, const Case& c, const fs::path& output, long& peakKb, int& exitCode,
                      double& cpuSeconds, int* booksConverted = nullptr) {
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
        std::vector<const char*> argv = {"conversion_bench", "--convert"};
        if (!jobs.empty()) argv.push_back(jobs.c_str());
        for (const std::string& option : c.options) argv.push_back(option.c_str());
        argv.push_back(c.input.c_str());
        argv.push_back(output.c_str());
        argv.push_back(nullptr);
        execv("/proc/self/exe", const_cast<char* const*>(argv.data()));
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
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (report.empty()) return -1;
    if (booksConverted) *booksConverted = std::atoi(report.c_str() + report.find(' ') + 1);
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
        // The default first, then -j1 into the folder whose files the floor copies.
        double cpu = 0;
        double parallel = convertInChild("", c, output, peak, f.exitCode, cpu);
        f.parallelCpuSeconds = std::min(f.parallelCpuSeconds, cpu);
        f.parallelPeakKb = std::max(f.parallelPeakKb, peak);
        fs::remove_all(output);
        double seconds = parallel < 0 || f.exitCode != 0 ? -1 : convertInChild("-j1", c, output, peak, f.exitCode, cpu);
        if (seconds < 0 || f.exitCode != 0) {
            std::fprintf(stderr, "%s: conversion failed (exit %d)\n", c.label.c_str(), f.exitCode);
            if (f.exitCode == 0) f.exitCode = 1;
            return f;
        }
        f.seconds = std::min(f.seconds, seconds);
        f.parallelSeconds = std::min(f.parallelSeconds, parallel);
        f.peakKb = std::max(f.peakKb, peak);
        if (!fs::is_directory(output)) {
            std::fprintf(stderr, "%s: the conversion wrote nothing\n", c.label.c_str());
            f.exitCode = 1;
            return f;
        }
        std::vector<OutputFileInfo> outputs = listOutput(output, f);
        f.files = outputs.size();
        f.floorSeconds = std::min(f.floorSeconds, ioFloor(c, outputs, floor));
        fs::remove_all(output);
        fs::remove_all(floor);
    }
    return f;
}

// Converts as "tolvane [options] input output" would; arguments holds the
// options, the input and the output.
int convertMain(int count, char** arguments) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    tolvane::RunContext runContext;
    if (quiet) runContext.console = tolvane::Console(quiet);
    std::vector<const char*> argv = {"tolvane"};
    for (int i = 0; i < count; ++i) argv.push_back(arguments[i]);
    auto start = Clock::now();
    int code = tolvane::runProgram(static_cast<int>(argv.size()), argv.data(), runContext);
    double seconds = secondsSince(start);
    char report[64];
    int length = std::snprintf(report, sizeof report, "%.6f %d\n", seconds, runContext.booksConverted);
    if (write(resultFd, report, static_cast<size_t>(length)) != length) return 2;
    return code;
}

void printRow(const std::string& label, const Figures& f) {
    const double mb = 1e6;
    std::printf("%-28s %7.2f %6zu %6zu %7.2f | %7.3f %7.3f %5.2fx | %7.3f %6.0f%% %6.0f%% | %7.1f %7.1f\n",
                label.c_str(), static_cast<double>(f.inputBytes) / mb, f.pages, f.files,
                static_cast<double>(f.outputBytes) / mb, f.seconds, f.parallelSeconds, f.seconds / f.parallelSeconds,
                f.floorSeconds, 100.0 * f.floorSeconds / f.seconds, 100.0 * f.floorSeconds / f.parallelSeconds,
                static_cast<double>(f.peakKb) / 1024.0, static_cast<double>(f.parallelPeakKb) / 1024.0);
}

// The built book holding one photo, and the seconds zlib -1 takes to
// compress its pixels (the fastest of `runs`).
Bytes photoBook(int runs, double& zlibSeconds, double& zlibCpuSeconds) {
    tolvane::testing::Image photo = tolvane::testing::photo();
    BitmapSpec spec;
    spec.cx = static_cast<uint16_t>(tolvane::testing::kPictureWidth);
    spec.cy = static_cast<uint16_t>(tolvane::testing::kPictureHeight);
    spec.cBitCount = 24;
    for (size_t i = 0; i + 2 < photo.rows.size(); i += 3)
        spec.pixels.push_back(uint32_t{photo.rows[i]} << 16 | uint32_t{photo.rows[i + 1]} << 8 | photo.rows[i + 2]);
    Bytes out(compressBound(photo.rows.size()));
    zlibSeconds = 1e300;
    zlibCpuSeconds = 1e300;
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    // It is short: more runs than the conversions get, for a steady fastest.
    for (int run = 0; run < 3 * runs + 5; ++run) {
        uLongf size = out.size();
        auto start = Clock::now();
        const double cpuStart = cpuNow();
        compress2(out.data(), &size, photo.rows.data(), photo.rows.size(), 1);
        zlibCpuSeconds = std::min(zlibCpuSeconds, cpuNow() - cpuStart);
        zlibSeconds = std::min(zlibSeconds, secondsSince(start));
    }
    BookBuilder book;
    book.title = "A photo";
    uint32_t offset = book.addBitmapRecord(tolvane::testing::makeBitmapRecord(spec));
    book.addPanel("Photo", 1,
                  {book.slot().words("A photo:").escape(bitmapEscape, tolvane::testing::bitmapArgs(0, offset)).add()});
    return book.build();
}

fs::path smallBookPath(const fs::path& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "book%04d.inf", n);
    return folder / name;
}

void writeBook(const fs::path& path, const Bytes& image) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out) {
        std::fwrite(image.data(), 1, image.size(), out);
        std::fclose(out);
    }
}

void writeSmallBooks(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int n = 0; n < count; ++n) writeBook(smallBookPath(folder, n), tolvane::testing::smallLibraryBook(n, count));
}

// Update runs (-u) over a folder of small books, each into a fresh output
// folder: the first converts everything, the next (five of them) find
// everything up to date, the last follows a change to one book, made just
// before it. Beside them the changed book converted by itself with the
// folder's index (-R). The fastest of `runs`; before each round the book
// changed in the last round is left alone for a few seconds, as a run takes
// a book's times for its bytes only once they are that old.
struct UpdateFigures {
    double first = 1e300;
    double unchanged = 1e300;
    double oneChanged = 1e300;
    double unchangedCpu = 1e300;  // processor time of all threads
    double oneChangedCpu = 1e300;
    double changedAlone = 1e300;  // the changed book converted by itself, with the folder's index
    int convertedAfterChange = 0;
    int exitCode = 0;
};

UpdateFigures measureUpdate(const Case& c, const fs::path& folder, int count, const fs::path& work, int runs) {
    UpdateFigures f;
    Case update = c;
    update.options = {"-u"};
    const int changed = count / 2;
    Case alone{c.label, smallBookPath(folder, changed).string(), {}, {"-R", folder.string()}};
    for (int run = 0; run < runs && f.exitCode == 0; ++run) {
        if (run > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3200));
        fs::path output = work / "update";
        fs::remove_all(output);
        long peak = 0;
        double cpu = 0;
        f.first = std::min(f.first, convertInChild("", update, output, peak, f.exitCode, cpu));
        for (int again = 0; again < 5; ++again) {
            f.unchanged = std::min(f.unchanged, convertInChild("", update, output, peak, f.exitCode, cpu));
            f.unchangedCpu = std::min(f.unchangedCpu, cpu);
        }
        writeBook(smallBookPath(folder, changed), tolvane::testing::smallLibraryBook(changed, count, run + 1));
        int converted = 0;
        f.oneChanged = std::min(f.oneChanged, convertInChild("", update, output, peak, f.exitCode, cpu, &converted));
        f.oneChangedCpu = std::min(f.oneChangedCpu, cpu);
        f.convertedAfterChange = std::max(f.convertedAfterChange, converted);
        fs::remove_all(output);
        fs::path single = work / "alone";
        fs::remove_all(single);
        f.changedAlone = std::min(f.changedAlone, convertInChild("", alone, single, peak, f.exitCode, cpu));
        fs::remove_all(single);
    }
    writeBook(smallBookPath(folder, changed), tolvane::testing::smallLibraryBook(changed, count));
    return f;
}

struct Goal {
    std::string what;
    double value;
    double bound;
    bool atLeast;  // else at most
    const char* unit;
};

void printGoals(const std::vector<std::pair<std::string, Figures>>& results, double zlibSeconds, double zlibCpuSeconds,
                uintmax_t largestBook, unsigned jobs, const UpdateFigures* update) {
    auto find = [&](const std::string& start) -> const Figures* {
        for (const auto& [label, f] : results)
            if (label.rfind(start, 0) == 0 && f.exitCode == 0) return &f;
        return nullptr;
    };
    std::vector<Goal> goals;
    if (const Figures* folder = find("os2tk45-book/")) {
        goals.push_back(
            {"os2tk45-book/: default against -j1", folder->seconds / folder->parallelSeconds, 1.5, true, "x"});
        goals.push_back({"os2tk45-book/: default against the floor", folder->floorSeconds / folder->parallelSeconds,
                         1.2, true, "x"});
    }
    if (const Figures* book = find("sg244640.inf"))
        goals.push_back(
            {"sg244640.inf: default against its floor", book->floorSeconds / book->parallelSeconds, 0.8, true, "x"});
    const Figures* few = find("100 small books");
    const Figures* many = find("600 small books");
    if (few && many)
        goals.push_back({"600 small books: time per book against 100",
                         (many->parallelSeconds / 600) / (few->parallelSeconds / 100), 1.2, false, "x"});
    const Figures* most = find("5000 small books");
    if (few && most) {
        goals.push_back({"5000 small books: time per book against 100",
                         (most->parallelSeconds / 5000) / (few->parallelSeconds / 100), 1.2, false, "x"});
        goals.push_back({"5000 small books: peak memory a book beyond 100",
                         static_cast<double>(most->parallelPeakKb - few->parallelPeakKb) / 4900, 2.0, false, " KB"});
    }
    if (many && update && update->exitCode == 0) {
        goals.push_back({"600 small books: -u with nothing changed against full",
                         update->unchanged / many->parallelSeconds, 0.05, false, "x"});
        goals.push_back({"600 small books: -u after one changed against full",
                         update->oneChanged / many->parallelSeconds, 0.05 + update->convertedAfterChange / 600.0, false,
                         "x"});
        // The same with the time of the book converted again taken as it
        // converts by itself, with the index of the folder its links need.
        goals.push_back({"  the same, the changed book timed by itself", update->oneChanged / many->parallelSeconds,
                         0.05 + update->changedAlone / many->parallelSeconds, false, "x"});
    }
    if (const Figures* photo = find("photo book")) {
        goals.push_back({"photo book: default against zlib -1 on its pixels", photo->parallelSeconds / zlibSeconds, 2.0,
                         false, "x"});
        // The same in processor time, which other jobs on the machine
        // disturb less; it counts the start of the converting process too.
        goals.push_back({"  the same in processor time", photo->parallelCpuSeconds / zlibCpuSeconds, 2.0, false, "x"});
    }
    long peakKb = 0;
    for (const auto& [label, f] : results) peakKb = std::max({peakKb, f.peakKb, f.parallelPeakKb});
    const double allowedMb = 4.0 * static_cast<double>(largestBook) / (1024.0 * 1024.0) + 64.0 * jobs;
    goals.push_back({"peak memory against 4 x largest book + 64 MB a job",
                     static_cast<double>(peakKb) / 1024.0 / allowedMb, 1.0, false, "x"});
    std::printf("\nGoals (%u jobs by default; zlib -1 on the photo's pixels: %.3f s, %.3f s of processor time):\n",
                jobs, zlibSeconds, zlibCpuSeconds);
    for (const Goal& g : goals)
        std::printf("  %-52s %6.2f%s (goal %s %.2f%s): %s\n", g.what.c_str(), g.value, g.unit,
                    g.atLeast ? "at least" : "at most", g.bound, g.unit,
                    (g.atLeast ? g.value >= g.bound : g.value <= g.bound) ? "holds" : "MISSED");
}

// The reading site beside the plain site: its extra time (at most 30% is the
// aim), the size of the whole site and of the search index per MB of book.
void printReadingSiteRow(const std::string& label, const Figures& plain, const Figures& reading) {
    const double mb = 1e6;
    std::printf("%-28s %8.2f %7zu | %7.3f %7.3f %6.0f%% | %8.2f %8.2f %5.2fx | %8.0f %8.0f\n", label.c_str(),
                static_cast<double>(plain.inputBytes) / mb, plain.pages, plain.seconds, reading.seconds,
                100.0 * (reading.seconds - plain.seconds) / plain.seconds, static_cast<double>(plain.outputBytes) / mb,
                static_cast<double>(reading.outputBytes) / mb,
                static_cast<double>(reading.outputBytes) / static_cast<double>(plain.outputBytes),
                static_cast<double>(reading.searchIndexBytes) / 1e3,
                static_cast<double>(reading.searchIndexBytes) / 1e3 / (static_cast<double>(plain.inputBytes) / mb));
}

int compareReadingSite(const std::vector<Case>& books, const fs::path& work, int runs) {
    std::printf("\nThe reading site (-M) beside the plain site, fastest of %d runs each.\n\n", runs);
    std::printf("%-28s %8s %7s | %7s %7s %7s | %8s %8s %6s | %8s %8s\n", "", "input", "", "plain", "-M", "-M", "plain",
                "-M", "-M", "index", "index KB");
    std::printf("%-28s %8s %7s | %7s %7s %7s | %8s %8s %6s | %8s %8s\n", "case", "MB", "pages", "s", "s", "extra",
                "out MB", "out MB", "/plain", "KB", "/book MB");
    int status = 0;
    for (const Case& book : books) {
        Case reading = book;
        reading.options = {"-M"};
        fs::path caseWork = work / "reading";
        Figures plain = measure(book, caseWork, runs);
        Figures site = measure(reading, caseWork, runs);
        fs::remove_all(caseWork);
        if (plain.exitCode != 0 || site.exitCode != 0) {
            status = 1;
            continue;
        }
        printReadingSiteRow(book.label, plain, site);
        std::fflush(stdout);
    }
    return status;
}

// The e-book (-E) beside the plain site: its extra time with -j1 and with
// the default number of jobs (at most 50 % is the goal for os2tk45-book/),
// and its size against the plain output folder (at most half).
void printEpubRow(const std::string& label, const Figures& plain, const Figures& epub) {
    const double mb = 1e6;
    const double plainMb = static_cast<double>(plain.outputBytes) / mb;
    std::printf("%-28s %7.2f | %7.3f %7.3f %6.0f%% | %7.3f %7.3f %6.0f%% | %8.2f %8.2f %6.2f %6.2f\n", label.c_str(),
                static_cast<double>(plain.inputBytes) / mb, plain.seconds, epub.seconds,
                100.0 * (epub.seconds - plain.seconds) / plain.seconds, plain.parallelSeconds, epub.parallelSeconds,
                100.0 * (epub.parallelSeconds - plain.parallelSeconds) / plain.parallelSeconds, plainMb,
                static_cast<double>(epub.epubBytes) / mb, static_cast<double>(epub.epubBytes) / mb / plainMb,
                epub.largestEpubShare);
}

int compareEpub(const std::vector<Case>& cases, const fs::path& work, int runs) {
    std::printf(
        "\nThe e-book (-E) beside the plain site, fastest of %d runs each; sizes: the plain output, all\n"
        "e-books, their share of it, and the largest share of one book's e-book in its folder.\n\n",
        runs);
    std::printf("%-28s %7s | %7s %7s %7s | %7s %7s %7s | %8s %8s %6s %6s\n", "", "input", "plain", "-E", "-E", "plain",
                "-E", "-E", "plain", "e-books", "", "book");
    std::printf("%-28s %7s | %7s %7s %7s | %7s %7s %7s | %8s %8s %6s %6s\n", "case", "MB", "-j1 s", "-j1 s", "extra",
                "def. s", "def. s", "extra", "out MB", "MB", "/plain", "/plain");
    int status = 0;
    std::vector<Goal> goals;
    for (const Case& book : cases) {
        Case epub = book;
        epub.options = {"-E"};
        fs::path caseWork = work / "epub";
        Figures plain = measure(book, caseWork, runs);
        Figures withEpub = measure(epub, caseWork, runs);
        fs::remove_all(caseWork);
        if (plain.exitCode != 0 || withEpub.exitCode != 0) {
            status = 1;
            continue;
        }
        printEpubRow(book.label, plain, withEpub);
        std::fflush(stdout);
        if (book.label.rfind("os2tk45-book/", 0) == 0) {
            goals.push_back(
                {"os2tk45-book/: -E against plain, -j1", withEpub.seconds / plain.seconds, 1.5, false, "x"});
            goals.push_back({"os2tk45-book/: -E against plain, default",
                             withEpub.parallelSeconds / plain.parallelSeconds, 1.5, false, "x"});
        }
        goals.push_back(
            {book.label + ": largest e-book against its folder", withEpub.largestEpubShare, 0.5, false, "x"});
    }
    std::printf("\nGoals of the e-book:\n");
    for (const Goal& g : goals)
        std::printf("  %-52s %6.2f%s (goal at most %.2f%s): %s\n", g.what.c_str(), g.value, g.unit, g.bound, g.unit,
                    g.value <= g.bound ? "holds" : "MISSED");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--convert") == 0) return convertMain(argc - 2, argv + 2);

    std::string books = "../shared/books";
    int runs = 3;
    bool keep = false;
    std::string only;  // the start of the labels of the cases to run
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else if (arg == "--keep") keep = true;
        else if (!arg.empty() && arg[0] != '-') books = arg;
        else {
            std::fprintf(stderr, "usage: conversion_bench [BOOKS] [--runs N] [--only LABEL] [--keep]\n");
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
    double zlibSeconds = 0, zlibCpuSeconds = 0;
    fs::path photo = work / "built" / "photo.inf";
    {
        Bytes image = photoBook(runs, zlibSeconds, zlibCpuSeconds);
        std::FILE* out = std::fopen(photo.c_str(), "wb");
        if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write %s\n", photo.c_str());
            return 1;
        }
    }
    cases.push_back({"photo book (1600 x 1200)", photo.string(), {photo.string()}});
    for (int count : {100, 600, 5000}) {
        fs::path folder = work / "built" / ("books" + std::to_string(count));
        writeSmallBooks(folder, count);
        Case c{std::to_string(count) + " small books/", folder.string(), {}};
        for (const auto& file : fs::directory_iterator(folder)) c.files.push_back(file.path().string());
        std::sort(c.files.begin(), c.files.end());
        cases.push_back(c);
    }
    uintmax_t largestBook = 0;
    for (const Case& c : cases)
        for (const std::string& file : c.files) largestBook = std::max(largestBook, fs::file_size(file));
    const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    std::printf(
        "Conversion time in s with -j1 and with the default (%u jobs), fastest of %d runs; peak memory\n"
        "of the converting process. Floor: reading the same input files and writing as many bytes into\n"
        "as many files, one after another; /floor: the floor's time over the conversion's.\n\n",
        jobs, runs);
    std::printf("%-28s %7s %6s %6s %7s | %7s %7s %6s | %7s %7s %7s | %7s %7s\n", "", "input", "", "output", "output",
                "-j1", "default", "", "floor", "-j1", "default", "peak MB", "peak MB");
    std::printf("%-28s %7s %6s %6s %7s | %7s %7s %6s | %7s %7s %7s | %7s %7s\n", "case", "MB", "pages", "files", "MB",
                "s", "s", "gain", "s", "/floor", "/floor", "-j1", "default");
    std::fflush(stdout);
    int status = 0;
    std::vector<std::pair<std::string, Figures>> results;
    // --only: labels that start with one of its comma-separated texts.
    std::erase_if(cases, [&](const Case& c) {
        for (size_t start = 0; start <= only.size();) {
            size_t comma = std::min(only.find(',', start), only.size());
            if (c.label.rfind(only.substr(start, comma - start), 0) == 0) return false;
            start = comma + 1;
        }
        return true;
    });
    for (const Case& c : cases) {
        fs::path caseWork = work / "case";
        Figures f = measure(c, caseWork, runs);
        fs::remove_all(caseWork);
        results.push_back({c.label, f});
        if (f.exitCode != 0) {
            status = 1;
            continue;
        }
        printRow(c.label, f);
        std::fflush(stdout);
    }
    // Update runs over the 600 small books, beside their full conversion.
    std::optional<UpdateFigures> update;
    for (const auto& [label, f] : results) {
        if (label.rfind("600 small books", 0) != 0 || f.exitCode != 0) continue;
        const Case& c = *std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.label == label; });
        update = measureUpdate(c, c.input, 600, work, runs);
        if (update->exitCode != 0) {
            status = 1;
            break;
        }
        std::printf(
            "\nUpdate runs (-u) over the 600 small books, fastest of %d runs (default jobs); processor time\n"
            "of all threads (and of starting the process) beside the clock:\n"
            "  full run without -u            %7.3f s             %7.3f s cpu\n"
            "  first -u run                   %7.3f s\n"
            "  -u with nothing changed        %7.3f s  %5.1f %%    %7.3f s cpu  %5.1f %%\n"
            "  -u after one book changed      %7.3f s  %5.1f %%    %7.3f s cpu  %5.1f %%   %d book(s) converted "
            "again\n"
            "  the changed book by itself     %7.3f s  %5.1f %%   (with -R: the folder indexed for its links)\n",
            runs, f.parallelSeconds, f.parallelCpuSeconds, update->first, update->unchanged,
            100 * update->unchanged / f.parallelSeconds, update->unchangedCpu,
            100 * update->unchangedCpu / f.parallelCpuSeconds, update->oneChanged,
            100 * update->oneChanged / f.parallelSeconds, update->oneChangedCpu,
            100 * update->oneChangedCpu / f.parallelCpuSeconds, update->convertedAfterChange, update->changedAlone,
            100 * update->changedAlone / f.parallelSeconds);
    }
    printGoals(results, zlibSeconds, zlibCpuSeconds, largestBook, jobs, update ? &*update : nullptr);
    // The three largest real books (or the built one) again as reading sites.
    std::vector<Case> largest;
    for (const Case& c : cases)
        if (c.files.size() == 1 && largest.size() < 3) largest.push_back(c);
    if (compareReadingSite(largest, work, runs) != 0) status = 1;
    // The folder of the most books and the largest single books as e-books.
    std::vector<Case> withEpub;
    for (const Case& c : cases)
        if (c.label.rfind("os2tk45-book/", 0) == 0 || c.label == "pm3.inf" || c.label == "sg244640.inf")
            withEpub.push_back(c);
    if (withEpub.empty() && !largest.empty()) withEpub.push_back(largest.front());
    if (compareEpub(withEpub, work, runs) != 0) status = 1;
    if (keep) std::printf("\nThe built book is kept in %s\n", built.parent_path().c_str());
    else fs::remove_all(work);
    return status;
}
