#include "core/core.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

namespace quorv::plugin {

namespace {

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// How a parameter moves to a new value. Those that shape the sound at once
// (the output's mix and gain, the echo's level and feedback, where the tape
// reads, the filters) glide frame by frame: a step of a few frames would be
// heard as a corner each time. The filters glide in their coefficients,
// worked out at the two ends as a block works out its own. The echo's time
// cannot glide by frames without skipping through the ring, and a word
// length on its way makes grids that neither end has: both crossfade from
// the sound at the old value to the sound at the new. A count has no way
// between two values: it steps. The rest act through the random source's
// decisions or slowly enough that steps on the control grid are smooth.
enum class Way { Steps, OnTheGrid, EachFrame, Coefficient, Crossfade };

Way wayOf(int32_t param) {
    switch (param) {
        case kMix:
        case kOutputGain:
        case kWarbleDepth:
        case kGhostEchoMix:
        case kGhostEchoFeedback:
            return Way::EachFrame;
        case kGhostEchoDarken:
        case kLowpassMuffle:
        case kHighpassRumble:
            return Way::Coefficient;
        case kGhostEchoTime:
        case kBitcrushBits:
            return Way::Crossfade;
        default:
            return kParamRanges[static_cast<std::size_t>(param)].rounded ? Way::Steps : Way::OnTheGrid;
    }
}

uint32_t seedOf(float value) { return static_cast<uint32_t>(std::lround(value)); }
// Above zero plays, as LV2 defines its enabled designation; the rest bypasses.
float enabledWeight(float value) { return value > 0.0f ? 1.0f : 0.0f; }

// The input the engine is given. A sample that is not a number enters as 0;
// one beyond kInputLimit enters at the limit, where every state of the chain
// stays finite: the echo's loop gains at most twenty times and the bit
// reduction scales by up to 2^16, so that two samples near the float's
// largest would overflow there and leave NaN in the echo for good. Audio of
// any level a source makes lies far inside the limit, untouched.
float guarded(float x) {
    if (!std::isfinite(x)) return 0.0f;
    return std::clamp(x, -Core::kInputLimit, Core::kInputLimit);
}

// The bits of a float's magnitude, which order as the magnitudes do, every
// NaN's above infinity's: the largest of a piece's is its peak, and tells
// at once whether the guard has work.
int32_t magnitudeBits(float x) { return std::bit_cast<int32_t>(x) & 0x7fffffff; }
// The magnitude of the largest bits; a NaN, which no output holds but by a
// fault, as infinity: the loudest there is, and comparable.
float magnitudeOf(int32_t bits) {
    return std::bit_cast<float>(std::min(bits, magnitudeBits(std::numeric_limits<float>::infinity())));
}

// The copies between the host's two channels and the interleaved piece,
// each giving the largest magnitude's bits. Written once and compiled for
// SSE2, which every x86-64 processor has, and for SSE4.1 and AVX2, whose
// packed integer maximum makes the scan cost next to nothing (SSE2 builds
// it of four instructions); the processor chooses, AVX2 where the engine
// takes it.
[[gnu::always_inline]] inline int32_t interleave(const float* left, const float* right, float* frames,
                                                 int32_t count) {
    int32_t loudest = 0;
    for (int32_t i = 0; i < count; ++i) {
        loudest = std::max(loudest, std::max(magnitudeBits(left[i]), magnitudeBits(right[i])));
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    return loudest;
}

[[gnu::always_inline]] inline int32_t deinterleave(const float* frames, float* left, float* right,
                                                   int32_t count) {
    int32_t loudest = 0;
    for (int32_t i = 0; i < count; ++i) {
        loudest = std::max(loudest, std::max(magnitudeBits(frames[2 * i]), magnitudeBits(frames[2 * i + 1])));
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
    return loudest;
}

// The build's own instructions: SSE2 on x86-64.
[[gnu::noinline]] int32_t interleaveBaseline(const float* left, const float* right, float* frames,
                                             int32_t count) {
    return interleave(left, right, frames, count);
}
[[gnu::noinline]] int32_t deinterleaveBaseline(const float* frames, float* left, float* right,
                                               int32_t count) {
    return deinterleave(frames, left, right, count);
}

#if defined(__x86_64__) || defined(_M_X64)
__attribute__((target("sse4.1"), noinline)) int32_t interleaveSse41(const float* left, const float* right,
                                                                    float* frames, int32_t count) {
    return interleave(left, right, frames, count);
}
__attribute__((target("sse4.1"), noinline)) int32_t deinterleaveSse41(const float* frames, float* left,
                                                                      float* right, int32_t count) {
    return deinterleave(frames, left, right, count);
}
__attribute__((target("avx2"), noinline)) int32_t interleaveAvx2(const float* left, const float* right,
                                                                 float* frames, int32_t count) {
    return interleave(left, right, frames, count);
}
__attribute__((target("avx2"), noinline)) int32_t deinterleaveAvx2(const float* frames, float* left,
                                                                   float* right, int32_t count) {
    return deinterleave(frames, left, right, count);
}

bool hasSse41() {
    unsigned a, b, c, d;
    constexpr unsigned kSse41 = 1u << 19;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & kSse41) != 0;
}
#endif

}  // namespace

Core::Copies Core::copiesFor([[maybe_unused]] Simd simd) {
#if defined(__x86_64__) || defined(_M_X64)
    if (simd == Simd::Avx2) return {interleaveAvx2, deinterleaveAvx2};
    if (hasSse41()) return {interleaveSse41, deinterleaveSse41};
#endif
    return {interleaveBaseline, deinterleaveBaseline};
}

Core::Core(double sampleRate)
    : dryDelay_(wetPathFrames(sampleRate), kMaxBlock),
      meters_(sampleRate),
      sampleRate_(sampleRate),
      glideFrames_(std::max(1, static_cast<int32_t>(std::lround(kGlideSeconds * sampleRate)))),
      copies_(copiesFor(widestSimd())) {
    for (int32_t id = 0; id < kControlCount; ++id)
        controls_[static_cast<std::size_t>(id)].store(controlRow(id).defaultValue, std::memory_order_relaxed);
}

bool Core::activate() {
    active_ = engine_.init(sampleRate_, kMaxBlock) == 1;
    dryDelay_.clear();
    fresh_ = true;
    clock_ = 0;
    anchorClock_ = 0;
    anchorBeats_ = 0.0;
    meters_.clear();
    lookIn_ = std::max(1, engine_.activity().framesToLook);
    return active_;
}

void Core::setControl(int32_t id, float value) {
    if (!isValidControl(id) || std::isnan(value)) return;
    const ControlRow row = controlRow(id);
    float held = std::clamp(value, row.minValue, row.maxValue);
    // A whole-number control holds the whole number it plays (rounded, as
    // the engine rounds its counts), so that what a host reads back and
    // saves is what is heard.
    if (id == kEnabled)
        held = enabledWeight(held);
    else if (isIntegerControl(id))
        held = std::round(held);
    controls_[static_cast<std::size_t>(id)].store(held, std::memory_order_relaxed);
}

float Core::control(int32_t id) const {
    return isValidControl(id) ? controls_[static_cast<std::size_t>(id)].load(std::memory_order_relaxed)
                              : 0.0f;
}

// The controls as they are, with no glide: what a host set before it
// started playing is the sound from the first frame.
void Core::takeAtOnce(const Targets& targets) {
    for (int32_t i = 0; i < kParamCount; ++i) {
        const float value = targets[static_cast<std::size_t>(i)];
        asked_[static_cast<std::size_t>(i)] = value;
        params_[static_cast<std::size_t>(i)].jump(wayOf(i) == Way::Coefficient ? coefficientOf(i, value)
                                                                               : value);
        play(i, value);
    }
    for (Glide& fade : fades_) fade.jump(1.0f);
    seed_ = seedOf(targets[kSeed]);
    engine_.reseed(seed_);
    enabled_.jump(enabledWeight(targets[kEnabled]));
    stutterNote_ = noteIndex(kStutterNotes, targets[kStutterSync]);
    regrid();
}

// At a grid point: a changed control sets out for its new value, and the
// controls that glide in steps take their next one.
void Core::steer(const Targets& targets) {
    for (int32_t i = 0; i < kParamCount; ++i) {
        const float target = targets[static_cast<std::size_t>(i)];
        float& asked = asked_[static_cast<std::size_t>(i)];
        Glide& glide = params_[static_cast<std::size_t>(i)];
        const Way way = wayOf(i);
        if (!sameBits(target, asked)) {
            switch (way) {
                case Way::Steps:
                    asked = target;
                    play(i, target);
                    break;
                case Way::OnTheGrid:
                case Way::EachFrame:
                    asked = target;
                    glide.start(target, glideFrames_);
                    break;
                case Way::Coefficient:
                    asked = target;
                    glide.start(coefficientOf(i, target), glideFrames_);
                    break;
                case Way::Crossfade: {
                    // One crossfade at a time: a newer value waits for the one under way.
                    Glide& fade = fades_[static_cast<std::size_t>(i)];
                    if (fade.moving()) break;
                    asked = target;
                    fadesFrom_[static_cast<std::size_t>(i)] = values_[static_cast<std::size_t>(i)];
                    play(i, target);
                    fade.jump(0.0f);
                    fade.start(1.0f, glideFrames_);
                    break;
                }
            }
        }
        if (way == Way::OnTheGrid && glide.moving()) play(i, glide.advance(kControlFrames));
    }
    const uint32_t seed = seedOf(targets[kSeed]);
    if (seed != seed_) {
        seed_ = seed;
        engine_.reseed(seed_);
    }
    const float weight = enabledWeight(targets[kEnabled]);
    if (!sameBits(weight, enabled_.target())) enabled_.start(weight, glideFrames_);
    const int32_t note = noteIndex(kStutterNotes, targets[kStutterSync]);
    if (note != stutterNote_) {
        stutterNote_ = note;
        regrid();
    }
}

void Core::follow(const Transport* transport) {
    // Where the grid stands, as it has run on since its anchor.
    const double beatsNow = fresh_ ? 0.0 : beatsAt(clock_);
    double tempo = tempo_;
    double beats = beatsNow;
    bool anew = fresh_;
    if (transport != nullptr) {
        const Transport& t = *transport;
        if (acceptedTempo(t.tempo)) tempo = t.tempo;
        const bool frameTold = toldPosition(t.frame), beatsTold = toldPosition(t.beats);
        if (t.rolling && (frameTold || beatsTold)) {
            // The host says where the song stands when its transport
            // starts, jumps or loops; at a new tempo the grid goes on from
            // where it stands. A jump shows in the frame, which a host
            // counts exactly, or in the beats, which it rounds to its ticks.
            bool jumped = fresh_ || !rolling_;
            if (frameTold && !std::isnan(nextSongFrame_) && std::fabs(t.frame - nextSongFrame_) >= 0.5)
                jumped = true;
            if (beatsTold && std::fabs(t.beats - beatsNow) > kBeatsPrecision) jumped = true;
            if (jumped) {
                // At a constant tempo since the song's start its frame
                // tells the beat to the frame; where the beats the host
                // tells are further from that than its rounding, a tempo
                // map has moved them, and they are the song's.
                const double fromFrame =
                    frameTold ? t.frame / framesPerBeat(tempo, sampleRate_) : Transport::kUntold;
                beats =
                    beatsTold && !(std::fabs(fromFrame - t.beats) <= kBeatsPrecision) ? t.beats : fromFrame;
                anew = true;
            }
        }
        rolling_ = t.rolling;
        if (!t.rolling)
            nextSongFrame_ = Transport::kUntold;
        else if (frameTold)
            nextSongFrame_ = t.frame;
    }
    if (!anew && tempo == tempo_) return;
    anchorBeats_ = beats;
    anchorClock_ = clock_;
    tempo_ = tempo;
    regrid();
}

// The grid the stutter checks on, from where the song stands now: a new
// anchor for the stage.
void Core::regrid() {
    if (stutterNote_ == 0) {
        grid_.on = false;
        return;
    }
    const NoteValue& note = kStutterNotes[static_cast<std::size_t>(stutterNote_)];
    grid_.on = true;
    grid_.stepFrames = noteFrames(note, tempo_, sampleRate_);
    grid_.phase = (beatsAt(clock_) * note.perBeat) / note.beats;
    if (++gridGeneration_ == 0) ++gridGeneration_;  // 0 is the stage's own after init
    grid_.generation = gridGeneration_;
}

// Whether nothing moves and no change waits for the next grid point: the
// engine may then run on across grid points.
bool Core::atRest(const Targets& targets) const {
    for (int32_t i = 0; i < kParamCount; ++i) {
        const Glide& glide = params_[static_cast<std::size_t>(i)];
        if (glide.moving() || fades_[static_cast<std::size_t>(i)].moving() ||
            !sameBits(targets[static_cast<std::size_t>(i)], asked_[static_cast<std::size_t>(i)]))
            return false;
    }
    return !enabled_.moving() && sameBits(enabledWeight(targets[kEnabled]), enabled_.target()) &&
           seedOf(targets[kSeed]) == seed_ && noteIndex(kStutterNotes, targets[kStutterSync]) == stutterNote_;
}

void Core::process(const float* const in[2], float* const out[2], uint32_t frames,
                   const Transport* transport) {
    if (!active_) {
        for (std::size_t c = 0; c < 2; ++c)
            if (out[c] != nullptr) std::fill_n(out[c], frames, 0.0f);
        return;
    }
    // A call of no frames plays nothing, and takes nothing either: the
    // controls a host sets after it are still taken as they stand by the
    // first call that plays, rather than glided to from what it saw.
    if (frames == 0) return;
    Targets targets;
    for (std::size_t id = 0; id < targets.size(); ++id)
        targets[id] = controls_[id].load(std::memory_order_relaxed);
    follow(transport);
    // A synced echo plays the note's time in place of the control's, and
    // moves to a new one, at a new tempo, as the control would.
    if (const int32_t note = noteIndex(kEchoNotes, targets[kEchoSync]); note != 0)
        targets[kGhostEchoTime] = echoMsFor(kEchoNotes[static_cast<std::size_t>(note)], tempo_);
    if (fresh_) {
        takeAtOnce(targets);
        fresh_ = false;
    }
    for (uint32_t done = 0; done < frames;) {
        const auto intoGrid = static_cast<int32_t>(clock_ % kControlFrames);
        if (intoGrid == 0) steer(targets);
        int32_t count = static_cast<int32_t>(std::min<uint32_t>(frames - done, kMaxBlock));
        if (!atRest(targets)) count = std::min(count, kControlFrames - intoGrid);
        // Where a stutter, its replay or a dropout may begin, the piece ends, and the meters look.
        count = std::min(count, lookIn_);
        runPiece(in, out, done, count);
        done += static_cast<uint32_t>(count);
        clock_ += static_cast<uint64_t>(count);
    }
    if (rolling_ && !std::isnan(nextSongFrame_)) nextSongFrame_ += static_cast<double>(frames);
    meters_.publish();
}

void Core::play(int32_t param, float value) {
    float& held = values_[static_cast<std::size_t>(param)];
    if (sameBits(held, value)) return;
    held = value;
    ++version_;
}

const float* Core::glideEachFrame(int32_t param, int32_t count) {
    Glide& glide = params_[static_cast<std::size_t>(param)];
    if (!glide.moving()) return nullptr;
    float* const values = frameValues_[static_cast<std::size_t>(param)].data();
    for (int32_t i = 0; i < count; ++i) values[i] = glide.advance(1);
    return values;
}

const float* Core::fadeEachFrame(int32_t param, int32_t count) {
    Glide& fade = fades_[static_cast<std::size_t>(param)];
    if (!fade.moving()) return nullptr;
    float* const weights = frameValues_[static_cast<std::size_t>(param)].data();
    for (int32_t i = 0; i < count; ++i) weights[i] = fade.advance(1);
    return weights;
}

float Core::coefficientOf(int32_t param, float value) const {
    const auto sr = static_cast<float>(sampleRate_);
    if (param == kGhostEchoDarken) return TapeDelay::darkenCoefficient(value, sr);
    if (param == kLowpassMuffle) return Tone::lowpassCoefficient(value, sr);
    return Tone::highpassCoefficient(value, sr);
}

void Core::runPiece(const float* const in[2], float* const out[2], uint32_t offset, int32_t count) {
    // Every input sample of the piece is read before any output sample is
    // written, so inputs and outputs may share memory.
    const float inputPeak = takeInput(in, offset, count);
    // The dry input meets the wet a wet path's delay later: it is heard so
    // wherever it is mixed in, by the mix or the bypass. At a mix of 1 the
    // engine mixes in nothing of it, as the library does, to the bit.
    const float* const dry = dryDelay_.pass(frames_.data(), count);
    const bool effectOnly = !enabled_.moving() && enabled_.value() == 1.0f;

    FrameControls each;
    each.mix = glideEachFrame(kMix, count);
    each.gain = glideEachFrame(kOutputGain, count);
    each.warbleDepth = glideEachFrame(kWarbleDepth, count);
    each.echoMix = glideEachFrame(kGhostEchoMix, count);
    each.feedback = glideEachFrame(kGhostEchoFeedback, count);
    each.darkenCoef = glideEachFrame(kGhostEchoDarken, count);
    each.lpCoef = glideEachFrame(kLowpassMuffle, count);
    each.hpCoef = glideEachFrame(kHighpassRumble, count);
    each.echoFade = fadeEachFrame(kGhostEchoTime, count);
    each.echoFadeFromMs = fadesFrom_[kGhostEchoTime];
    each.crushFade = fadeEachFrame(kBitcrushBits, count);
    each.crushFadeFromBits = fadesFrom_[kBitcrushBits];
    if (each.mix != nullptr || mixesDry(values_[kMix])) each.dry = dry;
    engine_.process(frames_.data(), count, {values_, version_, &each, &grid_});
    const Activity activity = engine_.activity();
    lookIn_ = std::max(1, activity.framesToLook);
    // A glide that has arrived rests in the block's own value from the next piece on.
    for (int32_t param = 0; param < kParamCount; ++param) {
        const Way way = wayOf(param);
        if ((way == Way::EachFrame || way == Way::Coefficient) &&
            !params_[static_cast<std::size_t>(param)].moving())
            play(param, asked_[static_cast<std::size_t>(param)]);
    }

    if (!effectOnly) {
        for (int32_t i = 0; i < count; ++i) {
            const float weight = enabled_.advance(1);
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t k = 2 * static_cast<std::size_t>(i) + c;
                // At either end a copy, so that neither the effect nor the
                // dry input changes by a bit.
                if (weight == 0.0f)
                    frames_[k] = dry[k];
                else if (weight != 1.0f)
                    frames_[k] = dry[k] + (frames_[k] - dry[k]) * weight;
            }
        }
    }
    const float outputPeak = giveOutput(out, offset, count);
    meters_.take({inputPeak, outputPeak, activity.replaying, activity.droppingOut}, count);
}

float Core::takeInput(const float* const in[2], uint32_t offset, int32_t count) {
    // The channels' null checks are made once, outside the per-frame loops;
    // with both channels there, a frame's two samples are stored side by side.
    // Nearly every piece holds ordinary samples alone: the largest magnitude
    // as they are copied, and the guard only where it has work.
    int32_t loudest;
    if (in[0] != nullptr && in[1] != nullptr) {
        loudest = copies_.interleave(in[0] + offset, in[1] + offset, frames_.data(), count);
    } else {
        loudest = std::numeric_limits<int32_t>::max();  // the guard, with the scan, over what there is
        for (std::size_t c = 0; c < 2; ++c) {
            float* piece = frames_.data() + c;
            if (in[c] == nullptr) {
                for (int32_t i = 0; i < count; ++i) piece[2 * i] = 0.0f;
                continue;
            }
            const float* input = in[c] + offset;
            for (int32_t i = 0; i < count; ++i) piece[2 * i] = input[i];
        }
    }
    if (loudest > magnitudeBits(kInputLimit)) [[unlikely]] {
        float* const samples = frames_.data();
        loudest = 0;
        for (std::size_t k = 0; k < 2 * static_cast<std::size_t>(count); ++k) {
            samples[k] = guarded(samples[k]);
            loudest = std::max(loudest, magnitudeBits(samples[k]));
        }
    }
    return magnitudeOf(loudest);
}

float Core::giveOutput(float* const out[2], uint32_t offset, int32_t count) {
    if (out[0] != nullptr && out[1] != nullptr)
        return magnitudeOf(copies_.deinterleave(frames_.data(), out[0] + offset, out[1] + offset, count));
    // What leaves on the channel that is there, if any.
    int32_t loudest = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        if (out[c] == nullptr) continue;
        float* output = out[c] + offset;
        const float* piece = frames_.data() + c;
        for (int32_t i = 0; i < count; ++i) {
            output[i] = piece[2 * i];
            loudest = std::max(loudest, magnitudeBits(piece[2 * i]));
        }
    }
    return magnitudeOf(loudest);
}

}  // namespace quorv::plugin
