// The constant tables of the module's own math functions (engine/precise_math.h),
// defined in precise_math_tables.cpp, which tools/mathtables writes from MPFR
// and a test writes again and compares; tools/mathcheck checks what the
// functions make of them. Only the math units include this.
#pragma once

namespace quorv::precise::detail {

struct Exp2Entry {
    double hi, lo;  // 2^(j/128) = hi + lo to about 107 bits
};

struct SinEntry {
    double sinHi, sinLo, cos;  // sin(j*pi/256) = sinHi + sinLo, cos(j*pi/256)
};

// The centre c of one interval of floats and the coefficients, lowest first,
// of a degree-8 polynomial in (x - c) that follows tanh on it.
struct TanhPiece {
    double center;
    double coef[9];
};

extern const Exp2Entry kExp2Table[128];
extern const SinEntry kSinTable[512];
extern const TanhPiece kTanhPieces[150];

}  // namespace quorv::precise::detail
