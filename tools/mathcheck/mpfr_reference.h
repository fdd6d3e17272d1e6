// Correctly rounded single-precision results from MPFR, shared by the
// exhaustive check and the tests of the module's own math functions.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorv::mathref {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// MPFR's value rounded to 53 bits plus the side on which the exact value lies
// give the correctly rounded float: rounding the 53-bit value again can only
// go wrong when it is itself halfway between two floats, and then the side
// decides.
inline float correctlyRounded(mpfr_srcptr value, int ternary) {
    const double d = mpfr_get_d(value, MPFR_RNDN);
    float f = static_cast<float>(d);
    if (std::isfinite(f) && static_cast<double>(f) != d && ternary != 0) {
        const float inf = std::numeric_limits<float>::infinity();
        const float g = std::nextafter(f, d > f ? inf : -inf);
        if (std::isfinite(g) && static_cast<double>(f) + static_cast<double>(g) == 2.0 * d)
            f = ternary > 0 ? std::min(f, g) : std::max(f, g);
    }
    return f;
}

// |ours - exact| in ulps of the float format at the exact value.
inline double ulpsOff(float ours, double exact, float reference) {
    if (std::isnan(ours) || std::isnan(reference))
        return std::isnan(ours) && std::isnan(reference) ? 0.0 : INFINITY;
    if (std::isinf(ours) || std::isinf(reference)) return ours == reference ? 0.0 : INFINITY;
    int exponent;
    std::frexp(exact, &exponent);
    const double ulp = std::ldexp(1.0, std::max(exponent - 24, -149));
    return std::fabs(static_cast<double>(ours) - exact) / ulp;
}

// One evaluation at 53 bits, reusable across many arguments of one thread.
class Reference {
public:
    explicit Reference(MpfrFunction f) : f_(f) { mpfr_inits2(53, x_, y_, static_cast<mpfr_ptr>(nullptr)); }
    ~Reference() { mpfr_clears(x_, y_, static_cast<mpfr_ptr>(nullptr)); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // The correctly rounded f(arg); exact() then holds f(arg) to 53 bits.
    float operator()(float arg) {
        mpfr_set_flt(x_, arg, MPFR_RNDN);
        return correctlyRounded(y_, f_(y_, x_, MPFR_RNDN));
    }
    double exact() const { return mpfr_get_d(y_, MPFR_RNDN); }

private:
    MpfrFunction f_;
    mpfr_t x_, y_;
};

}  // namespace quorv::mathref
