// What every plugin's tests hold a plugin to: the exported library
// initialised with the rate and a largest block of 512, processing blocks of
// 512, which a plugin plays to the bit at constant controls on finite input
// at a Mix of 1; below it, the plugin mixes in its dry input as late as the
// wet path runs, which the library's engine does when given the dry so
// delayed. And the settings and streams they render with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/controls.h"
#include "core/dry_delay.h"
#include "core/sync.h"
#include "engine/engine.h"
#include "engine/identity.h"
#include "module/module.h"
#include "module_host.h"
#include "support/golden_streams.h"
#include "support/streams.h"

namespace quorv::test {

inline const host::LoadedModule& library() {
    static const host::LoadedModule module(QUORVANELITH_MODULE_PATH);
    return module;
}
inline const host::ModuleFunctions& exported() { return library().fn(); }

using Settings = std::vector<std::pair<int32_t, float>>;

// A library as a plugin plays it: the plugin's defaults, where they are not
// the library's, under the settings given.
inline std::vector<float> libraryRender(const host::ModuleFunctions& fn, double rate,
                                        const Settings& settings, std::vector<float> audio) {
    EXPECT_EQ(fn.init(rate, plugin::kMaxBlock), 1);
    for (int32_t i = 0; i < kParamCount; ++i) fn.setParam(i, plugin::controlRow(i).defaultValue);
    for (const auto& [index, value] : settings) fn.setParam(index, value);
    processInBlocks(audio, {plugin::kMaxBlock}, fn);
    fn.shutdown();
    return audio;
}

// The same through the library this build made.
inline std::vector<float> libraryRender(double rate, const Settings& settings, std::vector<float> audio) {
    return libraryRender(exported(), rate, settings, std::move(audio));
}

// The library's engine as a plugin plays it: a largest block of 512, and,
// wherever the mix hears the dry, the dry input as late as the wet path runs.
// Also a target of the golden streams.
class AlignedEngine {
public:
    int32_t init(double sampleRate, int32_t) {
        // The plugin takes only the rates it plays at.
        dry_ = std::make_unique<plugin::DryDelay>(plugin::wetPathFrames(sampleRate), plugin::kMaxBlock);
        return module_->init(sampleRate, plugin::kMaxBlock);
    }
    void setParam(int32_t index, float value) { module_->setParam(index, value); }
    void process(float* frames, int32_t count) {
        for (int32_t done = 0; done < count;) {
            const int32_t piece = std::min(plugin::kMaxBlock, count - done);
            float* const at = frames + 2 * static_cast<std::ptrdiff_t>(done);
            FrameControls each;
            const float* const dry = dry_->pass(at, piece);
            if (plugin::mixesDry(module_->getParam(kMix))) each.dry = dry;
            module_->process(at, piece, &each, grid_.on ? &grid_ : nullptr);
            done += piece;
        }
    }
    // The stutter on the grid of a note at a tempo, from the first frame on.
    void useGrid(const plugin::NoteValue& note, double tempo, double sampleRate) {
        grid_ = {true, plugin::noteFrames(note, tempo, sampleRate), 0.0, 1};
    }
    ParamInfo paramInfo(int32_t index) {
        ParamInfo info{};
        exported().getParamInfo(index, &info);
        return info;
    }
    ~AlignedEngine() { module_->release(); }

private:
    std::unique_ptr<Module> module_ = std::make_unique<Module>();
    std::unique_ptr<plugin::DryDelay> dry_;
    Stutter::Grid grid_{};
};

// A song at a constant tempo from its start, and the sync controls' notes (0: Off).
struct Song {
    double tempo;
    int32_t echoNote;
    int32_t stutterNote;
};

// What a plugin plays with the settings from the first frame on, at constant
// controls, its own defaults under them: the library's output where the mix
// hears no dry, the aligned mix of the library's engine where it does.
// With a song, what a host playing it from its start hears: the echo's time
// the note's at the tempo, the stutter's checks on the note's grid.
inline std::vector<float> pluginReference(double rate, const Settings& settings, std::vector<float> audio,
                                          const Song* song = nullptr) {
    AlignedEngine engine;
    EXPECT_EQ(engine.init(rate, plugin::kMaxBlock), 1);
    for (int32_t i = 0; i < kParamCount; ++i) engine.setParam(i, plugin::controlRow(i).defaultValue);
    for (const auto& [index, value] : settings) engine.setParam(index, value);
    if (song != nullptr && song->echoNote != 0)
        engine.setParam(
            kGhostEchoTime,
            plugin::echoMsFor(plugin::kEchoNotes[static_cast<std::size_t>(song->echoNote)], song->tempo));
    if (song != nullptr && song->stutterNote != 0)
        engine.useGrid(plugin::kStutterNotes[static_cast<std::size_t>(song->stutterNote)], song->tempo, rate);
    processInBlocks(audio, {plugin::kMaxBlock}, engine);
    return audio;
}

// Every degradation off: what is left is the tape's delay, the filters at
// their widest, the mix and the gain.
inline Settings cleanSettings() {
    return {{kStutterAmount, 0.0f},  {kWarbleDepth, 0.0f},     {kFlutterAmount, 0.0f},
            {kPitchDrift, 0.0f},     {kNoiseFloor, 0.0f},      {kCrackleDensity, 0.0f},
            {kDropoutAmount, 0.0f},  {kDistortionDrive, 0.0f}, {kGhostEchoMix, 0.0f},
            {kBitcrushBits, 16.0f},  {kSampleHold, 1.0f},      {kLowpassMuffle, 20000.0f},
            {kHighpassRumble, 20.0f}};
}

// Settings with every stage busy, different for each seed.
inline Settings busySettings(uint32_t seed) {
    Settings s = {{kStutterAmount, 1.0f},     {kDropoutAmount, 0.6f},  {kDropoutRate, 12.0f},
                  {kCrackleDensity, 150.0f},  {kBitcrushBits, 7.5f},   {kDistortionDrive, 0.6f},
                  {kGhostEchoFeedback, 0.8f}, {kGhostEchoTime, 120.0f}};
    s.emplace_back(kStutterRate, 2.0f + static_cast<float>(seed % 11));
    s.emplace_back(kSampleHold, 1.0f + static_cast<float>(seed % 5));
    s.emplace_back(kWarbleDepth, static_cast<float>(seed % 15));
    s.emplace_back(kMix, 0.5f + 0.03f * static_cast<float>(seed % 16));
    return s;
}

// The plugin always initialises the engine with a largest block of 512, and
// refuses rates that the engine would replace. It plays the library's bits
// at constant controls on finite input.
inline bool pluginCanRender(const GoldenStream& s) {
    const int32_t maxBlock = s.maxBlock > 0 ? s.maxBlock : Engine::kFallbackMaxBlock;
    const bool finite = std::all_of(s.pokes.begin(), s.pokes.end(),
                                    [](const auto& poke) { return std::isfinite(poke.second); });
    return maxBlock == plugin::kMaxBlock && s.sampleRate > Engine::kLowestSampleRate && !s.sweep && finite;
}

// Renders every golden stream a plugin can render through a target of the
// plugin's (made by makeTarget(stream)) and holds each to its committed
// digest; the streams that matter most for hosts must be among them.
template <class MakeTarget>
void expectTheGoldenDigests(MakeTarget makeTarget) {
    std::string error;
    const std::vector<GoldenStream> streams =
        readGoldenFile(std::string(QUORVANELITH_GOLDEN_DIR "/") + kModuleVersion + ".txt", error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> rendered;
    for (const GoldenStream& s : streams) {
        if (!pluginCanRender(s)) continue;
        auto target = makeTarget(s);
        GoldenRender render(target, s);
        render.run();
        ASSERT_TRUE(render.error().empty()) << render.error();
        ASSERT_TRUE(s.digest.has_value()) << s.name;
        // A stream whose mix hears the dry is the aligned mix, as the
        // library's engine renders it with the dry delayed.
        uint64_t expected = *s.digest;
        if (std::any_of(s.params.begin(), s.params.end(), [](const auto& p) {
                return p.first == "mix" && plugin::mixesDry(std::clamp(p.second, 0.0f, 1.0f));
            })) {
            AlignedEngine aligned;
            GoldenRender reference(aligned, s);
            reference.run();
            expected = reference.digest();
        }
        EXPECT_EQ(hexDigest(render.digest()), hexDigest(expected)) << s.name << ": " << s.definition;
        rendered.push_back(s.name);
    }
    for (const char* name : {"defaults-44100", "busy-44100", "split-1-busy", "split-random-busy",
                             "reinit-midstream", "caller-ftz"})
        EXPECT_NE(std::find(rendered.begin(), rendered.end(), name), rendered.end()) << name;
}

inline bool allFinite(const std::vector<float>& audio) {
    return std::all_of(audio.begin(), audio.end(), [](float x) { return std::isfinite(x); });
}

}  // namespace quorv::test
