// OwnedHandle: owns one kernel handle (a file, a process, a thread, a mutex) and closes it. The two
// values Windows uses for "none", null and INVALID_HANDLE_VALUE, are both empty.
#pragma once

#include <windows.h>

namespace tarv {

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() {
        if (IsOpen()) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.handle_);
            other.handle_ = nullptr;
        }
        return *this;
    }

    HANDLE Get() const { return handle_; }
    // Closes the handle held so far and takes `handle`.
    void Reset(HANDLE handle = nullptr) {
        if (IsOpen()) CloseHandle(handle_);
        handle_ = handle;
    }
    bool IsOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace tarv
