/*
 * Cuts the concatenated inputs into frames and compresses them on several threads. ZstdPackSolid
 * lays out every frame's range before a worker starts, so the frame vector no longer changes size
 * while workers fill it. Each worker owns one zstd context and takes frame indexes from a shared
 * counter; Gather copies a frame's bytes together and PackFrame compresses them. The first
 * exception is kept and rethrown on the calling thread once the helpers have been joined.
 */
#include "payload/zstd_encoder.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tarv {
namespace {

// The unpacked bytes [start, start + length) gathered from the inputs.
std::vector<uint8_t> Gather(const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs, int64_t start,
                            std::size_t length) {
    std::vector<uint8_t> out;
    out.reserve(length);
    int64_t at = 0;
    for (const auto& input : inputs) {
        const int64_t end = at + static_cast<int64_t>(input.second);
        if (end > start && out.size() < length) {
            // For inputs of 5 and 10 bytes, start 3 and length 6, the first input gives 2 bytes
            // from offset 3. For the second, start - at is -2, so from is 0 and it gives the
            // remaining 4.
            const auto from = static_cast<std::size_t>(std::max<int64_t>(0, start - at));
            const std::size_t take = std::min(input.second - from, length - out.size());
            out.insert(out.end(), input.first + from, input.first + from + take);
        }
        at = end;
        if (out.size() == length) break;
    }
    return out;
}

void Check(std::size_t result, const char* what) {
    if (ZSTD_isError(result)) throw std::runtime_error(std::string("zstd: ") + what + ": " + ZSTD_getErrorName(result));
}

std::vector<uint8_t> PackFrame(ZSTD_CCtx* context, const std::vector<uint8_t>& data, const ZstdPackSettings& settings) {
    // The context is reused from frame to frame, so both session and parameters go back to their
    // defaults before being set again.
    Check(ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters), "reset");
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, settings.level), "level");
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, settings.windowLog), "window");
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1), "checksum");
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1), "content size");
    // ZSTD_compressBound is the worst-case packed size, so even incompressible data fits; the
    // vector is cut to the real size afterwards.
    std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), data.data(), data.size());
    Check(size, "compress");
    out.resize(size);
    return out;
}

}  // namespace

std::vector<ZstdPackedFrame> ZstdPackSolid(const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs,
                                           const ZstdPackSettings& settings) {
    // 10: zstd's smallest window, 1 KiB (its stable interface does not export ZSTD_WINDOWLOG_MIN).
    if (settings.windowLog < 10 || settings.windowLog > kZstdMaxWindowLog || settings.frameBytes == 0)
        throw std::runtime_error("zstd: window or frame size out of range");
    int64_t total = 0;
    for (const auto& input : inputs) total += static_cast<int64_t>(input.second);
    std::vector<ZstdPackedFrame> frames;
    // A total of 20 MiB with 8 MiB frames gives starts at 0, 8 and 16 MiB, the last frame holding
    // 4 MiB.
    for (int64_t start = 0; start < total; start += static_cast<int64_t>(settings.frameBytes)) {
        ZstdPackedFrame frame;
        frame.unpackedStart = start;
        frame.unpackedLength = std::min<int64_t>(static_cast<int64_t>(settings.frameBytes), total - start);
        frames.push_back(std::move(frame));
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    unsigned threads = settings.threads != 0 ? settings.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(frames.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::mutex failure;
    std::exception_ptr first;
    const auto work = [&] {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        try {
            if (context == nullptr) throw std::runtime_error("zstd: no memory for a context");
            // The atomic increment gives each index to one worker only, so frames are written
            // without a lock and stay in input order whichever finishes first.
            for (std::size_t i; (i = next++) < frames.size();) {
                ZstdPackedFrame& frame = frames[i];
                frame.bytes = PackFrame(context, Gather(inputs, frame.unpackedStart,
                                                        static_cast<std::size_t>(frame.unpackedLength)),
                                        settings);
            }
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is stored
            // here. Moving the counter to the end stops workers from taking further frames; those
            // already being packed run to completion.
            const std::lock_guard<std::mutex> lock(failure);
            if (!first) first = std::current_exception();
            next = frames.size();
        }
        ZSTD_freeCCtx(context);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // The workers use locals by reference, and first is read without the lock below, so every
    // helper must have finished here.
    for (std::thread& t : helpers) t.join();
    if (first) std::rethrow_exception(first);
    return frames;
}

}  // namespace tarv
