// A look inside a plugin core for the tests: its engine's running state.
#pragma once

#include "core/core.h"
#include "support/engine_inspector.h"

namespace quorv::plugin {

class CoreInspector {
public:
    explicit CoreInspector(Core& core) : engine_(core.engine_) {}
    const EngineInspector& engine() const { return engine_; }

private:
    EngineInspector engine_;
};

}  // namespace quorv::plugin
