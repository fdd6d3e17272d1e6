// Counts the heap allocations and releases one thread makes while an
// AllocationWindow is open. Other threads, and the same thread outside a
// window, are not counted. The counting comes from one of two files linked
// into the test: an interposer of the C and C++ allocation functions in the
// plain build, and the sanitizers' allocator hooks in the sanitizer builds,
// whose runtimes own malloc themselves.
#pragma once

#include <cstdint>

namespace quorv::test {

namespace detail {
// Plain thread-local data with constant initialisation: reading it never
// allocates, so an allocation function may test it.
inline thread_local bool tCounting = false;
inline thread_local int64_t tAllocations = 0;
inline thread_local int64_t tReleases = 0;

inline void countAllocation() {
    if (tCounting) ++tAllocations;
}
inline void countRelease() {
    if (tCounting) ++tReleases;
}
}  // namespace detail

struct AllocationCounts {
    int64_t allocations = 0;
    int64_t releases = 0;
};

// Opens on construction; counts() is everything counted while it was open.
class AllocationWindow {
public:
    AllocationWindow() { open(); }
    ~AllocationWindow() { close(); }
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    void open() {
        if (open_) return;
        atOpen_ = {detail::tAllocations, detail::tReleases};
        open_ = true;
        detail::tCounting = true;
    }
    void close() {
        if (!open_) return;
        detail::tCounting = false;
        open_ = false;
        counts_.allocations += detail::tAllocations - atOpen_.allocations;
        counts_.releases += detail::tReleases - atOpen_.releases;
    }
    AllocationCounts counts() const { return counts_; }

private:
    AllocationCounts counts_;
    AllocationCounts atOpen_;
    bool open_ = false;
};

}  // namespace quorv::test
