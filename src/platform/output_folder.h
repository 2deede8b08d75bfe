#pragma once
// The folder a book's files go into. Writers create files by name inside a
// folder object instead of relative to the working directory, so no book
// needs the process to stand in its folder, and tests can keep the files in
// memory instead of on the disk (tests/support/memory_folder.h).

#include <cstddef>
#include <memory>
#include <string>

namespace tolvane {

// The receiving end of one file being written.
class FileSink {
public:
    virtual ~FileSink() = default;
    // False when not every byte was taken.
    virtual bool write(const char* data, size_t length) = 0;
    // Ends the file; false when what was written did not all arrive.
    virtual bool finish() = 0;
};

class OutputFolder {
public:
    virtual ~OutputFolder() = default;
    // A new, empty file of this name in the folder, replacing one that is
    // there; nullptr when it cannot be created, and then error holds the
    // system's error number.
    virtual std::unique_ptr<FileSink> createFile(const std::string& name, int& error) = 0;
    // Removes a file of this name: one that could not be written completely,
    // so that no cut file is left behind, or a page about to be written
    // anew. Only a plain file is removed, never what a link leads to or a
    // device.
    virtual void removeFile(const std::string& name) = 0;
    // Reads back a plain file written into the folder (an e-book takes the
    // pictures the pages show); false when there is none or it cannot be
    // read. A folder that keeps nothing to read says false.
    virtual bool readFile(const std::string& name, std::string& bytes) {
        (void)name;
        (void)bytes;
        return false;
    }
};

// A folder on the disk; file names are taken relative to it. The folder is
// opened once, when it exists, so that creating a file does not look up
// every folder of the path again.
class DiskFolder : public OutputFolder {
public:
    explicit DiskFolder(std::string path);
    ~DiskFolder() override;
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;

    std::unique_ptr<FileSink> createFile(const std::string& name, int& error) override;
    void removeFile(const std::string& name) override;
    bool readFile(const std::string& name, std::string& bytes) override;
    const std::string& path() const { return path_; }

private:
    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    std::string path_;
    int directory_;  // -1: not opened, names go through the path
};

}  // namespace tolvane
