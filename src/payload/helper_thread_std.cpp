// HelperThread's platform part with the C++ library's threads (every build but Windows).
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "payload/helper_thread.h"

namespace tarv {

struct HelperThread::Platform {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};

HelperThread::HelperThread() : platform_(new Platform) {}

HelperThread::~HelperThread() { StopThread(); }

void HelperThread::GiveWay() { std::this_thread::yield(); }

unsigned HelperThread::Processors() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1u;
}

bool HelperThread::StartThread() {
    if (platform_->thread.joinable()) return true;
    try {
        platform_->thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void HelperThread::StopThread() {
    if (!platform_->thread.joinable()) return;
    quit_ = true;
    Notify();
    platform_->thread.join();
}

void HelperThread::Notify() {
    if (sleepers_.load() == 0) return;
    std::lock_guard<std::mutex> lock(platform_->mutex);
    platform_->wake.notify_all();
}

void HelperThread::SleepUntil(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(platform_->mutex);
    // Notify reads sleepers_ after the change it announces (both sequentially consistent):
    // either it sees this sleeper and wakes it under the lock, or the check below sees the change.
    ++sleepers_;
    platform_->wake.wait(lock, ready);
    --sleepers_;
}

}  // namespace tarv
