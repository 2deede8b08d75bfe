/*
 * Keeps created files as strings in a map, and each sink appends straight into its entry. The map
 * leaves that reference valid while other names are added, but not once the entry itself is
 * erased. Refusals and limits are looked up at creation, so they must be set before it.
 */
#include "memory_folder.h"

namespace tolvane::testing {

namespace {

class MemoryFileSink : public FileSink {
public:
    MemoryFileSink(std::string& contents, size_t limit) : contents_(contents), limit_(limit) {}

    bool write(const char* data, size_t length) override {
        // With a limit of 10 and 8 bytes held, writing 5 stores 2 and returns false, and finish()
        // then reports false too.
        size_t room = limit_ - contents_.size();
        contents_.append(data, length < room ? length : room);
        complete_ = complete_ && length <= room;
        return length <= room;
    }
    bool finish() override { return complete_; }

private:
    std::string& contents_;
    size_t limit_;
    bool complete_ = true;
};

}  // namespace

std::unique_ptr<FileSink> MemoryFolder::createFile(const std::string& name, int& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto refused = refused_.find(name);
    if (refused != refused_.end()) {
        error = refused->second;
        return nullptr;
    }
    error = 0;
    std::string& contents = files_[name];
    contents.clear();
    auto limit = limits_.find(name);
    return std::make_unique<MemoryFileSink>(contents, limit == limits_.end() ? std::string::npos : limit->second);
}

std::string MemoryFolder::file(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(name);
    return found == files_.end() ? std::string() : found->second;
}

}  // namespace tolvane::testing
