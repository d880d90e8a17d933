// HelperThread: one thread kept for jobs that run beside the calling thread, and a way for the two
// to wait for each other's progress without a system call while both keep pace.
//
// The thread, the sleep and the wake-up come from the platform (helper_thread_win32.cpp with the
// Windows functions, which keeps the C++ library's thread support out of the programs;
// helper_thread_std.cpp elsewhere).
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace tarv {

class HelperThread {
public:
    HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread();

    // Runs `job` on the thread (started on first use). False when the thread cannot be started;
    // the job is then not run. One job at a time: Join before the next Start.
    bool Start(std::function<void()> job);
    // Waits until the job has ended.
    void Join();

    // The processors this program may run on (at least 1).
    static unsigned Processors();

    // Waits until `ready()` holds: first briefly on the processor, then asleep until a Notify.
    // Whoever changes what a waiter looks at calls Notify afterwards.
    template <typename Ready>
    void WaitUntil(Ready ready);
    void Notify();

private:
    // The platform's part: the thread, a lock with a wake-up for sleepers, and a yield.
    struct Platform;

    void Run();
    static void Pause();
    static void GiveWay();
    bool StartThread();
    void StopThread();
    // Asleep until `ready()` holds, checked under the lock that Notify takes.
    void SleepUntil(const std::function<bool()>& ready);

    std::function<void()> job_;
    std::atomic<bool> hasJob_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> sleepers_{0};
    std::unique_ptr<Platform> platform_;
};

template <typename Ready>
void HelperThread::WaitUntil(Ready ready) {
    // About the time a block of output takes to decode: handing a turn over then costs no
    // system call.
    constexpr int kSpins = 20000;
    for (int i = 0; i < kSpins; ++i) {
        if (ready()) return;
        Pause();
        if (i % 1024 == 1023) GiveWay();
    }
    SleepUntil(ready);
}

}  // namespace tarv
