// The factory presets of presets/, built into the tool so that it finds them
// wherever it is installed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "preset_file.h"

namespace quorv::render {

struct FactoryPresetFile {
    std::string_view slug;   // the file name without ".preset": "worn-cassette"
    std::string_view bytes;  // the file as it is
};

// Sorted by slug; generated at build time (cmake/EmbedPresets.cmake).
std::span<const FactoryPresetFile> factoryPresetFiles();

struct FactoryPreset {
    std::string slug;
    presets::Preset preset;
};

// The factory preset whose name ("Worn Cassette") or slug ("worn-cassette")
// this is, compared without regard to ASCII case.
std::optional<FactoryPreset> findFactoryPreset(std::string_view name);

// Every factory preset, parsed, in slug order.
std::vector<FactoryPreset> factoryPresets();

}  // namespace quorv::render
