#include "payload/block_writer.h"

#include <system_error>

namespace tarv {
namespace {

// Rounds a wait spins before it goes to sleep: with a pause each, about the time a block takes to
// decode, so that while both sides keep pace no handover costs a system call.
constexpr int kSpins = 20000;

}  // namespace

BlockWriter::~BlockWriter() {
    if (!thread_.joinable()) return;
    quit_ = true;
    Wake(writerSleeping_);
    thread_.join();
}

bool BlockWriter::Begin(std::FILE* file) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    file_ = file;
    failed_ = false;
    return true;
}

template <typename Ready>
void BlockWriter::WaitUntil(std::atomic<bool>& sleeping, Ready ready) {
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return;
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
        if (i % 1024 == 1023) std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The other side reads `sleeping` after changing what `ready` looks at (both sequentially
    // consistent): either it sees the flag and wakes this side under the lock, or this check
    // sees its change.
    sleeping = true;
    wake_.wait(lock, ready);
    sleeping = false;
}

void BlockWriter::Wake(std::atomic<bool>& sleeping) {
    if (!sleeping.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

bool BlockWriter::Queue(const uint8_t* bytes, std::size_t count) {
    const uint64_t n = queued_.load(std::memory_order_relaxed);
    // The slot of block n - kDepth is free once that block is written.
    WaitUntil(callerSleeping_, [&] { return written_.load() + kDepth > n; });
    blocks_[n % kDepth] = {bytes, count};
    queued_.store(n + 1);
    Wake(writerSleeping_);
    return !failed_.load();
}

bool BlockWriter::End() {
    const uint64_t n = queued_.load(std::memory_order_relaxed);
    WaitUntil(callerSleeping_, [&] { return written_.load() == n; });
    file_ = nullptr;
    return !failed_.load();
}

void BlockWriter::Run() {
    for (;;) {
        const uint64_t n = written_.load(std::memory_order_relaxed);
        WaitUntil(writerSleeping_, [&] { return queued_.load() > n || quit_.load(); });
        if (queued_.load() == n) return;  // quitting with nothing left
        const Block block = blocks_[n % kDepth];
        if (!failed_.load() && block.count > 0 &&
            std::fwrite(block.bytes, 1, block.count, file_) != block.count) {
            failed_ = true;
        }
        written_.store(n + 1);
        Wake(callerSleeping_);
    }
}

}  // namespace tarv
