// The plugin core on the song's grid: the echo's time a note at the host's
// tempo, measured from the echo of a click; the stutter's captures on the
// grid's frames over ten minutes and after a jump; a tempo change moving
// the echo as a move of its time does; and what a host tells that is not a
// tempo or a position, ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "support/core_inspector.h"

using namespace quorv;
using namespace quorv::plugin;

namespace {

// Every degradation off, so that a click comes out as a click and its echo.
void quiet(Core& core) {
    const std::pair<int32_t, float> settings[] = {
        {kStutterAmount, 0.0f},   {kWarbleDepth, 0.0f},
        {kFlutterAmount, 0.0f},   {kPitchDrift, 0.0f},
        {kNoiseFloor, 0.0f},      {kCrackleIntensity, 0.0f},
        {kDropoutAmount, 0.0f},   {kDistortionDrive, 0.0f},
        {kGhostEchoMix, 1.0f},    {kGhostEchoFeedback, 0.0f},
        {kGhostEchoDarken, 0.0f}, {kLowpassMuffle, 20000.0f},
        {kHighpassRumble, 20.0f}, {kMix, 1.0f},
        {kOutputGain, 1.0f},
    };
    for (const auto& [id, value] : settings) core.setControl(id, value);
}

int32_t noteOf(const std::array<NoteValue, 19>& notes, const std::string& label) {
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (label == notes[i].label) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no note " << label;
    return 0;
}
int32_t stutterNoteOf(const std::string& label) {
    for (std::size_t i = 0; i < kStutterNotes.size(); ++i)
        if (label == kStutterNotes[i].label) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no note " << label;
    return 0;
}

// A host playing from the song's start at a constant tempo, block by block,
// telling the position of each block's first frame.
class SongHost {
public:
    SongHost(Core& core, double tempo, uint32_t block) : core_(core), tempo_(tempo), block_(block) {}

    // count interleaved frames in place.
    void play(std::vector<float>& frames, uint64_t count) {
        std::vector<float> left(block_), right(block_);
        for (uint64_t done = 0; done < count;) {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(block_, count - done));
            for (uint32_t i = 0; i < n; ++i) {
                left[i] = frames[2 * (done + i)];
                right[i] = frames[2 * (done + i) + 1];
            }
            const float* in[2] = {left.data(), right.data()};
            float* out[2] = {left.data(), right.data()};
            Transport t = transport();
            core_.process(in, out, n, &t);
            for (uint32_t i = 0; i < n; ++i) {
                frames[2 * (done + i)] = left[i];
                frames[2 * (done + i) + 1] = right[i];
            }
            done += n;
            songFrame_ += n;
        }
    }
    Transport transport() const {
        Transport t;
        t.tempo = tempo_;
        t.rolling = true;
        t.frame = static_cast<double>(songFrame_);
        t.beats = static_cast<double>(songFrame_) * tempo_ / (60.0 * rate_);
        return t;
    }
    void setRate(double rate) { rate_ = rate; }
    void setTempo(double tempo) { tempo_ = tempo; }
    void jumpTo(int64_t songFrame) { songFrame_ = songFrame; }
    int64_t songFrame() const { return songFrame_; }

private:
    Core& core_;
    double tempo_;
    uint32_t block_;
    double rate_ = 48000.0;
    int64_t songFrame_ = 0;
};

struct EchoCase {
    double rate;
    double tempo;
    const char* note;
    double expectedMs;  // the note at the tempo, within 50 to 1500 ms
};

