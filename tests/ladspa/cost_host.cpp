// A deterministic load for counting instructions: FRAMES stereo frames of
// the test signal, at 48000 Hz with every control at its default, in blocks
// of 512 through either the exported library (initialised with 512) or the
// LADSPA plugin. Only qv_measured_run does the processing, so that a
// counter limited to it (callgrind's --toggle-collect) sees the processing
// calls and no loading, set-up or conversion of buffers.
//
//   cost_host library|ladspa FRAMES
#include <dlfcn.h>
#include <ladspa.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/controls.h"
#include "module_host.h"
#include "support/streams.h"

namespace {

constexpr int32_t kBlock = 512;

struct Load {
    // The library's interleaved frames, or the plugin's two channels.
    std::vector<float> frames;
    std::array<std::vector<float>, 2> in, out;
    const quorv::host::ModuleFunctions* fn = nullptr;
    const LADSPA_Descriptor* d = nullptr;
    LADSPA_Handle handle = nullptr;
    int64_t count = 0;
};

}  // namespace

extern "C" __attribute__((noinline)) void qv_measured_run(Load* load) {
    for (int64_t done = 0; done < load->count; done += kBlock) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kBlock, load->count - done));
        if (load->fn != nullptr) {
            load->fn->process(load->frames.data() + 2 * done, n);
        } else {
            for (unsigned long c = 0; c < 2; ++c) {
                load->d->connect_port(load->handle, c, load->in[c].data() + done);
                load->d->connect_port(load->handle, 2 + c, load->out[c].data() + done);
            }
            load->d->run(load->handle, static_cast<unsigned long>(n));
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "library") != 0 && std::strcmp(argv[1], "ladspa") != 0)) {
        std::fprintf(stderr, "usage: cost_host library|ladspa FRAMES\n");
        return 2;
    }
    Load load;
    load.count = std::atoll(argv[2]);
    load.frames = quorv::test::testSignal(static_cast<int32_t>(load.count));
    quorv::host::LoadedModule module(QUORVANELITH_MODULE_PATH);
    std::array<LADSPA_Data, quorv::plugin::kControlCount> controls{};
    void* plugin = nullptr;
    if (std::strcmp(argv[1], "library") == 0) {
        if (!module.ok()) {
            std::fprintf(stderr, "%s\n", module.error().c_str());
            return 1;
        }
        load.fn = &module.fn();
        if (load.fn->init(48000.0, kBlock) != 1) return 1;
    } else {
        plugin = dlopen(QUORVANELITH_LADSPA_BINARY, RTLD_NOW | RTLD_LOCAL);
        auto entry = plugin != nullptr
                         ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(plugin, "ladspa_descriptor"))
                         : nullptr;
        load.d = entry != nullptr ? entry(0) : nullptr;
        load.handle = load.d != nullptr ? load.d->instantiate(load.d, 48000) : nullptr;
        if (load.handle == nullptr) {
            std::fprintf(stderr, "cannot instantiate %s\n", QUORVANELITH_LADSPA_BINARY);
            return 1;
        }
        for (int32_t id = 0; id < quorv::plugin::kControlCount; ++id) {
            controls[static_cast<std::size_t>(id)] = quorv::plugin::controlRow(id).defaultValue;
            load.d->connect_port(load.handle, 4 + static_cast<unsigned long>(id), &controls[static_cast<std::size_t>(id)]);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            load.in[c].resize(static_cast<std::size_t>(load.count));
            load.out[c].resize(static_cast<std::size_t>(load.count));
            for (std::size_t i = 0; i < load.in[c].size(); ++i) load.in[c][i] = load.frames[2 * i + c];
        }
        load.d->activate(load.handle);
    }
    qv_measured_run(&load);
    if (load.fn != nullptr) {
        load.fn->shutdown();
    } else {
        load.d->deactivate(load.handle);
        load.d->cleanup(load.handle);
        dlclose(plugin);
    }
    return 0;
}
