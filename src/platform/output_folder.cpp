/*
 * Creates, removes and reads back files of one folder through POSIX calls. Names are resolved
 * against a directory descriptor opened in the constructor; when that open failed, each operation
 * falls back to the joined path. A created file is handed out as a sink that owns its descriptor
 * and closes it once.
 */
#include "platform/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane {

namespace {

// A file on the disk, written with plain system calls: the output file in
// front of it buffers already.
class DiskFileSink : public FileSink {
public:
    explicit DiskFileSink(int fd) : fd_(fd) {}
    ~DiskFileSink() override { finish(); }

    bool write(const char* data, size_t length) override {
        // ::write may take only part of the bytes, so the rest is offered again until none is
        // left.
        while (length > 0) {
            const ssize_t written = ::write(fd_, data, length);
            if (written < 0 && errno == EINTR) continue;
            // A result of 0 counts as a failure too; going on would repeat the same call without
            // end.
            if (written <= 0) return false;
            data += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

    bool finish() override {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        // Makes the destructor's finish() do nothing after an explicit one; the number may belong
        // to another file by then.
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666;

}  // namespace

DiskFolder::DiskFolder(std::string path)
    : path_(std::move(path)), directory_(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

DiskFolder::~DiskFolder() {
    if (directory_ >= 0) ::close(directory_);
}

std::unique_ptr<FileSink> DiskFolder::createFile(const std::string& name, int& error) {
    int fd;
    do {
        fd = directory_ >= 0 ? ::openat(directory_, name.c_str(), kCreateFlags, kCreateMode)
                             : ::open(pathOf(name).c_str(), kCreateFlags, kCreateMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<DiskFileSink>(fd);
}

void DiskFolder::removeFile(const std::string& name) {
    struct stat info {};
    if (directory_ >= 0) {
        // The link itself is looked at, not its target, so a link, a folder or a missing name is
        // passed over silently.
        if (::fstatat(directory_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(directory_, name.c_str(), 0);
        return;
    }
    std::string path = pathOf(name);
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
}

bool DiskFolder::readFile(const std::string& name, std::string& bytes) {
    // Only a plain file, never what a link put in its place leads to.
    constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    int fd;
    do {
        fd =
            directory_ >= 0 ? ::openat(directory_, name.c_str(), kReadFlags) : ::open(pathOf(name).c_str(), kReadFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            // 0 means the file ended before the size fstat gave: done stays short and the result
            // is false.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

}  // namespace tolvane
