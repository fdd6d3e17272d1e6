#include "built_in_engine.h"

#include <algorithm>
#include <memory>

#include "core/dry_delay.h"
#include "core/sync.h"
#include "engine/params.h"
#include "module/module.h"

namespace quorv::render {

namespace {

// One render, one engine: the tool's counterpart of the library's own.
constinit Module gEngine;
uint32_t gSeed = 0;
bool gAligned = false;
Sync gSync{plugin::kDefaultTempo, 0, 0};
// The stutter's grid from the song's start: its first point on the first frame.
Stutter::Grid gGrid{};
// The dry input, delayed as the plugins delay it, in pieces of at most kPiece.
constexpr int32_t kPiece = 4096;
std::unique_ptr<plugin::DryDelay> gDry;

int32_t init(double sampleRate, int32_t maxBlock) {
    const int32_t ok = gEngine.init(sampleRate, maxBlock);
    if (ok == 1) gEngine.reseed(gSeed);
    // The rate the engine plays at, as the plugins take it.
    const double rate = sampleRate > Engine::kLowestSampleRate ? sampleRate : Engine::kFallbackSampleRate;
    if (gSync.echoNote != 0)
        gEngine.setParam(
            kGhostEchoTime,
            plugin::echoMsFor(plugin::kEchoNotes[static_cast<std::size_t>(gSync.echoNote)], gSync.tempo));
    gGrid = {};
    if (gSync.stutterNote != 0) {
        gGrid.on = true;
        gGrid.stepFrames = plugin::noteFrames(
            plugin::kStutterNotes[static_cast<std::size_t>(gSync.stutterNote)], gSync.tempo, rate);
        gGrid.phase = 0.0;
        gGrid.generation = 1;
    }
    if (gAligned) gDry = std::make_unique<plugin::DryDelay>(plugin::wetPathFrames(rate), kPiece);
    return ok;
}
// A synced echo plays the note's time, whatever the time set.
void setParam(int32_t index, float value) {
    if (index == kGhostEchoTime && gSync.echoNote != 0) return;
    gEngine.setParam(index, value);
}
float getParam(int32_t index) { return gEngine.getParam(index); }
void process(float* frames, int32_t count) {
    const Stutter::Grid* grid = gGrid.on ? &gGrid : nullptr;
    if (!gAligned || frames == nullptr || count <= 0) return gEngine.process(frames, count, nullptr, grid);
    for (int32_t done = 0; done < count;) {
        const int32_t piece = std::min(kPiece, count - done);
        float* const at = frames + 2 * static_cast<std::ptrdiff_t>(done);
        FrameControls each;
        const float* dry = gDry->pass(at, piece);
        if (plugin::mixesDry(gEngine.getParam(kMix))) each.dry = dry;
        gEngine.process(at, piece, &each, grid);
        done += piece;
    }
}
void shutdown() { gEngine.release(); }

}  // namespace

host::ModuleFunctions builtInFunctions(const host::ModuleFunctions& module, uint32_t seed, bool aligned,
                                       const Sync& sync) {
    gSeed = seed;
    gAligned = aligned;
    gSync = sync;
    host::ModuleFunctions fn = module;
    fn.init = init;
    fn.setParam = setParam;
    fn.getParam = getParam;
    fn.process = process;
    fn.shutdown = shutdown;
    return fn;
}

}  // namespace quorv::render
