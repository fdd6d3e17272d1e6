// A deterministic load for counting instructions: FRAMES stereo frames of
// the test signal, at 48000 Hz with every control at its default, in blocks
// of 512 through the exported library (initialised with 512) or one of the
// plugins, each through a host of the tests' own. Only qv_measured_run does
// the processing, so that a counter limited to it (callgrind's
// --toggle-collect) sees the processing calls and no loading, set-up or
// conversion of buffers.
//
//   cost_host library|lv2|vst3|clap|ladspa FRAMES
#include <dlfcn.h>
#include <ladspa.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap_host.h"
#include "core/controls.h"
#include "lv2/plugin_host.h"
#include "module_host.h"
#include "support/streams.h"
#include "vst3/vst3_host.h"

namespace {

// Serves both as the size given to the library's init and as the step of the measured loop, so no
// process call exceeds what init was told.
constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

// One way through a format: a block of n frames from frame `at` of the
// host's channel buffers.
class Load {
public:
    // Virtual because main destroys the chosen load through a Load pointer.
    virtual ~Load() = default;
    virtual void block(int64_t at, int32_t n) = 0;

    // One vector per channel, sized to the whole stream by main before the run: block only takes
    // pointers into them and never grows them.
    std::array<std::vector<float>, 2> in, out;
    const float* input(int c, int64_t at) const { return in[static_cast<std::size_t>(c)].data() + at; }
    float* output(int c, int64_t at) { return out[static_cast<std::size_t>(c)].data() + at; }
};

// Processes its own interleaved copy in place, so the channel buffers of the base stay untouched
// by it.
class LibraryLoad : public Load {
public:
    LibraryLoad(const quorv::host::ModuleFunctions& fn, std::vector<float> frames)
        : fn_(fn), frames_(std::move(frames)) {}
    // Two samples a frame: the block at frame 512 starts at sample 1024.
    void block(int64_t at, int32_t n) override { fn_.process(frames_.data() + 2 * at, n); }

private:
    // A reference, not a copy: the function table has to outlive this object.
    const quorv::host::ModuleFunctions& fn_;
    std::vector<float> frames_;
};

class Lv2Load : public Load {
public:
    explicit Lv2Load(const LV2_Descriptor* d) : instance(d, kRate) {}
    void block(int64_t at, int32_t n) override {
        for (uint32_t c = 0; c < 2; ++c) {
            // Ports are connected again for every block because the buffer position moves on with
            // it. Adding c relies on the right port's number following the left's.
            instance.connect(quorv::lv2::kInLeft + c, const_cast<float*>(input(static_cast<int>(c), at)));
            instance.connect(quorv::lv2::kOutLeft + c, output(static_cast<int>(c), at));
        }
        instance.run(static_cast<uint32_t>(n));
    }
    // Public so that main can check and activate it before handing the load over.
    quorv::test::PluginInstance instance;
};

// Ports 0 and 1 are the inputs and 2 and 3 the outputs; main connects the controls from 4 up. The
// handle is borrowed: main cleans it up.
class LadspaLoad : public Load {
public:
    LadspaLoad(const LADSPA_Descriptor* d, LADSPA_Handle handle) : d_(d), handle_(handle) {}
    void block(int64_t at, int32_t n) override {
        for (unsigned long c = 0; c < 2; ++c) {
            d_->connect_port(handle_, c,
                             const_cast<float*>(input(static_cast<int>(c), static_cast<int64_t>(at))));
            d_->connect_port(handle_, 2 + c, output(static_cast<int>(c), at));
        }
        d_->run(handle_, static_cast<unsigned long>(n));
    }

private:
    const LADSPA_Descriptor* d_;
    LADSPA_Handle handle_;
};

// Fits any instance type built from a library and a rate whose run takes arrays of channel
// pointers; main uses it for CLAP and VST3.
template <class Instance>
class FormatLoad : public Load {
public:
    template <class Library>
    explicit FormatLoad(const Library& library) : instance(library, kRate) {}
    void block(int64_t at, int32_t n) override {
        std::array<float*, 2> inputs{const_cast<float*>(input(0, at)), const_cast<float*>(input(1, at))};
        std::array<float*, 2> outputs{output(0, at), output(1, at)};
        instance.run(inputs.data(), outputs.data(), n);
    }
    Instance instance;
};

}  // namespace

// C linkage keeps the symbol name plain for the counter to match, and noinline keeps the function
// from dissolving into main, where there would be no entry or exit to toggle on.
extern "C" __attribute__((noinline)) void qv_measured_run(Load* load, int64_t count) {
    // The last block takes what is left: 1200 frames run as 512, 512 and 176. A count of zero runs
    // none.
    for (int64_t done = 0; done < count; done += kBlock)
        load->block(done, static_cast<int32_t>(std::min<int64_t>(kBlock, count - done)));
}

