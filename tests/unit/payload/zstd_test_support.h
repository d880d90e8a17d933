// Test helpers for the zstd frame decoder: decoding a frame whole, and writing frames as the packer
// does or otherwise (with the system's libzstd natively, zstd's encoder built from its source in
// the Windows builds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/zstd_frame.h"

#include <zstd.h>

namespace tarv::test {

struct ZstdDecoded {
    FrameStatus status = FrameStatus::kDamaged;
    std::vector<uint8_t> bytes;
};

// Decodes `frame` whole into a buffer of `unpacked` bytes.
inline ZstdDecoded ZstdDecodeWhole(const std::vector<uint8_t>& frame, std::size_t unpacked) {
    ZstdFrameDecoder decoder;
    ZstdDecoded d;
    d.bytes.resize(unpacked);
    d.status = decoder.Decode(frame.data(), frame.size(), d.bytes.data(), unpacked);
    return d;
}

struct ZstdEncodeOptions {
    int level = 19;
    int windowLog = 23;
    bool checksum = true;
    // With the size pledged, the header names the content size (as the packer's frames do) and
    // zstd may shrink the window to it; streamed without, the header keeps the window given.
    bool contentSize = true;
};

// One frame of `data`; empty when zstd refuses.
inline std::vector<uint8_t> ZstdEncode(const uint8_t* data, std::size_t size,
                                       const ZstdEncodeOptions& o = {}) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, o.level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, o.windowLog);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, o.checksum ? 1 : 0);
    if (o.contentSize) ZSTD_CCtx_setPledgedSrcSize(c, size);
    std::vector<uint8_t> out(ZSTD_compressBound(size) + 64);
    ZSTD_inBuffer in{data, size, 0};
    ZSTD_outBuffer b{out.data(), out.size(), 0};
    std::size_t left = 0;
    // Taken in before the end is asked for, so that zstd does not learn the size from one call.
    if (!o.contentSize) left = ZSTD_compressStream2(c, &b, &in, ZSTD_e_continue);
    while (!ZSTD_isError(left)) {
        left = ZSTD_compressStream2(c, &b, &in, ZSTD_e_end);
        if (left == 0) break;
    }
    ZSTD_freeCCtx(c);
    out.resize(ZSTD_isError(left) ? 0 : b.pos);
    return out;
}

}  // namespace tarv::test
