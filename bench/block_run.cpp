// Drives the shipped library the way lv2bench drives an LV2 plugin, so that
// the module can be timed beside plugins by the same measure while it has no
// plugin of its own to be loaded through lilv: 48000 Hz, the largest block
// 512 (as a plugin adapter announces it), every parameter at its default,
// silence in, and the wall time of the processing calls alone.
//
//   block_run [-b BLOCK] [-n FRAMES] [--module PATH] [--set INDEX=VALUE]... [--noise]
//
// Prints "SECONDS quorvanelith", as lv2bench prints "SECONDS URI". Like
// lv2bench it runs FRAMES / BLOCK whole blocks. --set changes a parameter
// from its default before the first block; --noise feeds every block the
// same noise at half scale, as chain_bench does, instead of silence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "module_host.h"

namespace {

double seconds(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

int usage() {
    std::fprintf(
        stderr, "usage: block_run [-b BLOCK] [-n FRAMES] [--module PATH] [--set INDEX=VALUE]... [--noise]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t block = 512;
    int64_t frames = int64_t{1} << 19;  // lv2bench's default
    // QUORVANELITH_MODULE names another build, as for chain_bench.
    const char* fromEnvironment = std::getenv("QUORVANELITH_MODULE");
    std::string path = fromEnvironment != nullptr ? fromEnvironment : QUORVANELITH_MODULE_PATH;
    std::vector<std::pair<int32_t, float>> settings;
    bool noise = false;
    for (int a = 1; a < argc; ++a) {
        const bool hasValue = a + 1 < argc;
        int index = 0;
        float value = 0.0f;
        if (std::strcmp(argv[a], "-b") == 0 && hasValue)
            block = std::atoi(argv[++a]);
        else if (std::strcmp(argv[a], "-n") == 0 && hasValue)
            frames = std::atoll(argv[++a]);
        else if (std::strcmp(argv[a], "--module") == 0 && hasValue)
            path = argv[++a];
        else if (std::strcmp(argv[a], "--set") == 0 && hasValue &&
                 std::sscanf(argv[++a], "%d=%f", &index, &value) == 2)
            settings.emplace_back(index, value);
        else if (std::strcmp(argv[a], "--noise") == 0)
            noise = true;
        else
            return usage();
    }
    if (block <= 0 || frames < block) return usage();

    quorv::host::LoadedModule module(path);
    if (!module.ok()) {
        std::fprintf(stderr, "%s\n", module.error().c_str());
        return 1;
    }
    const quorv::host::ModuleFunctions& fn = module.fn();
    constexpr double kRate = 48000.0;
    constexpr int32_t kAnnouncedBlock = 512;
    if (fn.init(kRate, kAnnouncedBlock) != 1) return 1;
    for (const auto& [index, value] : settings) fn.setParam(index, value);

    // The module works in place, so each block starts from its input again,
    // as lv2bench's input buffer stays as it was.
    std::vector<float> input(2 * static_cast<std::size_t>(block), 0.0f);
    uint32_t state = 1;
    if (noise)
        for (float& x : input) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            x = (static_cast<float>(state & 0xffffffu) * 0x1p-23f - 1.0f) * 0.5f;
        }
    std::vector<float> work(input.size());
    const int64_t blocks = frames / block;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int64_t b = 0; b < blocks; ++b) {
        std::memcpy(work.data(), input.data(), work.size() * sizeof(float));
        fn.process(work.data(), block);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    fn.shutdown();
    std::printf("%f quorvanelith\n", seconds(start, end));
    return 0;
}
