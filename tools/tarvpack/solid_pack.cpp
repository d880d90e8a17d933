#include "solid_pack.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace tarvpack {

namespace fs = std::filesystem;

std::vector<PlannedStream> PlanSolidStreams(const PackPlan& plan, std::size_t frameBytes,
                                            std::vector<int64_t>& positions, bool chains) {
    std::vector<PlannedStream> streams;
    // A chain is cut into frames once packed, at its chunks' ends.
    if (chains) frameBytes = SIZE_MAX;
    positions.assign(plan.items.size(), 0);
    int64_t at = 0;
    bool frameOpen = false;  // the last stream is a frame with room left
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const PackItem& item = plan.items[i];
        positions[i] = at;
        if (item.size == 0) continue;
        if (item.kind == 'N') {
            PlannedStream stored;
            stored.codec = tarv::StreamCodec::kStored;
            stored.unpackedStart = at;
            stored.unpackedLength = static_cast<int64_t>(item.size);
            stored.pieces.push_back({i, 0, item.size});
            streams.push_back(std::move(stored));
            at += static_cast<int64_t>(item.size);
            frameOpen = false;
            continue;
        }
        for (uint64_t from = 0; from < item.size;) {
            if (!frameOpen) {
                PlannedStream frame;
                frame.codec = chains ? tarv::StreamCodec::kLzma2 : tarv::StreamCodec::kZstd;
                frame.unpackedStart = at;
                streams.push_back(std::move(frame));
                frameOpen = true;
            }
            PlannedStream& frame = streams.back();
            const uint64_t room = frameBytes - static_cast<uint64_t>(frame.unpackedLength);
            const uint64_t take = std::min(room, item.size - from);
            frame.pieces.push_back({i, from, take});
            frame.unpackedLength += static_cast<int64_t>(take);
            from += take;
            at += static_cast<int64_t>(take);
            if (static_cast<uint64_t>(frame.unpackedLength) == frameBytes) frameOpen = false;
        }
        // The language file, and then the setup's other temp files, end their frames: start-up
        // reads the language file alone and the loading dialog the temp files alone, as from an
        // LZSS setup, so that each asks for a volume only when it needs one.
        if (i == 0 || (item.kind == 'K' && (i + 1 == plan.items.size() || plan.items[i + 1].kind != 'K')))
            frameOpen = false;
    }
    return streams;
}

namespace {

std::vector<std::size_t> ZstdStreams(const std::vector<PlannedStream>& streams) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i].codec != tarv::StreamCodec::kStored) order.push_back(i);
    return order;
}

}  // namespace

FramePacker::FramePacker(const PackPlan& plan, const std::vector<PlannedStream>& streams,
                         const SolidSettings& settings, unsigned threads)
    : plan_(plan),
      streams_(streams),
      settings_(settings),
      threads_(std::max(1u, threads)),
      order_(ZstdStreams(streams)),
      // Each frame waiting for the writer holds its packed bytes; each one being packed its source
      // bytes and a context (about 90 MB at level 19; an LZMA2 chain's about 11 times its
      // dictionary).
      work_(order_.size(), threads_ + 2) {}

void FramePacker::Start() {
    const unsigned n =
        static_cast<unsigned>(std::min<std::size_t>(threads_, std::max<std::size_t>(order_.size(), 1)));
    work_.Start(n, [this] {
        return [this, encoder = tarv::ZstdFrameEncoder()](std::size_t position, Frame& frame) mutable {
            Pack(order_[position], encoder, frame);
        };
    });
}

namespace {

// A stream's bytes (a zstd frame's or an LZMA2 chain's), read from its pieces' files in order.
class PieceInput : public tarv::ChainInput {
public:
    PieceInput(const PackPlan& plan, const PlannedStream& stream, std::atomic<uint64_t>& counted,
               const std::function<bool()>& stopping)
        : plan_(plan), stream_(stream), counted_(counted), stopping_(stopping) {}

    bool Read(uint8_t* buffer, std::size_t size) override {
        while (size > 0) {
            if (stopping_()) return false;
            if (piece_ >= stream_.pieces.size()) return Fail(plan_.items[stream_.pieces.back().item], "cannot be read");
            const SolidPiece& piece = stream_.pieces[piece_];
            const PackItem& item = plan_.items[piece.item];
            if (!in_.is_open()) {
                std::error_code ec;
                // The file must be as long as when it was examined, or its place in the set is wrong.
                if (fs::file_size(item.source, ec) != item.size || ec)
                    return Fail(item, ec ? "cannot be read" : "changed while it was packed");
                in_.open(item.source, std::ios::binary);
                in_.seekg(static_cast<std::streamoff>(piece.from));
                at_ = 0;
            }
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(size, piece.length - at_));
            in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
            if (!in_ || static_cast<std::size_t>(in_.gcount()) != n) return Fail(item, "cannot be read");
            buffer += n;
            size -= n;
            at_ += n;
            if (!rewound_) counted_ += n;
            if (at_ == piece.length) {
                in_.close();
                ++piece_;
            }
        }
        return true;
    }
    bool Rewind() override {
        in_.close();
        piece_ = 0;
        rewound_ = true;
        return true;
    }
    const PackItem* FailedItem() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    bool Fail(const PackItem& item, const char* what) {
        failed_ = &item;
        error_ = item.source.u8string() + ": " + what;
        return false;
    }

    const PackPlan& plan_;
    const PlannedStream& stream_;
    std::atomic<uint64_t>& counted_;
    const std::function<bool()>& stopping_;
    std::size_t piece_ = 0;
    uint64_t at_ = 0;
    std::ifstream in_;
    bool rewound_ = false;
    const PackItem* failed_ = nullptr;
    std::string error_;
};

}  // namespace

void FramePacker::Pack(std::size_t index, tarv::ZstdFrameEncoder& encoder, Frame& frame) {
    const PlannedStream& stream = streams_[index];
    const std::function<bool()> stopping = [this] { return work_.Stopping(); };
    PieceInput input(plan_, stream, bytesRead_, stopping);
    std::string error;
    bool packed = false;
    if (stream.codec == tarv::StreamCodec::kLzma2) {
        packed = tarv::EncodeLzmaChain(input, static_cast<uint64_t>(stream.unpackedLength), settings_.lzma,
                                       frame.chain, error);
    } else {
        std::vector<uint8_t> data(static_cast<std::size_t>(stream.unpackedLength));
        packed = input.Read(data.data(), data.size()) &&
                 encoder.Encode(data.data(), data.size(), settings_.zstd, frame.bytes);
        if (!packed && input.FailedItem() == nullptr) error = encoder.Error();
    }
    if (packed) return;
    frame.ok = false;
    frame.code = kExitInput;
    if (input.FailedItem() != nullptr) {
        frame.origin = input.FailedItem()->origin;
        frame.error = input.Error();
    } else {
        frame.error = error.empty() ? "packing was stopped" : error;
    }
}

FramePacker::Frame FramePacker::Take(std::size_t index, const std::function<void()>& waiting) {
    const std::size_t position =
        static_cast<std::size_t>(std::lower_bound(order_.begin(), order_.end(), index) - order_.begin());
    const std::unique_ptr<Frame> frame = work_.Take(position, waiting);
    work_.Release(position + 1);
    return std::move(*frame);
}

}  // namespace tarvpack
