// Fuzz target for the setup program's LZMA2 chain decoder (the LZMA SDK's decoder with the
// programs' frame format and limits): up to four frames of any bytes, the first starting a chain
// and the others going on with it, each decoded into the ring. It must end, never read or write
// outside its buffers, and give the same answer twice from a fresh start; a frame it takes fills
// exactly the size asked for.
//
// Input: byte 0 the number of frames (1 to 4); per frame 3 bytes of its unpacked size (at most
// 1 MiB), 3 bytes of its length, then its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "payload/lzma_chain.h"

namespace {

struct Frame {
    std::vector<uint8_t> bytes;
    std::size_t unpacked = 0;
};

// Decodes the chain; what each frame gave (its bytes, or nothing when it failed).
std::vector<std::string> Decode(tarv::LzmaChainDecoder& decoder, const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        tarv::LzmaChainDecoder::Region region;
        const tarv::FrameStatus status = decoder.Decode(frames[i].bytes.data(), frames[i].bytes.size(), i == 0,
                                                        frames[i].unpacked, &region);
        tarv::fuzz::Check(status != tarv::FrameStatus::kNoMemory);
        if (status != tarv::FrameStatus::kOk) {
            out.emplace_back();
            break;
        }
        tarv::fuzz::Check(region.firstSize + region.secondSize == frames[i].unpacked);
        std::string bytes(reinterpret_cast<const char*>(region.first), region.firstSize);
        bytes.append(reinterpret_cast<const char*>(region.second), region.secondSize);
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarv::fuzz::Input in(data, size);
    const std::size_t count = in.Take(1) % 4 + 1;
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < count && !in.Empty(); ++i) {
        Frame f;
        f.unpacked = in.Take(3) % ((std::size_t{1} << 20) + 1);
        const std::size_t length = in.Take(3) % 65536;
        for (std::size_t b = 0; b < length && !in.Empty(); ++b) f.bytes.push_back(static_cast<uint8_t>(in.Take(1)));
        frames.push_back(f);
    }
    if (frames.empty()) return 0;
    // Two decoders that go through the same chains: a chain starts the same wherever the ring stands.
    static tarv::LzmaChainDecoder first(std::size_t{1} << 20), second(std::size_t{1} << 20);
    const std::vector<std::string> a = Decode(first, frames);
    const std::vector<std::string> b = Decode(second, frames);
    tarv::fuzz::Check(a == b);
    return 0;
}
