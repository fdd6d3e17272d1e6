// What the Windows installer put down, loaded from where it is as hosts load
// it: the VST3, CLAP and LV2 plugins from the folders of %COMMONPROGRAMFILES%,
// the library from the folder its uninstall entry names. Each plays the built
// library's bits. tests/package/installer.sh runs it between install and
// uninstall, under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap_host.h"
#include "lv2/plugin_host.h"
#include "module_host.h"
#include "support/plugin_reference.h"
#include "vst3/vst3_host.h"

using namespace quorv;
using namespace quorv::test;

namespace {

std::string commonFiles() {
    const char* folder = std::getenv("CommonProgramFiles");
    return folder != nullptr ? folder : "";
}

// The program's folder, as Add/Remove Programs knows it.
std::string installLocation() {
    char folder[MAX_PATH] = {};
    DWORD size = sizeof folder;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, QUORVANELITH_UNINSTALL_KEY, "InstallLocation", RRF_RT_REG_SZ,
                     nullptr, folder, &size) != ERROR_SUCCESS)
        return "";
    return folder;
}

// Sets the controls, activates and plays the audio in runs of 500 frames.
template <class Instance, class Set>
std::vector<float> play(Instance& instance, Set set, const Settings& settings, std::vector<float> audio) {
    for (const auto& [index, value] : settings) set(index, value);
    instance.activate();
    for (std::size_t done = 0; done < audio.size(); done += 2 * 500)
        instance.process(audio.data() + done,
                         static_cast<uint32_t>(std::min<std::size_t>(500, (audio.size() - done) / 2)));
    return audio;
}

struct Installed {
    const char* what;
    std::string path;
    bool plugin;  // a plugin mixes its dry in as late as the wet path; the library does not
    // The audio through the file at path with the settings, or why it could not play.
    std::function<std::vector<float>(const std::string&, const Settings&, std::vector<float>, std::string&)>
        render;
};

std::vector<Installed> installed() {
    return {
        {"VST3", commonFiles() + "\\VST3\\quorvanelith.vst3\\Contents\\x86_64-win\\quorvanelith.vst3", true,
         [](const std::string& path, const Settings& settings, std::vector<float> audio, std::string& error) {
             const Vst3Library library(path);
             error = library.error();
             if (!library.ok()) return std::vector<float>{};
             Vst3Instance instance(library, 48000.0);
             return play(
                 instance, [&](int32_t i, float v) { instance.set(i, v); }, settings, std::move(audio));
         }},
        {"CLAP", commonFiles() + "\\CLAP\\quorvanelith.clap", true,
         [](const std::string& path, const Settings& settings, std::vector<float> audio, std::string& error) {
             const ClapLibrary library(path);
             error = library.error();
             if (!library.ok()) return std::vector<float>{};
             ClapInstance instance(library, 48000.0);
             return play(
                 instance, [&](int32_t i, float v) { instance.set(i, v); }, settings, std::move(audio));
         }},
        {"LV2", commonFiles() + "\\LV2\\quorvanelith.lv2\\quorvanelith_lv2.dll", true,
         [](const std::string& path, const Settings& settings, std::vector<float> audio, std::string& error) {
             const PluginLibrary library(path);
             error = library.error();
             if (!library.ok()) return std::vector<float>{};
             PluginInstance instance(library.descriptor(0), 48000.0);
             return play(
                 instance, [&](int32_t i, float v) { instance.controls[static_cast<std::size_t>(i)] = v; },
                 settings, std::move(audio));
         }},
        {"library", installLocation() + "\\quorvanelith.dll", false,
         [](const std::string& path, const Settings& settings, std::vector<float> audio, std::string& error) {
             const host::LoadedModule module(path);
             error = module.error();
             if (!module.ok()) return std::vector<float>{};
             return libraryRender(module.fn(), 48000.0, settings, std::move(audio));
         }},
    };
}

}  // namespace

TEST(InstalledPlugins, EachPlaysTheBuiltLibrarysBitsFromWhereItWasInstalled) {
    ASSERT_TRUE(library().ok()) << library().error();
    ASSERT_FALSE(commonFiles().empty());
    ASSERT_FALSE(installLocation().empty()) << "no InstallLocation in " << QUORVANELITH_UNINSTALL_KEY;
    const std::vector<float> input = testSignal(30000, 5);
    for (const uint32_t seed : {1u, 2u}) {
        const Settings settings = busySettings(seed);
        const std::vector<float> fromPlugin = pluginReference(48000.0, settings, input);
        const std::vector<float> fromLibrary = libraryRender(48000.0, settings, input);
        for (const Installed& file : installed()) {
            const std::vector<float>& expected = file.plugin ? fromPlugin : fromLibrary;
            std::string error;
            const std::vector<float> audio = file.render(file.path, settings, input, error);
            ASSERT_TRUE(error.empty()) << file.what << ", " << file.path << ": " << error;
            EXPECT_EQ(difference(audio, expected), "")
                << file.what << " at " << file.path << ", seed " << seed;
        }
    }
}
