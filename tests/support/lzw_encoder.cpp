/*
 * Packs bytes into LZW codes and, along the way, tracks how wide a decoder will expect each code
 * to be. Bytes go through write(), which grows the longest known string in pending_ and hands its
 * code to emit(); emit() passes it to the bit writer and then advances the decoder's view. The
 * encoder's own table and that view are separate state: resetTable() restarts the first, an
 * emitted clear code the second, so the two always go together.
 */
#include "lzw_encoder.h"

#include <stdexcept>

namespace tolvane::testing {

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstTableCode = 258;
constexpr uint32_t kLastTableCode = 4095;
constexpr int kMaxWidth = 12;

}  // namespace

void LzwBitWriter::put(uint32_t code, int width) {
    if (width < 1 || width > 16 || code >= (1u << width)) throw std::logic_error("LZW code does not fit its width");
    for (int bit = width - 1; bit >= 0; --bit) {
        // A new byte is started only when the last is full: code 256 in 9 bits gives 0x80 and
        // 0x00, and the next code begins at bit 0x40 of that second byte.
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if ((code >> bit) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bitCount_ % 8));
        ++bitCount_;
    }
}

Bytes LzwBitWriter::bytes(size_t minimumLength) const {
    Bytes out = bytes_;
    if (out.size() < minimumLength) out.resize(minimumLength, 0);
    return out;
}

void LzwEncoder::write(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = data[i];
        if (pending_ < 0) {
            pending_ = byte;
            continue;
        }
        uint32_t key = static_cast<uint32_t>(pending_) << 8 | byte;
        auto found = table_.find(key);
        if (found != table_.end()) {
            pending_ = static_cast<int>(found->second);
            continue;
        }
        emit(static_cast<uint32_t>(pending_));
        if (nextCode_ <= kLastTableCode) {
            table_[key] = nextCode_++;
        } else if (options_.clearWhenFull) {
            emit(kClearCode);
            resetTable();
        }
        // The byte that broke the match starts the next string, also after a clear, so no input is
        // lost.
        pending_ = byte;
    }
}

void LzwEncoder::clear() {
    if (pending_ < 0 && decoderFirstCode_) return;
    // This code refers to the old table, so it has to go out before the clear code.
    if (pending_ >= 0) emit(static_cast<uint32_t>(pending_));
    pending_ = -1;
    emit(kClearCode);
    resetTable();
}

Bytes LzwEncoder::finish() {
    if (pending_ >= 0) emit(static_cast<uint32_t>(pending_));
    pending_ = -1;
    if (options_.writeEndCode) emit(kEndCode);
    Bytes data = writer_.bytes();
    data.insert(data.end(), options_.paddingBytes, options_.paddingByte);
    return data;
}

// Writes a code with the width the decoder will read it with, then moves the
// decoder's view on as the decoder will: it adds an entry for every code but
// the first after a clear, and widens once its next code reaches 2^width - 1.
void LzwEncoder::emit(uint32_t code) {
    writer_.put(code, decoderWidth_);
    ++codesWritten_;
    if (code == kClearCode) {
        ++clearCodes_;
        decoderWidth_ = 9;
        decoderMaxCode_ = 511;
        decoderNextCode_ = kFirstTableCode;
        decoderFirstCode_ = true;
        return;
    }
    if (code == kEndCode) return;
    if (decoderFirstCode_) {
        decoderFirstCode_ = false;
        return;
    }
    if (decoderNextCode_ > decoderMaxCode_) return;
    // The 254th code after a clear brings this to 511, so the 255th is written with 10 bits.
    ++decoderNextCode_;
    if (decoderNextCode_ == decoderMaxCode_ && decoderWidth_ < kMaxWidth) {
        ++decoderWidth_;
        decoderMaxCode_ = (1u << decoderWidth_) - 1;
    }
}

void LzwEncoder::resetTable() {
    table_.clear();
    nextCode_ = kFirstTableCode;
}

Bytes lzwEncode(const Bytes& data, const LzwEncodeOptions& options) {
    LzwEncoder encoder(options);
    encoder.write(data);
    return encoder.finish();
}

}  // namespace tolvane::testing
