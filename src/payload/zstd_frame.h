// Decoding one whole zstd frame of a solid setup into a buffer of its unpacked length, with the
// checks the setup program holds every frame to: exactly one frame, exactly the bytes the stream
// table gives, the content size it names, a checksum that matches, and a window within the limit.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZSTD_DCtx_s;

namespace tarv {

// The largest window a frame may ask for: 16 MiB (the packer's frames ask for 8 MiB). A frame is
// decoded whole into its own buffer, so this is also the bound on what one frame unpacks to.
inline constexpr int kZstdMaxWindowLog = 24;

// The first four bytes of every zstd frame.
inline constexpr uint8_t kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};

enum class FrameStatus {
    kOk,              // `outSize` bytes decoded, the checksum matched
    kDamaged,         // not one whole frame, another content size, no checksum or a wrong one
    kWindowTooLarge,  // the frame asks for a window above kZstdMaxWindowLog
    kDictionaryTooLarge,  // an LZMA2 frame asks for a dictionary above kLzmaMaxDictionary
    kNoMemory,        // the decoder's state could not be allocated
};

class ZstdFrameDecoder {
public:
    ZstdFrameDecoder() = default;
    ~ZstdFrameDecoder();
    ZstdFrameDecoder(const ZstdFrameDecoder&) = delete;
    ZstdFrameDecoder& operator=(const ZstdFrameDecoder&) = delete;

    // Decodes the frame in[0, inSize) into out[0, outSize). On any status but kOk, what `out`
    // holds is not to be used.
    FrameStatus Decode(const uint8_t* in, std::size_t inSize, uint8_t* out, std::size_t outSize);

private:
    ZSTD_DCtx_s* context_ = nullptr;
};

// A short English reason for a log line ("the stream is damaged").
const char* FrameStatusText(FrameStatus status);

}  // namespace tarv
