#include "solid_pack.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace tarvpack {

namespace fs = std::filesystem;

std::vector<PlannedStream> PlanSolidStreams(const PackPlan& plan, std::size_t frameBytes,
                                            std::vector<int64_t>& positions) {
    std::vector<PlannedStream> streams;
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
        if (streams[i].codec == tarv::StreamCodec::kZstd) order.push_back(i);
    return order;
}

}  // namespace

FramePacker::FramePacker(const PackPlan& plan, const std::vector<PlannedStream>& streams,
                         const tarv::ZstdPackSettings& settings, unsigned threads)
    : plan_(plan),
      streams_(streams),
      settings_(settings),
      threads_(std::max(1u, threads)),
      order_(ZstdStreams(streams)),
      // Each frame waiting for the writer holds its packed bytes; each one being packed its source
      // bytes and a context (about 90 MB at level 19).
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

void FramePacker::Pack(std::size_t index, tarv::ZstdFrameEncoder& encoder, Frame& frame) {
    const PlannedStream& stream = streams_[index];
    std::vector<uint8_t> data(static_cast<std::size_t>(stream.unpackedLength));
    std::size_t at = 0;
    for (const SolidPiece& piece : stream.pieces) {
        if (work_.Stopping()) return;
        const PackItem& item = plan_.items[piece.item];
        const auto fail = [&](ExitCode code, const std::string& error) {
            frame.ok = false;
            frame.code = code;
            frame.origin = item.origin;
            frame.error = error;
        };
        std::error_code ec;
        // The file must be as long as when it was examined, or its place in the set is wrong.
        if (fs::file_size(item.source, ec) != item.size || ec) {
            fail(kExitInput,
                 item.source.u8string() + ": " + (ec ? "cannot be read" : "changed while it was packed"));
            return;
        }
        std::ifstream in(item.source, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(piece.from));
        in.read(reinterpret_cast<char*>(data.data() + at), static_cast<std::streamsize>(piece.length));
        if (!in || static_cast<uint64_t>(in.gcount()) != piece.length) {
            fail(kExitInput, item.source.u8string() + ": cannot be read");
            return;
        }
        at += static_cast<std::size_t>(piece.length);
        bytesRead_ += piece.length;
    }
    if (!encoder.Encode(data.data(), data.size(), settings_, frame.bytes)) {
        frame.ok = false;
        frame.code = kExitInput;
        frame.error = encoder.Error();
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
