// Decoding one zstd frame in steps, from input blocks into output blocks, with the memory the
// setup program can afford: frames that ask for a window above kZstdMaxWindowLog are refused
// before anything is decoded, and the frame's checksum is checked at its end.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZSTD_DCtx_s;

namespace tarv {

// The largest window the decoder accepts: 16 MiB (the packer writes 8 MiB windows).
inline constexpr int kZstdMaxWindowLog = 24;

class ZstdStreamDecoder {
public:
    enum class Status {
        kMore,            // went on; give more input or more room
        kEnd,             // the frame ended, its checksum (if it has one) matched
        kDamaged,         // not a valid frame, or its checksum differs
        kWindowTooLarge,  // the frame needs a window above kZstdMaxWindowLog
        kNoMemory,        // its window could not be allocated
    };

    ZstdStreamDecoder();
    ~ZstdStreamDecoder();
    ZstdStreamDecoder(const ZstdStreamDecoder&) = delete;
    ZstdStreamDecoder& operator=(const ZstdStreamDecoder&) = delete;

    // Starts a new frame (the decoding state of the last one is dropped). False without memory.
    bool Begin();
    // Decodes from in[*inPos, inSize) into out[*outPos, outSize), moving both positions on. Ends
    // at the frame's end (kEnd: the input after it is left), when the input is used up or the
    // output full (kMore), or at the first fault (which stays until Begin).
    Status Decode(const uint8_t* in, std::size_t inSize, std::size_t* inPos, uint8_t* out, std::size_t outSize,
                  std::size_t* outPos);

private:
    ZSTD_DCtx_s* context_ = nullptr;
    Status fault_ = Status::kMore;
};

// The first four bytes of every zstd frame.
inline constexpr uint8_t kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};

}  // namespace tarv
