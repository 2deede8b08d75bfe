#pragma once
// Renders the panels of a builder-made book straight into a folder in
// memory: the renderer with nothing but what it is given, without the
// program, a run or the disk.

#include <string>

#include "book/extended_data.h"
#include "grid/monospace_capture.h"
#include "loaded_book.h"
#include "log/book_report.h"
#include "memory_folder.h"
#include "render/render_context.h"
#include "render/slot_decoder.h"
#include "resindex/resource_index.h"
#include "text/code_page.h"

namespace tolvane::testing {

struct MemoryRender {
    explicit MemoryRender(const Bytes& image, const RenderOptions& renderOptions = {});

    // Renders TOC entry i into "<page name>.html" of the folder.
    PanelResult render(size_t i);
    // The page written for TOC entry i.
    std::string page(size_t i) const;

    LoadedBook loaded;
    RenderOptions options;
    CodePage codePage;
    BookReport report{Console::collecting()};
    ResourceIndex otherBooks;  // knows no other book
    MemoryFolder folder;
    ExtendedData extended;
    unsigned bitmapCounter = 0;
    MonospaceCapture capture;
};

}  // namespace tolvane::testing
