// quorvanelith-render: runs an audio file through the module, the way a host
// does, and writes what comes out.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "args.h"
#include "audio_io.h"
#include "demo.h"
#include "module_host.h"
#include "params.h"
#include "render_error.h"
#include "engine/engine.h"
#include "engine/tape_delay.h"
#include "built_in_engine.h"
#include "core/sync.h"

namespace fs = std::filesystem;

namespace quorv::render {

namespace {

constexpr const char* kProgram = "quorvanelith-render";
constexpr double kProgressAfterSeconds = 5.0;  // shorter inputs finish before a progress line helps
constexpr double kProgressInterval = 0.2;      // seconds of wall time between updates

void warn(const std::string& message) { std::cerr << kProgram << ": warning: " << message << '\n'; }

// The library beside the executable, as in the build directory; or in the
// library folder of an installation; or else the one this executable was
// built with.
std::string defaultModulePath() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path beside = executable.parent_path() / host::moduleFileName();
    if (!error && fs::exists(beside, error)) return beside.string();
#ifdef QUORVANELITH_INSTALLED_MODULE_DIR
    const fs::path installed =
        (executable.parent_path() / QUORVANELITH_INSTALLED_MODULE_DIR / host::moduleFileName())
            .lexically_normal();
    if (!error && fs::exists(installed, error)) return installed.string();
#endif
#ifdef QUORVANELITH_MODULE_PATH
    return QUORVANELITH_MODULE_PATH;
#else
    return beside.string();
#endif
}

// Loads the module, or says what is wrong with the library and what to do.
std::unique_ptr<host::LoadedModule> loadModule(const std::string& path, bool chosen) {
    const std::string wanted = std::string("a ") + host::moduleFileName() + " built for this machine";
    std::error_code error;
    if (!fs::exists(path, error)) {
        if (chosen)
            throw runtimeError("module " + path + " does not exist; --module wants the path of " + wanted);
        throw runtimeError("the module " + path + " does not exist; build it (cmake --build build) or give " +
                           "the path of " + wanted + " with --module PATH");
    }
    // A path without a slash would make the loader search the system's
    // library folders instead of opening the file that was named.
    auto loaded = std::make_unique<host::LoadedModule>(fs::absolute(path, error).string());
    if (!loaded->opened())
        throw runtimeError("cannot load the module " + path + ": " + loaded->loaderError() +
                           "; --module wants " + wanted);
    if (!loaded->ok())
        throw runtimeError(path + " is not a Quorvanelith module: it has no function " +
                           loaded->missingFunction() + "; --module wants " + wanted);
    return loaded;
}

std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void printVersion(const host::ModuleFunctions& fn, const std::string& modulePath) {
    ModuleInfo info{};
    fn.getInfo(&info);
    std::cout << text(info.name, sizeof info.name) << ' ' << text(info.version, sizeof info.version) << " by "
              << text(info.author, sizeof info.author) << " (host tag " << info.hostTag << ")\n"
              << "module: " << modulePath << '\n';
}

// Shuts the module down however the render ends.
class InitialisedModule {
public:
    InitialisedModule(const host::ModuleFunctions& fn, int sampleRate, int32_t maxBlockFrames) : fn_(fn) {
        if (fn_.init(sampleRate, maxBlockFrames) != 1) {
            fn_.shutdown();
            throw runtimeError("the module could not allocate its buffers");
        }
    }
    ~InitialisedModule() { fn_.shutdown(); }
    InitialisedModule(const InitialisedModule&) = delete;
    InitialisedModule& operator=(const InitialisedModule&) = delete;

private:
    const host::ModuleFunctions& fn_;
};

// Samples of the input that are not finite numbers. The module carries one
// into every later output of its channel, so such input is refused unless
// the user asks for it.
class NonFiniteScan {
public:
    explicit NonFiniteScan(int channels) : channels_(channels) {}

    // Scans count stereo frames that follow the frames scanned so far; a
    // mono source's frames are scanned once, on the left.
    void scan(const float* frames, int64_t count) {
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < channels_; ++c)
                if (!std::isfinite(frames[2 * i + c])) {
                    if (found_ == 0) firstFrame_ = scanned_ + i, firstChannel_ = c + 1;
                    ++found_;
                }
        scanned_ += count;
    }

    bool found() const { return found_ > 0; }

    std::string describe(const std::string& input, int sampleRate) const {
        char where[96];
        std::snprintf(where, sizeof where, "the first at frame %lld, channel %d (%.3f s)",
                      static_cast<long long>(firstFrame_), firstChannel_,
                      static_cast<double>(firstFrame_) / sampleRate);
        return input + ": " + std::to_string(found_) +
               (found_ == 1 ? " sample is not a finite number" : " samples are not finite numbers") +
               " (NaN or infinity), " + where;
    }

private:
    int channels_;
    int64_t scanned_ = 0;
    int64_t found_ = 0;
    int64_t firstFrame_ = 0;
    int firstChannel_ = 0;
};