int main(int argc, char** argv) {
    // A wrong number of arguments leaves the format empty, which matches no branch below and ends
    // in the usage message.
    const std::string format = argc == 3 ? argv[1] : "";
    const int64_t count = argc == 3 ? std::atoll(argv[2]) : 0;
    const std::vector<float> frames = quorv::test::testSignal(static_cast<int32_t>(count));
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "cost_host: %s\n", what.c_str());
        return 1;
    };

    // All four are constructed whatever the format, but only the chosen one is checked, so a
    // failure to load another does not end the run.
    quorv::host::LoadedModule module(QUORVANELITH_MODULE_PATH);
    quorv::test::PluginLibrary lv2(QUORVANELITH_LV2_BINARY);
    quorv::test::ClapLibrary clap(QUORVANELITH_CLAP_BINARY);
    quorv::test::Vst3Library vst3(QUORVANELITH_VST3_BINARY);
    void* ladspa = nullptr;
    LADSPA_Handle ladspaHandle = nullptr;
    const LADSPA_Descriptor* ladspaDescriptor = nullptr;
    // The LADSPA plugin reads its controls through pointers into this array, so it must stay in
    // place until the handle is cleaned up.
    std::array<LADSPA_Data, quorv::plugin::kControlCount> controls{};

    std::unique_ptr<Load> load;
    if (format == "library") {
        if (!module.ok()) return fail(module.error());
        if (module.fn().init(kRate, kBlock) != 1) return fail("the library's init failed");
        load = std::make_unique<LibraryLoad>(module.fn(), frames);
    } else if (format == "lv2") {
        if (!lv2.ok()) return fail(lv2.error());
        auto l = std::make_unique<Lv2Load>(lv2.descriptor(0));
        if (!l->instance.ok()) return fail("cannot instantiate the LV2 plugin");
        l->instance.activate();
        load = std::move(l);
    } else if (format == "clap") {
        // Activation is tried only on an instance that came up.
        auto l = std::make_unique<FormatLoad<quorv::test::ClapInstance>>(clap);
        if (!l->instance.ok() || !l->instance.activate()) return fail("cannot activate the CLAP plugin");
        load = std::move(l);
    } else if (format == "vst3") {
        auto l = std::make_unique<FormatLoad<quorv::test::Vst3Instance>>(vst3);
        if (!l->instance.ok() || !l->instance.activate()) return fail("cannot activate the VST3 plugin");
        load = std::move(l);
    } else if (format == "ladspa") {
        ladspa = dlopen(QUORVANELITH_LADSPA_BINARY, RTLD_NOW | RTLD_LOCAL);
        // A failure at any step passes on as null, so the single check of the handle covers a
        // library that did not load, a missing symbol, no descriptor and a failed instantiate.
        auto entry = ladspa != nullptr
                         ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(ladspa, "ladspa_descriptor"))
                         : nullptr;
        ladspaDescriptor = entry != nullptr ? entry(0) : nullptr;
        ladspaHandle =
            ladspaDescriptor != nullptr ? ladspaDescriptor->instantiate(ladspaDescriptor, 48000) : nullptr;
        if (ladspaHandle == nullptr) return fail("cannot instantiate the LADSPA plugin");
        for (int32_t id = 0; id < quorv::plugin::kControlCount; ++id) {
            controls[static_cast<std::size_t>(id)] = quorv::plugin::controlRow(id).defaultValue;
            // Control id 0 is port 4, after the four audio ports.
            ladspaDescriptor->connect_port(ladspaHandle, 4 + static_cast<unsigned long>(id),
                                           &controls[static_cast<std::size_t>(id)]);
        }
        ladspaDescriptor->activate(ladspaHandle);
        load = std::make_unique<LadspaLoad>(ladspaDescriptor, ladspaHandle);
    } else {
        std::fprintf(stderr, "usage: cost_host library|lv2|vst3|clap|ladspa FRAMES\n");
        return 2;
    }
    for (std::size_t c = 0; c < 2; ++c) {
        load->in[c].resize(static_cast<std::size_t>(count));
        load->out[c].resize(static_cast<std::size_t>(count));
        // Splits the interleaved signal by channel: frame 3 is sample 6 on the left and 7 on the
        // right.
        for (std::size_t i = 0; i < load->in[c].size(); ++i) load->in[c][i] = frames[2 * i + c];
    }
    qv_measured_run(load.get(), count);
    // The load goes first, while the plugin library behind its instance is still loaded.
    load.reset();
    if (format == "library") module.fn().shutdown();
    if (ladspaHandle != nullptr) {
        ladspaDescriptor->deactivate(ladspaHandle);
        ladspaDescriptor->cleanup(ladspaHandle);
    }
    // Closed last, since the descriptor and the functions it points to live in this library.
    if (ladspa != nullptr) dlclose(ladspa);
    return 0;
}
