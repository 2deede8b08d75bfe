#include "platform/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tolvane {

namespace {

// A file on the disk, written without the library's buffering: the output
// file in front of it buffers already.
class DiskFileSink : public FileSink {
public:
    explicit DiskFileSink(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IONBF, 0); }
    ~DiskFileSink() override { finish(); }

    bool write(const char* data, size_t length) override { return std::fwrite(data, 1, length, file_) == length; }

    bool finish() override {
        if (!file_) return true;
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<FileSink> DiskFolder::createFile(const std::string& name, int& error) {
    std::FILE* file = std::fopen(pathOf(name).c_str(), "w");
    if (!file) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<DiskFileSink>(file);
}

void DiskFolder::removeFile(const std::string& name) {
    std::string path = pathOf(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
}

}  // namespace tolvane
