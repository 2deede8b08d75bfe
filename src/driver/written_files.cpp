/*
 * Wraps an output folder to collect the names of files created through it, and turns such a set
 * into checked text and back. A later run reads the old list and passes it with its own set to
 * removeFilesNoLongerWritten, which deletes the difference. Writing, reading and removing share
 * one name filter, so a name refused in one step is refused in all.
 */
#include "driver/written_files.h"

#include "driver/stamp_text.h"
#include "driver/update_stamp.h"

namespace tolvane {

namespace {

constexpr std::string_view formatLine = "tolvane written files 1\n";

// A name this program writes into a book's folder: one part, no folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
        name.find('\0') == std::string_view::npos && name != updateStampName && name != writtenFilesName;
}

}  // namespace

std::unique_ptr<FileSink> RecordingFolder::createFile(const std::string& name, int& error) {
    std::unique_ptr<FileSink> sink = folder_->createFile(name, error);
    // A failed creation adds no name.
    if (sink) created_.insert(name);
    return sink;
}

void RecordingFolder::removeFile(const std::string& name) {
    created_.erase(name);
    folder_->removeFile(name);
}

std::string writtenFilesText(const std::set<std::string>& names) {
    std::string text(formatLine);
    for (const std::string& name : names)
        if (isPlainName(name)) text += "wrote " + stamp_text::word(name) + "\n";
    stamp_text::addCheck(text);
    return text;
}

bool readWrittenFilesText(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    return stamp_text::readCheckedLines(text, formatLine, [&names](const stamp_text::Words& w) {
        std::string name;
        // One refused line fails the read, but names may then hold those of earlier lines, so look
        // at the result before using them.
        if (w.n != 2 || w[0] != "wrote" || !stamp_text::unword(w[1], name) || !isPlainName(name)) return false;
        names.push_back(std::move(name));
        return true;
    });
}

void removeFilesNoLongerWritten(OutputFolder& folder, const std::vector<std::string>& before,
                                const std::set<std::string>& now) {
    for (const std::string& name : before)
        if (isPlainName(name) && !now.count(name)) folder.removeFile(name);
}

}  // namespace tolvane
