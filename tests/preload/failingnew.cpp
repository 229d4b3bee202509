// Preloaded into a program, makes `operator new` run out: with MPGKIT_FAIL_NEW_AFTER=N the first N
// allocations succeed and every later one throws `std::bad_alloc`, on any thread. Without the
// variable every allocation succeeds.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Initialised at compile time, because other libraries may allocate before any initialiser of this
// one would run.
constinit std::atomic<long> g_nAllocations = 0;

// Reads the variable once, at the first allocation; -1 stands for no limit. Text that is not a
// number gives 0, so that every allocation fails.
long Allowed() {
    static const long allowed = [] {
        const char* text = std::getenv("MPGKIT_FAIL_NEW_AFTER");
        return text ? std::atol(text) : -1;
    }();
    return allowed;
}

void* Allocate(std::size_t size, std::size_t alignment) {
    const long allowed = Allowed();
    // fetch_add answers the count before this call: with a limit of 2 the calls see 0, 1 and 2,
    // and the third throws. All threads share the one count.
    if (allowed >= 0 && g_nAllocations.fetch_add(1, std::memory_order_relaxed) >= allowed)
        throw std::bad_alloc();
    // malloc(0) may answer null, which would be taken for a lack of memory.
    size = size > 0 ? size : 1;
    // aligned_alloc is given a multiple of the alignment: 100 bytes aligned to 64 become 163 / 64
    // * 64 = 128. The forms without an alignment pass 0 and so use malloc.
    void* block =
        alignment > alignof(std::max_align_t)
            ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
            : std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

// These requests count towards the limit as well, but report it with null.
void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size) {
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, 0);
}

// Blocks from malloc and from aligned_alloc both go back through free, so all forms of delete are
// alike.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
