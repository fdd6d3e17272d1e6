// Snapshots and block set-ups for tests that drive one stage on its own.
#pragma once

#include <initializer_list>
#include <utility>

#include "engine/frame.h"
#include "engine/params.h"

namespace quorv::test {

// The ring and the capture buffer of an engine initialised with 48000 Hz and 512 frames.
inline constexpr int32_t kRing48k = 86976;
inline constexpr int32_t kStutterCap48k = 29376;

using Changes = std::initializer_list<std::pair<ParamId, float>>;

// The defaults with some parameters changed.
inline ParamSnapshot snapshotWith(Changes changes) {
    ParamSnapshot s = defaultSnapshot();
    for (const auto& [id, value] : changes) s[id] = value;
    return s;
}

// The block set-up of those parameters, for buffers of the given sizes.
inline BlockSetup setupWith(Changes changes, double sampleRate = 48000.0, int32_t delayFrames = kRing48k,
                            int32_t stutterCap = kStutterCap48k) {
    return deriveBlock(snapshotWith(changes), sampleRate, delayFrames, stutterCap);
}

// A stage configured with settings (and the buffer it runs over), its
// running state set to state.
template <class Stage, class... Buffer>
Stage stageWith(const typename Stage::Settings& settings, const typename Stage::State& state,
                Buffer*... buffer) {
    Stage stage;
    stage.configure(settings, buffer...);
    stage.state() = state;
    return stage;
}

}  // namespace quorv::test
