// What every plugin's tests hold a plugin to: the exported library
// initialised with the rate and a largest block of 512, processing blocks of
// 512, which a plugin plays to the bit at constant controls on finite input;
// and the settings and streams they render with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/controls.h"
#include "engine/engine.h"
#include "engine/identity.h"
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
    const bool finite = std::all_of(s.pokes.begin(), s.pokes.end(), [](const auto& poke) {
        return std::isfinite(poke.second);
    });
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
        EXPECT_EQ(hexDigest(render.digest()), hexDigest(*s.digest)) << s.name << ": " << s.definition;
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
