#pragma once
// An output folder in memory, for tests of the writers: what they create is
// kept whole under its name, and a file may be made to fail as one on a full
// or locked disk would, with no disk involved.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/output_folder.h"

namespace tolvane::testing {

class MemoryFolder : public OutputFolder {
public:
    std::unique_ptr<FileSink> createFile(const std::string& name, int& error) override;
    void removeFile(const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.erase(name);
    }

    bool readFile(const std::string& name, std::string& bytes) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = files_.find(name);
        if (found == files_.end()) return false;
        bytes = found->second;
        return true;
    }

    // Creating the file fails with this error number.
    void refuseFile(const std::string& name, int error) { refused_[name] = error; }
    // The file takes at most this many bytes; more makes it incomplete.
    void limitFile(const std::string& name, size_t bytes) { limits_[name] = bytes; }

    const std::map<std::string, std::string>& files() const { return files_; }
    bool holds(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_.count(name) != 0;
    }
    // The file's contents; empty when there is no such file.
    std::string file(const std::string& name) const;

private:
    // Pictures are written on a thread of their own while pages are written.
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> refused_;
    std::map<std::string, size_t> limits_;
};

}  // namespace tolvane::testing
