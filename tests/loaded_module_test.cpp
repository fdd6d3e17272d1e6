// The built library as a host sees it: loaded by path, functions found by
// name, its statics fresh from the load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "module_host.h"

namespace fs = std::filesystem;
using quorv::host::LoadedModule;

namespace {

// A private copy of the library, so this load has statics of its own,
// untouched by any other test in the process.
class FreshCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the directory, so tests running at the same time
        // don't overwrite or delete each other's copy.
        const fs::path dir =
            fs::temp_directory_path() / ("quorvanelith-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        copy_ = dir / quorv::host::moduleFileName();
        fs::copy_file(QUORVANELITH_MODULE_PATH, copy_, fs::copy_options::overwrite_existing);
        module_ = std::make_unique<LoadedModule>(copy_.string());
        // A fatal failure here keeps the test body from running, so fn() isn't used on a library
        // that did not load.
        ASSERT_TRUE(module_->ok()) << module_->error();
    }
    void TearDown() override {
        // The module goes before the file it was loaded from; remove_all then takes the whole
        // directory, not just the copy.
        module_.reset();
        fs::remove_all(copy_.parent_path());
    }
    const quorv::host::ModuleFunctions& fn() const { return module_->fn(); }

private:
    fs::path copy_;
    std::unique_ptr<LoadedModule> module_;
};

}  // namespace

TEST_F(FreshCopy, BeforeTheFirstInitEveryParameterReadsZero) {
    ASSERT_EQ(fn().getParamCount(), 25);
    // Zero isn't the default everywhere: parameter 0 reads 0.3 after init, so the defaults come
    // with init and not with the load.
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(fn().getParam(i), 0.0f) << i;
}

TEST_F(FreshCopy, DescriptionsWorkBeforeInit) {
    ModuleInfo info;
    fn().getInfo(&info);
    EXPECT_STREQ(info.name, "Quorvanelith");
    ParamInfo param;
    // 24 is the last index of the 25 parameters.
    fn().getParamInfo(24, &param);
    EXPECT_STREQ(param.name, "Output Gain");
}

TEST_F(FreshCopy, ValuesSetBeforeInitAreReplacedByTheDefaults) {
    fn().setParam(0, 0.7f);
    EXPECT_EQ(fn().getParam(0), 0.7f);
    // The range holds before init too: 1.5 is stored as 1.0. Init then replaces it with the
    // default, 0.3.
    fn().setParam(0, 1.5f);
    EXPECT_EQ(fn().getParam(0), 1.0f);
    ASSERT_EQ(fn().init(48000.0, 512), 1);
    EXPECT_EQ(fn().getParam(0), 0.3f);
    fn().shutdown();
}

// Covers three states in one load: never initialised, shut down twice without an init, and shut
// down after a real init. The block is never refilled, so a change made by an earlier call would
// still show at the end.
TEST_F(FreshCopy, ProcessingBeforeInitOrAfterShutdownLeavesTheBlock) {
    float block[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    fn().process(block, 2);
    fn().shutdown();
    fn().shutdown();
    fn().process(block, 2);
    EXPECT_EQ(block[0], 0.1f);
    EXPECT_EQ(block[3], 0.4f);
    ASSERT_EQ(fn().init(48000.0, 512), 1);
    fn().shutdown();
    fn().process(block, 2);
    EXPECT_EQ(block[0], 0.1f);
    EXPECT_EQ(block[3], 0.4f);
}

// Needs no fixture, as nothing is loaded: the constructor returns normally, and the failure is
// read from ok() and error().
TEST(LoadedModule, ReportsAMissingLibrary) {
    LoadedModule missing("/nonexistent/libquorvanelith.so");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("cannot load"), std::string::npos);
}
