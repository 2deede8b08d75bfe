#pragma once
// What converting one book asks about the other books of the run: where a
// resource number, a titled panel of a named book or a book folder is. The
// renderer sees only this, never how the answers were gathered.

#include <string>

namespace tolvane {

class OtherBooks {
public:
    virtual ~OtherBooks() = default;

    // Each lookup returns false and leaves its outputs untouched when it
    // finds nothing. Only the low 16 bits of the resource number count.
    virtual bool lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const = 0;
    // Book and title compare ignoring the case of A-Z only; folder receives
    // the book name as it is known (it may be bookName itself).
    virtual bool lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                             std::string& page) const = 0;
    // The folder of a book known by this name, ignoring the case of A-Z.
    virtual bool findBookFolder(const std::string& name, std::string& folder) const = 0;
    // The title readers know the book of this folder by (escaped HTML, see
    // readerTitleHtml), for text that names a book a link cannot lead into.
    virtual bool bookTitle(const std::string& folder, std::string& titleHtml) const {
        (void)folder;
        (void)titleHtml;
        return false;
    }
};

}  // namespace tolvane
