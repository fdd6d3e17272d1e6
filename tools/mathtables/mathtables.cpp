// Writes the constant tables of the module's own math functions
// (engine/precise_math_tables.cpp) from MPFR, to standard output or a file:
//
//   mathtables [OUTPUT]
//
// Every value is worked out at kBits bits and rounded once to the nearest
// double, so the output depends on MPFR alone, never on the platform's math.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr mpfr_prec_t kBits = 300;
constexpr int kExp2Entries = 128;
constexpr int kSinEntries = 512;
// tanh: piece 0 below 2^-6, then 16 pieces a binade from 2^-6 up to the
// piece that holds the cut at 10.
constexpr int kTanhPieceCount = 150;
constexpr int kTanhFirstExponent = -6;
constexpr int kTanhPiecesPerBinade = 16;
constexpr int kTanhCoefficients = 9;  // degree 8

// A multiple-precision number that frees itself.
struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, kBits); }
    ~Big() { mpfr_clear(v); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    double nearest() const { return mpfr_get_d(v, MPFR_RNDN); }
};

// A double and the double nearest to what it leaves of value.
void split(const Big& value, double& hi, double& lo) {
    hi = value.nearest();
    Big rest;
    mpfr_sub_d(rest.v, value.v, hi, MPFR_RNDN);
    lo = rest.nearest();
}

void printDouble(std::FILE* out, double d) {
    if (d == 0.0)
        std::fprintf(out, "%s0x0.0p+0", std::signbit(d) ? "-" : "");
    else
        std::fprintf(out, "%.13a", d);
}

// One entry of a table: {a, b, ...},
void printRow(std::FILE* out, std::initializer_list<double> values) {
    std::fputs("    {", out);
    const char* separator = "";
    for (double d : values) {
        std::fputs(separator, out);
        printDouble(out, d);
        separator = ", ";
    }
    std::fputs("},\n", out);
}

void writeExp2(std::FILE* out) {
    std::fprintf(out, "const Exp2Entry kExp2Table[%d] = {\n", kExp2Entries);
    for (int j = 0; j < kExp2Entries; ++j) {
        Big x;
        mpfr_set_si(x.v, j, MPFR_RNDN);
        mpfr_div_si(x.v, x.v, kExp2Entries, MPFR_RNDN);
        mpfr_exp2(x.v, x.v, MPFR_RNDN);
        double hi, lo;
        split(x, hi, lo);
        printRow(out, {hi, lo});
    }
    std::fputs("};\n\n", out);
}

void writeSin(std::FILE* out) {
    std::fprintf(out, "const SinEntry kSinTable[%d] = {\n", kSinEntries);
    for (int j = 0; j < kSinEntries; ++j) {
        // sin(2 pi j / 512) and its cosine in whole turns, exact where they are 0 or 1.
        Big x, s, c;
        mpfr_set_si(x.v, j, MPFR_RNDN);
        mpfr_sinu(s.v, x.v, kSinEntries, MPFR_RNDN);
        mpfr_cosu(c.v, x.v, kSinEntries, MPFR_RNDN);
        double hi, lo;
        split(s, hi, lo);
        printRow(out, {hi, lo, c.nearest()});
    }
    std::fputs("};\n\n", out);
}

// The polynomial in (x - center) that meets tanh at the Chebyshev nodes of
// the first kind on [low, high]: the Vandermonde system solved by Gaussian
// elimination with partial pivoting, far beyond double precision.
void fitTanh(const Big& low, const Big& high, const Big& center, double* coef) {
    constexpr int n = kTanhCoefficients;
    Big a[n][n + 1];
    Big mid, half, node, r, t;
    mpfr_add(mid.v, low.v, high.v, MPFR_RNDN);
    mpfr_div_2ui(mid.v, mid.v, 1, MPFR_RNDN);
    mpfr_sub(half.v, high.v, low.v, MPFR_RNDN);
    mpfr_div_2ui(half.v, half.v, 1, MPFR_RNDN);
    for (int k = 0; k < n; ++k) {
        // mid + half * cos((2k + 1) pi / 2n)
        mpfr_const_pi(node.v, MPFR_RNDN);
        mpfr_mul_si(node.v, node.v, 2 * k + 1, MPFR_RNDN);
        mpfr_div_si(node.v, node.v, 2 * n, MPFR_RNDN);
        mpfr_cos(node.v, node.v, MPFR_RNDN);
        mpfr_mul(node.v, node.v, half.v, MPFR_RNDN);
        mpfr_add(node.v, node.v, mid.v, MPFR_RNDN);
        mpfr_sub(r.v, node.v, center.v, MPFR_RNDN);
        mpfr_set_si(a[k][0].v, 1, MPFR_RNDN);
        for (int j = 1; j < n; ++j) mpfr_mul(a[k][j].v, a[k][j - 1].v, r.v, MPFR_RNDN);
        mpfr_tanh(a[k][n].v, node.v, MPFR_RNDN);
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (mpfr_cmpabs(a[row][col].v, a[pivot][col].v) > 0) pivot = row;
        if (pivot != col)
            for (int j = 0; j <= n; ++j) mpfr_swap(a[pivot][j].v, a[col][j].v);
        for (int row = col + 1; row < n; ++row) {
            mpfr_div(t.v, a[row][col].v, a[col][col].v, MPFR_RNDN);
            for (int j = col; j <= n; ++j) {
                mpfr_mul(r.v, t.v, a[col][j].v, MPFR_RNDN);
                mpfr_sub(a[row][j].v, a[row][j].v, r.v, MPFR_RNDN);
            }
        }
    }
    for (int col = n - 1; col >= 0; --col) {
        mpfr_set(t.v, a[col][n].v, MPFR_RNDN);
        for (int j = col + 1; j < n; ++j) {
            mpfr_mul(r.v, a[col][j].v, a[j][n].v, MPFR_RNDN);
            mpfr_sub(t.v, t.v, r.v, MPFR_RNDN);
        }
        mpfr_div(a[col][n].v, t.v, a[col][col].v, MPFR_RNDN);
        coef[col] = a[col][n].nearest();
    }
}

