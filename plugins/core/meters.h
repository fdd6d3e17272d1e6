// What the sound is doing, for an editor or a host to show: the peaks of
// the input (as the core takes it, past its guard) and of the output (as it
// leaves), the largest magnitude of either channel, and whether a stutter
// slice replays or a dropout runs. The core takes each piece it plays and
// publishes at the end of every process call; any thread reads the latest
// publication, without a lock.
//
// Each value is held over two buckets of kHoldSeconds, counted in frames
// from activation: a peak, or a moment a lamp was lit, stays in what is
// published for at least kHoldSeconds and at most twice that and a piece,
// and everything a process call played is in what it publishes, however
// long the host's block. A reader looking at 25 Hz sees every one.
//
// Threads: the readers on any thread at any time; clear, take and publish
// on the thread that processes, never overlapping.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace quorv::plugin {

class Meters {
public:
    static constexpr double kHoldSeconds = 0.05;  // longer than the 40 ms between two looks at 25 Hz
    // The scale peaks are shown on, in dBFS: silence and anything below
    // reads the floor. The output step limits the effect to 4 (+12.04 dBFS);
    // only a bypassed input louder than that passes the ceiling.
    static constexpr float kFloorDb = -90.0f;
    static constexpr float kCeilingDb = 12.0f;

    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<uint32_t>::is_always_lock_free);

    explicit Meters(double sampleRate)
        : bucketFrames_(std::max<int32_t>(1, static_cast<int32_t>(std::lround(kHoldSeconds * sampleRate)))) {}
    Meters(const Meters&) = delete;
    Meters& operator=(const Meters&) = delete;

    // The latest publication, each value on its own: a reader may get two
    // values of two publications that follow each other. The peaks are
    // magnitudes (full scale is 1).
    float inputPeak() const { return inputPeak_.load(std::memory_order_relaxed); }
    float outputPeak() const { return outputPeak_.load(std::memory_order_relaxed); }
    bool stutterRepeating() const { return stutterRepeating_.load(std::memory_order_relaxed); }
    bool dropoutRunning() const { return dropoutRunning_.load(std::memory_order_relaxed); }
    // A count of publications, counting round; the values read after it are
    // those of that publication or a later one. Standing still, the host
    // has stopped calling process, and what was last published stays.
    uint32_t publications() const { return publications_.load(std::memory_order_acquire); }

    // A peak in dBFS on the meters' scale.
    static float decibels(float peak) {
        constexpr float kFloorPeak = 3.16227766e-5f;  // 10^(kFloorDb / 20)
        if (!(peak > kFloorPeak)) return kFloorDb;    // silence
        return std::min(20.0f * std::log10(peak), kCeilingDb);
    }

    // What one piece of frames frames held: its peaks (magnitudes) and
    // whether the stages were replaying or dropping out at its end.
    struct Piece {
        float input;
        float output;
        bool stutterRepeating;
        bool dropoutRunning;
    };

    // Silence and the lamps off, published at once: on activation, and
    // when the core stops playing.
    void clear() {
        current_ = previous_ = sinceCall_ = {};
        intoBucket_ = 0;
        publish();
    }

    void take(const Piece& piece, int32_t frames) {
        // A piece goes into the bucket it ends in, which holds it the longer.
        intoBucket_ += frames;
        if (intoBucket_ >= bucketFrames_) [[unlikely]] {
            previous_ = intoBucket_ < 2 * bucketFrames_ ? current_ : Piece{};
            current_ = {};
            intoBucket_ %= bucketFrames_;
        }
        fold(current_, piece);
        fold(sinceCall_, piece);
    }

    // Both buckets and everything since the last publication.
    void publish() {
        Piece shown = current_;
        fold(shown, previous_);
        fold(shown, sinceCall_);
        sinceCall_ = {};
        inputPeak_.store(shown.input, std::memory_order_relaxed);
        outputPeak_.store(shown.output, std::memory_order_relaxed);
        stutterRepeating_.store(shown.stutterRepeating, std::memory_order_relaxed);
        dropoutRunning_.store(shown.dropoutRunning, std::memory_order_relaxed);
        publications_.store(++published_, std::memory_order_release);
    }

    // The latest publication as one piece.
    Piece published() const { return {inputPeak(), outputPeak(), stutterRepeating(), dropoutRunning()}; }
    // The peaks and lamps of piece added into into: the larger peaks, the lamps lit in either.
    static void fold(Piece& into, const Piece& piece) {
        into.input = std::max(into.input, piece.input);
        into.output = std::max(into.output, piece.output);
        into.stutterRepeating = into.stutterRepeating || piece.stutterRepeating;
        into.dropoutRunning = into.dropoutRunning || piece.dropoutRunning;
    }

private:
    const int32_t bucketFrames_;
    int32_t intoBucket_ = 0;  // frames into the current bucket
    Piece current_{};
    Piece previous_{};
    Piece sinceCall_{};
    uint32_t published_ = 0;

    std::atomic<float> inputPeak_{0.0f};
    std::atomic<float> outputPeak_{0.0f};
    std::atomic<bool> stutterRepeating_{false};
    std::atomic<bool> dropoutRunning_{false};
    std::atomic<uint32_t> publications_{0};
};

}  // namespace quorv::plugin
