// What a listener hears in a render, as numbers: how its energy spreads over
// the spectrum, where the signal drops out, where it repeats itself, and
// what is left when the music has stopped. Every measure takes interleaved
// stereo frames and sums the two channels' energies; all in double
// precision, the same on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace quorv::test::measures {

inline double dB(double energyRatio) { return 10.0 * std::log10(energyRatio); }

// The energy of frames [first, first + count), both channels.
inline double energyOf(const float* stereo, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 2 * first; i < 2 * (first + count); ++i) sum += double(stereo[i]) * stereo[i];
    return sum;
}

// An in-place radix-2 discrete Fourier transform, of a power-of-two size.
inline void fourier(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    std::vector<std::complex<double>> turns(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        turns[k] = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(n));
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t stride = n / length;
        for (std::size_t i = 0; i < n; i += length)
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = x[i + k], odd = x[i + k + length / 2] * turns[k * stride];
                x[i + k] = even + odd;
                x[i + k + length / 2] = even - odd;
            }
    }
}

// The power spectrum by Welch's method: Hann windows of kSize frames, half
// overlapping, each channel's transform's squared magnitudes summed. Its
// shares of energy between two frequencies are what the ear calls a bright
// or muffled top, a thin or full bottom.
class Spectrum {
public:
    static constexpr std::size_t kSize = 4096;  // 11.7 Hz apart at 48 kHz

    Spectrum(const float* stereo, std::size_t frames, double rate)
        : binHz_(rate / kSize), power_(kSize / 2 + 1) {
        std::vector<double> window(kSize);
        for (std::size_t n = 0; n < kSize; ++n)
            window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSize);
        std::vector<std::complex<double>> x(kSize);
        for (std::size_t start = 0; start + kSize <= frames; start += kSize / 2) {
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t n = 0; n < kSize; ++n) x[n] = window[n] * stereo[2 * (start + n) + c];
                fourier(x);
                for (std::size_t k = 0; k < power_.size(); ++k) power_[k] += std::norm(x[k]);
            }
        }
    }

    // The share of the energy from lowHz up to highHz, in dB.
    double shareDb(double lowHz, double highHz) const {
        double band = 0.0, total = 0.0;
        for (std::size_t k = 0; k < power_.size(); ++k) {
            const double hz = k * binHz_;
            total += power_[k];
            if (hz >= lowHz && hz < highHz) band += power_[k];
        }
        return dB(band / total);
    }

private:
    double binHz_;
    std::vector<double> power_;
};

// Measures over windows of 10 ms, short enough to catch a dropout or a
// replayed slice, long enough to hold a few periods of the lowest notes.
inline constexpr double kWindowSeconds = 0.010;

struct Dropouts {
    double perSecond;  // how often the signal drops out
    double meanMs;     // how long it stays out, on average
};

// Where the processed signal falls far below what went in: windows of the
// render at least kDepthDb under the quietest dry window within kSlackSeconds
// of them (the tape's delay and its warble move the render against its input
// by up to some 25 ms), counted as runs of such windows.
inline Dropouts dropoutsOf(const float* wet, const float* dry, std::size_t frames, double rate) {
    constexpr double kDepthDb = 15.0;
    constexpr double kSlackSeconds = 0.030;
    const auto window = static_cast<std::size_t>(kWindowSeconds * rate);
    const std::size_t windows = frames / window;
    const auto slack = static_cast<std::size_t>(std::ceil(kSlackSeconds / kWindowSeconds));
    std::vector<double> dryEnergy(windows), wetEnergy(windows);
    for (std::size_t w = 0; w < windows; ++w) {
        dryEnergy[w] = energyOf(dry, w * window, window);
        wetEnergy[w] = energyOf(wet, w * window, window);
    }
    std::size_t runs = 0, outWindows = 0;
    bool out = false;
    for (std::size_t w = slack; w + slack < windows; ++w) {
        const double quietestDry =
            *std::min_element(dryEnergy.begin() + static_cast<std::ptrdiff_t>(w - slack),
                              dryEnergy.begin() + static_cast<std::ptrdiff_t>(w + slack + 1));
        const bool dropped = quietestDry > 0.0 && dB(wetEnergy[w] / quietestDry) <= -kDepthDb;
        if (dropped && !out) ++runs;
        outWindows += dropped;
        out = dropped;
    }
    const double seconds = static_cast<double>(frames) / rate;
    return {runs / seconds, runs == 0 ? 0.0 : 1000.0 * kWindowSeconds * outWindows / runs};
}

