// The payload reader allocates its working memory (well over half a megabyte, page-aligned) with
// each reader, and the fuzz target makes a reader for every input. AddressSanitizer maps a block
// that large afresh each time and unmaps it after its quarantine, which cost far more than all
// the decoding. These replacements of the aligned operator new and delete (the sanitizer's own are
// weak) keep the last freed large block and hand it out again for the next request of the same
// size and alignment. The sanitizer still guards it: it comes from aligned_alloc, so it has its
// redzones, and it is poisoned while it waits, so a use after free is still reported.
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Smaller blocks come from the sanitizer's size classes, which already reuse memory cheaply.
constexpr std::size_t kLargeBlock = 128 * 1024;

class LargeBlockCache {
public:
    void* Take(std::size_t size, std::size_t alignment) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (block_ == nullptr || size_ != size || alignment_ != alignment) return nullptr;
        void* block = block_;
        block_ = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        return block;
    }
    // Keeps `block` in place of the one kept before; returns the one to free, if any.
    void* Keep(void* block, std::size_t size, std::size_t alignment) {
        ASAN_POISON_MEMORY_REGION(block, size);
        std::lock_guard<std::mutex> lock(mutex_);
        void* old = block_;
        block_ = block;
        size_ = size;
        alignment_ = alignment;
        return old;
    }

private:
    std::mutex mutex_;
    void* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t alignment_ = 0;
};

LargeBlockCache& Cache() {
    // Never destroyed: blocks may be freed while the program exits.
    static auto* cache = new LargeBlockCache;
    return *cache;
}

void* Allocate(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment. A type's size is one of its alignment
    // already, so for new T and new T[n] the redzone still starts right after the object.
    const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
    if (rounded >= kLargeBlock) {
        if (void* block = Cache().Take(rounded, align)) return block;
    }
    if (void* block = std::aligned_alloc(align, rounded)) return block;
    throw std::bad_alloc();
}

void Free(void* block, std::align_val_t alignment) {
    if (block == nullptr) return;
    const std::size_t size = __sanitizer_get_allocated_size(block);
    if (size >= kLargeBlock) block = Cache().Keep(block, size, static_cast<std::size_t>(alignment));
    if (block != nullptr) std::free(block);
}

}  // namespace

void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Allocate(size, alignment); }
void operator delete(void* block, std::align_val_t alignment) noexcept { Free(block, alignment); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { Free(block, alignment); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    Free(block, alignment);
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    Free(block, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Free(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    Free(block, alignment);
}
