// Packing an LZMA2 chain of a solid setup (lzma_chain.h): the chain's bytes as one LZMA2 stream,
// cut at chunk boundaries into frames of about `frameBytes` unpacked bytes, each with the
// dictionary's property, an end mark and the CRC-32C of what it unpacks to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/lzma_chain.h"

namespace tarv {

struct LzmaPackSettings {
    int level = 9;                           // 0 to 9
    uint32_t dictionary = kLzmaMaxDictionary;  // at most kLzmaMaxDictionary; a smaller chain asks for less
    std::size_t frameBytes = std::size_t{2} << 20;  // a frame holds at least one chunk (up to 2 MiB)
    int matchFinderThreads = 2;              // 1 or 2
};

// Where the chain's bytes come from: read in order, once to pack them and once more for the CRCs.
class ChainInput {
public:
    // The next `size` bytes; false when they cannot be had (Error() says why).
    virtual bool Read(uint8_t* buffer, std::size_t size) = 0;
    // Back to the first byte.
    virtual bool Rewind() = 0;

protected:
    ~ChainInput() = default;
};

struct LzmaFrame {
    std::size_t unpacked = 0;
    std::vector<uint8_t> bytes;
};

// Packs `size` bytes (at least 1) of `input` into `frames` (replaced). False when the encoder
// refuses or the input fails; `error` then says why (empty when the input said nothing).
bool EncodeLzmaChain(ChainInput& input, uint64_t size, const LzmaPackSettings& settings,
                     std::vector<LzmaFrame>& frames, std::string& error);

}  // namespace tarv
