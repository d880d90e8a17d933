// Fuzz target for the setup program's zstd decoder (built from zstd's source with the programs'
// settings and window limit): any bytes, fed in blocks of a size the input chooses, into output
// blocks of another such size. It must end, never read or write outside its blocks, and never
// give more than it may: a frame's window above the limit is refused before any output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "payload/zstd_stream.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the block sizes (1 to 256 KiB, in steps that hit small ones).
    const std::size_t inBlock = std::size_t{1} << (data[0] % 19);
    const std::size_t outBlock = (std::size_t{1} << (data[1] % 19)) + data[1] / 19;
    data += 2;
    size -= 2;
    static tarv::ZstdStreamDecoder decoder;
    Check(decoder.Begin());
    std::vector<uint8_t> out(outBlock);
    std::size_t inPos = 0, given = 0;
    std::size_t produced = 0;
    // A frame of this input can give at most 128 KiB per byte of input (a block of one byte
    // repeated); the loop ends long before that, but a runaway decoder is a finding.
    const std::size_t most = (size + 1) * (std::size_t{128} << 10);
    for (;;) {
        given = std::min(size, std::max(given, inPos) + inBlock);
        std::size_t outPos = 0;
        const std::size_t inBefore = inPos;
        const auto status = decoder.Decode(data, given, &inPos, out.data(), out.size(), &outPos);
        Check(inPos >= inBefore && inPos <= given && outPos <= out.size());
        produced += outPos;
        Check(produced <= most);
        if (status != tarv::ZstdStreamDecoder::Status::kMore) break;
        // Nothing more to give and room left over: the frame is cut here.
        if (inPos == size && outPos < out.size()) break;
    }
    return 0;
}
