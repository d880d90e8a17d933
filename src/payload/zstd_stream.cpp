/*
 * Wraps zstd's streaming decompression in a small state machine. Begin must succeed before Decode;
 * it creates the context once and resets it for each later frame. Decode passes the caller's
 * positions through zstd and turns error codes into a Status, which it remembers in fault_.
 */
#include "payload/zstd_stream.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace tarv {

ZstdStreamDecoder::ZstdStreamDecoder() = default;

ZstdStreamDecoder::~ZstdStreamDecoder() { ZSTD_freeDCtx(context_); }

bool ZstdStreamDecoder::Begin() {
    fault_ = Status::kMore;
    if (context_ == nullptr) {
        context_ = ZSTD_createDCtx();
        if (context_ == nullptr) return false;
    }
    // A window beyond the limit is refused from the frame header, before it is allocated.
    return !ZSTD_isError(ZSTD_DCtx_reset(context_, ZSTD_reset_session_and_parameters)) &&
           !ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kZstdMaxWindowLog));
}

ZstdStreamDecoder::Status ZstdStreamDecoder::Decode(const uint8_t* in, std::size_t inSize, std::size_t* inPos,
                                                    uint8_t* out, std::size_t outSize, std::size_t* outPos) {
    if (context_ == nullptr) return Status::kNoMemory;
    // After an error the zstd session cannot go on, so the same fault is returned and neither
    // position moves.
    if (fault_ != Status::kMore) return fault_;
    ZSTD_inBuffer input{in, inSize, *inPos};
    ZSTD_outBuffer output{out, outSize, *outPos};
    const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    *inPos = input.pos;
    *outPos = output.pos;
    // zstd returns 0 once a frame is fully decoded and flushed; other non-error values are just a
    // hint for the next input size.
    if (!ZSTD_isError(result)) return result == 0 ? Status::kEnd : Status::kMore;
    switch (ZSTD_getErrorCode(result)) {
    case ZSTD_error_frameParameter_windowTooLarge:
        fault_ = Status::kWindowTooLarge;
        break;
    case ZSTD_error_memory_allocation:
        fault_ = Status::kNoMemory;
        break;
    default:
        fault_ = Status::kDamaged;
        break;
    }
    return fault_;
}

}  // namespace tarv
