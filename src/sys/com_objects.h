// COM for a call and the interface pointers it gets: the shortcuts and the desktop's shell use them.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace tarv {

// Initialises COM (single-threaded apartment) for one call; an earlier initialisation of the
// thread is only counted up and down.
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

// Owns one COM interface pointer and releases it.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Where a call that gets the pointer puts it: as void** (QueryInterface, CoCreateInstance) or
    // as T** (the calls that return one interface type).
    void** Receive() { return reinterpret_cast<void**>(ReceiveTyped()); }
    T** ReceiveTyped() {
        Reset();
        return &ptr_;
    }
    void Reset() {
        if (ptr_) ptr_->Release();
        ptr_ = nullptr;
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace tarv
