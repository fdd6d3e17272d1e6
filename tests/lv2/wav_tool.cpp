// The host checks' view of audio files:
//   wav_tool signal OUT RATE FRAMES   a stereo 32-bit float WAV of the test signal
//   wav_tool same A B                 exit 0 when both hold the same frames, bit for bit
//   wav_tool merge LEFT RIGHT OUT     two mono files as one stereo 32-bit float WAV,
//                                     every sample kept to the bit
//   wav_tool alive FILE [DRY]         exit 0 when FILE is finite and not silent, and,
//                                     with DRY, differs from it
//   wav_tool drops FILE UNTIL FROM    exit 0 when FILE is alive and its level from
//                                     FROM seconds on is less than a third of its
//                                     level up to UNTIL seconds
//   wav_tool glides FILE UNTIL FROM   as drops, and the level took between 10 and
//                                     60 ms to fall, as a glide does, not a step
//   wav_tool clicks FILE FROM TO ...  for each window of frames [FROM, TO), the peak of
//                                     FILE high-passed at 3 kHz, in dBFS, one a line;
//                                     fails when FILE is not finite
//   wav_tool departs STILL MOVED      the first frame at which MOVED differs from STILL
//   wav_tool pairs IN FIRST SECOND    a four-channel file as two stereo files, channels
//                                     1 and 2, then 3 and 4
//   wav_tool onset FILE               prints the first frame of FILE that is not silent
// Every failure is one line on stderr that says what differs or is missing.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "support/streams.h"

namespace {

struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "wav_tool: %s\n", message.c_str());
    std::exit(1);
}

Audio read(const char* path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) fail(std::string("cannot read ") + path + ": " + sf_strerror(nullptr));
    Audio audio{info.samplerate, info.channels, {}};
    audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) fail(std::string("short read of ") + path);
    return audio;
}

double rms(const Audio& a, std::size_t fromFrame, std::size_t toFrame) {
    double sum = 0.0;
    const auto channels = static_cast<std::size_t>(a.channels);
    for (std::size_t i = fromFrame * channels; i < toFrame * channels; ++i)
        sum += double(a.samples[i]) * a.samples[i];
    const std::size_t count = (toFrame - fromFrame) * channels;
    return count > 0 ? std::sqrt(sum / double(count)) : 0.0;
}

void checkAlive(const char* path, const Audio& a) {
    if (a.frames() == 0) fail(std::string(path) + " holds no frames");
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (!std::isfinite(a.samples[i]))
            fail(std::string(path) + ": sample " + std::to_string(i) + " is not a finite number");
    if (rms(a, 0, a.frames()) < 1e-4) fail(std::string(path) + " is silent");
}

int signal(const char* path, int rate, int frames) {
    const std::vector<float> audio = quorv::test::testSignal(frames);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) fail(std::string("cannot write ") + path + ": " + sf_strerror(nullptr));
    const sf_count_t written = sf_writef_float(file, audio.data(), frames);
    sf_close(file);
    if (written != frames) fail(std::string("short write of ") + path);
    return 0;
}

int same(const char* pathA, const char* pathB) {
    const Audio a = read(pathA), b = read(pathB);
    if (a.channels != b.channels || a.rate != b.rate)
        fail(std::string(pathA) + " has " + std::to_string(a.channels) + " channels at " +
             std::to_string(a.rate) + " Hz, " + pathB + " " + std::to_string(b.channels) + " at " +
             std::to_string(b.rate) + " Hz");
    if (a.frames() != b.frames())
        fail(std::string(pathA) + " has " + std::to_string(a.frames()) + " frames, " + pathB + " " +
             std::to_string(b.frames()));
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (quorv::test::bitsOf(a.samples[i]) != quorv::test::bitsOf(b.samples[i]) && differing++ == 0)
            first = i;
    if (differing > 0) {
        const auto channels = static_cast<std::size_t>(a.channels);
        char detail[160];
        std::snprintf(detail, sizeof detail, "first at frame %zu, channel %zu: %.9g against %.9g",
                      first / channels, first % channels, double(a.samples[first]), double(b.samples[first]));
        fail(std::to_string(differing) + " samples differ between " + pathA + " and " + pathB + "; " +
             detail);
    }
    return 0;
}

void write(const char* path, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) fail(std::string("cannot write ") + path + ": " + sf_strerror(nullptr));
    const auto count = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_float(file, samples.data(), count);
    sf_close(file);
    if (written != count) fail(std::string("short write of ") + path);
}

