// The plugin that every format's adapter sits on: one engine, the controls
// a host moves, and what a plugin adds to the exported library's sound.
//
// - Controls glide. A change is taken at the next point of a fixed grid of
//   control frames counted from activation, and then glides over
//   kGlideSeconds: "Mix" and "Output Gain" (and the bypass) frame by frame,
//   the other continuous controls in steps of one grid period. The integer
//   controls step. Nothing of this depends on how the host cuts its
//   blocks, and at rest the output is the library's to the bit.
// - A seed: 0 is the module's own; any other restarts the random source
//   from a state of its own, at the grid point where the change is taken.
// - The dry input, wherever it is heard (a mix below 1, the bypass), comes
//   as late as the wet path's fixed delay (latencyFrames()), which hosts are
//   told, so that dry and wet meet and a host can line the track up.
// - Bypass ("Enabled" 0) crossfades to the dry input over the glide time;
//   the engine keeps running, so that turning the effect back on resumes an
//   echo that has heard everything and sounds as if it had never been off.
// - Input samples that are not finite enter as 0, and finite ones beyond
//   kInputLimit at the limit: one NaN, or two huge samples whose echoes
//   overflow, would otherwise reach the ring and the filters and stay in
//   every later output.
// - The song's tempo and grid (sync.h), as the host tells them with each
//   block. "Echo Sync" makes the echo's time a note at the tempo, moved as
//   a move of "Ghost Echo Time" is; "Stutter Sync" puts the stutter's
//   checks on the grid of a note, counted from the song's position. The
//   grid follows the position while the transport rolls, anchored anew
//   where the transport starts, jumps or loops, and going on from where it
//   stands at a new tempo; stopped, or told no position, it runs on at the
//   last tempo known (120 BPM until one is).
// - What the sound is doing is published for an editor to show (meters.h):
//   the input's and the output's peaks and whether the stutter replays or
//   a dropout runs. The core ends a piece on each frame where a stutter,
//   its replay or a dropout may begin, so that it looks at the stages right
//   after; how the frames are cut into blocks changes no bit of the engine's
//   output.
//
// Threads: setControl, control and meters() may run on any thread at any
// time; a process call reads each control once. activate, deactivate and
// process must never overlap, and only activate allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/controls.h"
#include "core/dry_delay.h"
#include "core/glide.h"
#include "core/meters.h"
#include "engine/engine.h"
#include "engine/simd.h"

namespace quorv::plugin {

class Core {
public:
    static constexpr double kGlideSeconds = 0.02;
    static constexpr int32_t kControlFrames = 32;  // the grid on which changes are taken
    // +60 dBFS: far beyond any signal a source makes, far below where the
    // chain overflows, and near enough that the echo of a sample held there
    // dies away within seconds, as a loud one's does.
    static constexpr float kInputLimit = 1024.0f;
    // The engine takes a rate up to 1000 Hz as 48000 and would play at the
    // wrong pitch, and it sizes its buffers by the rate: above 768 kHz, the
    // highest rate audio interfaces offer (where the buffers take about
    // 15 MB), an instance is refused too.
    static constexpr double kHighestSampleRate = 768000.0;

    static bool acceptedRate(double rate) {
        return rate > Engine::kLowestSampleRate && rate <= kHighestSampleRate;  // false for NaN
    }

    // The latency a host is told, in frames at the rate: the wet path's
    // fixed delay, by which the core delays the dry too.
    int32_t latencyFrames() const { return dryDelay_.frames(); }

    // For an accepted rate; every control at its default, not active.
    explicit Core(double sampleRate);
    ~Core() { engine_.release(); }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The engine as right after init: cleared buffers, the module's seed.
    // The first process call after it takes the controls as they are, with
    // no glide. False when the buffers could not be had: the instance then
    // plays silence until an activation succeeds.
    bool activate();
    void deactivate() {
        active_ = false;
        meters_.clear();
    }
    bool active() const { return active_; }

    // What the sound is doing, as the last process call left it; silence
    // and the lamps off while not active.
    const Meters& meters() const { return meters_; }

    // Clamped into the control's range, a whole-number control rounded and
    // the bypass taken as on or off; an invalid id or a NaN is ignored.
    void setControl(int32_t id, float value);
    // The value last set (clamped), as a host saves it; 0 for an invalid id.
    float control(int32_t id) const;

