#pragma once
// The part of the library page (-M) that names the books the library's
// books refer to but the library does not hold.

#include <string>

namespace tolvane {

class MissingBooks;

// A heading, a table of the missing books with their references and the
// books that make them, and the references by resource number that stayed
// unresolved.
std::string missingBooksHtml(const MissingBooks& missing);

}  // namespace tolvane
