#pragma once
// Holds everything the renderer writes while an example or lines block is
// open, in two forms: the plain text in the code page with markup pieces set
// apart (for grid recognition) and the finished HTML (for a PRE element).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/byte_buffer.h"

namespace tolvane {

class CodePage;

// Bytes that enclose a markup piece inside the plain text.
constexpr char spanStart = 0x01;
constexpr char spanEnd = 0x02;

class MonospaceCapture {
public:
    MonospaceCapture() : plain_(8192), html_(8192) {}

    void start();
    bool active() const { return active_; }
    // Ends the block; the buffers stay readable until the next start().
    void stop() { active_ = false; }

    void captureText(const CodePage& codePage, const char* text, size_t length);
    void captureMarkup(std::string_view markup);

    const ByteBuffer& plain() const { return plain_; }
    const ByteBuffer& html() const { return html_; }
    bool lineMarkupSeen() const { return lineMarkupSeen_; }
    const std::string& firstLineMarkup() const { return firstLineMarkup_; }
    // True when the plain text holds a byte outside markup pieces.
    bool hasText() const;

private:
    ByteBuffer plain_;
    ByteBuffer html_;
    bool active_ = false;
    bool lineMarkupSeen_ = false;
    std::string firstLineMarkup_;
};

}  // namespace tolvane
