/*
 * Routes a module's processing calls to one engine in static storage, so all tables made here
 * share its state and seed.
 */
#include "seeded_engine.h"

#include "module/module.h"

namespace quorv::render {

namespace {

// One render, one engine: the tool's counterpart of the library's own.
constinit Module gEngine;
// Read at init, so a new seed takes effect only at the next successful init.
uint32_t gSeed = 0;

int32_t init(double sampleRate, int32_t maxBlock) {
    const int32_t ok = gEngine.init(sampleRate, maxBlock);
    if (ok == 1) gEngine.reseed(gSeed);
    return ok;
}
void setParam(int32_t index, float value) { gEngine.setParam(index, value); }
float getParam(int32_t index) { return gEngine.getParam(index); }
void process(float* frames, int32_t count) { gEngine.process(frames, count); }
void shutdown() { gEngine.release(); }

}  // namespace

host::ModuleFunctions seededFunctions(const host::ModuleFunctions& module, uint32_t seed) {
    gSeed = seed;
    // Entries not replaced below, such as getInfo, still call into the loaded library, which must
    // outlive this table.
    host::ModuleFunctions fn = module;
    fn.init = init;
    fn.setParam = setParam;
    fn.getParam = getParam;
    fn.process = process;
    fn.shutdown = shutdown;
    return fn;
}

}  // namespace quorv::render
