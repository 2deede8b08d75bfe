#pragma once
// A builder-made book loaded in memory the way the converter loads a file,
// for tests of the book reader and the renderer's helpers.

#include "book/book.h"
#include "book_builder.h"
#include "log/console.h"
#include "log/conversion_log.h"

namespace tolvane::testing {

struct LoadedBook {
    Book book;
    ConversionLog log;
    Console console{nullptr};

    explicit LoadedBook(const Bytes& image, const std::string& name = "book") {
        book.image = image;
        book.name = name;
        book.nameHref = name;
        loadHeader(book);
        Console quiet(std::tmpfile());
        decodeBookTables(book, LogLevel::quiet, quiet, log);
        std::fclose(quiet.stream());
    }
};

}  // namespace tolvane::testing
