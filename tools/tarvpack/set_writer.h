// Writes a setup set: the stub, the payload streams (compressed in parallel, written in file-list
// order, so the bytes do not depend on the thread count), the project document and the trailer,
// cut into volume files when asked. Everything goes to temporary names first; only a complete set
// is renamed into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "description.h"
#include "diagnostics.h"
#include "pack_plan.h"
#include "project/install_project.h"

namespace tarvpack {

struct BuildProgress {
    std::size_t filesDone = 0, filesTotal = 0;
    uint64_t bytesDone = 0, bytesTotal = 0;  // source bytes read
};

// How the files are packed: solid LZMA2 chains (a setup program of 5.2 or later), solid zstd
// streams (5.1 or later), or an LZSS stream per file, which every setup program of this format reads.
enum class Codec { kLzma2, kZstd, kLzss };

struct BuildOptions {
    std::filesystem::path output;
    std::filesystem::path stub;
    Codec codec = Codec::kLzma2;
    int level = 9;                                  // LZMA2's level, 0 to 9; zstd's, 1 to 22
    std::size_t frameBytes = std::size_t{2} << 20;  // unpacked bytes per zstd frame (LZMA2: at most)
    uint32_t dictionary = uint32_t{32} << 20;       // LZMA2's dictionary
    int64_t volumeSize = 0;                         // 0: one setup file
    unsigned threads = 0;                           // 0: one per core
    std::string setIdentifier;                      // empty: a fresh one
    // Compressed bytes of one stream kept in memory; beyond that they wait in a spill file beside
    // the output until the stream's turn comes.
    std::size_t spillAbove = 8u << 20;
    // Called on the calling thread, between streams and every ~100 ms while it waits.
    std::function<void(const BuildProgress&)> progress;
    // Called with the finished setup file under its temporary name, before anything is renamed
    // into place (build --sign signs it there, so that a failed signing leaves no output). False
    // stops the build; the callee reports why.
    std::function<bool(const std::filesystem::path& setupFile)> beforeCommit;
};

struct BuildResult {
    std::string setIdentifier;
    int volumeCount = 1;
    int64_t stubSize = 0;
    int64_t payloadEnd = 0;   // offset behind the last stream
    int64_t setupSize = 0;    // bytes of the setup file
    int64_t projectSize = 0;  // bytes of the compressed project document
    uint64_t sourceBytes = 0;
    std::size_t streamCount = 0;  // payload streams written (a solid setup's frames and stored streams)
};

// The largest offset and file size of a setup: offsets are signed 32-bit.
constexpr int64_t kMaxSetOffset = 2147483647;
// DiskSize without volumes: 640 MiB, or the next multiple of 64 MiB beyond the payload's end.
int64_t DiskSizeWithoutVolumes(int64_t payloadEnd);
// 23 decimal digits: local time to the millisecond and 6 random digits.
std::string NewSetIdentifier();

// Builds the set. `loaded` is the author's project (project mode) or null. False after an error;
// nothing is left under the output names then.
bool WriteSet(const Description& description, const tarv::InstallProject* loaded, const PackPlan& plan,
              const BuildOptions& options, BuildResult& result, Diagnostics& diag);

}  // namespace tarvpack
