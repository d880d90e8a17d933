// Packing a product's files as solid zstd streams: the files one after the other (the unpacked
// space), cut into frames of a fixed unpacked size, each frame packed on its own so that frames
// can be packed, and decoded, side by side. A file may run from one frame into the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "payload/zstd_frame.h"

namespace tarv {

struct ZstdPackSettings {
    int level = 19;
    // The window the frames ask for: at most kZstdMaxWindowLog, which the setup program accepts.
    int windowLog = 23;
    // Unpacked bytes per frame (the last frame fewer). 8 MiB frames cost about 1.5% in size
    // against one frame over everything, and let that many frames go side by side.
    std::size_t frameBytes = std::size_t{8} << 20;
    unsigned threads = 0;  // 0: one per processor
};

struct ZstdPackedFrame {
    std::vector<uint8_t> bytes;  // one zstd frame, with its content size and checksum
    int64_t unpackedStart = 0;
    int64_t unpackedLength = 0;
};

// The frames of the inputs' concatenation, in order; none when it is empty. The result is the same
// for any number of threads. Throws std::runtime_error when zstd refuses (settings out of range).
std::vector<ZstdPackedFrame> ZstdPackSolid(const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs,
                                           const ZstdPackSettings& settings);

}  // namespace tarv
