// Packing the zstd frames of a solid setup: one frame at a time per encoder (one encoder per
// thread), each frame with its content size and checksum, as the setup program requires.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/zstd_frame.h"

struct ZSTD_CCtx_s;

namespace tarv {

struct ZstdPackSettings {
    int level = 19;  // 1 to 22
    // The window the frames ask for: at most kZstdMaxWindowLog, which the setup program accepts.
    // A frame smaller than the window asks for its own size.
    int windowLog = 23;
};

// The window for frames of `frameBytes` unpacked bytes: the smallest power of two that holds one
// (at least 1 KiB, at most kZstdMaxWindowLog).
int ZstdWindowLogFor(std::size_t frameBytes);

class ZstdFrameEncoder {
public:
    ZstdFrameEncoder() = default;
    ~ZstdFrameEncoder();
    ZstdFrameEncoder(const ZstdFrameEncoder&) = delete;
    ZstdFrameEncoder& operator=(const ZstdFrameEncoder&) = delete;

    // One frame of data[0, size) into `frame` (replaced). False when zstd refuses (settings out
    // of range, no memory); Error() then says why.
    bool Encode(const uint8_t* data, std::size_t size, const ZstdPackSettings& settings,
                std::vector<uint8_t>& frame);
    const std::string& Error() const { return error_; }

private:
    bool Check(std::size_t result, const char* what);

    ZSTD_CCtx_s* context_ = nullptr;
    std::string error_;
};

}  // namespace tarv
