// reference-mix [--loud] OUT.wav: writes the reference mix, or with --loud the
// loud mix, as a 32-bit float WAV, for listening and for pictures of what the
// presets do to it.
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "reference_mix.h"

int main(int argc, char** argv) {
    const bool loud = argc == 3 && std::strcmp(argv[1], "--loud") == 0;
    if (argc != 2 && !loud) {
        std::fprintf(stderr, "usage: reference-mix [--loud] OUT.wav\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const std::vector<float> mix =
        loud ? quorv::reference::synthesizeLoudMix() : quorv::reference::synthesizeReferenceMix();
    SF_INFO info{};
    info.samplerate = quorv::reference::kReferenceSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "reference-mix: %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const auto frames = static_cast<sf_count_t>(mix.size() / 2);
    const bool written = sf_writef_float(file, mix.data(), frames) == frames;
    if (!written) std::fprintf(stderr, "reference-mix: %s: %s\n", path, sf_strerror(file));
    if (sf_close(file) != 0 || !written) return 1;
    return 0;
}
