// The module's functions as the plugins play them, through the engine built
// into the tool: the library takes no seed and mixes in the dry as it comes,
// so a render with a seed, or with the dry input aligned with the wet,
// processes through the tool's own engine (the same sources as the
// library's). Its random source starts from the seed's state after every
// init, as the plugin's "Seed" control does; aligned, the dry input comes
// as late as the wet path runs, as in the plugins; synced, the echo's time
// and the stutter's grid are the plugins' at a constant tempo from the
// song's start. The descriptions stay the loaded module's.
#pragma once

#include <cstdint>

#include "module_host.h"

namespace quorv::render {

// What the plugins' sync controls play: note indices (0: Off) at a tempo.
struct Sync {
    double tempo;
    int32_t echoNote;
    int32_t stutterNote;
};

// The functions of module, with init, the parameters, process and shutdown
// those of the tool's one engine.
host::ModuleFunctions builtInFunctions(const host::ModuleFunctions& module, uint32_t seed, bool aligned,
                                       const Sync& sync);

}  // namespace quorv::render
