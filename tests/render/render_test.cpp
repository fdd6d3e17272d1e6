// quorvanelith-render from the outside: files generated here, the real
// executable run on them, and what it writes compared with the module itself
// driven through the host helper.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/params.h"
#include "module_host.h"
#include "support/plugin_reference.h"
#include "preset_file.h"
#include "support/streams.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the tool runs
// with the environment of the test.
extern char** environ;

namespace fs = std::filesystem;
using quorv::test::firstDifference;
using quorv::test::testSignal;

namespace {

// After a normal exit signal stays 0, and after a signal status stays -1. A tool that could not be
// started leaves both at these defaults, so a check for status 0 fails then too.
struct RunResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string stdoutText, stderrText;
};

// Binary mode keeps the bytes as they are, which the comparisons of whole files need. A file that
// cannot be opened gives an empty string and no error, so a missing file shows up as a mismatch in
// the caller.
std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts line feeds, so text after the last one is not counted. Expecting 1 therefore also demands
// that the single message ends its line.
int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

// Samples are interleaved and their number must be a multiple of channels: 300 samples of three
// channels make 100 frames. The assertion inside leaves just this helper, so after a failed open
// the calling test goes on.
void writeAudio(const fs::path& path, const std::vector<float>& samples, int channels, int sampleRate,
                int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open; passing null asks libsndfile for the error of the last
    // open instead.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

// Writes 64-bit samples, so that the tool is also given an input whose encoding is wider than the
// floats of the other inputs.
void writeAudioDouble(const fs::path& path, const std::vector<double>& mono) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_double(file, mono.data(), static_cast<sf_count_t>(mono.size())),
              static_cast<sf_count_t>(mono.size()));
    sf_close(file);
}

// A function that returns a value cannot use the ASSERT macros, so a failed open is recorded with
// ADD_FAILURE and the caller gets no samples. Callers that index the samples check the size or the
// frame count first.
Audio readAudio(const fs::path& path) {
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    // libsndfile fills the buffer it is given and does not grow it, so it must have room for
    // frames times channels before the read. Integer encodings arrive scaled to the range of -1 to
    // 1.
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    EXPECT_EQ(sf_readf_float(file, audio.samples.data(), audio.info.frames), audio.info.frames);
    sf_close(file);
    return audio;
}

// The module as the tests drive it directly: loaded once, from the built library.
const quorv::host::ModuleFunctions& module() {
    // A function-local static: the library is loaded on first use and shared by all tests in the
    // process. Its state is shared as well, which is why processDirectly wraps each run in init
    // and shutdown.
    static const quorv::host::LoadedModule loaded(QUORVANELITH_MODULE_PATH);
    // Checked on each call and not just at loading, so each test that needs the module reports the
    // failure and not the first one alone.
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.fn();
}

