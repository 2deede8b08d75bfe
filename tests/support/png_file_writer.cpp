/*
 * Encodes a picture completely in memory and only then opens the target file, so a failed encoding
 * leaves an existing file of that name untouched. The RGB, indexed and contiguous-row forms all
 * lead to the row-source form of writePng(), which ends in writePngFile(). Every outcome passes
 * through failWith(), which turns a reason into the 1 or 0 returned.
 */
#include "png_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tolvane {

namespace {

// Removes what a failed write left, but only a plain file: a device such
// as /dev/null or a symbolic link is not ours to delete.
void removePartialFile(const char* fileName) {
    std::error_code error;
    // symlink_status looks at the link itself, where status would report on its target. If the
    // query fails, the type is not a regular file and nothing is removed.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(fileName, error))) std::remove(fileName);
}

int failWith(PngWriteError* failure, PngWriteError reason) {
    if (failure) *failure = reason;
    return reason.failure == PngFailure::none ? 1 : 0;
}

int failWith(PngWriteError* failure, PngFailure reason) { return failWith(failure, PngWriteError{reason, 0}); }

// The file an encoding is built in before it is written.
ByteBuffer& startAfresh(ByteBuffer& buffer) {
    // A workspace may serve several pictures, so what an earlier one left must not stand before
    // the new bytes.
    if (buffer.failed()) buffer.release();
    buffer.clear();
    return buffer;
}

}  // namespace

PngWriteError writePngFile(const char* fileName, const uint8_t* bytes, size_t length) {
    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) return {PngFailure::notCreated, errno};
    bool written = std::fwrite(bytes, 1, length, file) == length;
    // Saved before fclose, which may change errno.
    int error = written ? 0 : errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up as late as this. The
    // file is closed in either case, but an earlier write error keeps its number.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return {};
    removePartialFile(fileName);
    return {PngFailure::notWrittenCompletely, error};
}

int writePng(const char* fileName, uint32_t width, uint32_t height, PngRowSource& rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount, PngWorkspace& workspace, PngWriteError* failure) {
    if (!fileName) return failWith(failure, PngFailure::notCreated);
    ByteBuffer& file = startAfresh(workspace.file);
    if (!encodePng(file, width, height, rows, bytesPerPixel, colourType, palette, entryCount, workspace))
        return failWith(failure, PngFailure::notEncoded);
    return failWith(failure, writePngFile(fileName, file.data(), file.length()));
}

int writePng(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount, PngWriteError* failure) {
    if (!fileName) return failWith(failure, PngFailure::notCreated);
    if (!rows) return failWith(failure, PngFailure::notEncoded);
    // Widened before multiplying, since width times 3 can exceed 32 bits; a negative pixel size
    // becomes 0 instead of a huge stride.
    ContiguousPngRows source(rows, size_t{width} * static_cast<size_t>(bytesPerPixel > 0 ? bytesPerPixel : 0));
    PngWorkspace workspace;
    return writePng(fileName, width, height, source, bytesPerPixel, colourType, palette, entryCount, workspace,
                    failure);
}

int writePngRgb(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rgbRows, PngWriteError* failure) {
    return writePng(fileName, width, height, rgbRows, 3, kPngTrueColour, nullptr, 0, failure);
}

int writePngIndexed(const char* fileName, uint32_t width, uint32_t height, const uint8_t* indexRows,
                    const uint8_t* palette, int entryCount, PngWriteError* failure) {
    if (entryCount < 1 || entryCount > 256) return failWith(failure, PngFailure::notEncoded);
    return writePng(fileName, width, height, indexRows, 1, kPngPalette, palette, entryCount, failure);
}

}  // namespace tolvane
