// Test helpers for the zstd decoder: decoding a whole frame through blocks of given sizes, and
// (where the system's libzstd is there, natively) writing frames.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/zstd_stream.h"

#ifndef _WIN32
#include <zstd.h>
#endif

namespace tarv::test {

struct ZstdDecoded {
    ZstdStreamDecoder::Status status = ZstdStreamDecoder::Status::kMore;
    std::vector<uint8_t> bytes;
    std::size_t inputUsed = 0;
};

// Feeds `frame` in blocks of `inBlock` bytes and takes the output in blocks of `outBlock`, until
// the decoder ends, fails, or has taken all input with room left (a cut frame).
inline ZstdDecoded ZstdDecodeAll(const uint8_t* frame, std::size_t size, std::size_t inBlock, std::size_t outBlock) {
    ZstdStreamDecoder decoder;
    ZstdDecoded d;
    if (!decoder.Begin()) return d;
    std::vector<uint8_t> out(outBlock);
    std::size_t inPos = 0, given = 0;
    for (;;) {
        given = std::min(size, std::max(given, inPos) + inBlock);
        std::size_t outPos = 0;
        d.status = decoder.Decode(frame, given, &inPos, out.data(), out.size(), &outPos);
        d.bytes.insert(d.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outPos));
        if (d.status != ZstdStreamDecoder::Status::kMore) break;
        if (inPos == size && outPos < out.size()) break;
    }
    d.inputUsed = inPos;
    return d;
}

#ifndef _WIN32
// One frame of `data`, streamed without a pledged size, as a stream of several files is written:
// the frame header then keeps the window it was given. Empty when zstd refuses.
inline std::vector<uint8_t> ZstdEncode(const uint8_t* data, std::size_t size, int level, int windowLog,
                                       bool checksum = true) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    std::vector<uint8_t> out(ZSTD_compressBound(size) + 64);
    ZSTD_inBuffer in{data, size, 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    std::size_t left;
    do {
        left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
    } while (left != 0 && !ZSTD_isError(left));
    ZSTD_freeCCtx(c);
    out.resize(ZSTD_isError(left) ? 0 : o.pos);
    return out;
}
#endif

}  // namespace tarv::test
