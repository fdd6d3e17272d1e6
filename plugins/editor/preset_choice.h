// Which factory preset the editor names as the current one: the one last
// chosen (from its menu, or by the host's program change), marked as changed
// once a parameter no longer holds the preset's value; with none chosen, one
// whose every value the parameters hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dpf/factory_programs.h"
#include "engine/params.h"

namespace quorv::editor {

class PresetChoice {
public:
    explicit PresetChoice(std::span<const dpf::FactoryProgram> presets) : presets_(presets) {}

    std::span<const dpf::FactoryProgram> presets() const { return presets_; }

    void choose(std::size_t preset) {
        if (preset < presets_.size()) chosen_ = preset;
    }

    // What the menu's button says for the parameters' values.
    std::string label(const ParamSnapshot& values) const {
        if (chosen_) {
            const dpf::FactoryProgram& p = presets_[*chosen_];
            return holds(p, values) ? p.name : std::string(p.name) + " *";
        }
        for (const dpf::FactoryProgram& p : presets_)
            if (holds(p, values)) return p.name;
        return "No preset";
    }

    // The preset whose row the open menu marks.
    std::optional<std::size_t> chosen() const { return chosen_; }

private:
    // A host passes values through its own float or double and may round
    // the last bit: a value within a millionth of the range is the preset's.
    static bool holds(const dpf::FactoryProgram& p, const ParamSnapshot& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double span = static_cast<double>(kParamRanges[i].maxValue) - kParamRanges[i].minValue;
            if (!(std::abs(static_cast<double>(values[i]) - p.values[i]) <= 1e-6 * span)) return false;
        }
        return true;
    }

    std::span<const dpf::FactoryProgram> presets_;
    std::optional<std::size_t> chosen_;
};

}  // namespace quorv::editor
