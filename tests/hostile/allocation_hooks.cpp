// Counts allocations through the sanitizer runtime's allocator hooks: under
// ASan and TSan malloc, calloc, realloc and every operator new go through the
// runtime's allocator, which calls them. Some runtimes skip the hooks for the
// C aligned forms, so those are also wrapped at link time (-Wl,--wrap) for the
// code linked into the test, the module's core included; an aligned
// allocation may then count twice, which no test minds.
#include <cstddef>

#include "allocation_counter.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*,
                                                                            std::size_t),
                                                         void (*onRelease)(const volatile void*));

namespace {

void onAllocate(const volatile void*, std::size_t) { quorv::test::detail::countAllocation(); }
void onRelease(const volatile void* pointer) {
    if (pointer != nullptr) quorv::test::detail::countRelease();
}

// Installed before main; the test's own check that a deliberate allocation is
// counted shows that they are in place.
[[maybe_unused]] const int gHooks = __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease);

}  // namespace

extern "C" {
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** result, std::size_t alignment, std::size_t size);
void* __real_memalign(std::size_t alignment, std::size_t size);

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
    quorv::test::detail::countAllocation();
    return __real_aligned_alloc(alignment, size);
}
int __wrap_posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    quorv::test::detail::countAllocation();
    return __real_posix_memalign(result, alignment, size);
}
void* __wrap_memalign(std::size_t alignment, std::size_t size) {
    quorv::test::detail::countAllocation();
    return __real_memalign(alignment, size);
}
}  // extern "C"