int merge(const char* leftPath, const char* rightPath, const char* outPath) {
    const Audio left = read(leftPath), right = read(rightPath);
    if (left.channels != 1 || right.channels != 1 || left.rate != right.rate ||
        left.frames() != right.frames())
        fail(std::string(leftPath) + " and " + rightPath + " are not two mono files of one length and rate");
    std::vector<float> frames(2 * left.frames());
    for (std::size_t i = 0; i < left.frames(); ++i) {
        frames[2 * i] = left.samples[i];
        frames[2 * i + 1] = right.samples[i];
    }
    write(outPath, left.rate, 2, frames);
    return 0;
}

// A four-channel file as two stereo files: channels 1 and 2, then 3 and 4,
// as a recorder took a plugin's input and its output side by side.
int pairs(const char* inPath, const char* firstPath, const char* secondPath) {
    const Audio in = read(inPath);
    if (in.channels != 4) fail(std::string(inPath) + " does not have four channels");
    std::vector<float> first(2 * in.frames()), second(2 * in.frames());
    for (std::size_t i = 0; i < in.frames(); ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            first[2 * i + c] = in.samples[4 * i + c];
            second[2 * i + c] = in.samples[4 * i + 2 + c];
        }
    write(firstPath, in.rate, 2, first);
    write(secondPath, in.rate, 2, second);
    return 0;
}

// The first frame that is not silent, on standard output.
int onset(const char* path) {
    const Audio a = read(path);
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] != 0.0f) {
            std::printf("%zu\n", i / static_cast<std::size_t>(a.channels));
            return 0;
        }
    fail(std::string(path) + " is silent");
    return 1;
}

// The file without its first frames: what a host that compensates a
// plugin's latency keeps of the plugin's output.
int skip(const char* inPath, long frames, const char* outPath) {
    const Audio in = read(inPath);
    if (frames < 0 || static_cast<std::size_t>(frames) > in.frames())
        fail(std::string(inPath) + " has fewer than " + std::to_string(frames) + " frames");
    const auto from =
        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(frames) * static_cast<std::size_t>(in.channels));
    write(outPath, in.rate, in.channels, std::vector<float>(in.samples.begin() + from, in.samples.end()));
    return 0;
}

int alive(const char* path, const char* dryPath) {
    const Audio a = read(path);
    checkAlive(path, a);
    if (dryPath != nullptr) {
        const Audio dry = read(dryPath);
        const std::size_t frames = std::min(a.frames(), dry.frames());
        bool differs = a.channels != dry.channels;
        for (std::size_t i = 0; !differs && i < frames * static_cast<std::size_t>(a.channels); ++i)
            differs = a.samples[i] != dry.samples[i];
        if (!differs) fail(std::string(path) + " is the same as the dry " + dryPath);
    }
    return 0;
}

int drops(const char* path, double until, double from) {
    const Audio a = read(path);
    checkAlive(path, a);
    const auto end = static_cast<std::size_t>(until * a.rate),
               start = static_cast<std::size_t>(from * a.rate);
    if (end == 0 || end > start || start >= a.frames())
        fail(std::string(path) + " is " + std::to_string(double(a.frames()) / a.rate) +
             " s long, too short for " + std::to_string(until) + " s and " + std::to_string(from) + " s");
    const double before = rms(a, 0, end), after = rms(a, start, a.frames());
    if (!(after < before / 3.0))
        fail(std::string(path) + ": level " + std::to_string(before) + " up to " + std::to_string(until) +
             " s and " + std::to_string(after) + " from " + std::to_string(from) +
             " s; it should have dropped");
    return 0;
}

// The level's way down, in 5 ms windows a millisecond apart: from the last
// window still within a tenth of the way below the level before to the
// first within a tenth of the way above the level after. A step takes about
// a window's length; a 20 ms glide about twice as long as the 10 ms floor.
int glides(const char* path, double until, double from) {
    drops(path, until, from);
    const Audio a = read(path);
    const auto end = static_cast<std::size_t>(until * a.rate),
               start = static_cast<std::size_t>(from * a.rate);
    const double before = rms(a, 0, end), after = rms(a, start, a.frames());
    const std::size_t window = static_cast<std::size_t>(a.rate) / 200,
                      hop = static_cast<std::size_t>(a.rate) / 1000;
    std::size_t high = 0, low = 0;
    for (std::size_t at = end; at + window <= start; at += hop) {
        const double level = rms(a, at, at + window);
        if (level > after + 0.9 * (before - after)) high = at;
        if (low == 0 && level < after + 0.1 * (before - after)) low = at;
    }
    const double ms = 1000.0 * (double(low) - double(high)) / a.rate;
    if (low == 0 || !(ms >= 10.0 && ms <= 60.0))
        fail(std::string(path) + ": the level fell from " + std::to_string(before) + " to " +
             std::to_string(after) + " in " + std::to_string(ms) + " ms; a glide takes 10 to 60 ms");
    return 0;
}

