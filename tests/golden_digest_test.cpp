// The output is frozen for a module version: every build, Linux and the
// Windows DLL alike, loaded the way a host loads it, must render each golden
// stream of its version (tests/golden/VERSION.txt) to the committed digest.
//
// A deliberate change of the sound is a new version with a file of its own:
//   QUORVANELITH_GOLDEN_RECORD=new.txt golden_digest_test
// writes the streams of the current version's file (or of the file named by
// QUORVANELITH_GOLDEN_STREAMS) with this build's digests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "module_host.h"
#include "support/golden_streams.h"

using quorv::host::LoadedModule;
using quorv::host::ModuleFunctions;
using namespace quorv::test;

namespace {

struct LoadedTarget {
    const ModuleFunctions& fn;
    int32_t init(double sampleRate, int32_t maxBlock) { return fn.init(sampleRate, maxBlock); }
    void setParam(int32_t index, float value) { fn.setParam(index, value); }
    void process(float* frames, int32_t count) { fn.process(frames, count); }
    ParamInfo paramInfo(int32_t index) {
        ParamInfo info{};
        fn.getParamInfo(index, &info);
        return info;
    }
};

std::string versionOf(const ModuleFunctions& fn) {
    ModuleInfo info{};
    fn.getInfo(&info);
    return std::string(info.version, strnlen(info.version, sizeof info.version));
}

class GoldenDigests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ok()) << module_.error();
        version_ = versionOf(module_.fn());
        const char* streamsPath = std::getenv("QUORVANELITH_GOLDEN_STREAMS");
        path_ = streamsPath != nullptr ? streamsPath
                                       : std::string(QUORVANELITH_GOLDEN_DIR "/") + version_ + ".txt";
        std::string error;
        streams_ = readGoldenFile(path_, error);
        ASSERT_TRUE(error.empty()) << error << "\nThe module reports version " << version_
                                   << "; every version's output is pinned by its own file of digests.";
        ASSERT_FALSE(streams_.empty()) << path_ << " holds no streams";
    }

    LoadedModule module_{QUORVANELITH_MODULE_PATH};
    std::string version_;
    std::string path_;
    std::vector<GoldenStream> streams_;
};

}  // namespace

TEST_F(GoldenDigests, EveryStreamRendersToItsCommittedDigest) {
    LoadedTarget target{module_.fn()};
    const char* recordPath = std::getenv("QUORVANELITH_GOLDEN_RECORD");
    std::ofstream record;
    if (recordPath != nullptr) record.open(recordPath);

    for (const GoldenStream& s : streams_) {
        GoldenRender render(target, s);
        render.run();
        module_.fn().shutdown();
        ASSERT_TRUE(render.error().empty()) << render.error();
        const std::string digest = hexDigest(render.digest());
        if (record.is_open()) {
            record << s.definition << " digest=" << digest << '\n';
        }
        if (!s.digest.has_value()) {
            ADD_FAILURE() << s.name << ": no digest in " << path_;
            continue;
        }
        EXPECT_EQ(digest, hexDigest(*s.digest))
            << "The output of stream '" << s.name << "' has changed. The output of module version "
            << version_
            << " is frozen: hosts' saved projects rely on it. If this change was not meant to change the "
               "sound, "
               "find what moved it. If it was, give the module a new version (ModuleInfo.version) and record "
               "that version's digests in a new file beside "
            << path_ << ".";
    }
    if (recordPath != nullptr) {
        EXPECT_TRUE(static_cast<bool>(record)) << "cannot write " << recordPath;
    }
}
