// The LZMA2 frames of a solid setup (docs/codecs.md). The product's files are one LZMA2 stream, a
// chain, cut at chunk boundaries into frames of a few MiB; each frame after the first goes on
// with the dictionary of the frames before it, so that the whole chain is packed as one stream
// while the setup program still checks, and writes out, a frame at a time. A frame is
//
//   [the dictionary's LZMA2 property, 1 byte] [LZMA2 chunks] [the end mark, 0]
//   [CRC-32C of its unpacked bytes, 4 bytes, least significant first]
//
// The decoder holds one ring of the largest dictionary's size (at least two frames): the frames
// are decoded into it, and written out from it, so that the dictionary is all the memory it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "payload/zstd_frame.h"

namespace tarv {

// The largest dictionary a frame may ask for: 32 MiB (LZMA2 property 26); the packer's ask for
// 32 MiB by default.
inline constexpr uint8_t kLzmaMaxDictionaryProperty = 26;
inline constexpr uint32_t kLzmaMaxDictionary = uint32_t{32} << 20;
// The bytes a frame has besides its chunks: the property, the end mark and the CRC.
inline constexpr std::size_t kLzmaFrameOverhead = 6;

// The dictionary size that an LZMA2 property byte stands for (at most 40).
uint32_t LzmaDictionaryOf(uint8_t property);

class LzmaChainDecoder {
public:
    // For frames that unpack to at most `maxFrame` bytes.
    explicit LzmaChainDecoder(std::size_t maxFrame);
    ~LzmaChainDecoder();
    LzmaChainDecoder(const LzmaChainDecoder&) = delete;
    LzmaChainDecoder& operator=(const LzmaChainDecoder&) = delete;

    // Where a decoded frame lies in the ring: `first`, then (when it ran past the ring's end)
    // `second` from the ring's start.
    struct Region {
        const uint8_t* first = nullptr;
        std::size_t firstSize = 0;
        const uint8_t* second = nullptr;
        std::size_t secondSize = 0;
    };

    // Decodes the frame in[0, inSize), which unpacks to `unpacked` bytes (at most maxFrame): the
    // first of a chain (`start`), or the frame after the one decoded last. The region stays as it
    // is while the next frame is decoded, not longer. On any status but kOk the chain is broken:
    // only a frame that starts one decodes after it.
    FrameStatus Decode(const uint8_t* in, std::size_t inSize, bool start, std::size_t unpacked, Region* region);

private:
    struct State;
    bool Prepare(uint8_t property);

    std::size_t maxFrame_;
    std::unique_ptr<State> state_;
    std::unique_ptr<uint8_t[]> ring_;
    std::size_t ringSize_ = 0;
    uint8_t property_ = 0;
    bool live_ = false;
};

}  // namespace tarv
