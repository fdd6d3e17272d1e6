// Runs a scope in the IEEE default floating-point mode (round to nearest, ties
// to even, no flush of subnormals) and gives the caller its own mode back.
// Hosts often run audio threads with flush-to-zero or denormals-are-zero set,
// and either would change the module's bits.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <xmmintrin.h>

namespace quorv {

class ScopedDefaultFpMode {
public:
    // Writing the control register is slow on some processors, so a caller
    // already in the default mode (status flags aside) is left as it is.
    ScopedDefaultFpMode() : saved_(_mm_getcsr()) {
        if ((saved_ & ~kStatusFlags) != kDefaultMxcsr) _mm_setcsr(kDefaultMxcsr);
    }
    ~ScopedDefaultFpMode() {
        if ((saved_ & ~kStatusFlags) != kDefaultMxcsr) _mm_setcsr(saved_);
    }
    ScopedDefaultFpMode(const ScopedDefaultFpMode&) = delete;
    ScopedDefaultFpMode& operator=(const ScopedDefaultFpMode&) = delete;

private:
    // All exceptions masked, round to nearest, FTZ and DAZ clear.
    static constexpr unsigned kDefaultMxcsr = 0x1F80u;
    static constexpr unsigned kStatusFlags = 0x3Fu;  // sticky exception flags, not a mode
    unsigned saved_;
};

}  // namespace quorv

#else
#include <cfenv>

namespace quorv {

class ScopedDefaultFpMode {
public:
    ScopedDefaultFpMode() {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~ScopedDefaultFpMode() { std::fesetenv(&saved_); }
    ScopedDefaultFpMode(const ScopedDefaultFpMode&) = delete;
    ScopedDefaultFpMode& operator=(const ScopedDefaultFpMode&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace quorv
#endif
