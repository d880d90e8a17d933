// Fuzz target for the payload reader: the input becomes a setup file and up to three volume files,
// which are then opened, checked and extracted from as start-up and the install do. The files live in
// memory (memory_files.h): the reader's own code runs unchanged on stdio files that need no disk.
//
// Input layout (little-endian):
//   byte 0      mode: bit 0 raw volume size (else small, so that streams cross volumes),
//               bit 1 append a trailer of ours (else the body's own last 76 bytes are the trailer),
//               bit 2 raw offsets and lengths (else folded into the body's size),
//               bit 3 the prompt offers a spare volume once, bits 4-5 extractions - 1,
//               bits 6-7 number of volume files
//   bytes 1-4   volume size
//   bytes 5-6   project offset inside the setup part (with bit 1)
//   byte 7      stored flags, bit i for extraction i
//   bytes 8-39  four extractions: offset and length, 32 bits each
//   the rest    the body: split evenly into the setup part and the volume parts
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "memory_files.h"
#include "payload/payload_reader.h"

namespace {

using tarv::fuzz::Check;
using tarv::fuzz::Input;
using tarv::fuzz::Trailer;

// The folder the files are put in; the reader looks for volumes beside the setup file.
const std::string kFolder = "/memory/";

class FuzzPrompt : public tarv::VolumePrompt {
public:
    explicit FuzzPrompt(std::string spare) : spare_(std::move(spare)) {}
    tarv::BoundString AskForVolume(const tarv::BoundString&, int) override {
        return asked_++ == 0 ? tarv::BoundString(spare_) : tarv::BoundString();
    }

private:
    std::string spare_;
    int asked_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using tarv::fuzz::PutFile;
    Input in(data, size);
    const uint32_t mode = in.Take(1);
    const auto rawVolumeSize = static_cast<int32_t>(in.Take(4));
    const uint32_t projectAt = in.Take(2);
    const uint32_t storedBits = in.Take(1);
    uint32_t specs[8];
    for (uint32_t& s : specs) s = in.Take(4);
    const std::string body = in.Rest();

    const int volumes = 1 + static_cast<int>(mode >> 6);
    const std::size_t share = body.size() / static_cast<std::size_t>(volumes);
    std::vector<std::string> parts;
    for (int n = 0; n < volumes; ++n)
        parts.push_back(n + 1 == volumes ? body.substr(share * n) : body.substr(share * n, share));

    std::string setup = parts[0];
    if (mode & 2) {
        const auto offset = static_cast<int32_t>(projectAt % (setup.size() + 1));
        setup += Trailer(offset, static_cast<int32_t>(parts[0].size()) - offset, 1);
    }
    PutFile(kFolder + "setup.exe", std::move(setup));
    for (int n = 2; n <= volumes; ++n) {
        const std::string& part = parts[static_cast<std::size_t>(n - 1)];
        PutFile(kFolder + "Setup" + std::to_string(n) + ".Cab", (mode & 2) ? part + Trailer(0, 0, n) : part);
    }
    PutFile(kFolder + "spare.cab", parts.back() + Trailer(0, 0, volumes));

    const int32_t volumeSize =
        (mode & 1) ? rawVolumeSize
                   : static_cast<int32_t>(1 + static_cast<uint32_t>(rawVolumeSize) % (share + 1));
    const auto fold = [&](uint32_t v) {
        return (mode & 4) ? static_cast<int32_t>(v) : static_cast<int32_t>(v % (body.size() + 16));
    };

    std::atomic<uint8_t> stop{0};
    tarv::PayloadReader reader(stop);
    FuzzPrompt prompt((mode & 8) ? kFolder + "spare.cab" : std::string());
    reader.SetVolumePrompt(&prompt);
    const std::string out = kFolder + "out.bin";
    if (reader.OpenSetupFile(kFolder + "setup.exe")) {
        // Start-up checks the setup file against its integrity record first. The fuzzer goes on
        // whatever the check says, so that damaged files reach the extraction as well.
        (void)reader.CheckSetupFile(nullptr);
        reader.ExtractProjectDocument(out);
        reader.SetVolumeSize(volumeSize);
        const int extractions = 1 + static_cast<int>((mode >> 4) & 3);
        for (int i = 0; i < extractions; ++i) {
            const int32_t length = fold(specs[2 * i + 1]);
            const bool stored = (storedBits >> i) & 1;
            tarv::fuzz::RemoveFile(out);
            const bool ok = reader.ExtractFile(out, fold(specs[2 * i]), length, stored);
            // A stored stream is copied as it is: all of it when the extraction succeeds, never
            // more than it when it fails.
            const std::string* written = tarv::fuzz::FindFile(out);
            if (stored && written != nullptr) {
                Check(written->size() <= static_cast<std::size_t>(std::max(length, 0)));
                if (ok) Check(written->size() == static_cast<std::size_t>(length));
            }
        }
    }
    tarv::fuzz::RemoveAllFiles();
    return 0;
}
