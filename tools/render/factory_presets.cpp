/*
 * Parses the factory preset files afresh on each call, turning a parse failure into a runtime
 * error that names the slug and line.
 */
#include "factory_presets.h"

#include "render_error.h"

namespace quorv::render {

namespace {

FactoryPreset parse(const FactoryPresetFile& file) {
    try {
        return {std::string(file.slug), presets::parsePreset(file.bytes)};
    } catch (const presets::PresetError& error) {
        // The tests read every file of presets/; this is a build that skipped them.
        throw runtimeError("factory preset " + std::string(file.slug) + " line " +
                           std::to_string(error.line()) + ": " + error.what());
    }
}

}  // namespace

std::optional<FactoryPreset> findFactoryPreset(std::string_view name) {
    // The preset's own name is known only after parsing, so a malformed file ahead of the match
    // throws instead of being skipped; the first match by slug or name wins.
    for (const FactoryPresetFile& file : factoryPresetFiles()) {
        FactoryPreset found = parse(file);
        if (presets::equalIgnoringCase(name, found.slug) ||
            presets::equalIgnoringCase(name, found.preset.name))
            return found;
    }
    return std::nullopt;
}

std::vector<FactoryPreset> factoryPresets() {
    std::vector<FactoryPreset> all;
    // One malformed file throws, so no partial list is returned.
    for (const FactoryPresetFile& file : factoryPresetFiles()) all.push_back(parse(file));
    return all;
}

}  // namespace quorv::render