// The echo of a click, measured: the frame of its peak, which lies on one of
// the two frames around the echo's time, where the echo's read falls between them.
TEST(EchoSync, TheEchoOfAClickComesANoteAtTheTempoLater) {
    const EchoCase cases[] = {
        {48000.0, 120.0, "1/4", 500.0},
        {48000.0, 120.0, "1/8D", 375.0},
        {44100.0, 127.0, "1/16", 60000.0 / 127.0 / 4.0},
        {44100.0, 97.0, "1/8T", 60000.0 / 97.0 / 3.0},
        {48000.0, 174.0, "1/4T", 60000.0 / 174.0 * 2.0 / 3.0},
        {96000.0, 90.0, "1/2", 60000.0 / 90.0 * 2.0},
        {48000.0, 60.0, "1/1D", 1500.0},  // 6 s, held at the echo's longest
        {48000.0, 999.0, "1/32T", 50.0},  // 5 ms, held at its shortest
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(std::string(c.note) + " at " + std::to_string(c.tempo) + " BPM, " +
                     std::to_string(c.rate));
        Core core(c.rate);
        ASSERT_TRUE(core.activate());
        quiet(core);
        core.setControl(kEchoSync, static_cast<float>(noteOf(kEchoNotes, c.note)));
        const double expectedFrames = c.expectedMs * c.rate / 1000.0;
        const int64_t click = 1000;
        const uint64_t count = static_cast<uint64_t>(click + expectedFrames + 2000);
        std::vector<float> frames(2 * count, 0.0f);
        frames[2 * click] = frames[2 * click + 1] = 0.5f;
        SongHost host(core, c.tempo, 256);
        host.setRate(c.rate);
        host.play(frames, count);
        // The echo's peak, well past the tape's own copy of the click (8 ms).
        int64_t peak = 0;
        float loudest = 0.0f;
        for (int64_t i = click + static_cast<int64_t>(expectedFrames) - 200; i < static_cast<int64_t>(count);
             ++i)
            if (std::fabs(frames[2 * i]) > loudest) {
                loudest = std::fabs(frames[2 * i]);
                peak = i;
            }
        const int64_t measured = peak - click;
        std::printf(
            "echo %-6s at %5.1f BPM, %6.0f Hz: %9.3f ms expected, %9.2f frames; measured %lld frames\n",
            c.note, c.tempo, c.rate, c.expectedMs, expectedFrames, static_cast<long long>(measured));
        EXPECT_GT(loudest, 0.1f);
        EXPECT_GE(measured, static_cast<int64_t>(std::floor(expectedFrames)));
        EXPECT_LE(measured, static_cast<int64_t>(std::ceil(expectedFrames)));
    }
}

// A new tempo is a new echo time taken as a moved "Ghost Echo Time" is: the
// same crossfade, to the bit, where the control would move at the same frame.
TEST(EchoSync, ATempoChangeMovesTheEchoAsAMoveOfItsTimeDoes) {
    const double rate = 48000.0;
    auto render = [&](bool synced) {
        Core core(rate);
        EXPECT_TRUE(core.activate());
        quiet(core);
        core.setControl(kGhostEchoMix, 0.5f);
        core.setControl(kGhostEchoFeedback, 0.6f);
        if (synced)
            core.setControl(kEchoSync, static_cast<float>(noteOf(kEchoNotes, "1/4")));
        else
            core.setControl(kGhostEchoTime, 500.0f);  // a quarter at 120 BPM
        const uint32_t count = 96000, block = 300;
        std::vector<float> left(count), right(count);
        for (uint32_t i = 0; i < count; ++i)
            left[i] = right[i] = 0.5f * std::sin(0.03f * static_cast<float>(i));
        for (uint32_t done = 0; done < count; done += block) {
            Transport t;
            t.rolling = true;
            t.frame = done;
            t.tempo = done < 30000 ? 120.0 : 80.0;  // 750 ms from the block at 30000 on
            if (!synced && done == 30000) core.setControl(kGhostEchoTime, 750.0f);
            const float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {left.data() + done, right.data() + done};
            core.process(in, out, std::min(block, count - done), synced ? &t : nullptr);
        }
        return left;
    };
    const std::vector<float> synced = render(true), moved = render(false);
    ASSERT_EQ(synced.size(), moved.size());
    EXPECT_TRUE(synced == moved);
}

// The stutter's captures, as the engine's state after each block shows them:
// each starts on the frame a capture of the state recorded so far began on.
class Captures {
public:
    explicit Captures(Core& core) : core_(core) {}
    // After a block that ended before clock frame end.
    void look(int64_t end) {
        const auto state = CoreInspector(core_).engine().running().stutter;
        int64_t start = -1;
        if (state.mode == StutterCapture) start = end - state.writePos;
        if (state.mode == StutterRepeat && state.repeatsLeft == 1)
            start = end - state.sliceFrames - state.readPos;
        if (start >= 0 && (starts.empty() || starts.back().start != start))
            starts.push_back({start, state.sliceFrames});
    }
    struct Start {
        int64_t start;
        int32_t slice;
    };
    std::vector<Start> starts;

private:
    Core& core_;
};

