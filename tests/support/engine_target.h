// An engine instance as a target of the golden streams, and the committed
// streams themselves.
#pragma once

#include <string>
#include <vector>

#include "module/module.h"
#include "engine/identity.h"
#include "engine/params.h"
#include "support/golden_streams.h"

namespace quorv::test {

struct EngineTarget {
    Module& engine;
    int32_t init(double sampleRate, int32_t maxBlock) { return engine.init(sampleRate, maxBlock); }
    void setParam(int32_t index, float value) { engine.setParam(index, value); }
    void process(float* frames, int32_t count) { engine.process(frames, count); }
    ParamInfo paramInfo(int32_t index) {
        ParamInfo info{};
        const ParamRange& row = kParamRanges[static_cast<std::size_t>(index)];
        std::snprintf(info.name, sizeof info.name, "%s", row.name);
        info.minValue = row.minValue;
        info.maxValue = row.maxValue;
        info.defaultValue = row.defaultValue;
        return info;
    }
};

// The golden streams of the module's version, as committed.
inline std::vector<GoldenStream> committedGoldenStreams(std::string& error) {
    return readGoldenFile(std::string(QUORVANELITH_GOLDEN_DIR "/") + kModuleVersion + ".txt", error);
}

}  // namespace quorv::test