// How long the echo takes to fall by 90 dB after the input ends, from the
// values the module holds. No level detector could tell: the hiss and the
// crackle never fall silent. Each pass through the feedback loop scales
// the echo by "Ghost Echo Feedback" (the darkening filter only lowers it
// further), so after the first echo it takes 90 / (-20 log10 feedback)
// more repeats of "Ghost Echo Time". A stutter that caught a slice just
// before the end replays it "Stutter Repeats" times, which may last longer.
// The tape delay, at its longest, comes on top.
double ringOutSeconds(const host::ModuleFunctions& fn, const ParamTable& table) {
    const auto value = [&](const char* name) {
        const std::optional<int32_t> index = table.names().find(name);
        if (!index)
            throw runtimeError(std::string("the module has no parameter ") + name +
                               ", which --tail auto reads; give --tail SECONDS");
        return static_cast<double>(fn.getParam(*index));
    };
    constexpr double kFallDb = 90.0;
    constexpr double kMaxSeconds = 60.0;
    const double feedback = value("Ghost Echo Feedback");
    const double echoSeconds = value("Ghost Echo Time") / 1000.0;
    double echo = 0.0;
    if (feedback > 0.0)
        echo = (1.0 + kFallDb / (-20.0 * std::log10(feedback))) * echoSeconds;
    else if (value("Ghost Echo Mix") > 0.0)
        echo = echoSeconds;  // one echo, and no more
    const double stutter = value("Stutter Amount") > 0.0
                               ? std::round(value("Stutter Repeats")) * value("Stutter Length") / 1000.0
                               : 0.0;
    // The tape read's delay: 8 ms, the warble's swing, the flutter's and the drift's largest offsets.
    const double tapeMs = double{TapeDelay::kBaseDelayMs} + value("Warble Depth") +
                          double{TapeDelay::kFlutterMs} * value("Flutter Amount") +
                          double{TapeDelay::kDriftMs} * value("Pitch Drift");
    return std::min(kMaxSeconds, std::max(echo, stutter) + tapeMs / 1000.0);
}

class Progress {
public:
    Progress(bool shown, int64_t totalFrames, int sampleRate)
        : shown_(shown), totalFrames_(totalFrames), sampleRate_(sampleRate) {}
    ~Progress() { clear(); }

    // Wipes the line, so that what follows on stderr starts clean.
    void clear() {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

    void update(int64_t doneFrames) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && std::chrono::duration<double>(now - last_).count() < kProgressInterval) return;
        last_ = now;
        drawn_ = true;
        const double total = std::max<double>(1.0, static_cast<double>(totalFrames_));
        std::fprintf(stderr, "\rrendering %3.0f%%  %.1f of %.1f s",
                     100.0 * static_cast<double>(doneFrames) / total,
                     static_cast<double>(doneFrames) / sampleRate_, total / sampleRate_);
        std::fflush(stderr);
    }

private:
    bool shown_;
    int64_t totalFrames_;
    int sampleRate_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};

