// Fuzz target for the setup program's zstd frame decoder (built from zstd's source with the
// programs' settings and window limit): any bytes as a frame, decoded whole into a buffer of a
// size the input chooses. It must end, never read or write outside its buffers, and give the same
// answer twice; a frame it takes must fill the buffer exactly (one byte more room is refused).
//
// Input: bytes 0-2 the buffer's size (at most 4 MiB), the rest the frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "payload/zstd_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tarv::fuzz::Check;
    tarv::fuzz::Input in(data, size);
    const std::size_t unpacked = in.Take(3) % ((std::size_t{4} << 20) + 1);
    const std::size_t head = size < 3 ? size : 3;
    const uint8_t* frame = data + head;
    const std::size_t frameSize = size - head;
    static tarv::ZstdFrameDecoder decoder;
    std::vector<uint8_t> out(unpacked + 1);
    const tarv::FrameStatus status = decoder.Decode(frame, frameSize, out.data(), unpacked);
    Check(status != tarv::FrameStatus::kNoMemory);
    if (status != tarv::FrameStatus::kOk) return 0;
    std::vector<uint8_t> again(unpacked + 1);
    Check(decoder.Decode(frame, frameSize, again.data(), unpacked) == tarv::FrameStatus::kOk);
    Check(again == out);
    Check(decoder.Decode(frame, frameSize, again.data(), unpacked + 1) == tarv::FrameStatus::kDamaged);
    return 0;
}
