#pragma once
// The files a book's conversion wrote into its folder, kept beside the
// update stamp: when an update run converts the book again, the files the
// last conversion wrote and this one did not (pages whose titles changed,
// pictures the book no longer holds) are removed, so that the folder holds
// what a full run into an empty folder writes. Only names written by this
// program are ever removed.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_folder.h"

namespace tolvane {

inline constexpr const char* writtenFilesName = "tolvane-files.stamp";

// An output folder that notes the name of every file created in it.
class RecordingFolder : public OutputFolder {
public:
    explicit RecordingFolder(std::unique_ptr<OutputFolder> folder) : folder_(std::move(folder)) {}

    std::unique_ptr<FileSink> createFile(const std::string& name, int& error) override;
    void removeFile(const std::string& name) override;
    bool readFile(const std::string& name, std::string& bytes) override { return folder_->readFile(name, bytes); }

    const std::set<std::string>& created() const { return created_; }

private:
    std::unique_ptr<OutputFolder> folder_;
    std::set<std::string> created_;
};

// The list of names as the file holds it, and back; false when the text is
// not a whole list of this format. Names that could lead out of the folder
// or name the stamps themselves are never read.
std::string writtenFilesText(const std::set<std::string>& names);
bool readWrittenFilesText(std::string_view text, std::vector<std::string>& names);

// Removes the names of `before` that `now` does not hold.
void removeFilesNoLongerWritten(OutputFolder& folder, const std::vector<std::string>& before,
                                const std::set<std::string>& now);

}  // namespace tolvane
