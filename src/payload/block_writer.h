// BlockWriter: writes a stream's decoded blocks to their file on a thread of its own, so that
// decoding the next block overlaps the system's copying of the last one into the file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tarv {

class BlockWriter {
public:
    // Blocks that may wait at once. The caller cycles through kDepth + 1 buffers: the one it fills
    // and up to kDepth queued ones.
    static constexpr unsigned kDepth = 2;

    BlockWriter() = default;
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter();

    // Starts a file: the blocks queued until End go to `file`. The thread starts on first use.
    // False when it cannot be started; the caller then writes itself.
    bool Begin(std::FILE* file);
    // Queues `count` bytes at `bytes`, which stay untouched until they are written: the call
    // returns once at most kDepth blocks wait, including this one, so the buffer filled kDepth + 1
    // calls ago is free again. False when a write of this file has failed (later blocks are then
    // not written).
    bool Queue(const uint8_t* bytes, std::size_t count);
    // Waits until every queued block is written; true when all of them were written whole.
    bool End();

private:
    struct Block {
        const uint8_t* bytes;
        std::size_t count;
    };
    void Run();
    // Waits until `ready` holds: first briefly on the processor (a block takes well under a
    // millisecond), then asleep, so that handing a block over costs no system call while both
    // sides keep up with each other.
    template <typename Ready>
    void WaitUntil(std::atomic<bool>& sleeping, Ready ready);
    void Wake(std::atomic<bool>& sleeping);

    std::FILE* file_ = nullptr;
    Block blocks_[kDepth] = {};
    std::atomic<uint64_t> queued_{0};   // blocks queued since the thread started
    std::atomic<uint64_t> written_{0};  // of those, blocks the thread is done with
    std::atomic<bool> failed_{false};
    std::atomic<bool> quit_{false};
    std::atomic<bool> writerSleeping_{false};
    std::atomic<bool> callerSleeping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace tarv
