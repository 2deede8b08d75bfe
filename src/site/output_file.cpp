#include "site/output_file.h"

namespace tolvane {

bool OutputFile::create(const std::string& path) {
    close();
    path_ = path;
    failed_ = false;
    file_ = std::fopen(path.c_str(), "w");
    if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    return file_ != nullptr;
}

void OutputFile::print(const char* format, ...) {
    if (!file_) return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0) failed_ = true;
    va_end(args);
}

bool OutputFile::close() {
    if (!file_) return true;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace tolvane
