// The module's functions with a seed: the library has no way to take one,
// so a seeded render processes through the engine built into the tool,
// whose random source starts from the seed's state after every init, as the
// plugin's "Seed" control does. The descriptions stay the loaded module's.
#pragma once

#include <cstdint>

#include "module_host.h"

namespace quorv::render {

// The functions of module, with init, the parameters, process and shutdown
// those of the tool's one seeded engine.
host::ModuleFunctions seededFunctions(const host::ModuleFunctions& module, uint32_t seed);

}  // namespace quorv::render