// A click is what a listener's meter shows above the signal: the file
// through a fourth-order Butterworth high-pass at 3 kHz (two biquads, in
// double, run from the file's first frame, as the LV2 playing test filters
// its renders), its peak over every channel in each window. A window starts
// far enough into the file for the filter's own start to have died away.
int clicks(const char* path, const std::vector<std::pair<long, long>>& windows) {
    const Audio a = read(path);
    // A sample that is not a number would drop out of every peak after it.
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (!std::isfinite(a.samples[i]))
            fail(std::string(path) + ": sample " + std::to_string(i) + " is not a finite number");
    const auto channels = static_cast<std::size_t>(a.channels);
    for (const auto& [from, to] : windows)
        if (from < 0 || from >= to || static_cast<std::size_t>(to) > a.frames())
            fail(std::string(path) + " has " + std::to_string(a.frames()) + " frames, no window [" +
                 std::to_string(from) + ", " + std::to_string(to) + ")");
    std::vector<double> peaks(windows.size(), 0.0);
    std::vector<double> x(a.frames());
    for (std::size_t channel = 0; channel < channels; ++channel) {
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = a.samples[i * channels + channel];
        for (const double q : {0.54119610, 1.30656296}) {
            const double w = 2.0 * std::numbers::pi * 3000.0 / a.rate, alpha = std::sin(w) / (2.0 * q),
                         c = std::cos(w);
            const double a0 = 1.0 + alpha, b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0,
                         a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double& v : x) {
                const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = v, y2 = y1, y1 = y;
                v = y;
            }
        }
        for (std::size_t k = 0; k < windows.size(); ++k) {
            const auto from = static_cast<std::size_t>(windows[k].first),
                       to = static_cast<std::size_t>(windows[k].second);
            for (std::size_t i = from; i < to; ++i) peaks[k] = std::max(peaks[k], std::abs(x[i]));
        }
    }
    for (const double peak : peaks) std::printf("%.1f\n", 20.0 * std::log10(std::max(peak, 1e-300)));
    return 0;
}

// Where a change made in MOVED is first heard: the first frame at which
// any of its samples is not STILL's, bit for bit.
int departs(const char* stillPath, const char* movedPath) {
    const Audio still = read(stillPath), moved = read(movedPath);
    if (still.channels != moved.channels || still.rate != moved.rate || still.frames() != moved.frames())
        fail(std::string(stillPath) + " and " + movedPath + " are not of one length, rate and channel count");
    for (std::size_t i = 0; i < still.samples.size(); ++i)
        if (quorv::test::bitsOf(still.samples[i]) != quorv::test::bitsOf(moved.samples[i])) {
            std::printf("%zu\n", i / static_cast<std::size_t>(still.channels));
            return 0;
        }
    fail(std::string(movedPath) + " is " + stillPath + ", bit for bit");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "signal" && argc == 5) return signal(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "same" && argc == 4) return same(argv[2], argv[3]);
    if (command == "merge" && argc == 5) return merge(argv[2], argv[3], argv[4]);
    if (command == "onset" && argc == 3) return onset(argv[2]);
    if (command == "pairs" && argc == 5) return pairs(argv[2], argv[3], argv[4]);
    if (command == "skip" && argc == 5) return skip(argv[2], std::atol(argv[3]), argv[4]);
    if (command == "alive" && (argc == 3 || argc == 4)) return alive(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "drops" && argc == 5) return drops(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    if (command == "glides" && argc == 5) return glides(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    if (command == "clicks" && argc >= 5 && argc % 2 == 1) {
        std::vector<std::pair<long, long>> windows;
        for (int i = 3; i + 1 < argc; i += 2)
            windows.emplace_back(std::atol(argv[i]), std::atol(argv[i + 1]));
        return clicks(argv[2], windows);
    }
    if (command == "departs" && argc == 4) return departs(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: wav_tool signal OUT RATE FRAMES | same A B | merge LEFT RIGHT OUT | skip IN FRAMES "
                 "OUT | alive FILE [DRY]"
                 " | drops FILE UNTIL FROM | glides FILE UNTIL FROM | clicks FILE FROM TO [FROM TO ...] | "
                 "departs STILL MOVED\n");
    return 2;
}