// The comparison is exact, case included, unlike the tool's own lookup. Names in test tables and
// factory preset files must be spelled as the module spells them, or this records a failure and
// returns -1.
int32_t paramIndex(const std::string& name) {
    for (int32_t i = 0; i < module().getParamCount(); ++i) {
        ParamInfo info{};
        module().getParamInfo(i, &info);
        if (name == info.name) return i;
    }
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

// What the render tool must write: the stereo input and tailFrames of
// silence as one stream, through the module initialised with maxBlock as its
// largest block. The stream is processed in blocks of 512 frames: the split
// must not matter.
std::vector<float> processDirectly(std::vector<float> stereo, int64_t tailFrames, int sampleRate,
                                   int32_t maxBlock,
                                   const std::vector<std::pair<std::string, float>>& params) {
    const auto& fn = module();
    // The vector is a copy, so the caller's input survives the processing in place. The tail is
    // added as zeros, two for each frame: a tail of 4800 frames adds 9600 samples.
    stereo.resize(stereo.size() + 2 * static_cast<std::size_t>(tailFrames), 0.0f);
    EXPECT_EQ(fn.init(sampleRate, maxBlock), 1);
    // Parameters are set after init and before the first block. A call with an empty list stands
    // for the module's defaults, so the tests rely on values from an earlier call not outlasting
    // shutdown and init.
    for (const auto& [name, value] : params) fn.setParam(paramIndex(name), value);
    constexpr int64_t kBlock = 512;
    const auto frames = static_cast<int64_t>(stereo.size() / 2);
    // The last block takes what remains: 1000 frames go as 512 and 488. Offsets are doubled
    // because a frame is two samples.
    for (int64_t done = 0; done < frames; done += kBlock)
        fn.process(stereo.data() + 2 * done, static_cast<int32_t>(std::min<int64_t>(kBlock, frames - done)));
    fn.shutdown();
    return stereo;
}

// Takes the left channel, the samples at even positions, and leaves out the right one.
std::vector<float> monoFrom(const std::vector<float>& stereo) {
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
    return mono;
}

// Gives each test a directory tree of its own with two parts: files, where the tool reads and
// writes, and logs, where its output streams are captured. Keeping them apart lets files() show
// exactly what the tool left behind, with no log among the names.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        // Names of parameterized tests contain slashes, which would become nested directories:
        // BlocksAndTails/RenderExactness turns into BlocksAndTails-RenderExactness.
        for (char& c : name)
            if (c == '/') c = '-';
        // The process id keeps test programs that run at the same time out of each other's files.
        root_ = fs::temp_directory_path() / ("quorvanelith-render-" + std::to_string(getpid()) + "-" + name);
        // Clears what an earlier process with the same id may have left, since a stray file would
        // break the comparisons of the directory's contents.
        fs::remove_all(root_);
        dir_ = root_ / "files";
        fs::create_directories(dir_);
        fs::create_directories(root_ / "logs");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs the tool with args in the directory under test, its stdout and
    // stderr captured in files outside it.
    RunResult run(const std::vector<std::string>& args, pid_t* started = nullptr) const {
        // Both logs have fixed names and are truncated at each start, so a second run replaces the
        // text of the first. That text is lost unless the earlier result was kept.
        const std::string outLog = (root_ / "logs" / "stdout").string();
        const std::string errLog = (root_ / "logs" / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outLog.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errLog.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // In the directory under test, where a relative name lands.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        // The strings must outlive the spawn, since argv merely points into them. The pointers are
        // taken after the last insertion because growing the vector could move the strings.
        std::vector<std::string> all{QUORVANELITH_RENDER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns an error number and does not set errno, so its result is compared
        // with 0.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        RunResult result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        // With started given, the tool is left running and the returned result holds no more than
        // defaults. The caller must then pass the process id to finish, which collects the child
        // and gives the real result.
        if (started != nullptr) {
            *started = pid;
            return result;
        }
        return finish(pid);
    }

    // Blocks until the tool has ended and reads the logs after that, so they are complete. Each
    // process id may be finished once, since waiting for the child also removes it.
    RunResult finish(pid_t pid) const {
        RunResult result;
        int status = 0;
        waitpid(pid, &status, 0);
        // The two tests exclude each other: a child either exited with a status or was ended by a
        // signal, and the member for the other case keeps its default.
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.stdoutText = slurp(root_ / "logs" / "stdout");
        result.stderrText = slurp(root_ / "logs" / "stderr");
        return result;
    }

    // Lists folders and hidden names too, so an unfinished output left beside the real one would
    // be noticed. As a set it compares independently of the order in which the directory is read.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    // A stereo float WAV of the test signal; returns the samples written.
    std::vector<float> stereoInput(const std::string& name, int32_t frames, int sampleRate = 48000) {
        // The signal is interleaved stereo, so the vector holds two samples for each frame. The
        // file stores floats, so the returned samples are the same bits that the tool reads.
        std::vector<float> samples = testSignal(frames);
        writeAudio(path(name), samples, 2, sampleRate);
        return samples;
    }

    // A stereo float WAV of the test signal with three samples that are not
    // finite numbers: NaN at frame 1234 on the right, +inf at frame 2000 on
    // the left, -inf at frame 3000 on the right.
    std::vector<float> nonFiniteInput(const std::string& name) {
        std::vector<float> samples = testSignal(5000);
        // Frame f, channel c lies at 2f + c. Frames are counted from 0 in the tool's messages but
        // channels from 1, so this sample is the "frame 1234, channel 2" that the NonFiniteInput
        // case expects.
        samples[2 * 1234 + 1] = std::numeric_limits<float>::quiet_NaN();
        samples[2 * 2000] = std::numeric_limits<float>::infinity();
        samples[2 * 3000 + 1] = -std::numeric_limits<float>::infinity();
        writeAudio(path(name), samples, 2, 48000);
        return samples;
    }

    fs::path root_, dir_;
};

// The output must be the module's own output, bit for bit, tail included,
// however the stream is cut into blocks and whatever the parameters. The
// module is initialised with a largest block of 512 unless --max-block says
// otherwise: the ring's length depends on it, so that with the block size
// as the largest block, outputs of different --block differed from about
// 1.8 s on.
struct ExactCase {
    const char* label;
    int32_t frames;
    int sampleRate;
    int32_t blockFrames;  // 0: leave --block out, the default is 512
    int32_t maxBlock;     // 0: leave --max-block out, the default is 512
    const char* tail;     // nullptr: leave --tail out, for the automatic tail
    // Repeats the number in tail, or gives the length the tool must work out by itself. For the
    // defaults, 4.142734597947667 s at 48000 Hz is 198851.26 frames, which rounds to 198851.
    double tailSeconds;
    std::vector<std::pair<std::string, float>> params;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.label; }

class RenderExactness : public RenderTool, public ::testing::WithParamInterface<ExactCase> {};

// Renders a file with the tool and the same samples through the module in this process, then
// compares the two streams sample by sample. Options that a row leaves at 0 or null are not
// passed, so the tool's own defaults are tested as well.
TEST_P(RenderExactness, OutputIsTheModuleRunDirectly) {
    const ExactCase& c = GetParam();
    const std::vector<float> input = stereoInput("in.wav", c.frames, c.sampleRate);
    std::vector<std::string> args{path("in.wav").string(), path("out.wav").string()};
    if (c.blockFrames > 0) args.insert(args.end(), {"--block", std::to_string(c.blockFrames)});
    if (c.maxBlock > 0) args.insert(args.end(), {"--max-block", std::to_string(c.maxBlock)});
    if (c.tail != nullptr) args.insert(args.end(), {"--tail", c.tail});
    // to_string writes six decimals: 0.9f becomes "0.900000", which reads back as the same float.
    // A value in the table that needed more digits would reach the tool changed and break the
    // exact comparison.
    for (const auto& [name, value] : c.params)
        args.insert(args.end(), {"--set", name + "=" + std::to_string(value)});

    const RunResult result = run(args);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // A clean render prints its summary and nothing else, so a warning that appears without cause
    // fails here.
    EXPECT_EQ(lineCount(result.stderrText), 1) << result.stderrText;
    EXPECT_NE(result.stderrText.find(path("out.wav").string()), std::string::npos) << result.stderrText;

    const Audio out = readAudio(path("out.wav"));
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.samplerate, c.sampleRate);
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Must round as the tool does, since one frame more or less changes the length of the expected
    // stream.
    const auto tailFrames = static_cast<int64_t>(std::llround(c.tailSeconds * c.sampleRate));
    const std::vector<float> expected =
        processDirectly(input, tailFrames, c.sampleRate, c.maxBlock > 0 ? c.maxBlock : 512, c.params);
    EXPECT_EQ(out.samples.size(), expected.size());
    // firstDifference gives -1 when it finds no difference, otherwise the position of the first
    // one, which shows in the failure where the streams part.
    EXPECT_EQ(firstDifference(out.samples, expected), -1);
    // With the input and the output accounted for, no temporary file may remain.
    EXPECT_EQ(files(), (std::set<std::string>{"in.wav", "out.wav"}));
}

// In OddBlock the input ends 21 frames into a block of 100, and with 2205 frames of tail the
// stream is 6526 frames: 65 full blocks and one of 26. The direct run cuts the same stream at 512,
// so both ends fall at different places in the two runs.
INSTANTIATE_TEST_SUITE_P(
    BlocksAndTails, RenderExactness,
    ::testing::Values(
        // the default block and tail
        ExactCase{"Defaults", 5000, 48000, 0, 0, nullptr, 4.142734597947667, {}},
        // input and tail end inside blocks that do not divide them
        ExactCase{"OddBlock", 4321, 44100, 100, 0, "0.05", 0.05, {{"Stutter Amount", 0.9f}, {"Mix", 0.5f}}},
        ExactCase{"SingleFrames", 300, 22050, 1, 0, "0.01", 0.01, {{"Output Gain", 0.7f}}},
        ExactCase{"NoTail", 2048, 96000, 512, 0, "0", 0.0, {{"Ghost Echo Mix", 1.0f}, {"Mix", 0.8f}}},
        // past the ring's length, where a largest block other than 512 shows
        ExactCase{"LongerThanTheRingInBlocksOf513", 120000, 48000, 513, 0, "0.5", 0.5, {}},
        ExactCase{"LongerThanTheRingInBlocksOf4096",
                  100000,
                  44100,
                  4096,
                  0,
                  "0",
                  0.0,
                  {{"Ghost Echo Feedback", 0.9f}}},
        ExactCase{"LargestBlockAsAHostAnnouncesIt", 120000, 48000, 300, 2048, "0.2", 0.2, {}},
        ExactCase{"LargestBlockSmallerThanTheBlock", 110000, 48000, 1000, 64, "0", 0.0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// --tempo and the sync controls, set as the parameters are (their notes in
// any case, or by index): what a plugin plays on a song at that tempo from
// its start; and a note or a tempo the tool cannot play is refused.
TEST_F(RenderTool, TempoAndTheSyncControlsRenderWhatAPluginPlaysFromTheSongsStart) {
    // Two seconds of input at 44100 Hz, used for both renders below. With no tail, the output has
    // the length of the input and of the reference.
    const std::vector<float> input = stereoInput("in.wav", 2 * 44100, 44100);
    const RunResult result =
        run({path("in.wav").string(), path("out.wav").string(), "--tempo", "127", "--set", "Echo Sync=1/8D",
             "--set", "stutter sync = 1/16t", "--set", "Stutter Amount=0.7", "--tail", "0"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const quorv::test::Settings settings = {{quorv::kStutterAmount, 0.7f}, {quorv::kOutputGain, 1.0f}};
    // The song holds the tempo and then the numbers of the two notes, echo before stutter. The
    // order can be seen from the second run, which sets Stutter Sync=5 alone and expects 5 in the
    // last place.
    const quorv::test::Song song{127.0, 9, 6};
    EXPECT_EQ(firstDifference(readAudio(path("out.wav")).samples,
                              quorv::test::pluginReference(44100.0, settings, input, &song)),
              -1);
    // By index, at the tempo of a plugin told none.
    ASSERT_EQ(run({path("in.wav").string(), path("out.wav").string(), "--set", "Stutter Sync=5", "--set",
                   "Stutter Amount=0.7", "--tail", "0"})
                  .status,
              0);
    // No --tempo was given, so the reference plays at 120, and the echo control stays at 0 because
    // the command does not mention it.
    const quorv::test::Song untold{120.0, 0, 5};
    EXPECT_EQ(firstDifference(readAudio(path("out.wav")).samples,
                              quorv::test::pluginReference(44100.0, settings, input, &untold)),
              -1);
    // Each pair is tried alone, so that one bad option cannot hide behind another. The index 9 is
    // refused for the stutter although the song above uses 9 for the echo: each control has a
    // range of its own.
    for (const std::vector<std::string>& refused :
         std::vector<std::vector<std::string>>{{"--tempo", "19.9"},
                                               {"--tempo", "1000"},
                                               {"--tempo", "nan"},
                                               {"--set", "Echo Sync=1/64"},
                                               {"--set", "Stutter Sync=9"}}) {
        std::vector<std::string> args{path("in.wav").string(), path("refused.wav").string()};
        args.insert(args.end(), refused.begin(), refused.end());
        EXPECT_EQ(run(args).status, 2) << refused[0] << " " << refused[1];
    }
    // All refused runs name the same output, so this one check covers them together.
    EXPECT_FALSE(fs::exists(path("refused.wav")));
}

// The automatic tail gives the echo time to fall by 90 dB: with feedback fb,
// 90 / (-20 log10 fb) repeats of "Ghost Echo Time" after the first one, or a
// stutter's replays of a slice caught at the end of the input, whichever is
// longer; plus the longest tape delay (8 ms + "Warble Depth" + 2.5 ms ×
// "Flutter Amount" + 8 ms × "Pitch Drift"); 60 s at most.
struct TailCase {
    const char* label;
    std::vector<std::string> args;  // after IN OUT
    int sampleRate;
    // The tail without the input, rounded to six decimals.
    double seconds;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.label; }

class AutomaticTail : public RenderTool, public ::testing::WithParamInterface<TailCase> {};

// Renders 1000 frames and takes the tail as whatever the output holds beyond them. The summary
// must state the same length and say that it was chosen automatically.
TEST_P(AutomaticTail, LetsTheEchoRingOut) {
    const TailCase& c = GetParam();
    stereoInput("in.wav", 1000, c.sampleRate);
    std::vector<std::string> args{path("in.wav").string(), path("out.wav").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = run(args);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const Audio out = readAudio(path("out.wav"));
    const double expected = c.seconds * c.sampleRate;
    // One frame of tolerance covers the rounding of the table: 4.142735 s at 48000 Hz is 198851.28
    // frames, while the tool writes a whole number.
    EXPECT_NEAR(static_cast<double>(out.info.frames - 1000), expected, 1.0);
    char summary[64];
    // The summary shows two decimals, so the default tail is looked for as "(4.14 s tail,
    // automatic)".
    std::snprintf(summary, sizeof summary, "(%.2f s tail, automatic)", c.seconds);
    EXPECT_NE(result.stderrText.find(summary), std::string::npos) << result.stderrText;
}

// For the default, feedback 0.35 loses 9.1186 dB a repeat, so 90 dB take 9.87 repeats. With the
// first echo that is 10.87 times 0.38 s, or 4.13056 s, and the tape delay of 0.012175 s brings it
// to 4.142735 s. The capped case runs at 8000 Hz, which keeps its 60 s down to 480000 frames.
INSTANTIATE_TEST_SUITE_P(
    Settings, AutomaticTail,
    ::testing::Values(
        // (1 + 90 / 9.1186) × 0.38 s + (8 + 3 + 0.375 + 0.8) ms
        TailCase{"TheDefault", {}, 48000, 4.142735},
        TailCase{"AskedFor", {"--tail", "auto"}, 44100, 4.142735},
        // (1 + 90 / 6.0206) × 0.2 s + 12.175 ms
        TailCase{"HalfFeedback",
                 {"--set", "Ghost Echo Feedback=0.5", "--set", "Ghost Echo Time=200"},
                 48000,
                 3.201910},
        // one echo, 0.38 s, beats three replays of 120 ms
        TailCase{"NoFeedback", {"--set", "Ghost Echo Feedback=0"}, 48000, 0.392175},
        TailCase{"NoEchoNoStutter",
                 {"--set", "Ghost Echo Feedback=0", "--set", "Ghost Echo Mix=0", "--set", "Stutter Amount=0"},
                 48000,
                 0.012175},
        // eight replays of a 500 ms slice
        TailCase{"LongStutter",
                 {"--set", "Ghost Echo Feedback=0", "--set", "Ghost Echo Mix=0", "--set",
                  "Stutter Length=500", "--set", "Stutter Repeats=8"},
                 48000,
                 4.012175},
        // (1 + 90 / 0.4455) × 0.38 s would be 77 s
        TailCase{"HighFeedbackIsCapped", {"--set", "Ghost Echo Feedback=0.95"}, 8000, 60.0}),
    [](const auto& info) { return std::string(info.param.label); });

// A mono file must give the same output as a stereo file with that signal in both channels. The
// doubled copy is the input for the direct run and, with the effect off, the expected output
// itself.
TEST_F(RenderTool, MonoInputFeedsBothChannels) {
    const std::vector<float> stereo = testSignal(3000);
    const std::vector<float> mono = monoFrom(stereo);
    writeAudio(path("mono.wav"), mono, 1, 48000);
    std::vector<float> doubled(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) doubled[2 * i] = doubled[2 * i + 1] = mono[i];

    ASSERT_EQ(run({path("mono.wav").string(), path("out.wav").string(), "--tail", "0.1"}).status, 0);
    const Audio out = readAudio(path("out.wav"));
    EXPECT_EQ(out.info.channels, 2);
    // The tail of 0.1 s is 4800 frames at 48000 Hz.
    EXPECT_EQ(firstDifference(out.samples, processDirectly(doubled, 4800, 48000, 512, {})), -1);

    // Dry only, the two channels are the mono input itself.
    ASSERT_EQ(
        run({path("mono.wav").string(), path("dry.wav").string(), "--tail", "0", "--set", "Mix=0"}).status,
        0);
    // Exact equality shows that the mono signal reaches both channels at its full level, without
    // being scaled down for the split.
    EXPECT_EQ(firstDifference(readAudio(path("dry.wav")).samples, doubled), -1);
}

// With Mix 0 the output is dry times Output Gain, exactly, whatever the
// effect chain does: a check of which value each parameter received.
struct GainCase {
    const char* label;
    // {marked-preset} is replaced in the same way, by the preset with a byte-order mark. A
    // placeholder must be the whole argument, since the test compares and does not search.
    std::vector<std::string> args;  // after IN OUT; {preset} stands for the preset file
    float gain;
};

void PrintTo(const GainCase& c, std::ostream* os) { *os << c.label; }

class DryGain : public RenderTool, public ::testing::WithParamInterface<GainCase> {};

TEST_P(DryGain, PresetAndSetGiveTheExpectedValues) {
    const std::vector<float> input = stereoInput("in.wav", 2000);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the tool starts. Its lines mix case, indentation, an inline comment and one CRLF end
    // to show that none of them changes the values.
    std::ofstream(path("preset.txt")) << "# dry, doubled\n"
                                         "  mix = 0   # no effect\n"
                                         "\n"
                                         "OUTPUT GAIN=2\r\n";
    // As some editors save it: a byte-order mark and CRLF line ends.
    std::ofstream(path("marked-preset.txt")) << "\xEF\xBB\xBFmix = 0\r\n# doubled\r\nOutput Gain = 2\r\n";
    std::vector<std::string> args{path("in.wav").string(), path("out.wav").string(), "--tail", "0.01"};
    for (const std::string& arg : GetParam().args) {
        if (arg == "{preset}")
            args.push_back(path("preset.txt").string());
        else if (arg == "{marked-preset}")
            args.push_back(path("marked-preset.txt").string());
        else
            args.push_back(arg);
    }

    const RunResult result = run(args);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const Audio out = readAudio(path("out.wav"));
    // The tail of 0.01 s is 480 frames at 48000 Hz, two samples each. The assertion also guards
    // the loop below, which fills a vector of the output's length by the input's positions.
    ASSERT_EQ(out.samples.size(), input.size() + 2 * 480);
    // Starts as zeros because the tail must be silent: with the effect off, silence times any gain
    // stays silence.
    std::vector<float> expected(out.samples.size(), 0.0f);
    // One float multiplication, as the dry path is expected to do, so the results can be compared
    // exactly and without a tolerance.
    for (std::size_t i = 0; i < input.size(); ++i) expected[i] = input[i] * GetParam().gain;
    EXPECT_EQ(firstDifference(out.samples, expected), -1);
}

// Settings apply in two layers, first the preset and then each --set in order, wherever the
// options stand on the command line. In LastSetWins the gain goes from 2 in the preset to 0 and
// then to 1. MixZeroIsTheInput shows that the gain is 1 when nothing sets it.
INSTANTIATE_TEST_SUITE_P(
    Precedence, DryGain,
    ::testing::Values(
        GainCase{"MixZeroIsTheInput", {"--set", "Mix=0"}, 1.0f},
        GainCase{"GainAloneScales", {"--set", "mix=0", "--set", "Output Gain=0.5"}, 0.5f},
        GainCase{"PresetAlone", {"--preset", "{preset}"}, 2.0f},
        GainCase{"PresetWithByteOrderMarkAndCrLf", {"--preset", "{marked-preset}"}, 2.0f},
        GainCase{"SetWinsOverPreset", {"--preset", "{preset}", "--set", "output gain = 0.5"}, 0.5f},
        GainCase{"SetWinsWhereverItStands", {"--set", "Output Gain=0.5", "--preset", "{preset}"}, 0.5f},
        GainCase{"LastSetWins",
                 {"--preset", "{preset}", "--set", "Output Gain=0", "--set", "Output Gain=1"},
                 1.0f}),
    [](const auto& info) { return std::string(info.param.label); });

// Allowed, such input goes through as the module handles it, with a warning.
TEST_F(RenderTool, NonFiniteInputAllowedIsRenderedAsTheModuleDoes) {
    const std::vector<float> input = nonFiniteInput("in.wav");
    const RunResult result =
        run({path("in.wav").string(), path("out.wav").string(), "--tail", "0.5", "--allow-nonfinite"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // One warning and the summary. The count of NaN output samples checked further down must fit
    // into these two lines.
    EXPECT_EQ(lineCount(result.stderrText), 2) << result.stderrText;
    EXPECT_NE(result.stderrText.find("warning: "), std::string::npos) << result.stderrText;
    EXPECT_NE(result.stderrText.find("3 samples are not finite numbers"), std::string::npos)
        << result.stderrText;
    const Audio out = readAudio(path("out.wav"));
    const std::vector<float> expected = processDirectly(input, 24000, 48000, 512, {});
    // Both streams hold NaN, which compares unequal to itself. The check rests on firstDifference
    // taking matching NaN samples as equal.
    EXPECT_EQ(firstDifference(out.samples, expected), -1);
    const auto nan =
        std::count_if(out.samples.begin(), out.samples.end(), [](float x) { return std::isnan(x); });
    // Without this the test could pass on an output with no NaN at all, and the count expected in
    // the message would be 0.
    EXPECT_GT(nan, 0);
    EXPECT_NE(result.stderrText.find(std::to_string(nan) + " of " + std::to_string(out.samples.size()) +
                                     " output samples are NaN"),
              std::string::npos)
        << result.stderrText;
}

TEST_F(RenderTool, ValuesOutsideTheRangeWarnWithTheStoredValue) {
    stereoInput("in.wav", 1000);
    const RunResult result =
        run({path("in.wav").string(), path("out.wav").string(), "--set", "Stutter Amount=1.5", "--set",
             "Ghost Echo Feedback=1", "--set", "Lowpass Muffle=100", "--set", "Mix=0.5"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::string& err = result.stderrText;
    // The line feed in the expected text pins the end of each message, so the stored value must be
    // written in its short form: 0.95 and not the longer decimal expansion of the float.
    EXPECT_NE(err.find("Stutter Amount = 1.5 is outside its range 0 to 1; the module stored 1\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Ghost Echo Feedback = 1 is outside its range 0 to 0.95; the module stored 0.95\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Lowpass Muffle = 100 is outside its range 200 to 20000; the module stored 200\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Mix"), std::string::npos) << "a value in range needs no warning\n" << err;
    // Three warnings and the summary; the fourth setting lies within its range and adds no line.
    EXPECT_EQ(lineCount(err), 4) << err;
}

// Each failure: its status, its one message, nothing written, an existing
// output untouched.
struct FailureCase {
    const char* label;
    std::vector<std::string> args;  // {in} {out} {dir} stand for paths in the test directory
    // In these cases 2 stands for a request that makes no sense, such as a bad option, setting or
    // format, and 1 for a file, folder or library that could not be used.
    int status;
    // Fragments that may stand anywhere in the one line; {dir} is replaced here as well.
    std::vector<std::string> message;  // all of these appear in stderr
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class RenderFailure : public RenderTool, public ::testing::WithParamInterface<FailureCase> {
protected:
    // The base class must run first, since it creates the directory that these files go into. They
    // are made for every case, so the snapshot of the directory taken in the test includes them.
    // The length 14 of the binary preset is given because the text holds NULs: 4 bytes up to the
    // F, 3 low bytes, 3 NULs and 4 for the escape sequence.
    void SetUp() override {
        RenderTool::SetUp();
        stereoInput("in.wav", 500);
        writeAudio(path("three.wav"), std::vector<float>(3 * 100, 0.25f), 3, 48000);
        std::ofstream(path("text.wav")) << "not audio at all\n";
        std::ofstream(path("bad-preset.txt")) << "Mix = 0\nOutput Gain 2\n";
        std::ofstream(path("unknown-preset.txt")) << "Wobble = 1\n";
        // The first bytes of an executable, given as a preset by mistake.
        std::ofstream(path("binary-preset.txt")) << std::string(
            "\x7F"
            "ELF\x02\x01\x01\0\0\0\x1B[2J",
            14);
        // A second name for the same data. Comparing paths cannot reveal that input and output are
        // one file here; it takes the identity of the file itself.
        fs::create_hard_link(path("in.wav"), path("linked.wav"));
        fs::create_directory(path("folder.wav"));
        stereoInput("in44100.wav", 500, 44100);
        stereoInput("in96000.wav", 500, 96000);
        nonFiniteInput("nonfinite.wav");
        std::vector<double> mono(700, 0.25);
        // With --block 100 this frame falls into the seventh block, at offset 40. The message must
        // still say 640, so the tool has to count from the start of the file.
        mono[640] = -std::numeric_limits<double>::infinity();
        writeAudioDouble(path("nonfinite-mono.wav"), mono);
    }

    // Fills in the placeholders of the row. They may stand inside a longer argument, as in
    // {dir}/out.flac, so each is searched for and replaced in place.
    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        for (std::string arg : GetParam().args) {
            for (const auto& [token, value] :
                 {std::pair<std::string, std::string>{"{in}", path("in.wav").string()},
                  {"{out}", path("out.wav").string()},
                  {"{dir}", dir_.string()},
                  {"{sndfile}", sndfileLibrary()}}) {
                // The search starts from the front again after each replacement, so the loop ends
                // because the paths put in do not contain the placeholder.
                for (std::size_t at = arg.find(token); at != std::string::npos; at = arg.find(token))
                    arg.replace(at, token.size(), value);
            }
            args.push_back(arg);
        }
        return args;
    }

    // A shared library that is surely there and surely no module: libsndfile,
    // which the test itself is linked with.
    static std::string sndfileLibrary() {
        // Asks the dynamic loader which file holds a function of libsndfile, so no path has to be
        // assumed for the system.
        Dl_info info{};
        // dladdr returns 0 on failure, the reverse of many C functions.
        if (dladdr(reinterpret_cast<void*>(&sf_version_string), &info) == 0 || info.dli_fname == nullptr) {
            ADD_FAILURE() << "cannot find libsndfile";
            return "";
        }
        return info.dli_fname;
    }

    // Checks what all failures share: the status, a single line, the tool's name in front and no
    // raw control bytes. After that come the fragments of the row.
    void expectFailure(const RunResult& result) const {
        EXPECT_EQ(result.status, GetParam().status) << result.stderrText;
        EXPECT_EQ(lineCount(result.stderrText), 1) << result.stderrText;
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix.
        EXPECT_EQ(result.stderrText.rfind("quorvanelith-render: ", 0), 0u) << result.stderrText;
        // The line feed that ends the message is allowed. Anything else in the control range would
        // mean that text from a file or an argument reached the terminal unescaped.
        const bool rawControlByte = std::any_of(
            result.stderrText.begin(), result.stderrText.end(),
            [](char c) { return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F); });
        EXPECT_FALSE(rawControlByte) << result.stderrText;
        for (std::string part : GetParam().message) {
            for (std::size_t at = part.find("{dir}"); at != std::string::npos; at = part.find("{dir}"))
                part.replace(at, 5, dir_.string());
            EXPECT_NE(result.stderrText.find(part), std::string::npos) << "missing \"" << part << "\" in\n"
                                                                       << result.stderrText;
        }
    }
};

// Runs each command twice, first with no out.wav and then with one already there. The first run
// shows that a failure creates nothing, the second that it does not truncate or replace an earlier
// result.
TEST_P(RenderFailure, ReportsAndWritesNothing) {
    const std::set<std::string> before = files();
    const std::string inputBytes = slurp(path("in.wav"));
    expectFailure(run(arguments()));
    EXPECT_EQ(files(), before);

    std::ofstream(path("out.wav")) << "an earlier render";
    expectFailure(run(arguments()));
    EXPECT_EQ(slurp(path("out.wav")), "an earlier render");
    std::set<std::string> withOutput = before;
    withOutput.insert("out.wav");
    EXPECT_EQ(files(), withOutput);
    // Matters most where input and output are the same file: opening that output for writing would
    // already have emptied the input.
    EXPECT_EQ(slurp(path("in.wav")), inputBytes);
}

// The SetSplit rows are what the shell passes on when the quotes are forgotten: "Ghost", "Echo"
// and "Time=400" arrive as three arguments. The tool must join them again and show the quoted
// form. Rows with a bad option still name a valid input where they can, so that the option is the
// one thing wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    ::testing::Values(
        FailureCase{"MissingInput", {"{dir}/missing.wav", "{out}"}, 1, {"missing.wav", "does not exist"}},
        FailureCase{"NotAudio", {"{dir}/text.wav", "{out}"}, 1, {"text.wav", "cannot read", "as audio"}},
        FailureCase{"ThreeChannels", {"{dir}/three.wav", "{out}"}, 1, {"3 channels", "mono and stereo"}},
        FailureCase{"InputIsADirectory", {"{dir}", "{out}"}, 1, {"is a directory"}},
        // The effect would turn everything after such a sample into NaN.
        FailureCase{"NonFiniteInput",
                    {"{dir}/nonfinite.wav", "{out}"},
                    1,
                    {"nonfinite.wav", "3 samples are not finite numbers", "first at frame 1234, channel 2",
                     "--allow-nonfinite"}},
        FailureCase{"NonFiniteMonoInput",
                    {"{dir}/nonfinite-mono.wav", "{out}", "--block", "100"},
                    1,
                    {"1 sample is not a finite number", "frame 640, channel 1"}},
        FailureCase{"UnknownName",
                    {"{in}", "{out}", "--set", "Wobble=1"},
                    2,
                    {"unknown parameter \"Wobble\"", "Stutter Amount", "Output Gain"}},
        FailureCase{"UnknownNameInPreset",
                    {"{in}", "{out}", "--preset", "{dir}/unknown-preset.txt"},
                    2,
                    {"unknown-preset.txt line 1", "unknown parameter \"Wobble\"", "Ghost Echo Darken"}},
        FailureCase{"ValueNaN", {"{in}", "{out}", "--set", "Mix=nan"}, 2, {"Mix", "finite number", "nan"}},
        FailureCase{"ValueInfinite", {"{in}", "{out}", "--set", "Mix=-inf"}, 2, {"finite number", "-inf"}},
        FailureCase{"ValueNotANumber", {"{in}", "{out}", "--set", "Mix=0.5x"}, 2, {"finite number", "0.5x"}},
        FailureCase{"ValueMissing", {"{in}", "{out}", "--set", "Mix="}, 2, {"finite number"}},
        FailureCase{"NoEquals", {"{in}", "{out}", "--set", "Mix"}, 2, {"Name = value"}},
        FailureCase{"BadPresetLine",
                    {"{in}", "{out}", "--preset", "{dir}/bad-preset.txt"},
                    2,
                    {"bad-preset.txt line 2", "Name = value"}},
        FailureCase{"BinaryPreset",
                    {"{in}", "{out}", "--preset", "{dir}/binary-preset.txt"},
                    2,
                    {"binary-preset.txt line 1", "\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00\\x1B[2J"}},
        FailureCase{
            "MissingPreset", {"{in}", "{out}", "--preset", "{dir}/none.txt"}, 1, {"cannot read preset"}},
        FailureCase{
            "PresetIsAFolder", {"{in}", "{out}", "--preset", "{dir}"}, 1, {"preset {dir} is a folder"}},
        // Neither a file nor a factory preset: the names to choose from.
        FailureCase{
            "UnknownFactoryPreset",
            {"{in}", "{out}", "--preset", "Worn Casette"},
            2,
            {"no preset file or factory preset named \"Worn Casette\"", "Worn Cassette", "--presets"}},
        FailureCase{"PresetsWithOptions", {"--presets", "--tail", "1"}, 2, {"--presets", "--tail"}},
        FailureCase{"PresetsWithFiles", {"--presets", "{in}"}, 2, {"--presets takes no files"}},
        FailureCase{"InputIsOutput", {"{in}", "{in}"}, 2, {"same file"}},
        FailureCase{"InputIsOutputSpelledOtherwise", {"{in}", "{dir}/../files/./in.wav"}, 2, {"same file"}},
        FailureCase{"InputIsOutputByHardLink", {"{in}", "{dir}/linked.wav"}, 2, {"same file"}},
        FailureCase{
            "UnknownOption", {"{in}", "{out}", "--frobnicate"}, 2, {"unknown option --frobnicate", "--help"}},
        FailureCase{"MissingOutput", {"{in}"}, 2, {"missing input or output"}},
        FailureCase{"OptionWithoutValue", {"{in}", "{out}", "--block"}, 2, {"--block needs a value"}},
        FailureCase{"BlockZero", {"{in}", "{out}", "--block", "0"}, 2, {"--block"}},
        FailureCase{
            "MaxBlockTooLarge", {"{in}", "{out}", "--max-block", "65537"}, 2, {"--max-block", "65537"}},
        FailureCase{"TailNegative", {"{in}", "{out}", "--tail", "-1"}, 2, {"--tail"}},
        FailureCase{
            "SeedTooLarge", {"{in}", "{out}", "--seed", "65536"}, 2, {"--seed", "0 to 65535", "65536"}},
        FailureCase{"SeedNegative", {"{in}", "{out}", "--seed", "-1"}, 2, {"--seed", "-1"}},
        // The library takes no seed; a seeded render runs the tool's own engine.
        FailureCase{"SeedWithAModule",
                    {"{in}", "{out}", "--seed", "3", "--module", "{dir}/text.wav"},
                    2,
                    {"--seed", "--module"}},
        FailureCase{"UnknownFormat", {"{in}", "{out}", "--format", "pcm8"}, 2, {"--format", "pcm8"}},
        FailureCase{"UnknownExtension", {"{in}", "{dir}/out.xyz"}, 2, {"out.xyz", "extension", ".flac"}},
        FailureCase{"NoExtension", {"{in}", "{dir}/out"}, 2, {"extension"}},
        FailureCase{"FloatInFlac",
                    {"{in}", "{dir}/out.flac", "--format", "float"},
                    2,
                    {"cannot hold", "pcm16 or pcm24"}},
        FailureCase{"OpusAt44100",
                    {"{dir}/in44100.wav", "{dir}/out.opus"},
                    2,
                    {"Opus", "8000, 12000, 16000, 24000 or 48000 Hz", "44100 Hz", ".ogg"}},
        FailureCase{
            "Mp3At96000", {"{dir}/in96000.wav", "{dir}/out.mp3"}, 2, {"44100 or 48000 Hz", "96000 Hz"}},
        FailureCase{"FloatInOpus",
                    {"{in}", "{dir}/out.opus", "--format", "float"},
                    2,
                    {"Ogg Opus holds only its own encoding", "leave out --format"}},
        FailureCase{"PcmInOgg",
                    {"{in}", "{dir}/out.ogg", "--format", "pcm16"},
                    2,
                    {"cannot hold", "leave out --format"}},
        FailureCase{"OutputFolderMissing",
                    {"{in}", "{dir}/no/such/out.wav"},
                    1,
                    {"the folder {dir}/no/such does not exist", "mkdir -p {dir}/no/such"}},
        FailureCase{
            "OutputFolderIsAFile", {"{in}", "{dir}/text.wav/out.wav"}, 1, {"{dir}/text.wav is not a folder"}},
        FailureCase{"OutputIsAFolder", {"{in}", "{dir}"}, 1, {"{dir} is a folder", "file name"}},
        FailureCase{"OutputIsAFolderWithAnExtension",
                    {"{in}", "{dir}/folder.wav"},
                    1,
                    {"{dir}/folder.wav is a folder", "file name"}},
        FailureCase{"ModuleMissing",
                    {"{in}", "{out}", "--module", "{dir}/libnone.so"},
                    1,
                    {"module {dir}/libnone.so does not exist", "--module", "libquorvanelith.so"}},
        // The loader's own reason, and what would do instead.
        FailureCase{
            "ModuleNotALibrary",
            {"{in}", "{out}", "--module", "{dir}/text.wav"},
            1,
            {"cannot load the module {dir}/text.wav: {dir}/text.wav: file too short", "libquorvanelith.so"}},
        FailureCase{"ModuleWithoutTheFunctions",
                    {"{in}", "{out}", "--module", "{sndfile}"},
                    1,
                    {"is not a Quorvanelith module", "wexo_mod_get_info"}},
        // Single-valued options, like --preset, may be given once.
        FailureCase{
            "BlockTwice", {"{in}", "{out}", "--block", "256", "--block=512"}, 2, {"--block given twice"}},
        FailureCase{"TailTwice", {"{in}", "{out}", "--tail", "1", "--tail", "1"}, 2, {"--tail given twice"}},
        FailureCase{"FormatTwice",
                    {"{in}", "{out}", "--format", "pcm16", "--format", "pcm24"},
                    2,
                    {"--format given twice"}},
        FailureCase{"MaxBlockTwice",
                    {"{in}", "{out}", "--max-block", "64", "--max-block", "64"},
                    2,
                    {"--max-block given twice"}},
        FailureCase{"ModuleTwice",
                    {"{in}", "{out}", "--module", "{dir}/a.so", "--module", "{dir}/b.so"},
                    2,
                    {"--module given twice"}},
        // Render options are not silently dropped where nothing is rendered.
        FailureCase{"ListWithBlock", {"--list", "--block", "256"}, 2, {"--list", "--block"}},
        FailureCase{"ListWithSet", {"--set", "Mix=0", "--list"}, 2, {"--list", "--set"}},
        FailureCase{"VersionWithTail", {"--version", "--tail=1"}, 2, {"--version", "--tail"}},
        FailureCase{"VersionWithFiles", {"--version", "{in}", "{out}"}, 2, {"--version takes no files"}},
        // A setting that the shell split at its spaces.
        FailureCase{"SetSplitAtASpace",
                    {"{in}", "{out}", "--set", "Stutter", "Amount=1"},
                    2,
                    {"looks split", "--set \"Stutter Amount=1\""}},
        FailureCase{"SetSplitAtTwoSpaces",
                    {"{in}", "{out}", "--set", "Ghost", "Echo", "Time=400"},
                    2,
                    {"--set \"Ghost Echo Time=400\""}},
        FailureCase{"SetSplitAroundTheEquals",
                    {"{in}", "{out}", "--set", "Mix", "=", "0.5"},
                    2,
                    {"--set \"Mix = 0.5\""}},
        FailureCase{"SettingWithoutSet", {"{in}", "{out}", "Mix=0.5"}, 2, {"Mix=0.5", "--set \"Mix=0.5\""}}),
    [](const auto& info) { return std::string(info.param.label); });

// An existing output that its permissions protect from writing is left as
// it was; one that may be written is replaced by a file with its
// permission bits. Bits are checked rather than the right to write, which
// root always has: a file with no write bit at all is protected for root too.
struct ExistingOutputCase {
    const char* label;
    fs::perms mode;
    // True when the render must succeed and replace the file, false when it must refuse.
    bool replaced;
};

void PrintTo(const ExistingOutputCase& c, std::ostream* os) { *os << c.label; }

class ExistingOutput : public RenderTool, public ::testing::WithParamInterface<ExistingOutputCase> {};

// Places an earlier output with given permission bits, renders onto it and checks both the bits
// and the contents. The bits must be the same in either outcome: left alone on refusal, carried
// over to the new file on success.
TEST_P(ExistingOutput, IsReplacedWithItsPermissionsOrLeftAlone) {
    const ExistingOutputCase& c = GetParam();
    stereoInput("in.wav", 500);
    std::ofstream(path("out.wav")) << "an earlier render";
    // Set after the text is written, since the read-only modes would stop a normal user from
    // writing it.
    fs::permissions(path("out.wav"), c.mode);
    const RunResult result = run({path("in.wav").string(), path("out.wav").string(), "--tail", "0"});
    EXPECT_EQ(fs::status(path("out.wav")).permissions(), c.mode);
    EXPECT_EQ(files(), (std::set<std::string>{"in.wav", "out.wav"}));
    if (c.replaced) {
        EXPECT_EQ(result.status, 0) << result.stderrText;
        // No tail was asked for, so a real render has exactly the 500 frames of the input.
        EXPECT_EQ(readAudio(path("out.wav")).info.frames, 500);
    } else {
        EXPECT_EQ(result.status, 1) << result.stderrText;
        EXPECT_EQ(lineCount(result.stderrText), 1) << result.stderrText;
        EXPECT_NE(result.stderrText.find("out.wav is read-only"), std::string::npos) << result.stderrText;
        EXPECT_EQ(slurp(path("out.wav")), "an earlier render");
    }
}

using fs::perms;
// The group-writable row has mode 0664. A new file under the common umask 022 would get 0644, so
// this row fails if the tool does not set the old bits itself.
INSTANTIATE_TEST_SUITE_P(
    Permissions, ExistingOutput,
    ::testing::Values(ExistingOutputCase{"OwnerAndGroupRead",
                                         perms::owner_read | perms::owner_write | perms::group_read, true},
                      ExistingOutputCase{"Private", perms::owner_read | perms::owner_write, true},
                      ExistingOutputCase{"GroupWritable",
                                         perms::owner_read | perms::owner_write | perms::group_read |
                                             perms::group_write | perms::others_read,
                                         true},
                      ExistingOutputCase{"ReadOnly",
                                         perms::owner_read | perms::group_read | perms::others_read, false},
                      ExistingOutputCase{"ReadOnlyPrivate", perms::owner_read, false}),
    [](const auto& info) { return std::string(info.param.label); });

// An interrupted render removes its unfinished file and leaves the earlier
// output alone. The input is a pipe fed by the test and held open, so the
// tool is surely mid-render when the signal comes.
class Interrupt : public RenderTool, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupt, RemovesTheUnfinishedFile) {
    // Written outside the directory under test, so that files() shows no more than the pipe and
    // the output. Twenty seconds of stereo floats are about 7.7 MB.
    writeAudio(root_ / "long.wav", testSignal(48000 * 20), 2, 48000);
    const std::string wav = slurp(root_ / "long.wav");
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
    std::ofstream(path("out.wav")) << "an earlier render";

    pid_t pid = 0;
    // Started without waiting. The result returned here is empty and is dropped; finish gives the
    // real one below.
    run({path("pipe.wav").string(), path("out.wav").string()}, &pid);
    int pipe = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A non-blocking open for writing fails while nobody has the pipe open for reading, so its
    // success shows that the tool has reached its input. A blocking open would hang the test if
    // the tool ended early.
    while ((pipe = open(path("pipe.wav").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(pipe, 0) << "the tool never opened its input";
    // Back to blocking writes: the part below is larger than a pipe usually holds, and a
    // non-blocking write would stop once the pipe was full.
    fcntl(pipe, F_SETFL, 0);
    // A quarter of the file: the header promises more, so the tool waits for it.
    const std::size_t part = wav.size() / 4;
    // The write returns when the tool has taken in nearly all of the 1.9 MB, since a pipe holds
    // just a small part of that. By then the render is well under way.
    ASSERT_EQ(write(pipe, wav.data(), part), static_cast<ssize_t>(part));

    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        // The unfinished output lies in the folder of the final one, under a hidden name that
        // starts with its name. Waiting for it ensures that there is something to clean up when
        // the signal comes.
        for (const std::string& name : files()) started = started || name.rfind(".out.wav.", 0) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(started) << "no unfinished output appeared";
    kill(pid, GetParam());
    const RunResult result = finish(pid);
    // Closed after the tool has ended. Closing earlier would look like the end of the input, and
    // the tool could finish or fail on its own before the signal took effect.
    close(pipe);

    // The tool must die of the signal itself after cleaning up, so that a calling shell sees an
    // interrupt. A plain exit with a status would leave signal at 0 and fail here.
    EXPECT_EQ(result.signal, GetParam()) << result.stderrText;
    EXPECT_EQ(files(), (std::set<std::string>{"out.wav", "pipe.wav"}));
    EXPECT_EQ(slurp(path("out.wav")), "an earlier render");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

struct FormatCase {
    const char* label;
    const char* output;
    std::vector<std::string> args;
    int format;
    // The Opus rows must give a rate of their own, because the default is one that the tool
    // refuses for Opus, as the OpusAt44100 failure shows.
    int sampleRate = 44100;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

class OutputFormat : public RenderTool, public ::testing::WithParamInterface<FormatCase> {};

// With no effect and no tail the output should be the input again, changed by the encoding alone.
// That lets one test check both the container and the samples.
TEST_P(OutputFormat, ContainerFromTheExtension) {
    const std::vector<float> input = stereoInput("in.wav", 4000, GetParam().sampleRate);
    std::vector<std::string> args{
        path("in.wav").string(), path(GetParam().output).string(), "--tail", "0", "--set", "Mix=0"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult result = run(args);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const Audio out = readAudio(path(GetParam().output));
    EXPECT_EQ(out.info.format, GetParam().format);
    EXPECT_EQ(out.info.channels, 2);
    EXPECT_EQ(out.info.samplerate, GetParam().sampleRate);
    // Masks off the container and keeps the encoding, since Ogg appears in the table with two
    // different ones.
    const int subtype = GetParam().format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_III)
        return;  // lossy: the format is the check
    ASSERT_EQ(out.samples.size(), input.size());
    // The tolerance is one step of 16-bit audio, the coarsest encoding that gets this far; 24-bit
    // and float files stay well inside it.
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out.samples[i], input[i], 1.0 / 32768) << i;
}

// Extensions count in any case, as out.WAV and out.OPUS show. FLAC without --format becomes
// 24-bit, since it cannot hold the floats that WAV and AIFF get by default.
INSTANTIATE_TEST_SUITE_P(
    Containers, OutputFormat,
    ::testing::Values(
        FormatCase{"WavFloat", "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        FormatCase{"WavPcm16", "out.WAV", {"--format", "pcm16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        FormatCase{"AifPcm24", "out.aif", {"--format", "pcm24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        FormatCase{"AiffFloat", "out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        FormatCase{"FlacTakesPcm24", "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        FormatCase{"FlacPcm16", "out.flac", {"--format=pcm16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        FormatCase{"OggVorbis", "out.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        FormatCase{"Mp3", "out.mp3", {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        // The rates Opus encodes: 48000 Hz and its divisions down to 8000.
        FormatCase{"Opus", "out.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        FormatCase{"OpusAt24000", "out.OPUS", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000},
        FormatCase{"OpusAt8000", "out.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, 8000}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RenderTool, PcmOutputClipsAtFullScaleWithAWarning) {
    // Doubled by the gain below, peaks of 0.9 become 1.8, well beyond what PCM can hold.
    const std::vector<float> input = stereoInput("in.wav", 2000);  // peaks near 0.9
    const RunResult result = run({path("in.wav").string(), path("out.wav").string(), "--tail", "0",
                                  "--format", "pcm16", "--set", "Mix=0", "--set", "Output Gain=2"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(result.stderrText.find("beyond full scale"), std::string::npos) << result.stderrText;
    const Audio out = readAudio(path("out.wav"));
    ASSERT_EQ(out.samples.size(), input.size());
    int clipped = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const float doubled = 2.0f * input[i];
        if (std::fabs(doubled) <= 1.0f) continue;
        // A held sample reads back as about 0.99997 at the positive limit, above the 0.999 asked
        // for. If 1.8 wrapped around it would become -0.2, and its product with the sign would be
        // negative.
        ++clipped;
        // Held at full scale with its sign, never wrapped around.
        ASSERT_GT(out.samples[i] * std::copysign(1.0f, doubled), 0.999f) << i;
    }
    // Guards against an empty check: if few samples went beyond full scale, the loop would have
    // tested next to nothing.
    EXPECT_GT(clipped, 100);
}

// Renders that succeed with a word of warning, or without one.
struct WarningCase {
    const char* label;
    // The rows for lossy files use ten times the frames of the PCM and float rows. With 0 the file
    // is a header without audio.
    int32_t inputFrames;
    const char* output;
    std::vector<std::string> args;
    const char* warning;  // nullptr: none
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.label; }

class RenderWarning : public RenderTool, public ::testing::WithParamInterface<WarningCase> {};

// Expects either the summary alone or one warning followed by the summary. The count of lines
// catches a warning that is repeated, and the prefix check catches one that comes after the
// summary.
TEST_P(RenderWarning, AppearsOnceBeforeTheSummary) {
    const WarningCase& c = GetParam();
    stereoInput("in.wav", c.inputFrames);
    std::vector<std::string> args{path("in.wav").string(), path(c.output).string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = run(args);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    if (c.warning == nullptr) {
        EXPECT_EQ(lineCount(result.stderrText), 1) << result.stderrText;
        return;
    }
    EXPECT_EQ(lineCount(result.stderrText), 2) << result.stderrText;
    EXPECT_EQ(result.stderrText.rfind("quorvanelith-render: warning: ", 0), 0u) << result.stderrText;
    EXPECT_NE(result.stderrText.find(c.warning), std::string::npos) << result.stderrText;
}

// The pairs differ in one thing each: the same loud signal needs no warning as float, which can
// hold values beyond 1, and the lossy file needs none at half gain, where the peaks are near 0.45.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderWarning,
    ::testing::Values(
        // The test signal peaks near 0.9; doubled, beyond full scale.
        WarningCase{"LoudPcm",
                    2000,
                    "out.wav",
                    {"--tail", "0", "--format", "pcm16", "--set", "Output Gain=2"},
                    "beyond full scale; the PCM file holds it clipped"},
        WarningCase{"LoudOggVorbis",
                    20000,
                    "out.ogg",
                    {"--tail", "0", "--set", "Output Gain=2"},
                    "beyond full scale; players of the lossy file will clip it"},
        WarningCase{"LoudMp3",
                    20000,
                    "out.mp3",
                    {"--tail", "0", "--set", "Output Gain=2"},
                    "beyond full scale; players of the lossy file will clip it"},
        WarningCase{"LoudOpus",
                    20000,
                    "out.opus",
                    {"--tail", "0", "--set", "Output Gain=2"},
                    "beyond full scale; players of the lossy file will clip it"},
        WarningCase{
            "LoudFloatNeedsNoWord", 2000, "out.wav", {"--tail", "0", "--set", "Output Gain=2"}, nullptr},
        WarningCase{
            "QuietOggNeedsNoWord", 20000, "out.ogg", {"--tail", "0", "--set", "Output Gain=0.5"}, nullptr},
        // Some files hold a header and no frame: the output is the tail's hiss alone.
        WarningCase{
            "EmptyInput", 0, "out.wav", {"--tail", "0.5"}, "holds no audio; the output is the tail alone"}),
    [](const auto& info) { return std::string(info.param.label); });

// A factory preset, as its file in presets/ gives it.
std::vector<std::pair<std::string, float>> factorySettings(const std::string& slug) {
    // Reads the preset file itself, not what the tool has built in, so the caller's comparison
    // also shows that the two agree.
    std::ifstream file(fs::path(QUORVANELITH_PRESETS_DIR) / (slug + ".preset"), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::vector<std::pair<std::string, float>> settings;
    for (const auto& a : quorv::presets::parsePreset(bytes.str()).assignments) {
        // The name is looked up with an exact comparison, and the module's own spelling is then
        // stored, because processDirectly looks it up once more. stof throws on a value that does
        // not begin with a number, which fails the test.
        const int32_t index = paramIndex(a.name);
        ParamInfo info{};
        module().getParamInfo(index, &info);
        settings.emplace_back(info.name, std::stof(a.value));
    }
    return settings;
}

// --preset takes a factory preset by its name or its file's, in any case.
class FactoryPresetByName : public RenderTool, public ::testing::WithParamInterface<const char*> {};

// Every spelling must give the same output as the settings read from worn-cassette.preset, run
// through the module directly. The tail of 0.1 s is 4800 frames.
TEST_P(FactoryPresetByName, RendersAsItsFileSays) {
    const std::vector<float> input = stereoInput("in.wav", 30000);
    const RunResult result =
        run({path("in.wav").string(), path("out.wav").string(), "--tail", "0.1", "--preset", GetParam()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const std::vector<float> expected =
        processDirectly(input, 4800, 48000, 512, factorySettings("worn-cassette"));
    EXPECT_EQ(firstDifference(readAudio(path("out.wav")).samples, expected), -1);
}

// The first three spell the name inside the file and the last two the file's own name, with its
// hyphen and without the extension.
INSTANTIATE_TEST_SUITE_P(Names, FactoryPresetByName,
                         ::testing::Values("Worn Cassette", "worn cassette", "WORN CASSETTE", "worn-cassette",
                                           "Worn-Cassette"));

TEST_F(RenderTool, AnExistingFileWinsOverAFactoryPresetOfItsName) {
    const std::vector<float> input = stereoInput("in.wav", 2000);
    // A file named exactly like the factory preset, without an extension. Its settings give a
    // plain doubled copy, so the output tells at once which of the two was used.
    std::ofstream(path("worn-cassette")) << "Mix = 0\nOutput Gain = 2\n";
    // Relative names work because run starts the tool in the directory under test, which is also
    // where the preset must be looked for.
    const RunResult result = run({"in.wav", "out.wav", "--tail", "0", "--preset", "worn-cassette"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    std::vector<float> doubled(input);
    for (float& x : doubled) x *= 2.0f;
    EXPECT_EQ(firstDifference(readAudio(path("out.wav")).samples, doubled), -1);
}

TEST_F(RenderTool, PresetsListsEachFactoryPresetWithItsCharacter) {
    const RunResult result = run({"--presets"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    int presets = 0;
    for (const auto& entry : fs::directory_iterator(QUORVANELITH_PRESETS_DIR)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        const quorv::presets::Preset preset = quorv::presets::parsePreset(bytes.str());
        ++presets;
        // Name and character on one line.
        const std::size_t at = result.stdoutText.find(preset.name + " ");
        ASSERT_NE(at, std::string::npos) << preset.name << " in\n" << result.stdoutText;
        // From the name to the end of its line, so the character must stand beside its own preset
        // and not just somewhere in the list.
        const std::string line = result.stdoutText.substr(at, result.stdoutText.find('\n', at) - at);
        EXPECT_NE(line.find(preset.character), std::string::npos) << line;
    }
    // As many lines as preset files: together with the search above, this leaves no room for a
    // heading or for an entry that has no file.
    EXPECT_EQ(lineCount(result.stdoutText), presets) << result.stdoutText;
}

// One line per parameter, as the module describes it, with the unit of its
// values and whether the engine rounds them to whole numbers.
TEST_F(RenderTool, ListShowsTheModulesOwnParametersWithUnits) {
    const RunResult result = run({"--list"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    std::vector<std::string> lines;
    std::istringstream text(result.stdoutText);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 26u) << result.stdoutText;  // a heading, then one line each
    EXPECT_EQ(lines[0], "index  name                        min        max    default  unit    rounded");
    const std::pair<int, const char*> spelledOut[] = {
        {3, "    3  Stutter Repeats               1          8          3          yes"},
        {2, "    2  Stutter Length               10        500        120  ms"},
        {8, "    8  Bitcrush Bits                 1         16         16  bits"},
        {9, "    9  Sample Hold                   1         40          1  frames  yes"},
        {19, "   19  Ghost Echo Feedback           0       0.95       0.35"},
        {21, "   21  Lowpass Muffle              200      20000      20000  Hz"},
    };
    for (const auto& [index, line] : spelledOut) EXPECT_EQ(lines[static_cast<std::size_t>(index) + 1], line);
    // Every row against the engine's own table.
    ASSERT_EQ(module().getParamCount(), quorv::kParamCount);
    for (int32_t i = 0; i < quorv::kParamCount; ++i) {
        const quorv::ParamRange& row = quorv::kParamRanges[static_cast<std::size_t>(i)];
        const std::string& line = lines[static_cast<std::size_t>(i) + 1];
        // The row is the engine's table as compiled into this test, so a tool or library built
        // from a different table would show here.
        EXPECT_NE(line.find(row.name), std::string::npos) << line;
        // The unit in columns 62 to 67, "yes" from column 70 for a rounded one.
        std::string unit = line.size() > 62 ? line.substr(62, 6) : "";
        while (!unit.empty() && unit.back() == ' ') unit.pop_back();
        // A parameter without a unit may end its line before this column, and then an empty symbol
        // is expected.
        EXPECT_EQ(unit, quorv::unitSymbol(row.unit)) << line;
        // The size is tested first because substr throws when it starts beyond the end. The text
        // from column 70 on must be exactly "yes", with nothing after it.
        EXPECT_EQ(line.size() > 70 && line.substr(70) == "yes", row.rounded) << line;
    }
}

// --help, the man page and README's section on the tool tell the same story:
// the same options, and the factory presets with their characters.
std::set<std::string> optionsIn(const std::string& text) {
    // Collects each word that starts with two hyphens and goes on in lower-case letters or
    // hyphens. "--max-block=512" gives "--max-block", because the equals sign ends the word.
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        // Drops a bare double hyphen and runs that end in a hyphen, such as the rule under a
        // table's heading, which would otherwise count as options.
        if (end > at + 2 && text[end - 1] != '-') options.insert(text.substr(at, end - at));
        // The loop goes on searching at at + 2, so this makes it resume exactly at the end of the
        // word just read.
        at = end - 2;
    }
    return options;
}

// The man page as text: roff's escaped minus read as a minus.
std::string manPageText() {
    // Drops a backslash when a hyphen follows it, so \-\-tail becomes --tail and can be found by
    // optionsIn. Other roff escapes stay as they are.
    const std::string roff = slurp(QUORVANELITH_MAN_PAGE);
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i)
        if (!(roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-')) text += roff[i];
    return text;
}

// README's section on the tool, without the commands of other programs
// ("cmake --install ..."), whose options are not the tool's.
std::string readmeRenderSection() {
    const std::string readme = slurp(QUORVANELITH_README);
    const std::size_t start = readme.find("## Rendering files: `quorvanelith-render`");
    EXPECT_NE(start, std::string::npos);
    // The section runs to the next heading of the same level. The search starts one character on,
    // past the section's own heading; if it is the last section, substr stops at the end of the
    // text.
    std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    // Removes each span from its opening backtick through the closing one. The next search starts
    // at the same position, since the following text has moved there.
    for (std::size_t at = section.find("`cmake "); at != std::string::npos; at = section.find("`cmake ", at))
        section.erase(at, section.find('`', at + 1) + 1 - at);
    return section;
}

// Builds one set from the option list in --help and compares three texts with it: the whole of the
// help, the man page and the README section. As sets they ignore order and repetition, so an
// option missing or added in any of them shows.
TEST_F(RenderTool, HelpManPageAndReadmeNameTheSameOptions) {
    const RunResult help = run({"--help"});
    ASSERT_EQ(help.status, 0);
    // The options --help lists, each on a line of its own.
    std::set<std::string> listed;
    std::istringstream lines(help.stdoutText);
    // An option's line is indented by two spaces, and two more end its column. Cutting there keeps
    // options that the description mentions out of the list; the search starts at 2 to skip the
    // indentation itself.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  --", 0) == 0 || line.rfind("  -h, --", 0) == 0)
            listed.insert(*optionsIn(line.substr(0, line.find("  ", 2))).begin());
    // Guards the comparisons below: if the layout of the help changed and no line matched, the set
    // would be empty and the failures hard to understand.
    ASSERT_EQ(listed.count("--max-block"), 1u) << help.stdoutText;
    EXPECT_EQ(optionsIn(help.stdoutText), listed) << "--help mentions an option it does not list";
    EXPECT_EQ(optionsIn(manPageText()), listed);
    EXPECT_EQ(optionsIn(readmeRenderSection()), listed);
}

TEST_F(RenderTool, ManPageAndReadmeShowEveryFactoryPreset) {
    const std::string man = manPageText();
    const std::string readme = slurp(QUORVANELITH_README);
    for (const auto& entry : fs::directory_iterator(QUORVANELITH_PRESETS_DIR)) {
        const quorv::presets::Preset preset = quorv::presets::parsePreset(slurp(entry.path()));
        // The name stands in bold on a line of its own with the character as the whole next line,
        // so both must match the preset file word for word.
        EXPECT_NE(man.find(".B " + preset.name + "\n" + preset.character + "\n"), std::string::npos)
            << preset.name;
        // A row of the README's table: name, character and a third cell that says yes for a gentle
        // preset and is empty otherwise. A changed flag in a preset file must be carried over
        // here.
        EXPECT_NE(readme.find("| " + preset.name + " | " + preset.character +
                              (preset.gentle ? " | yes |" : " | |")),
                  std::string::npos)
            << preset.name;
    }
}

TEST_F(RenderTool, VersionShowsTheModuleInfo) {
    const RunResult result = run({"--version"});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // The name, version and author are compared as one phrase, so a change of the module's version
    // must be made here too.
    EXPECT_NE(result.stdoutText.find("Quorvanelith 1.0 by Drelt"), std::string::npos) << result.stdoutText;
    // The library beside the tool, by the soname a host asks for.
    EXPECT_NE(result.stdoutText.find(std::string("module: ") + QUORVANELITH_MODULE_BESIDE + "\n"),
              std::string::npos)
        << result.stdoutText;
}

TEST_F(RenderTool, HelpDocumentsTheExitStatuses) {
    const RunResult result = run({"--help"});
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.stdoutText.find("Exit status"), std::string::npos) << result.stdoutText;
}

// The demo takes an output and no input, since the tool makes the phrase itself. It is rendered
// once with the defaults to check its length and once dry to check the phrase.
TEST_F(RenderTool, DemoIsEightSecondsAtFortyEightKilohertzPlusTheTail) {
    const RunResult result = run({"--demo", path("demo.wav").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const Audio demo = readAudio(path("demo.wav"));
    EXPECT_EQ(demo.info.channels, 2);
    EXPECT_EQ(demo.info.samplerate, 48000);
    // 384000 frames of phrase and 198851 of tail. The second number follows from the default echo
    // and tape settings, so changing those defaults changes it.
    EXPECT_EQ(demo.info.frames, 8 * 48000 + 198851);  // the automatic tail of the defaults, 4.1427 s

    // Dry, it is the phrase itself: loud enough, within full scale, and
    // sounding in every second of it.
    ASSERT_EQ(run({"--demo", path("dry.flac").string(), "--tail", "0", "--set", "Mix=0"}).status, 0);
    const Audio dry = readAudio(path("dry.flac"));
    // Must end the test on a mismatch, because the loop below reads all 768000 samples of the
    // eight seconds.
    ASSERT_EQ(dry.info.frames, 8 * 48000);
    // Each second is measured alone, so a silent gap cannot hide behind a loud passage elsewhere.
    // A second spans 96000 samples, because both channels are counted: second 1 covers 96000 to
    // 191999.
    for (int second = 0; second < 8; ++second) {
        float peak = 0.0f;
        for (std::size_t i = 2 * 48000 * static_cast<std::size_t>(second); i < 2 * 48000 * (second + 1u); ++i)
            peak = std::max(peak, std::fabs(dry.samples[i]));
        EXPECT_GT(peak, 0.05f) << "second " << second;
        EXPECT_LE(peak, 0.71f) << "second " << second;
    }
}

}  // namespace
