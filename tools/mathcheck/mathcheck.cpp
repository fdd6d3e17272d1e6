// Checks the module's own sin, exp, pow2 and tanh against MPFR for every
// argument the chain can pass, and optionally for every other float too:
// every result must be correctly rounded (to nearest, ties to even).
//
//   mathcheck [--threads N] [--outside] [sin] [exp] [pow2] [tanh]
//   mathcheck [--threads N] --lanes
//
// Per function and range it prints the arguments checked, how many results
// are not correctly rounded and the largest error in ulps, then the first
// arguments whose result is not correctly rounded. The exit status is 0 when
// every result is correctly rounded and every NaN gives a NaN.
//
// --lanes instead compares the packed sin and tanh (engine/precise_lanes.h)
// with the scalar functions, bit for bit, for every float, on each packed
// path this processor runs; the exit status is 0 when every result matches.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/lane_sets.h"
#include "engine/precise_math.h"
#include "engine/simd.h"
#include "mpfr_reference.h"

namespace {

using quorv::mathref::MpfrFunction;
using quorv::mathref::ulpsOff;

// Among floats of one sign the pattern, read as an integer, grows with the magnitude, so stepping
// it by one visits every float in turn, subnormals included. Negative ranges therefore start at -0
// and run down: [-64, 0] goes from 0x80000000 to 0xc2800000, the reverse of its label.
struct Range {
    const char* label;
    uint32_t first, last;  // float bit patterns, inclusive, one sign
    bool domain;           // one of the chain's ranges
};

// Chunks and tallies refer to a subject and its ranges by index, so neither list may change once
// the chunks are built.
struct Subject {
    const char* name;
    float (*ours)(float);
    MpfrFunction reference;
    std::vector<Range> ranges;
};

// The pattern after either zero is the smallest subnormal, and the one after either infinity is
// the first NaN. Ranges can thus use + 1 for an open end but must stop at infinity.
constexpr uint32_t kPlusZero = 0x00000000u, kMinusZero = 0x80000000u;
constexpr uint32_t kPlusInf = 0x7f800000u, kMinusInf = 0xff800000u;
// The float nearest to pi lies slightly above it, so kPi + kPi is also a little more than the true
// 2 pi.
constexpr float kPi = 3.1415927f;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// The ranges of each subject, taken together, cover every float except the NaNs exactly once;
// nanFailures covers those. Sin has to stay first, because main recognises it by index 0 when it
// decides whether to count the warble arguments.
std::vector<Subject> subjects() {
    const uint32_t twoPi = bitsOf(kPi + kPi);
    return {
        {"sin",
         quorv::precise::sin,
         mpfr_sin,
         {{"[0, 2pi]", kPlusZero, twoPi, true},
          {"(2pi, inf]", twoPi + 1, kPlusInf, false},
          {"[-inf, -0]", kMinusZero, kMinusInf, false}}},
        {"exp",
         quorv::precise::exp,
         mpfr_exp,
         {{"[-64, 0]", kMinusZero, bitsOf(-64.0f), true},
          {"[+0]", kPlusZero, kPlusZero, true},
          {"(0, inf]", kPlusZero + 1, kPlusInf, false},
          {"[-inf, -64)", bitsOf(-64.0f) + 1, kMinusInf, false}}},
        {"pow2",
         quorv::precise::pow2,
         mpfr_exp2,
         {{"[1, 16]", bitsOf(1.0f), bitsOf(16.0f), true},
          {"[0, 1)", kPlusZero, bitsOf(1.0f) - 1, false},
          {"(16, inf]", bitsOf(16.0f) + 1, kPlusInf, false},
          {"[-inf, -0]", kMinusZero, kMinusInf, false}}},
        {"tanh",
         quorv::precise::tanh,
         mpfr_tanh,
         {{"[0, inf]", kPlusZero, kPlusInf, true}, {"[-inf, -0]", kMinusZero, kMinusInf, true}}},
    };
}

// Results for one range of one subject. Each thread fills its own and main's threads merge them at
// the end, so the fields need no atomics.
struct Tally {
    uint64_t checked = 0, wrong = 0;
    double maxUlps = 0.0;
    std::vector<uint32_t> wrongArgs;  // capped