// The share of windows that play again what was played lagFrames before
// them: windows whose difference from the frames a lag earlier holds at
// most a hundredth (-20 dB) of their energy and theirs together.
inline double repeatedShare(const float* stereo, std::size_t frames, std::size_t lagFrames, double rate) {
    const auto window = static_cast<std::size_t>(kWindowSeconds * rate);
    std::size_t repeated = 0, windows = 0;
    for (std::size_t start = lagFrames; start + window <= frames; start += window, ++windows) {
        double difference = 0.0, energy = 0.0;
        for (std::size_t i = 2 * start; i < 2 * (start + window); ++i) {
            const double now = stereo[i], before = stereo[i - 2 * lagFrames];
            difference += (now - before) * (now - before);
            energy += now * now + before * before;
        }
        repeated += energy > 0.0 && difference <= 0.01 * energy;
    }
    return windows == 0 ? 0.0 : static_cast<double>(repeated) / static_cast<double>(windows);
}

// The RMS of a steady noise from its median magnitude, which the sparse
// impulses riding on it hardly move (for a Gaussian noise the median
// magnitude is 0.6745 of the RMS).
inline double steadyRms(const float* stereo, std::size_t frames) {
    std::vector<double> magnitudes(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) magnitudes[i] = std::fabs(stereo[i]);
    std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t>(frames),
                     magnitudes.end());
    return magnitudes[frames] / 0.6745;
}

// Clicks: where a sample stands out of the steady hiss around it by more
// than kAboveRms times its RMS (a steady noise, uniform or near Gaussian
// after the filters, never does), counted once for every burst of them
// that lies more than a millisecond from the last.
inline double clicksPerSecond(const float* stereo, std::size_t frames, double rate) {
    constexpr double kAboveRms = 5.0;
    // Over silence, anything above -100 dBFS.
    const double threshold = std::max(kAboveRms * steadyRms(stereo, frames), 1e-5);
    const auto apart = static_cast<std::size_t>(0.001 * rate);
    std::size_t clicks = 0, last = 0;
    bool any = false;
    for (std::size_t i = 0; i < frames; ++i) {
        const double peak = std::max(std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1]));
        if (peak <= threshold) continue;
        if (!any || i - last > apart) ++clicks;
        any = true;
        last = i;
    }
    return static_cast<double>(clicks) * rate / static_cast<double>(frames);
}

struct Delay {
    double followedShare;  // of the segments in which the render keeps to its input's timing
    double swingMs;        // how far the delay swings in those, NaN in fewer than a quarter
};

// The delay of the render behind its input, segment by segment: the lag of
// the peak of the cross-correlation of the two channels' sums with every
// frequency from 150 Hz to 2 kHz weighted alike (the phase transform), which
// a held chord's periods do not make ambiguous. A segment keeps to its
// input's timing where that peak stands kProminence times the correlation's
// RMS over every lag; a replayed slice, a dropout, a hiss or an echo louder
// than the music, or a delay that moves a lot within the segment, leave it
// without one. Above 2 kHz, flutter leaves too little of the input's phase
// to go by. The swing is the spread between the delays' 10th and 90th
// percentiles, which leaves out the odd segment whose peak is the wrong one.
inline Delay delayOf(const float* wet, const float* dry, std::size_t frames, double rate) {
    constexpr std::size_t kSegment = 8192, kMaxLag = 2048, kSize = 2 * kSegment;  // lags up to 42 ms
    constexpr double kProminence = 4.0;
    std::vector<double> lags;
    std::size_t segments = 0;
    std::vector<std::complex<double>> a(kSize), b(kSize);
    for (std::size_t start = 0; start + kSize <= frames; start += kSegment, ++segments) {
        // Both through one Hann window, so that neither segment's edges
        // correlate with the other's.
        for (std::size_t n = 0; n < kSize; ++n) {
            const std::size_t i = start + n;
            const double w = n < kSegment ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSegment) : 0.0;
            a[n] = w * (double(wet[2 * i]) + wet[2 * i + 1]);
            b[n] = w * (double(dry[2 * i]) + dry[2 * i + 1]);
        }
        fourier(a);
        fourier(b);
        // The inverse transform of the weighted cross-spectrum, through the
        // forward one; the correlation is real, so conjugating it again is moot.
        for (std::size_t k = 0; k < kSize; ++k) {
            const double hz = static_cast<double>(std::min(k, kSize - k)) * rate / kSize;
            const std::complex<double> cross = a[k] * std::conj(b[k]);
            a[k] = hz >= 150.0 && hz <= 2000.0 && std::abs(cross) > 0.0 ? std::conj(cross) / std::abs(cross)
                                                                        : 0.0;
        }
        fourier(a);
        std::size_t best = 0;
        double sum = 0.0;
        for (std::size_t lag = 0; lag <= kMaxLag; ++lag) {
            if (a[lag].real() > a[best].real()) best = lag;
            sum += a[lag].real() * a[lag].real();
        }
        if (a[best].real() >= kProminence * std::sqrt(sum / (kMaxLag + 1)))
            lags.push_back(1000.0 * static_cast<double>(best) / rate);
    }
    const double followed = static_cast<double>(lags.size()) / static_cast<double>(segments);
    if (4 * lags.size() < segments) return {followed, NAN};
    std::sort(lags.begin(), lags.end());
    return {followed, lags[lags.size() * 9 / 10] - lags[lags.size() / 10]};
}

}  // namespace quorv::test::measures
