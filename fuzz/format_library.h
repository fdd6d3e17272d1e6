// The VST3 or CLAP plugin (QUORVANELITH_FUZZ_VST3 or _CLAP) linked into a fuzz
// target and entered once, with the hosts of tests/vst3 and tests/clap.
#pragma once

#if defined(QUORVANELITH_FUZZ_VST3)
#include "vst3/vst3_host.h"
extern "C" const void* GetPluginFactory();
extern "C" bool ModuleEntry(void*);
using Library = quorv::test::Vst3Library;
using Instance = quorv::test::Vst3Instance;
inline const Library& theLibrary() {
    static const bool entered = ModuleEntry(nullptr);
    static const Library library(GetPluginFactory);
    (void)entered;
    return library;
}
// A parameter change under any id, with any value: VST3 carries normalised values.
inline void sendAnyId(Instance& instance, uint32_t id, double value, uint8_t) { instance.setById(id, value); }
#else
#include "clap/clap_host.h"
extern "C" const clap_plugin_entry_t clap_entry;
using Library = quorv::test::ClapLibrary;
using Instance = quorv::test::ClapInstance;
inline const Library& theLibrary() {
    static const Library library(&clap_entry);
    return library;
}
// A param-value event under any id, with any value, mostly in the core's
// event space and now and then in another.
inline void sendAnyId(Instance& instance, uint32_t id, double value, uint8_t space) {
    instance.send(id, value, space < 224 ? CLAP_CORE_EVENT_SPACE_ID : space);
}
#endif
