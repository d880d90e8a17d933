/*
 * Runs one job at a time on a kept thread, with hasJob_ as the handover flag between Start, Run
 * and Join.
 */
#include "payload/helper_thread.h"

namespace tarv {

void HelperThread::Pause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

bool HelperThread::Start(std::function<void()> job) {
    if (!StartThread()) return false;
    job_ = std::move(job);
    // Set after job_, so the thread never sees the flag without the job.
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
        // Frees what the job captured before Join can return.
        job_ = nullptr;
        hasJob_ = false;
        Notify();
    }
}

}  // namespace tarv