// The grid of a sixteenth at 127 BPM and 44.1 kHz: 661500/127 frames, not a
// whole number; point k falls on the frame nearest k * 661500 / 127, in
// whole numbers, with no exact half to round (127 is odd).
int64_t gridFrame(int64_t k) { return (2 * k * 661500 + 127) / 254; }
// The first grid point not before frame f of the song.
int64_t gridPointFrom(int64_t f) {
    int64_t k = f * 127 / 661500;
    while (gridFrame(k) < f) ++k;
    return k;
}

// Ten minutes at 127 BPM in sixteenths, a capture at every grid point the
// stutter finds idle, each one step long and replayed once; then the host
// loops back to a frame off the grid, and the captures fall on its grid
// again, counted from the song's position.
TEST(StutterSync, EveryCaptureStartsOnAGridFrameForTenMinutesAndAfterAJump) {
    const double rate = 44100.0;
    Core core(rate);
    ASSERT_TRUE(core.activate());
    quiet(core);
    core.setControl(kGhostEchoMix, 0.0f);
    core.setControl(kStutterAmount, 1.0f);
    core.setControl(kStutterRepeats, 1.0f);
    core.setControl(kStutterSync, static_cast<float>(stutterNoteOf("1/16")));
    const uint32_t block = 4096;
    const int64_t tenMinutes = 600 * 44100, jumpAt = 400 * 44100 + 1000, jumpTo = 123457;
    SongHost host(core, 127.0, block);
    host.setRate(rate);
    Captures captures(core);
    std::vector<float> frames(2 * block, 0.25f);
    int64_t clock = 0;
    bool jumped = false;
    while (clock < tenMinutes) {
        if (!jumped && clock >= jumpAt) {
            host.jumpTo(jumpTo);
            jumped = true;
        }
        host.play(frames, block);
        clock += block;
        captures.look(clock);
    }
    // The song stood at frame c of the clock until the block the jump came
    // with, and at jumpTo on that block's first frame.
    const int64_t jumpClock = (jumpAt + block - 1) / block * block;
    auto songAt = [&](int64_t c) { return c < jumpClock ? c : c - jumpClock + jumpTo; };
    // The clock frame of the first grid point from clock frame c on.
    auto firstGridFrom = [&](int64_t c) {
        if (c < jumpClock) {
            const int64_t f = gridFrame(gridPointFrom(c));
            if (f < jumpClock) return f;
            c = jumpClock;
        }
        return jumpClock + gridFrame(gridPointFrom(songAt(c))) - jumpTo;
    };

    ASSERT_GT(captures.starts.size(), 1500u);
    int64_t idle = 0;  // the first frame of the clock on which the stutter is idle again
    int64_t afterJump = 0;
    for (const Captures::Start& s : captures.starts) {
        const int64_t song = songAt(s.start);
        const int64_t k = gridPointFrom(song);
        // On the grid, and at the first grid point that finds the stutter idle.
        ASSERT_EQ(song, gridFrame(k)) << "a capture off the grid at clock frame " << s.start;
        ASSERT_EQ(s.start, firstGridFrom(idle)) << "a grid point missed before clock frame " << s.start;
        ASSERT_EQ(s.slice, gridFrame(k + 1) - gridFrame(k)) << "a slice not one step long at " << s.start;
        idle = s.start + 2 * static_cast<int64_t>(s.slice);
        if (s.start >= jumpClock) ++afterJump;
    }
    EXPECT_GT(afterJump, 500);
    EXPECT_TRUE(jumped);
}

