// Packing a solid setup: the plan's files one after the other (the unpacked space), runs of files
// that are not stored cut into zstd frames of a fixed unpacked size (a file may run on from one
// frame into the next), each stored file a stream of its own; the frames packed side by side on
// worker threads, in a bounded window ahead of the writer, the same bytes for any thread count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "ordered_work.h"
#include "pack_plan.h"
#include "payload/lzma_encoder.h"
#include "payload/solid_layout.h"
#include "payload/zstd_encoder.h"

namespace tarvpack {

// The unpacked bytes per frame unless --frame-size says otherwise: 8 MiB zstd frames cost about
// 1.5% of size against one frame over everything, and the setup program decodes that many side by
// side. LZMA2 frames go on with one dictionary: their size costs nothing, and the setup program
// holds two of them beside the dictionary.
constexpr std::size_t kDefaultFrameBytes = std::size_t{8} << 20;
constexpr std::size_t kDefaultLzmaFrameBytes = std::size_t{2} << 20;
constexpr std::size_t kMinFrameBytes = std::size_t{64} << 10;

// A part of one file of the plan in a stream.
struct SolidPiece {
    std::size_t item = 0;  // index into PackPlan::items
    uint64_t from = 0;     // the first byte of the file in this stream
    uint64_t length = 0;
};

// A zstd frame, a stored file, or an LZMA2 chain (kLzma2), which becomes frames once packed.
struct PlannedStream {
    tarv::StreamCodec codec = tarv::StreamCodec::kZstd;
    int64_t unpackedStart = 0;
    int64_t unpackedLength = 0;
    std::vector<SolidPiece> pieces;
};

// The streams of `plan` (empty files take no room and belong to none), and each item's position
// in the unpacked space (into `positions`, one per item). The language file (the first item) ends
// its frame, and so do the setup's other temp files (kind K, which follow it). With `chains`, each
// run of files that the zstd codec would cut into frames is one LZMA2 chain instead.
std::vector<PlannedStream> PlanSolidStreams(const PackPlan& plan, std::size_t frameBytes,
                                            std::vector<int64_t>& positions, bool chains = false);

// What the packer packs with: zstd's settings for frames, LZMA2's for chains.
struct SolidSettings {
    tarv::ZstdPackSettings zstd;
    tarv::LzmaPackSettings lzma;
};

// The zstd frames of the planned streams, packed on worker threads; the calling thread takes them
// in order. Stored streams are the caller's to copy.
class FramePacker {
public:
    struct Frame {
        bool ok = true;
        ExitCode code = kExitOk;
        std::string origin, error;  // where and what went wrong
        std::vector<uint8_t> bytes;
        std::vector<tarv::LzmaFrame> chain;  // an LZMA2 chain's frames
    };

    FramePacker(const PackPlan& plan, const std::vector<PlannedStream>& streams, const SolidSettings& settings,
                unsigned threads);
    FramePacker(const FramePacker&) = delete;
    FramePacker& operator=(const FramePacker&) = delete;

    void Start();
    // The frame of zstd stream `index` (the frames of chain `index`), waited for; `waiting` is called every ~100 ms meanwhile.
    Frame Take(std::size_t index, const std::function<void()>& waiting);
    // Source bytes read so far, for the progress line.
    uint64_t BytesRead() const { return bytesRead_.load(); }

private:
    // A zstd frame with `encoder`, or an LZMA2 chain.
    void Pack(std::size_t index, tarv::ZstdFrameEncoder& encoder, Frame& frame);

    const PackPlan& plan_;
    const std::vector<PlannedStream>& streams_;
    SolidSettings settings_;
    unsigned threads_;
    std::vector<std::size_t> order_;  // the zstd streams and chains, in order; the jobs are positions in it
    std::atomic<uint64_t> bytesRead_{0};
    OrderedWork<Frame> work_;  // last: its workers are stopped before the rest goes
};

}  // namespace tarvpack
