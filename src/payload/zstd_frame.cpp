#include "payload/zstd_frame.h"

// The frame header's reading is in zstd's advanced interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

namespace tarv {

ZstdFrameDecoder::~ZstdFrameDecoder() { ZSTD_freeDCtx(context_); }

FrameStatus ZstdFrameDecoder::Decode(const uint8_t* in, std::size_t inSize, uint8_t* out,
                                     std::size_t outSize) {
    // The header first: a frame that asks for too large a window is refused before it is decoded.
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, in, inSize) != 0 || header.frameType != ZSTD_frame)
        return FrameStatus::kDamaged;
    if (header.windowSize > (uint64_t{1} << kZstdMaxWindowLog)) return FrameStatus::kWindowTooLarge;
    // The packer's frames say what they hold and carry a checksum; the table says how long they are.
    if (header.frameContentSize != outSize || header.checksumFlag == 0 ||
        ZSTD_findFrameCompressedSize(in, inSize) != inSize)
        return FrameStatus::kDamaged;
    if (context_ == nullptr) {
        context_ = ZSTD_createDCtx();
        if (context_ == nullptr) return FrameStatus::kNoMemory;
    }
    const std::size_t result = ZSTD_decompressDCtx(context_, out, outSize, in, inSize);
    if (ZSTD_isError(result))
        return ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation ? FrameStatus::kNoMemory
                                                                         : FrameStatus::kDamaged;
    return result == outSize ? FrameStatus::kOk : FrameStatus::kDamaged;
}

const char* FrameStatusText(FrameStatus status) {
    switch (status) {
    case FrameStatus::kOk:
        return "";
    case FrameStatus::kDamaged:
        return "the stream is damaged";
    case FrameStatus::kWindowTooLarge:
        return "the stream asks for a window larger than 16 MiB";
    case FrameStatus::kDictionaryTooLarge:
        return "the stream asks for a dictionary larger than 32 MiB";
    case FrameStatus::kNoMemory:
        return "there is not enough memory to unpack the stream";
    }
    return "";
}

}  // namespace tarv
