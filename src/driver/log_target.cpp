/*
 * Compares files by identity, so another spelling of a book's path is refused too; the run's own
 * books are tested first, and need no signature to be refused.
 */
#include "driver/log_target.h"

#include <algorithm>

#include "book/book.h"

namespace tolvane {

const char* logTargetRefusal(const std::string& logPath, const std::vector<files::FileIdentity>& runBooks) {
    files::FileIdentity target;
    if (!files::fileIdentity(logPath, target)) return nullptr;  // a new file: nothing to harm
    if (std::find(runBooks.begin(), runBooks.end(), target) != runBooks.end())
        return "  It is a book of this run; a book is only ever read.";
    if (hasBookSignature(files::readFileStart(logPath, infHeaderSize)))
        return "  It is a book; a book is only ever read.";
    return nullptr;
}

}  // namespace tolvane
