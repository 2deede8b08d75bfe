/*
 * Turns a book described in a test into the text the converter makes of it, all in one process.
 * convert() writes the built image into the TempDir, passes the paths to runTolvane() as
 * command-line arguments and notes the output folder, from which the ConvertedBook methods read.
 * That object owns the temporary folder, so the output can be read only while it lives.
 */
#include "conversion_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "driver/run_context.h"
#include "driver/run_driver.h"

namespace tolvane::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // Owner rights come back first, since a folder without them could be neither walked nor
    // emptied. The error_code overloads report failures without throwing, as a destructor must not
    // let an exception out.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto& entry : fs::recursive_directory_iterator(path_, error))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

RunResult runTolvane(const std::vector<std::string>& args, const std::function<void(RunContext&)>& prepare) {
    std::vector<const char*> argv{"tolvane"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::FILE* capture = std::tmpfile();
    if (!capture) throw std::runtime_error("cannot capture the console");
    RunResult result;
    {
        // The context is destroyed at the end of this block, before the capture is rewound, so
        // console output from its destruction is still captured.
        RunContext runContext;
        runContext.console = Console(capture);
        if (prepare) prepare(runContext);
        result.exitCode = runProgram(static_cast<int>(argv.size()), argv.data(), runContext);
    }
    std::fflush(capture);
    std::rewind(capture);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) result.console.append(buffer, n);
    std::fclose(capture);
    return result;
}

RunResult runTolvaneOnTerminal(const std::vector<std::string>& args) {
    return runTolvane(args, [](RunContext& runContext) { runContext.console.setTerminal(true); });
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing " + path + ">";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string currentDirectory() { return fs::current_path().string(); }

std::map<std::string, std::string> readTree(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string text = readFile(entry.path().string());
        // The label is 12 characters long; the text after it goes, while the label and the newline
        // stay. Without a newline the erase count is huge and erase() stops at the end of the
        // text.
        for (size_t at = text.find("Time      : "); at != std::string::npos; at = text.find("Time      : ", at + 1))
            text.erase(at + 12, text.find('\n', at) - (at + 12));
        files[fs::relative(entry.path(), root).string()] = text;
    }
    return files;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ConvertedBook::pageName(size_t i) const {
    char prefix[16];
    // At least three digits: entry 7 looks for "007_L", entry 1000 for "1000_L".
    std::snprintf(prefix, sizeof prefix, "%03zu_L", i);
    for (const std::string& name : listFolder(folder))
        if (name.rfind(prefix, 0) == 0) return name;
    return "<no page " + std::string(prefix) + ">";
}

std::string ConvertedBook::panelBody(size_t i) const {
    std::string html = page(i);
    // The marker with its newline is 7 characters long. "</NAV>\n<P>x\n</BODY>" gives "<P>x"; a
    // missing marker leaves that side uncut, so readFile's text for a missing page comes back
    // whole. The end is searched from the back, so that the last match counts.
    size_t start = html.find("</NAV>\n");
    start = start == std::string::npos ? 0 : start + 7;
    size_t end = html.rfind("\n</BODY>");
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void convert(ConvertedBook& result, BookBuilder& book, const std::vector<std::string>& options,
             const std::string& bookName) {
    std::string bookPath = result.dir / bookName;
    writeFile(bookPath, book.build());
    std::vector<std::string> args = options;
    args.push_back(bookPath);
    args.push_back(result.dir / "out");
    result.run = runTolvane(args);
    result.folder = result.dir / "out";
}

std::string renderBook(const std::function<void(BookBuilder&)>& build, const std::vector<std::string>& options) {
    BookBuilder book;
    build(book);
    ConvertedBook converted;
    convert(converted, book, options);
    return converted.panelBody(0);
}

std::string renderSlot(const std::function<void(SlotWriter&)>& text, const std::vector<std::string>& options) {
    return renderBook(
        [&](BookBuilder& book) {
            // The writer must be filled before add() hands its slot to the book.
            SlotWriter slot = book.slot();
            text(slot);
            book.addPanel("Panel", 1, {slot.add()});
        },
        options);
}

}  // namespace tolvane::testing
