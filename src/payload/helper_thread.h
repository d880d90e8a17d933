// HelperThread: one thread kept for jobs that run beside the calling thread, and a way for the two
// to wait for each other's progress without a system call while both keep pace.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarv {

class HelperThread {
public:
    HelperThread() = default;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread();

    // Runs `job` on the thread (started on first use). False when the thread cannot be started;
    // the job is then not run. One job at a time: Join before the next Start.
    bool Start(std::function<void()> job);
    // Waits until the job has ended.
    void Join();

    // Waits until `ready()` holds: first briefly on the processor, then asleep until a Notify.
    // Whoever changes what a waiter looks at calls Notify afterwards.
    template <typename Ready>
    void WaitUntil(Ready ready);
    void Notify();

private:
    void Run();
    static void Pause();

    std::function<void()> job_;
    std::atomic<bool> hasJob_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

template <typename Ready>
void HelperThread::WaitUntil(Ready ready) {
    // About the time a block of output takes to decode: handing a turn over then costs no
    // system call.
    constexpr int kSpins = 20000;
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return;
        Pause();
        if (i % 1024 == 1023) std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Notify reads sleepers_ after the change it announces (both sequentially consistent):
    // either it sees this sleeper and wakes it under the lock, or the check below sees the change.
    ++sleepers_;
    wake_.wait(lock, ready);
    --sleepers_;
}

}  // namespace tarv
