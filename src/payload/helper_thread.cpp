#include "payload/helper_thread.h"

#include <system_error>

namespace tarv {

HelperThread::~HelperThread() {
    if (!thread_.joinable()) return;
    quit_ = true;
    Notify();
    thread_.join();
}

void HelperThread::Pause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

void HelperThread::Notify() {
    if (sleepers_.load() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

bool HelperThread::Start(std::function<void()> job) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    job_ = std::move(job);
    hasJob_ = true;
    Notify();
    return true;
}

void HelperThread::Join() {
    WaitUntil([this] { return !hasJob_.load(); });
}

void HelperThread::Run() {
    for (;;) {
        WaitUntil([this] { return hasJob_.load() || quit_.load(); });
        if (!hasJob_.load()) return;  // quitting
        job_();
        job_ = nullptr;
        hasJob_ = false;
        Notify();
    }
}

}  // namespace tarv
