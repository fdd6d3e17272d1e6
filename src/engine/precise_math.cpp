#include "engine/precise_math.h"

namespace quorv::precise::detail {

namespace {

// The bits of 1/pi, 32 to a word, after a word of zeros that stands for the
// bits of weight 2^0 and above, so that every window of 128 bits that an
// exponent from -10 to 104 selects lies inside the table.
constexpr uint32_t kInvPiBits[] = {
    0x00000000, 0x517cc1b7, 0x27220a94, 0xfe13abe8, 0xfa9a6ee0, 0x6db14acc, 0x9e21c820,
    0xff28b1d5, 0xef5de2b0, 0xdb92371d, 0x2126e970, 0x03249775, 0x04e8c90e,
};

uint64_t invPiWindow(int offset) {
    const int word = offset >> 5;
    const int shift = offset & 31;
    uint64_t v = (uint64_t{kInvPiBits[word]} << 32) | kInvPiBits[word + 1];
    if (shift != 0) v = (v << shift) | (kInvPiBits[word + 2] >> (32 - shift));
    return v;
}

constexpr double kPiOver256 = 0x1.921fb54442d18p-7;

// |x| = a >= 2^13 finite: a * 256/pi = steps + r * 256/pi, |r| <= pi/512,
// steps modulo 512, from the bits of 1/pi that the exponent of a selects.
double reduceLarge(uint32_t absBits, int64_t& steps) {
    // a = m * 2^e, and only a * 256/pi modulo 512 steps matters. Bits of 1/pi
    // of weight 2^-(e-1) and above add whole multiples of 512 steps, so the
    // window starts at the bit of weight 2^-e: 9 integer and 119 fractional
    // bits of 2^(e+8)/pi modulo 512.
    const uint64_t m = (absBits & 0x7fffffu) | 0x800000u;
    const int e = static_cast<int>(absBits >> 23) - 150;
    const int offset = e + 31;  // the zero word holds bits -31..0
    const uint64_t hi = invPiWindow(offset);
    const uint64_t lo = invPiWindow(offset + 64);

    // m * (hi:lo) modulo 2^128, with m below 2^24.
    const uint64_t lo0 = m * (lo & 0xffffffffu);
    const uint64_t lo1 = m * (lo >> 32);
    const uint64_t productLo = lo0 + (lo1 << 32);
    const uint64_t carry = productLo < lo0 ? 1 : 0;
    const uint64_t productHi = m * hi + (lo1 >> 32) + carry;

    // Round to the nearest step; the rest lies in [-1/2, 1/2) steps.
    constexpr uint64_t kHalfStep = uint64_t{1} << 54;
    const uint64_t rounded = productHi + kHalfStep;
    steps = static_cast<int64_t>(rounded >> 55);
    const int64_t restHi =
        static_cast<int64_t>(rounded & ((uint64_t{1} << 55) - 1)) - static_cast<int64_t>(kHalfStep);
    const double rest = static_cast<double>(restHi) * 0x1p-55 +
                        static_cast<double>(static_cast<int64_t>(productLo >> 11)) * 0x1p-108;
    return rest * kPiOver256;
}

}  // namespace

float sinOutsideShortRange(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t absBits = bits & ~kSignBit;
    if (absBits == 0) return x;
    if (absBits >= kInfinityBits) return x - x;
    if (absBits < std::bit_cast<uint32_t>(kShortReductionLimit)) return sinShortRange(x);
    for (const KnownResult& k : kSinKnown)
        if (absBits == k.arg) return std::bit_cast<float>(k.result ^ (bits & kSignBit));
    int64_t steps;
    double r = reduceLarge(absBits, steps);
    if (bits != absBits) r = -r, steps = -steps;
    return static_cast<float>(sinReduced(steps, r));
}

}  // namespace quorv::precise::detail