void printPiece(std::FILE* out, double center, const double* coef) {
    std::fputs("    {", out);
    printDouble(out, center);
    std::fputs(",\n     {", out);
    for (int j = 0; j < kTanhCoefficients; ++j) {
        printDouble(out, coef[j]);
        if (j + 1 < kTanhCoefficients) std::fputs(j % 4 == 3 ? ",\n      " : ", ", out);
    }
    std::fputs("}},\n", out);
}

void writeTanh(std::FILE* out) {
    std::fprintf(out, "const TanhPiece kTanhPieces[%d] = {\n", kTanhPieceCount);
    // Piece 0: the Taylor series at 0, x - x^3/3 + 2x^5/15 - 17x^7/315.
    {
        const long numerator[kTanhCoefficients] = {0, 1, 0, -1, 0, 2, 0, -17, 0};
        const long denominator[kTanhCoefficients] = {1, 1, 1, 3, 1, 15, 1, 315, 1};
        double coef[kTanhCoefficients];
        for (int j = 0; j < kTanhCoefficients; ++j) {
            Big c;
            mpfr_set_si(c.v, numerator[j], MPFR_RNDN);
            mpfr_div_si(c.v, c.v, denominator[j], MPFR_RNDN);
            coef[j] = c.nearest();
        }
        printPiece(out, 0.0, coef);
    }
    for (int piece = 1; piece < kTanhPieceCount; ++piece) {
        const int exponent = kTanhFirstExponent + (piece - 1) / kTanhPiecesPerBinade;
        const int step = (piece - 1) % kTanhPiecesPerBinade;
        Big low, high, center;
        mpfr_set_si_2exp(low.v, kTanhPiecesPerBinade + step, exponent - 4, MPFR_RNDN);
        mpfr_set_si_2exp(high.v, kTanhPiecesPerBinade + step + 1, exponent - 4, MPFR_RNDN);
        mpfr_add(center.v, low.v, high.v, MPFR_RNDN);
        mpfr_div_2ui(center.v, center.v, 1, MPFR_RNDN);
        double coef[kTanhCoefficients];
        fitTanh(low, high, center, coef);
        printPiece(out, center.nearest(), coef);
    }
    std::fputs("};\n\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: mathtables [OUTPUT]\n");
        return 2;
    }
    std::FILE* out = argc == 2 ? std::fopen(argv[1], "w") : stdout;
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs(
        "// Written by tools/mathtables from MPFR; edit the tool, not this file.\n"
        "// The constant tables of the module's own math functions (engine/precise_math.h):\n"
        "// 2^(j/128) and sin(j*pi/256) as a double plus the double nearest to the\n"
        "// remainder, cos(j*pi/256) as the nearest double, and for each tanh piece\n"
        "// its centre c and the coefficients, lowest first, of the degree-8\n"
        "// polynomial in (x - c) that meets tanh at the nine Chebyshev nodes of the\n"
        "// piece (relative error about 2^-53); piece 0 is the Taylor series at 0\n"
        "// for [0, 2^-6).\n"
        "#include \"engine/precise_math_tables.h\"\n\n"
        "namespace quorv::precise::detail {\n\n"
        "// clang-format off\n\n",
        out);
    writeExp2(out);
    writeSin(out);
    writeTanh(out);
    std::fputs("// clang-format on\n\n}  // namespace quorv::precise::detail\n", out);
    const bool written = std::ferror(out) == 0;
    if (out != stdout && std::fclose(out) != 0) return 1;
    return written ? 0 : 1;
}
