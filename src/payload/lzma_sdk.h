// What our code hands the LZMA SDK (built from Debian's 7zip source, cmake/lzma.cmake): its
// declarations, and the allocator it takes, the C library's.
#pragma once

#include <cstdlib>

extern "C" {
#include <7zTypes.h>
}

namespace tarv::lzma_sdk {

inline void* Allocate(ISzAllocPtr, size_t size) { return std::malloc(size); }
inline void Free(ISzAllocPtr, void* address) { std::free(address); }
inline const ISzAlloc kAlloc = {Allocate, Free};

}  // namespace tarv::lzma_sdk
