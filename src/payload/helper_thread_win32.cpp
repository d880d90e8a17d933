// HelperThread's platform part with the Windows functions: a thread of CreateThread, a critical
// section, and an auto-reset event per side (the helper, and the thread that calls it). Without
// the C++ library's threads the programs carry no thread library, and these calls exist on every
// Windows version.
#include <windows.h>

#include "payload/helper_thread.h"

namespace tarv {

struct HelperThread::Platform {
    CRITICAL_SECTION lock;
    // Set by Notify and waited for by one side each: a wake-up set while its side was awake is
    // kept for its next sleep, so none is lost; a stale one costs one more look at `ready`.
    HANDLE wake[2] = {nullptr, nullptr};
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    std::function<void()> run;  // what the thread runs

    Platform() {
        InitializeCriticalSection(&lock);
        for (HANDLE& event : wake) event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    }
    ~Platform() {
        for (HANDLE event : wake) {
            if (event != nullptr) CloseHandle(event);
        }
        if (thread != nullptr) CloseHandle(thread);
        DeleteCriticalSection(&lock);
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The event of the calling side.
    HANDLE OwnWake() const { return wake[GetCurrentThreadId() == threadId ? 1 : 0]; }
};

namespace {

DWORD WINAPI ThreadProc(LPVOID self) {
    static_cast<std::function<void()>*>(self)->operator()();
    return 0;
}

}  // namespace

HelperThread::HelperThread() : platform_(new Platform) {}

HelperThread::~HelperThread() { StopThread(); }

void HelperThread::GiveWay() { SwitchToThread(); }

unsigned HelperThread::Processors() {
    // Those the process may run on: the system's count ignores an affinity that a job or the
    // user has set.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

bool HelperThread::StartThread() {
    if (platform_->thread != nullptr) return true;
    if (platform_->wake[0] == nullptr || platform_->wake[1] == nullptr) return false;
    platform_->run = [this] { Run(); };
    platform_->thread = CreateThread(nullptr, 0, ThreadProc, &platform_->run, 0, &platform_->threadId);
    return platform_->thread != nullptr;
}

void HelperThread::StopThread() {
    if (platform_->thread == nullptr) return;
    quit_ = true;
    Notify();
    WaitForSingleObject(platform_->thread, INFINITE);
}

void HelperThread::Notify() {
    if (sleepers_.load() == 0) return;
    EnterCriticalSection(&platform_->lock);
    for (HANDLE event : platform_->wake) SetEvent(event);
    LeaveCriticalSection(&platform_->lock);
}

void HelperThread::SleepUntil(const std::function<bool()>& ready) {
    HANDLE wake = platform_->OwnWake();
    EnterCriticalSection(&platform_->lock);
    // As with a condition variable: Notify reads sleepers_ after the change it announces, so it
    // either sees this sleeper and sets its event, or the check below sees the change.
    ++sleepers_;
    while (!ready()) {
        LeaveCriticalSection(&platform_->lock);
        WaitForSingleObject(wake, INFINITE);
        EnterCriticalSection(&platform_->lock);
    }
    --sleepers_;
    LeaveCriticalSection(&platform_->lock);
}

}  // namespace tarv