// What a host tells that is not a tempo or a position leaves the song as it
// was: the output of a core told nonsense in every other block is the one
// told the tempo alone, to the bit, with both syncs on.
TEST(TempoSync, TemposAndPositionsThatAreNotSoAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const double tempos[] = {0.0, 19.99, 999.01, 1e6, -120.0, nan, inf, -inf};
    auto render = [&](bool nonsense) {
        Core core(48000.0);
        EXPECT_TRUE(core.activate());
        core.setControl(kStutterAmount, 1.0f);
        core.setControl(kEchoSync, static_cast<float>(noteOf(kEchoNotes, "1/8D")));
        core.setControl(kStutterSync, static_cast<float>(stutterNoteOf("1/8T")));
        const uint32_t count = 120000, block = 256;
        std::vector<float> left(count), right(count);
        for (uint32_t i = 0; i < count; ++i)
            left[i] = right[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
        for (uint32_t done = 0, n = 0; done < count; done += block, ++n) {
            Transport t;
            t.tempo = 133.0;
            t.rolling = true;
            t.frame = done;
            t.beats = done * 133.0 / (60.0 * 48000.0);
            if (nonsense && n % 2 == 1) {
                t.tempo = tempos[n / 2 % std::size(tempos)];
                t.frame = n % 4 == 1 ? nan : 1e300;
                t.beats = n % 4 == 1 ? -inf : nan;
            }
            const float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {left.data() + done, right.data() + done};
            core.process(in, out, std::min(block, count - done), &t);
            EXPECT_EQ(core.tempo(), 133.0);
        }
        return left;
    };
    const std::vector<float> told = render(false), nonsense = render(true);
    EXPECT_TRUE(told == nonsense);
}

// A host that tells no tempo, as no LADSPA host can, plays at 120 BPM: the
// bits of one that tells a song at 120 from its start, with both syncs on,
// and not those of one at 127.
TEST(TempoSync, AHostThatTellsNoTempoPlaysAt120Bpm) {
    auto render = [&](double tempo) {
        Core core(48000.0);
        EXPECT_TRUE(core.activate());
        core.setControl(kStutterAmount, 0.9f);
        core.setControl(kEchoSync, static_cast<float>(noteOf(kEchoNotes, "1/8D")));
        core.setControl(kStutterSync, static_cast<float>(stutterNoteOf("1/16")));
        const uint32_t count = 96000, block = 512;
        std::vector<float> frames(2 * count);
        for (uint32_t i = 0; i < 2 * count; ++i) frames[i] = 0.3f * std::sin(0.013f * static_cast<float>(i));
        if (tempo > 0.0) {
            SongHost host(core, tempo, block);
            host.play(frames, count);
            return frames;
        }
        std::vector<float> left(count), right(count);
        for (uint32_t i = 0; i < count; ++i) {
            left[i] = frames[2 * i];
            right[i] = frames[2 * i + 1];
        }
        for (uint32_t done = 0; done < count; done += block) {
            const float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {left.data() + done, right.data() + done};
            core.process(in, out, std::min(block, count - done));
        }
        EXPECT_EQ(core.tempo(), 120.0);
        for (uint32_t i = 0; i < count; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        return frames;
    };
    const std::vector<float> untold = render(0.0);
    EXPECT_TRUE(untold == render(120.0));
    EXPECT_FALSE(untold == render(127.0));
}

// With both syncs Off, nothing a host tells of its transport reaches the
// sound: tempi, jumps every block and a stopped transport play as no transport.
TEST(TempoSync, WithBothSyncsOffTheTransportChangesNoBit) {
    auto render = [&](bool transport) {
        Core core(44100.0);
        EXPECT_TRUE(core.activate());
        core.setControl(kStutterAmount, 0.8f);
        const uint32_t count = 100000, block = 200;
        std::vector<float> left(count), right(count);
        for (uint32_t i = 0; i < count; ++i)
            left[i] = right[i] = 0.3f * std::sin(0.02f * static_cast<float>(i));
        for (uint32_t done = 0, n = 0; done < count; done += block, ++n) {
            Transport t;
            t.tempo = 60.0 + (n % 7) * 31.0;
            t.rolling = n % 5 != 0;
            t.frame = (n * 7919) % 100000;
            t.beats = n * 0.37;
            const float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {left.data() + done, right.data() + done};
            core.process(in, out, std::min(block, count - done), transport ? &t : nullptr);
        }
        return left;
    };
    EXPECT_TRUE(render(true) == render(false));
}

}  // namespace
