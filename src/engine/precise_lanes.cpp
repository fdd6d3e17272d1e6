#include "engine/precise_lanes.h"

#include <bit>
#include <iterator>

#include "engine/lanes.h"
#include "engine/precise_math.h"

namespace quorv::precise {

namespace {

using namespace detail;

constexpr int32_t kSinSteps = static_cast<int32_t>(std::size(kSinTable)) - 1;  // the table's index mask
constexpr int32_t kDoublesPerPiece = sizeof(TanhPiece) / sizeof(double);

// The scalar functions for the arguments no group of lanes covers.
void sinScalar(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = precise::sin(x[i]);
}
void tanhScalar(const float* x, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = precise::tanh(x[i]);
}

#if QUORVANELITH_LANES

constexpr int32_t kSinShortLimitBits = static_cast<int32_t>(std::bit_cast<uint32_t>(kShortReductionLimit));
// Runs of this many arguments find their tanh pieces first, ahead of the
// polynomials: the loads of coefficients then wait on a plain load of an
// offset rather than on the lanes' arithmetic, and more of them are under way at once.
constexpr int32_t kSinRun = 64;
constexpr int32_t kTanhRun = 128;

#define QUORVANELITH_KERNELS "engine/precise_lanes.inc"
#include "engine/for_each_lane_type.inc"

// tanh of a pair left over, a one-frame block's two channels above all,
// whose two pieces are found directly.
inline int32_t tanhPair(const float* x, float* out, int32_t i, int32_t count) {
    if (count - i < 2) return i;
    const double* const table = &kTanhPieces[0].center;
    const double* const p[2] = {table + tanhPieceOf(x[i]) * kDoublesPerPiece,
                                table + tanhPieceOf(x[i + 1]) * kDoublesPerPiece};
    sse2::tanhFromPieces(x + i, p, out + i);
    return i + 2;
}

void sinSse2(const float* x, float* out, int32_t count) {
    const int32_t i = sse2::sinRun(x, out, 0, count);
    sinScalar(x + i, out + i, count - i);
}

void tanhSse2(const float* x, float* out, int32_t count) {
    int32_t i = sse2::tanhRun(x, out, 0, count);
    i = tanhPair(x, out, i, count);
    tanhScalar(x + i, out + i, count - i);
}

QUORVANELITH_BEGIN_AVX2
void sinAvx2(const float* x, float* out, int32_t count) {
    const int32_t i = avx2::sinRun(x, out, 0, count);
    sinSse2(x + i, out + i, count - i);
}

void tanhAvx2(const float* x, float* out, int32_t count) {
    const int32_t i = avx2::tanhRun(x, out, 0, count);
    tanhSse2(x + i, out + i, count - i);
}
QUORVANELITH_END_AVX2

#endif

}  // namespace

#if QUORVANELITH_LANES

void sinEach(const float* x, float* out, int32_t count, Simd simd) {
    if (simd == Simd::Avx2)
        sinAvx2(x, out, count);
    else
        sinSse2(x, out, count);
}

void tanhEach(const float* x, float* out, int32_t count, Simd simd) {
    if (simd == Simd::Avx2 && count >= 8)
        tanhAvx2(x, out, count);
    else
        tanhSse2(x, out, count);
}

#else

void sinEach(const float* x, float* out, int32_t count, Simd) { sinScalar(x, out, count); }
void tanhEach(const float* x, float* out, int32_t count, Simd) { tanhScalar(x, out, count); }

#endif

}  // namespace quorv::precise
