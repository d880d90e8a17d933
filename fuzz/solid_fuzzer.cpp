// Fuzz target for the payload reader's solid streams: the input becomes a setup file and up to
// three volume files (in memory, memory_files.h), a table of two streams (a zstd frame, then a
// frame or a stored stream), and three files read from them by their place
// (PayloadReader::ExtractMember), across volumes when the volume size cuts the streams, with the
// frames decoded on as many helper threads as the input says. A file written is never longer than
// asked, exactly that long when the extraction succeeds, and a success is never also a damaged
// stream.
//
// Input layout (little-endian):
//   byte 0      mode: bit 0 raw volume size (else small, so that streams cross volumes), bit 1
//               the second stream stored, bits 2-3 helper threads, bits 6-7 number of volume files
//   bytes 1-4   volume size
//   bytes 5-36  the first stream's offset and length, (unused), the second's length, their
//               unpacked lengths (below 1 MiB each), the first member's position and the members'
//               size (also the step between them); the second stream follows the first
//   the rest    the body: split evenly into the setup part and the volume parts
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "memory_files.h"
#include "payload/payload_reader.h"

namespace {

const std::string kFolder = "/memory/";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using tarv::fuzz::Check;
    using tarv::fuzz::PutFile;
    tarv::fuzz::Input in(data, size);
    const uint32_t mode = in.Take(1);
    const auto rawVolumeSize = static_cast<int32_t>(in.Take(4));
    uint32_t specs[8];
    for (uint32_t& s : specs) s = in.Take(4);
    const std::string body = in.Rest();

    const int volumes = 1 + static_cast<int>(mode >> 6);
    const std::size_t share = body.size() / static_cast<std::size_t>(volumes);
    for (int n = 1; n <= volumes; ++n) {
        const std::string part =
            n == volumes ? body.substr(share * (n - 1)) : body.substr(share * (n - 1), share);
        // The project document of the setup file is empty: the streams come from the table.
        PutFile(n == 1 ? kFolder + "setup.exe" : kFolder + "Setup" + std::to_string(n) + ".Cab",
                part + tarv::fuzz::Trailer(n == 1 ? static_cast<int32_t>(part.size()) : 0, 0, n));
    }
    const int32_t volumeSize =
        (mode & 1) ? rawVolumeSize
                   : static_cast<int32_t>(1 + static_cast<uint32_t>(rawVolumeSize) % (share + 1));
    const auto fold = [&](uint32_t v) { return static_cast<int32_t>(v % (body.size() + 16)); };

    std::atomic<uint8_t> stop{0};
    tarv::PayloadReader reader(stop);
    const std::string out = kFolder + "out.bin";
    if (reader.OpenSetupFile(kFolder + "setup.exe")) {
        reader.SetVolumeSize(volumes > 1 ? volumeSize : 0);
        reader.SetVolumeMode(true);
        reader.SetFrameDecoders((mode >> 2) & 3);
        const int64_t first = specs[4] % (uint32_t{1} << 20), second = specs[5] % (uint32_t{1} << 20);
        const bool stored = (mode & 2) != 0;
        const tarv::SolidStream a{tarv::StreamCodec::kZstd, fold(specs[0]), fold(specs[1]), 0, first};
        const tarv::SolidStream b{stored ? tarv::StreamCodec::kStored : tarv::StreamCodec::kZstd,
                                  a.offset + a.length, stored ? static_cast<int32_t>(second) : fold(specs[3]),
                                  first, second};
        const bool taken = reader.SetSolidStreams({a, b});
        for (int i = 0; taken && i < 3; ++i) {
            const int64_t position = (specs[6] + static_cast<uint32_t>(i) * specs[7]) % (first + second + 1);
            const int64_t length = specs[7] % (first + second - position + 1);
            tarv::fuzz::RemoveFile(out);
            const bool ok = reader.ExtractMember(out, position, length);
            if (const std::string* written = tarv::fuzz::FindFile(out)) {
                Check(written->size() <= static_cast<std::size_t>(length));
                if (ok) Check(written->size() == static_cast<std::size_t>(length));
            }
            Check(!ok || !reader.StreamDamaged());
        }
    }
    tarv::fuzz::RemoveAllFiles();
    return 0;
}
