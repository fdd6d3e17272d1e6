// What the editor in the VST3 and CLAP plugins reads from the plugin it runs
// beside, through the framework's direct access to the plugin instance.
#pragma once

#include "editor/readings.h"

namespace quorv::dpf {

// The state key under which the framework keeps the editor's size, in
// percent of its base size; none until a musician resizes it.
inline constexpr const char* kEditorSizeKey = "editor_size";

// The plugin instance's latest readings; false when it has none to give.
// Any thread may ask while the plugin processes.
bool readingsOf(const void* pluginInstance, editor::Readings& readings);

}  // namespace quorv::dpf