    // frames stereo frames from in[0], in[1] to out[0], out[1]. A null
    // input channel reads as silence and a null output is skipped; inputs
    // and outputs may share memory. Not active: silence. The transport, as
    // at the first frame, when the host tells one: none is a host that
    // tells nothing, whose song keeps going as it went.
    void process(const float* const in[2], float* const out[2], uint32_t frames,
                 const Transport* transport = nullptr);

    // The tempo the plugin plays at: the last the host told that it took.
    double tempo() const { return tempo_; }

private:
    friend class CoreInspector;  // tests look at the engine's running state through it

    using Targets = std::array<float, kControlCount>;

    void takeAtOnce(const Targets& targets);
    void steer(const Targets& targets);
    // The value the engine plays for a parameter from the next piece on.
    void play(int32_t param, float value);
    // A parameter's glide, or its crossfade's weights, frame by frame over
    // count frames; null when it rests.
    const float* glideEachFrame(int32_t param, int32_t count);
    const float* fadeEachFrame(int32_t param, int32_t count);
    // The coefficient a block derives from a filter's parameter.
    float coefficientOf(int32_t param, float value) const;
    bool atRest(const Targets& targets) const;
    // The song as told with a block: a new tempo, a jump, the transport
    // starting to roll; then the grid the stutter checks on.
    void follow(const Transport* transport);
    void regrid();
    double beatsAt(uint64_t clock) const {
        return anchorBeats_ + static_cast<double>(clock - anchorClock_) / framesPerBeat(tempo_, sampleRate_);
    }
    void runPiece(const float* const in[2], float* const out[2], uint32_t offset, int32_t count);
    // The piece from the host's channels into frames_, past the guard, and
    // from frames_ into them; each gives the largest magnitude it passed.
    float takeInput(const float* const in[2], uint32_t offset, int32_t count);
    float giveOutput(float* const out[2], uint32_t offset, int32_t count);

    Engine engine_;
    DryDelay dryDelay_;
    Meters meters_;
    const double sampleRate_;
    const int32_t glideFrames_;
    // The copies between the host's channels and frames_, for this processor.
    struct Copies {
        int32_t (*interleave)(const float* left, const float* right, float* frames, int32_t count);
        int32_t (*deinterleave)(const float* frames, float* left, float* right, int32_t count);
    };
    static Copies copiesFor(Simd simd);
    const Copies copies_;
    bool active_ = false;
    bool fresh_ = false;
    uint64_t clock_ = 0;  // frames since activation
    uint32_t seed_ = 0;
    int32_t lookIn_ = 1;  // frames to the next on which the meters look at the stages

    std::array<std::atomic<float>, kControlCount> controls_;
    std::array<Glide, kParamCount> params_{};
    Targets asked_{};  // the value each control last set out for
    // Crossfades to a parameter's new value, weight 0 to 1, and the values they fade from.
    std::array<Glide, kParamCount> fades_{};
    ParamSnapshot fadesFrom_{};
    // What the engine plays, and a count of its changes (engine.h: BlockControls).
    ParamSnapshot values_{};
    uint64_t version_ = 0;
    Glide enabled_{};

    // The song as the plugin follows it: the tempo, and the beat at which
    // the song stood on a frame of the clock, from which it runs on at that
    // tempo.
    double tempo_ = kDefaultTempo;
    uint64_t anchorClock_ = 0;
    double anchorBeats_ = 0.0;
    bool rolling_ = false;
    // Where the host's song will stand at the next block, while it rolls
    // and has told a frame.
    double nextSongFrame_ = Transport::kUntold;
    int32_t stutterNote_ = 0;  // the index of kStutterNotes played
    uint32_t gridGeneration_ = 0;
    Stutter::Grid grid_{};

    // One interleaved piece, and the values that move frame by frame in it.
    // The engine loads a frame's two floats as one 8-byte value, so the
    // piece is aligned for that.
    alignas(16) std::array<float, 2 * kMaxBlock> frames_{};
    std::array<std::array<float, kMaxBlock>, kParamCount> frameValues_{};
};

}  // namespace quorv::plugin
