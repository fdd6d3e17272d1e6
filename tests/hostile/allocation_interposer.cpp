// Counts allocations by taking the place of the C library's allocation
// functions and of every form of the C++ allocation operators. Each one counts
// and passes on to the C library's own allocator, so memory obtained here and
// released elsewhere (or the other way round) stays consistent.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"

using quorv::test::detail::countAllocation;
using quorv::test::detail::countRelease;

extern "C" {
// The C library's own entry points. The replacements below must call these and not the public
// names, which now resolve to this file and would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}

// Counts as one allocation whether the block grows in place, moves or is new. The old block's
// release is not counted, so allocations and releases need not balance for code that reallocates.
void* realloc(void* pointer, std::size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    // Freeing null does nothing, so it is not counted as a release.
    if (pointer != nullptr) countRelease();
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    // Counted before the checks, so a call that fails with EINVAL or ENOMEM still counts as an
    // allocation. On both failures *result is left untouched.
    countAllocation();
    // The alignment must be a power of two no smaller than a pointer. For example 24 & 23 = 16 is
    // rejected, while 32 & 31 = 0 passes; zero is caught by the size comparison.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}
}  // extern "C"

namespace {

void* allocateOrThrow(std::size_t size) {
    countAllocation();
    // A request for zero bytes must still yield a non-null pointer from operator new, so it
    // becomes one byte. Calling the library directly, not the malloc above, keeps one new
    // expression at one count.
    if (void* pointer = __libc_malloc(size != 0 ? size : 1)) return pointer;
    throw std::bad_alloc();
}

// Takes the size first, as the aligned operators do; the library call takes the alignment first,
// so the two swap places.
void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    countAllocation();
    if (void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1))
        return pointer;
    throw std::bad_alloc();
}

// The nothrow operators report failure by returning null, so the library's result is passed on
// unchecked.
void* allocateOrNull(std::size_t size) noexcept {
    countAllocation();
    return __libc_malloc(size != 0 ? size : 1);
}

void* allocateAlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept {
    countAllocation();
    return __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
}

// One release serves plain and aligned blocks alike, because both come from the same library
// allocator and its free accepts either.
void release(void* pointer) noexcept {
    if (pointer != nullptr) countRelease();
    __libc_free(pointer);
}

}  // namespace

// Array and single-object forms share the helpers, so an array counts once, however many elements
// it has.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrNull(size, alignment);
}

void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size, and the alignment in the forms below, are ignored: the allocator finds the block from
// its pointer alone.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
// The nothrow forms of delete are called by the language itself, when a constructor throws inside
// a nothrow new expression; that release is counted too.
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }
