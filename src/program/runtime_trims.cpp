// Linked into both Windows programs as an object of their own, ahead of the C++ library, so that
// these definitions are taken instead of the library's. They keep out of the programs what they
// do not need and what would more than double their size:
//   - the terminate handler: the library's prints the type of an uncaught exception, for which it
//     links a name demangler (some 46 KB);
//   - the library's helpers that throw its standard exceptions (length_error, out_of_range, ...):
//     each of those classes carries a string of its own, and with them come the library's
//     copy-on-write strings (some 45 KB).
// The release programs are built without exceptions: a library error (out of memory, a length
// beyond reason, an empty function called) is a fault that nothing could mend where it is caught,
// so it ends the program at once with its own exit code, without a message box that would stop an
// unattended run. The test builds keep exceptions, which the dialog layer catches.
// The helpers are the library's own extension points; their set is that of the toolchain we build
// with (MinGW-w64 GCC 12), and a missing one shows as a duplicate symbol when linking.
#include <windows.h>

#include <bits/functexcept.h>

#include <malloc.h>
#include <cstdlib>
#include <exception>
#include <new>

#include "program/exit_codes.h"

namespace tarv {
namespace {

[[noreturn]] void EndOnInternalError() {
    ExitProcess(kExitInternalError);
    std::abort();  // not reached: ExitProcess does not return
}

#if defined(__cpp_exceptions)
// What the library would have thrown, without its message.
class LibraryError : public std::exception {
public:
    const char* what() const noexcept override { return "library error"; }
};

[[noreturn]] void ThrowLibraryError() { throw LibraryError(); }
[[noreturn]] void ThrowBadAlloc() { throw std::bad_alloc(); }
#else
[[noreturn]] void ThrowLibraryError() { EndOnInternalError(); }
[[noreturn]] void ThrowBadAlloc() { EndOnInternalError(); }
#endif

}  // namespace
}  // namespace tarv

#if !defined(__cpp_exceptions)
// The allocation functions, so that the library's (which throw bad_alloc) and with them its
// exception machinery and unwinder (some 30 KB) stay out: no memory ends the program as above.
namespace {

void* Allocate(std::size_t size) {
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) tarv::EndOnInternalError();
    return memory;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    void* memory = _aligned_malloc(size != 0 ? size : 1, static_cast<std::size_t>(alignment));
    if (memory == nullptr) tarv::EndOnInternalError();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
// The forms that answer a failure with null keep doing so.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { _aligned_free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { _aligned_free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { _aligned_free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { _aligned_free(memory); }
#endif

namespace __gnu_cxx {

// An exception that nothing catches, such as the allocator's bad_alloc, ends here.
void __verbose_terminate_handler() { tarv::EndOnInternalError(); }

}  // namespace __gnu_cxx

namespace std {

void __throw_bad_exception() { tarv::ThrowLibraryError(); }
void __throw_bad_alloc() { tarv::ThrowBadAlloc(); }
void __throw_bad_array_new_length() { tarv::ThrowBadAlloc(); }
void __throw_bad_cast() { tarv::ThrowLibraryError(); }
void __throw_bad_typeid() { tarv::ThrowLibraryError(); }
void __throw_logic_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_domain_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_invalid_argument(const char*) { tarv::ThrowLibraryError(); }
void __throw_length_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_out_of_range(const char*) { tarv::ThrowLibraryError(); }
void __throw_out_of_range_fmt(const char*, ...) { tarv::ThrowLibraryError(); }
void __throw_runtime_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_range_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_overflow_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_underflow_error(const char*) { tarv::ThrowLibraryError(); }
void __throw_ios_failure(const char*) { tarv::ThrowLibraryError(); }
void __throw_ios_failure(const char*, int) { tarv::ThrowLibraryError(); }
void __throw_system_error(int) { tarv::ThrowLibraryError(); }
void __throw_future_error(int) { tarv::ThrowLibraryError(); }
void __throw_bad_function_call() { tarv::ThrowLibraryError(); }

}  // namespace std
