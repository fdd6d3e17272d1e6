// One frame of the working signal as it flows from stage to stage.
#pragma once

namespace quorv {

struct Stereo {
    float l;
    float r;
};

}  // namespace quorv