    // The caller must hold the lock when the target is shared. Lists are joined in the order
    // threads finish, so they come out unsorted.
    void merge(const Tally& o) {
        checked += o.checked;
        wrong += o.wrong;
        maxUlps = std::max(maxUlps, o.maxUlps);
        wrongArgs.insert(wrongArgs.end(), o.wrongArgs.begin(), o.wrongArgs.end());
    }
};

// Bounds the memory used when a function is wrong nearly everywhere. It limits one thread's list
// for one range, not the merged list, and wrong keeps counting past it.
constexpr std::size_t kMaxListed = 100000;

struct Chunk {
    std::size_t subject, range;
    uint32_t from, count;  // steps of one pattern, away from zero
};

// Compares one chunk with the reference and adds to t, which must belong to the calling thread
// alone.
void checkChunk(const Subject& subject, const Range& range, const Chunk& c, Tally& t) {
    // Built once per chunk, so the MPFR variables are set up once for up to 65536 arguments rather
    // than for each one.
    quorv::mathref::Reference reference(subject.reference);
    const int step = range.first <= range.last ? 1 : -1;
    for (uint32_t i = 0; i < c.count; ++i) {
        // Unsigned arithmetic wraps, so a step of -1 becomes 0xffffffff and multiplying it by i
        // still subtracts i from the start.
        const uint32_t bits = c.from + static_cast<uint32_t>(step) * i;
        const float arg = std::bit_cast<float>(bits);
        const float ours = subject.ours(arg);
        const float expected = reference(arg);
        // exact() reads what the preceding call of reference(arg) left behind, so that call has to
        // come first. A correctly rounded finite result is at most 0.5 ulp off.
        const double err = ulpsOff(ours, reference.exact(), expected);
        ++t.checked;
        t.maxUlps = std::max(t.maxUlps, err);
        // Comparing bits makes +0 and -0 differ, which == would miss. Two NaNs count as equal
        // whatever their payloads.
        if (bitsOf(ours) != bitsOf(expected) && !(std::isnan(ours) && std::isnan(expected))) {
            ++t.wrong;
            if (t.wrongArgs.size() < kMaxListed) t.wrongArgs.push_back(bits);
        }
    }
}

// Every NaN in gives a NaN out; no reference needed.
uint64_t nanFailures(const Subject& subject) {
    uint64_t failures = 0;
    // Payload 0 would be infinity, so counting starts at 1. With both signs this tries all 2 *
    // (2^23 - 1) = 16777214 NaNs.
    for (uint32_t payload = 1; payload < 0x800000u; ++payload)
        for (uint32_t sign : {0u, 0x80000000u})
            if (!std::isnan(subject.ours(std::bit_cast<float>(sign | kPlusInf | payload)))) ++failures;
    return failures;
}

// The tables the functions are built on, against MPFR at 200 bits.
int checkConstants() {
    using namespace quorv::precise::detail;
    int bad = 0;
    mpfr_t exact, sum, err;
    // The argument list is variadic and ends at a null pointer, which must be cast so that it is
    // passed with the pointer type MPFR reads.
    mpfr_inits2(200, exact, sum, err, static_cast<mpfr_ptr>(nullptr));
    // The parts are added at 200 bits because a double sum would round lo away. The caller puts
    // the true value in exact first; sum and err are overwritten.
    auto off = [&](double hi, double lo) {  // |hi + lo - exact| relative
        mpfr_set_d(sum, hi, MPFR_RNDN);
        mpfr_add_d(sum, sum, lo, MPFR_RNDN);
        mpfr_sub(err, sum, exact, MPFR_RNDN);
        if (mpfr_zero_p(exact)) return mpfr_get_d(err, MPFR_RNDN);
        mpfr_div(err, err, exact, MPFR_RNDN);
        return std::fabs(mpfr_get_d(err, MPFR_RNDN));
    };
    for (int j = 0; j < 128; ++j) {
        mpfr_set_si(exact, j, MPFR_RNDN);
        mpfr_div_ui(exact, exact, 128, MPFR_RNDN);
        mpfr_exp2(exact, exact, MPFR_RNDN);
        // Rounding hi leaves at most 2^-53 of the value, and rounding that remainder into lo
        // leaves at most 2^-53 of it, about 2^-106 in all. The bound of 2^-104 leaves a small
        // margin.
        if (off(kExp2Table[j].hi, kExp2Table[j].lo) > 0x1p-104) ++bad, std::printf("2^(%d/128) off\n", j);
    }
    for (int j = 0; j < 512; ++j) {
        mpfr_t angle;
        mpfr_init2(angle, 200);
        mpfr_const_pi(angle, MPFR_RNDN);
        mpfr_mul_si(angle, angle, j, MPFR_RNDN);
        mpfr_div_ui(angle, angle, 256, MPFR_RNDN);
        mpfr_sin(exact, angle, MPFR_RNDN);
        // Pi is itself rounded, so the sine computed for j = 256 is tiny but not zero. Against it
        // a table entry of 0 would show a relative error of 1, so the true zeros are set by hand.
        if (j % 256 == 0) mpfr_set_zero(exact, 1);
        if (off(kSinTable[j].sinHi, kSinTable[j].sinLo) > 0x1p-104)
            ++bad, std::printf("sin(%d pi/256) off\n", j);
        mpfr_cos(exact, angle, MPFR_RNDN);
        // Same for the cosine, whose zeros are at j = 128 and j = 384.
        if (j % 256 == 128) mpfr_set_zero(exact, 1);
        // The cosine has no low part, so it is held to the error of a single rounding to double.
        if (off(kSinTable[j].cos, 0.0) > 0x1p-53) ++bad, std::printf("cos(%d pi/256) off\n", j);
        mpfr_clear(angle);
    }
    mpfr_const_pi(exact, MPFR_RNDN);
    mpfr_div_ui(exact, exact, 256, MPFR_RNDN);
    // This bound is absolute, unlike those passed through off. As pi/256 is about 2^-6.3, an error
    // of 2^-94 is roughly 2^-88 of the value.
    mpfr_set_d(sum, kPiOver256Hi, MPFR_RNDN);
    mpfr_add_d(sum, sum, kPiOver256Lo, MPFR_RNDN);
    mpfr_sub(err, sum, exact, MPFR_RNDN);
    if (std::fabs(mpfr_get_d(err, MPFR_RNDN)) > 0x1p-94) ++bad, std::printf("pi/256 parts off\n");
    mpfr_const_log2(exact, MPFR_RNDN);
    mpfr_div_ui(exact, exact, 128, MPFR_RNDN);
    if (off(kLn2Over128Hi, kLn2Over128Lo) > 0x1p-90) ++bad, std::printf("ln2/128 parts off\n");
    mpfr_clears(exact, sum, err, static_cast<mpfr_ptr>(nullptr));
    return bad;
}

// The warble sine's arguments (p + p) * pi for every float p in [0, 1): how
// many distinct ones there are, and that they lie within [0, 2pi].
void countWarbleArguments() {
    uint64_t distinct = 0;
    // A NaN pattern, which no product here can equal, so the first argument is counted as new.
    uint32_t previous = 0xffffffffu;
    bool inside = true;
    for (uint32_t bits = 0; bits < bitsOf(1.0f); ++bits) {
        const float p = std::bit_cast<float>(bits);
        // Doubling is exact, so only the product with kPi rounds. Rounding keeps order, so x never
        // falls as p rises and equal results are neighbours; comparing with the previous one is
        // enough to count distinct values.
        const float x = (p + p) * kPi;
        if (bitsOf(x) != previous) ++distinct, previous = bitsOf(x);
        inside = inside && x >= 0.0f && x <= kPi + kPi;
    }
    std::printf("warble arguments: %llu distinct, %s [0, 2pi]\n", static_cast<unsigned long long>(distinct),
                inside ? "all within" : "NOT all within");
}

// Every float through the packed functions against the scalar ones, in runs
// of 4096 arguments and a few left over, alternately apart and in place.
int checkLanes(unsigned threads) {
    using quorv::lane_sets::LaneSet;
    // each points to a member of LaneSet that is itself a function pointer, so one table row
    // serves every path.
    struct Packed {
        const char* name;
        float (*scalar)(float);
        void (*LaneSet::*each)(const float*, float*, int32_t);
    };
    const Packed functions[] = {{"sin", quorv::precise::sin, &LaneSet::sinEach},
                                {"tanh", quorv::precise::tanh, &LaneSet::tanhEach}};
    const std::vector<LaneSet> paths = quorv::lane_sets::onThisProcessor();
    // A processor without AVX2 gets a note only; the exit status depends on the paths that did
    // run.
    if (quorv::widestSimd() != quorv::Simd::Avx2) std::printf("AVX2: not on this processor, not checked\n");

    int failures = 0;
    std::printf("%-5s %-5s %12s %12s\n", "fn", "path", "checked", "different");
    for (const auto& path : paths)
        for (const Packed& f : functions) {
            // A copy the threads' lambda can name: clang 14 captures no structured binding.
            const auto each = path.*f.each;
            const char* const pathName = path.name;
            constexpr uint64_t kRun = 4096;
            // All ones lies above every 32-bit argument, so the first mismatch recorded replaces
            // it.
            std::atomic<uint64_t> next{0}, different{0}, firstWrong{~uint64_t{0}};
            std::vector<std::thread> pool;
            for (unsigned t = 0; t < threads; ++t)
                pool.emplace_back([&] {
                    std::vector<float> args(kRun), out(kRun);
                    // The counter has 64 bits because the end, 2^32, does not fit in 32; a
                    // narrower one would wrap and the loop would not end. Each thread overshoots
                    // once before it stops.
                    for (uint64_t base; (base = next.fetch_add(kRun)) < (uint64_t{1} << 32);) {
                        for (uint64_t i = 0; i < kRun; ++i)
                            args[i] = std::bit_cast<float>(static_cast<uint32_t>(base + i));
                        // Four runs make a cycle: 4096 apart, 4095 in place, 4094 apart, 4093 in
                        // place.
                        const bool inPlace = (base / kRun) % 2 == 1;
                        // Runs of 4093 to 4096 leave every count of lanes over.
                        const auto count = static_cast<int32_t>(kRun - (base / kRun) % 4);
                        // The arguments are copied because the packed call overwrites its input,
                        // while the scalar comparison below still needs args intact.
                        if (inPlace) out = args;
                        each(inPlace ? out.data() : args.data(), out.data(), count);
                        uint64_t wrong = 0;
                        for (int32_t i = 0; i < count; ++i)
                            if (bitsOf(out[i]) != bitsOf(f.scalar(args[i]))) {
                                // The comparison is on bits alone, so NaN results must agree in
                                // sign and payload too, which checkChunk does not ask.
                                ++wrong;
                                uint64_t seen = firstWrong.load();
                                // A failed exchange reloads seen, so the loop retries until this
                                // argument is stored or another thread has stored a lower one.
                                while (base + i < seen && !firstWrong.compare_exchange_weak(seen, base + i)) {
                                }
                            }
                        // The arguments a shortened run left out, by themselves.
                        for (auto i = static_cast<uint64_t>(count); i < kRun; ++i) {
                            float y;
                            each(&args[i], &y, 1);
                            if (bitsOf(y) != bitsOf(f.scalar(args[i]))) ++wrong;
                        }
                        different += wrong;
                    }
                });
            // The threads hold references to this iteration's locals, so they must end before
            // those go out of scope.
            for (std::thread& t : pool) t.join();
            const bool same = different.load() == 0;
            failures += same ? 0 : 1;
            std::printf("%-5s %-5s %12llu %12llu  %s\n", f.name, pathName, 1ull << 32,
                        static_cast<unsigned long long>(different.load()), same ? "ok" : "DIFFERENT");
            if (!same)
                std::printf("    first different argument: 0x%08llx\n",
                            static_cast<unsigned long long>(firstWrong.load()));
        }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // hardware_concurrency may return 0 when the count is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool outside = false, lanes = false;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        // As the last word, --threads has no value and falls through to the usage message. A value
        // that is not a number reads as 0 and becomes 1.
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (!std::strcmp(argv[i], "--outside"))
            outside = true;
        else if (!std::strcmp(argv[i], "--lanes"))
            lanes = true;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr,
                         "usage: %s [--threads N] [--outside] [sin] [exp] [pow2] [tanh]\n"
                         "       %s [--threads N] --lanes\n",
                         argv[0], argv[0]);
            return 2;
        } else
            wanted.emplace_back(argv[i]);
    }
    // The lane comparison stands alone: function names and --outside have no effect on it.
    if (lanes) {
        const auto start = std::chrono::steady_clock::now();
        const int status = checkLanes(threads);
        std::printf("%.1f s on %u threads\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threads);
        return status;
    }

    const std::vector<Subject> all = subjects();
    // Walking the subjects instead of the words given keeps the table's order and checks a
    // function named twice only once.
    std::vector<std::size_t> chosen;
    for (std::size_t s = 0; s < all.size(); ++s)
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), all[s].name) != wanted.end())
            chosen.push_back(s);

    // The tables are checked whichever functions were chosen, and a bad entry counts towards the
    // exit status.
    int failures = checkConstants();
    std::printf("constants: %s\n", failures == 0 ? "ok" : "WRONG");
    if (std::find(chosen.begin(), chosen.end(), 0) != chosen.end()) countWarbleArguments();

    constexpr uint32_t kChunk = 1u << 16;
    std::vector<Chunk> chunks;
    for (std::size_t s : chosen)
        for (std::size_t r = 0; r < all[s].ranges.size(); ++r) {
            const Range& range = all[s].ranges[r];
            if (!range.domain && !outside) continue;
            // In 64 signed bits the difference, the + 1 and the downward step cannot wrap. For [0,
            // 2pi] the total is 0x40c90fdc = 1086918620 patterns, giving 16585 full chunks and a
            // last one of 4060.
            const int64_t first = range.first, last = range.last;
            const int64_t total = (last > first ? last - first : first - last) + 1;
            const int64_t step = last >= first ? 1 : -1;
            for (int64_t done = 0; done < total; done += kChunk)
                chunks.push_back({s, r, static_cast<uint32_t>(first + step * done),
                                  static_cast<uint32_t>(std::min<int64_t>(kChunk, total - done))});
        }

    // Indexed by subject and range, and given its full shape before any thread starts, so merging
    // never resizes the outer vectors.
    std::vector<std::vector<Tally>> totals(all.size());
    for (std::size_t s = 0; s < all.size(); ++s) totals[s].resize(all[s].ranges.size());
    std::atomic<std::size_t> next{0};
    std::mutex merge;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Private tallies keep the lock out of the main loop; each thread takes it once, when
            // the chunks have run out.
            std::vector<std::vector<Tally>> local(all.size());
            for (std::size_t s = 0; s < all.size(); ++s) local[s].resize(all[s].ranges.size());
            for (std::size_t i; (i = next.fetch_add(1)) < chunks.size();) {
                const Chunk& c = chunks[i];
                checkChunk(all[c.subject], all[c.subject].ranges[c.range], c, local[c.subject][c.range]);
            }
            // MPFR keeps constants such as pi in a cache that can belong to the thread, so it is
            // released before the thread ends.
            mpfr_free_cache();
            const std::lock_guard<std::mutex> lock(merge);
            for (std::size_t s = 0; s < all.size(); ++s)
                for (std::size_t r = 0; r < all[s].ranges.size(); ++r) totals[s][r].merge(local[s][r]);
        });
    for (std::thread& t : pool) t.join();
    // The time covers the sweep over the chunks, not the constant checks before it or the NaN
    // checks after it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%-5s %-12s %12s %14s %10s\n", "fn", "range", "checked", "not rounded", "max ulps");
    for (std::size_t s : chosen) {
        const Subject& subject = all[s];
        for (std::size_t r = 0; r < subject.ranges.size(); ++r) {
            const Range& range = subject.ranges[r];
            const Tally& t = totals[s][r];
            // Ranges that were skipped have empty tallies and would otherwise be printed as ok
            // with nothing checked.
            if (!range.domain && !outside) continue;
            const bool kept = t.wrong == 0;
            failures += kept ? 0 : 1;
            std::printf("%-5s %-12s %12llu %14llu %10.6f  %s %s\n", subject.name, range.label,
                        static_cast<unsigned long long>(t.checked), static_cast<unsigned long long>(t.wrong),
                        t.maxUlps, range.domain ? "chain's range" : "elsewhere", kept ? "ok" : "BROKEN");
        }
        const uint64_t nan = nanFailures(subject);
        // One failure per function, however many NaNs went wrong; the exit status only needs to
        // know whether there were any.
        failures += nan != 0;
        std::printf("%-5s NaN in, NaN out: %s\n", subject.name, nan == 0 ? "ok" : "BROKEN");
    }
    for (std::size_t s : chosen) {
        std::vector<uint32_t> args;
        for (std::size_t r = 0; r < all[s].ranges.size(); ++r)
            args.insert(args.end(), totals[s][r].wrongArgs.begin(), totals[s][r].wrongArgs.end());
        if (args.empty()) continue;
        // Threads finish in no fixed order, so sorting is needed. By pattern, positive arguments
        // come before negative ones, each group rising in magnitude.
        std::sort(args.begin(), args.end());
        const std::size_t listed = std::min<std::size_t>(args.size(), 100);
        std::printf("%s not correctly rounded (first %zu):\n", all[s].name, listed);
        quorv::mathref::Reference reference(all[s].reference);
        for (std::size_t i = 0; i < listed; ++i) {
            const float x = std::bit_cast<float>(args[i]);
            // %a prints in hexadecimal, which shows each float exactly, so neighbouring values
            // stay distinguishable.
            std::printf("    %a: %a, correctly rounded %a\n", x, all[s].ours(x), reference(x));
        }
    }
    std::printf("%.1f s on %u threads\n", seconds, threads);
    return failures == 0 ? 0 : 1;
}
