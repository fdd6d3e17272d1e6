// The render tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::render {

enum class Mode { Render, Demo, List, Presets, Version, Help };

enum class SampleFormat { Float, Pcm16, Pcm24 };

struct Options {
    Mode mode = Mode::Render;
    std::string input;  // empty for the demo
    std::string output;
    std::vector<std::string> assignments;  // "Name=value", in command-line order
    std::string preset;                    // a file, or the name of a factory preset
    int32_t blockFrames = 512;
    // The largest block announced to the module's init. It sizes the delay
    // ring, so it is part of what the output depends on; the block size is
    // not. 512 is the module's own fallback and what the plugin announces.
    int32_t maxBlockFrames = 512;
    std::optional<double> tailSeconds;   // none: long enough for the echo to ring out (--tail auto)
    std::optional<SampleFormat> format;  // none: the container's best
    bool allowNonFinite = false;         // render input with NaN or infinities, as the module handles them
    std::string modulePath;              // empty: the library of the build
    // The random source's seed, as the plugin's "Seed" control: 0 is the
    // module's own; any other starts it from a state of its own.
    uint32_t seed = 0;
    // The dry input mixed in as late as the wet path runs, as the plugins mix it.
    bool aligned = false;
    // The plugins' sync controls, as indices of their note values (0: Off),
    // and the song's tempo, constant from its start.
    int32_t echoSync = 0;
    int32_t stutterSync = 0;
    std::optional<double> tempo;  // none: 120 BPM, as a plugin told no tempo plays
    bool synced() const { return echoSync != 0 || stutterSync != 0; }
};

constexpr int32_t kMaxBlockFrames = 65536;
constexpr double kMaxTailSeconds = 600.0;
constexpr uint32_t kMaxSeed = 65535;

// Throws a usage RenderError for anything it cannot accept.
Options parseArguments(int argc, const char* const* argv);

const char* usageText();

}  // namespace quorv::render