int render(const Options& options, const host::ModuleFunctions& fn, const ParamTable& table) {
    // Everything the command line asks for is checked before a file is opened.
    std::vector<Assignment> assignments;
    if (!options.preset.empty()) assignments = readPreset(options.preset, table);
    for (const std::string& text : options.assignments)
        assignments.push_back(table.parse(text, "--set \"" + presets::printable(text) + "\""));
    if (options.mode == Mode::Render) refuseSameFile(options.input, options.output);
    const std::optional<unsigned> outputPermissions = checkOutputTarget(options.output);
    const OutputFormat format = chooseOutputFormat(options.output, options.format);

    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<FrameSource> source;
    if (options.mode == Mode::Demo)
        source = std::make_unique<MemorySource>(synthesizeDemo(), kDemoSampleRate);
    else
        source = std::make_unique<InputFile>(options.input);
    const int sampleRate = source->sampleRate();
    const std::string sourceName = options.mode == Mode::Demo ? "the demo" : options.input;
    checkSampleRate(format, sampleRate, sourceName);
    if (sampleRate <= Engine::kLowestSampleRate)
        warn("the module treats a sample rate of " + std::to_string(sampleRate) + " Hz as " +
             std::to_string(static_cast<int>(Engine::kFallbackSampleRate)) + " Hz");

    installInterruptCleanup();
    // Init resets every parameter, so the values are set after it.
    const InitialisedModule module(fn, sampleRate, options.maxBlockFrames);
    for (const std::string& warning : applyAssignments(fn, table, assignments)) warn(warning);

    OutputFile output(options.output, format, sampleRate, outputPermissions);
    const double tailSeconds = options.tailSeconds ? *options.tailSeconds : ringOutSeconds(fn, table);
    const auto tailFrames = static_cast<int64_t>(std::llround(tailSeconds * sampleRate));
    const int64_t inputLength = source->frames();
    Progress progress(isatty(STDERR_FILENO) != 0 && inputLength >= 0 &&
                          static_cast<double>(inputLength) > kProgressAfterSeconds * sampleRate,
                      inputLength + tailFrames, sampleRate);

    // Input and tail are one stream cut into blocks of the same size: the last
    // input block is topped up with the start of the tail.
    const int64_t block = options.blockFrames;
    std::vector<float> frames(2 * static_cast<std::size_t>(block));
    int64_t inputFrames = 0, tailLeft = tailFrames, written = 0, nanOut = 0;
    bool inputEnded = false;
    float peak = 0.0f;
    NonFiniteScan nonFinite(source->channels());
    for (;;) {
        const int64_t got = inputEnded ? 0 : source->read(frames.data(), block);
        inputEnded = inputEnded || got < block;
        nonFinite.scan(frames.data(), got);
        if (nonFinite.found() && !options.allowNonFinite) {
            // Read on to the end, so that the message tells how many there are.
            for (int64_t more = got; more == block;) {
                more = source->read(frames.data(), block);
                nonFinite.scan(frames.data(), more);
            }
            throw runtimeError(nonFinite.describe(sourceName, sampleRate) +
                               "; the effect would turn the rest of that channel into NaN. Nothing was "
                               "written; --allow-nonfinite renders it as the module handles it");
        }
        const int64_t silence = std::min(block - got, tailLeft);
        std::fill_n(frames.data() + 2 * got, 2 * silence, 0.0f);
        tailLeft -= silence;
        inputFrames += got;
        const int64_t count = got + silence;
        if (count == 0) break;
        fn.process(frames.data(), static_cast<int32_t>(count));
        for (int64_t i = 0; i < 2 * count; ++i) {
            const float sample = frames[static_cast<std::size_t>(i)];
            peak = std::max(peak, std::fabs(sample));
            nanOut += std::isnan(sample);
        }
        output.write(frames.data(), count);
        written += count;
        progress.update(written);
    }
    progress.clear();
    output.commit();

    if (nonFinite.found())
        warn(nonFinite.describe(sourceName, sampleRate) + "; rendered as the module handles it: " +
             std::to_string(nanOut) + " of " + std::to_string(2 * written) + " output samples are NaN");
    if (inputFrames == 0 && options.mode == Mode::Render)
        warn(options.input + " holds no audio; the output is the tail alone");
    if (peak > 1.0f && (format.pcm || format.lossy))
        warn("the output peaks at " + formatFloat(peak) + ", beyond full scale; " +
             (format.pcm ? "the PCM file holds it clipped" : "players of the lossy file will clip it"));
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double audioSeconds = static_cast<double>(written) / sampleRate;
    std::fprintf(
        stderr, "%s: %lld frames, %.2f s of audio (%.2f s tail%s) in %.2f s, %.0fx real time -> %s (%s)\n",
        kProgram, static_cast<long long>(written), audioSeconds,
        static_cast<double>(written - inputFrames) / sampleRate, options.tailSeconds ? "" : ", automatic",
        wallSeconds, audioSeconds / std::max(wallSeconds, 1e-6), options.output.c_str(),
        format.description.c_str());
    return kExitOk;
}

int run(int argc, const char* const* argv) {
    Options options;
    try {
        options = parseArguments(argc, argv);
    } catch (const RenderError& error) {
        throw usageError(std::string(error.what()) + " (see " + kProgram + " --help)");
    }
    if (options.mode == Mode::Help) {
        std::cout << usageText();
        return kExitOk;
    }
    if (options.mode == Mode::Presets) {
        printFactoryPresets(std::cout);
        return kExitOk;
    }

    const std::string modulePath = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
    const std::unique_ptr<host::LoadedModule> loaded = loadModule(modulePath, !options.modulePath.empty());
    const Sync sync{options.tempo.value_or(plugin::kDefaultTempo), options.echoSync, options.stutterSync};
    const host::ModuleFunctions fn = options.seed != 0 || options.aligned || options.synced()
                                         ? builtInFunctions(loaded->fn(), options.seed, options.aligned, sync)
                                         : loaded->fn();
    const ParamTable table(fn);

    switch (options.mode) {
        case Mode::List:
            printParameterList(std::cout, table);
            return kExitOk;
        case Mode::Version:
            printVersion(fn, modulePath);
            return kExitOk;
        default:
            return render(options, fn, table);
    }
}

}  // namespace

}  // namespace quorv::render

int main(int argc, char** argv) {
    using namespace quorv::render;
    try {
        return run(argc, argv);
    } catch (const RenderError& error) {
        std::cerr << "quorvanelith-render: " << error.what() << '\n';
        return error.status();
    } catch (const std::exception& error) {
        std::cerr << "quorvanelith-render: " << error.what() << '\n';
        return kExitRuntime;
    }
}
