#include "audio_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include "render_error.h"

namespace fs = std::filesystem;

namespace quorv::render {

namespace {

// The temporary output the signal handler removes; set and cleared only with
// the signals blocked, so the handler never sees half a path.
char gTempPath[4096];
volatile sig_atomic_t gTempActive = 0;

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signalNumber) {
    if (gTempActive) unlink(gTempPath);
    // End by the same signal, so the caller sees how the run ended.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int s : kInterruptSignals) sigaddset(&blocked, s);
        sigprocmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

SF_FORMAT_INFO formatInfo(int command, int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    sf_command(nullptr, command, &info, sizeof info);
    return info;
}

std::string subtypeName(int subtype) { return formatInfo(SFC_GET_FORMAT_INFO, subtype).name; }

// Extension to container, from libsndfile's own table; the first container
// listed for an extension is the usual one (Microsoft WAV for .wav).
std::map<std::string, SF_FORMAT_INFO> containersByExtension() {
    std::map<std::string, SF_FORMAT_INFO> byExtension;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        const SF_FORMAT_INFO info = formatInfo(SFC_GET_FORMAT_MAJOR, i);
        if (info.extension != nullptr) byExtension.emplace(info.extension, info);
    }
    // The names people give these files, beside the ones libsndfile lists.
    const std::pair<const char*, const char*> aliases[] = {
        {"aif", "aiff"}, {"aifc", "aiff"}, {"ogg", "oga"}, {"opus", "oga"}, {"mp3", "m1a"}};
    for (const auto& [alias, listed] : aliases) {
        const auto found = byExtension.find(listed);
        if (found != byExtension.end()) byExtension.emplace(alias, found->second);
    }
    return byExtension;
}

bool holds(int major, int subtype) {
    // libsndfile's check looks at container, encoding and channels; any usual rate will do.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = major | subtype;
    return sf_format_check(&info) != 0;
}

int subtypeOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::Float:
            return SF_FORMAT_FLOAT;
        case SampleFormat::Pcm16:
            return SF_FORMAT_PCM_16;
        case SampleFormat::Pcm24:
            return SF_FORMAT_PCM_24;
    }
    return 0;
}

const char* optionName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Float:
            return "float";
        case SampleFormat::Pcm16:
            return "pcm16";
        case SampleFormat::Pcm24:
            return "pcm24";
    }
    return "";
}

bool isPcm(int subtype) { return subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24; }

bool isLossy(int subtype) {
    return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_III;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    std::error_code error;
    if (!fs::exists(path, error)) throw runtimeError("input " + path + " does not exist");
    if (fs::is_directory(path, error)) throw runtimeError("input " + path + " is a directory");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) throw runtimeError("cannot read " + path + " as audio: " + sf_strerror(nullptr));
    if (info_.channels > 2) {
        const int channels = info_.channels;
        sf_close(file_);
        file_ = nullptr;
        throw runtimeError(path + " has " + std::to_string(channels) +
                           " channels; only mono and stereo input can be rendered");
    }
}

InputFile::~InputFile() {
    if (file_ != nullptr) sf_close(file_);
}

int64_t InputFile::read(float* frames, int64_t count) {
    // A mono block is read into the front of the stereo buffer and spread
    // from the back, so no frame is overwritten before it is copied.
    int64_t got = 0;
    while (got < count) {
        const sf_count_t n = sf_readf_float(file_, frames + got * info_.channels, count - got);
        if (n <= 0) break;
        got += n;
    }
    if (got < count && sf_error(file_) != SF_ERR_NO_ERROR)
        throw runtimeError("cannot read " + path_ + ": " + sf_strerror(file_));
    if (info_.channels == 1)
        for (int64_t i = got - 1; i >= 0; --i) frames[2 * i] = frames[2 * i + 1] = frames[i];
    return got;
}

int64_t MemorySource::read(float* frames, int64_t count) {
    const int64_t n = std::min(count, this->frames() - position_);
    std::copy_n(stereo_.data() + 2 * position_, 2 * n, frames);
    position_ += n;
    return n;
}

OutputFormat chooseOutputFormat(const std::string& path, std::optional<SampleFormat> requested) {
    const std::string extension = lowercase(fs::path(path).extension().string());
    const auto containers = containersByExtension();
    const auto found = extension.size() > 1 ? containers.find(extension.substr(1)) : containers.end();
    if (found == containers.end()) {
        std::string known;
        for (const auto& entry : containers) known += (known.empty() ? "." : " .") + entry.first;
        throw usageError("cannot tell the container of " + path +
                         " by its extension; known extensions: " + known);
    }
    const int major = found->second.format;
    const std::string container = found->second.name;

    // Ogg holds Vorbis or Opus; the extension tells which.
    if (extension == ".opus") {
        if (requested)
            throw usageError("Ogg Opus holds only its own encoding; leave out --format for " + path);
        return {major | SF_FORMAT_OPUS,
                container + ", " + subtypeName(SF_FORMAT_OPUS),
                false,
                true,
                {8000, 12000, 16000, 24000, 48000}};
    }

    int subtype = 0;
    if (requested) {
        subtype = subtypeOf(*requested);
        if (!holds(major, subtype)) {
            std::string choices;
            for (SampleFormat f : {SampleFormat::Float, SampleFormat::Pcm16, SampleFormat::Pcm24})
                if (holds(major, subtypeOf(f)))
                    choices += std::string(choices.empty() ? "" : " or ") + optionName(f);
            throw usageError(container + " cannot hold " + subtypeName(subtype) + " samples; " +
                             (choices.empty() ? "leave out --format to write its own encoding"
                                              : "use --format " + choices));
        }
    } else {
        // Float keeps the module's output exact; otherwise the finest the container takes.
        for (int candidate : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS,
                              SF_FORMAT_MPEG_LAYER_III}) {
            if (holds(major, candidate)) {
                subtype = candidate;
                break;
            }
        }
        if (subtype == 0) throw usageError(container + " cannot hold this tool's stereo output");
    }
    std::vector<int> rates;
    if (subtype == SF_FORMAT_MPEG_LAYER_III)
        rates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return {major | subtype, container + ", " + subtypeName(subtype), isPcm(subtype), isLossy(subtype),
            rates};
}

void checkSampleRate(const OutputFormat& format, int sampleRate, const std::string& what) {
    if (format.rates.empty() ||
        std::find(format.rates.begin(), format.rates.end(), sampleRate) != format.rates.end())
        return;
    // Resampling here would put a second filter into a tool that is meant to
    // show the module's own output; the user chooses how to resample.
    std::string rates;
    for (std::size_t i = 0; i < format.rates.size(); ++i)
        rates += (i == 0                         ? ""
                  : i + 1 == format.rates.size() ? " or "
                                                 : ", ") +
                 std::to_string(format.rates[i]);
    throw usageError(format.description + " is written at " + rates + " Hz, and " + what + " is at " +
                     std::to_string(sampleRate) +
                     " Hz; resample the input first, or write .ogg (Ogg Vorbis) "
                     "or .flac, which take any rate");
}

void refuseSameFile(const std::string& input, const std::string& output) {
    std::error_code error;
    bool same = false;
    if (fs::exists(output, error)) {
        same = fs::equivalent(input, output, error);
    } else {
        const fs::path in = fs::absolute(input, error).lexically_normal();
        const fs::path out = fs::absolute(output, error).lexically_normal();
        same = !error && in == out;
    }
    if (same)
        throw usageError("input and output are the same file (" + output + "); it would be overwritten");
}

std::optional<unsigned> checkOutputTarget(const std::string& path) {
    std::error_code error;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const fs::file_status folderStatus = fs::status(folder, error);
    if (folderStatus.type() == fs::file_type::not_found)
        throw runtimeError("the folder " + folder.string() + " does not exist; create it (mkdir -p " +
                           folder.string() + ") or write elsewhere");
    if (!error && folderStatus.type() != fs::file_type::directory)
        throw runtimeError(folder.string() + " is not a folder, so " + path + " cannot be written");

    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0) return std::nullopt;
    if (S_ISDIR(existing.st_mode))
        throw runtimeError(path + " is a folder; give the output a file name, such as " +
                           (fs::path(path) / "out.wav").string());
    // The rename that puts the new file in place asks nothing of the old one,
    // so its protection is checked here. Root may write anything, so for root
    // a file without any write permission counts as protected.
    const bool writable =
        access(path.c_str(), W_OK) == 0 && (geteuid() != 0 || (existing.st_mode & 0222) != 0);
    if (!writable)
        throw runtimeError(path + " is read-only, and was left as it was; make it writable (chmod u+w " +
                           path + ") or write to another file");
    // Set-user-ID and the like are not for a file whose contents have changed.
    return static_cast<unsigned>(existing.st_mode & 0777);
}

OutputFile::OutputFile(const std::string& target, const OutputFormat& format, int sampleRate,
                       std::optional<unsigned> permissions)
    : target_(target) {
    const fs::path targetPath(target);
    fs::path dir = targetPath.parent_path();
    if (dir.empty()) dir = ".";
    // Hidden, and unique to this run: ".OUT.XXXXXX" in OUT's directory.
    const std::string tempName = std::string(".").append(targetPath.filename().string()).append(".XXXXXX");
    std::string pattern = (dir / tempName).string();
    if (pattern.size() >= sizeof gTempPath) throw runtimeError("output path too long: " + target);
    {
        const SignalsBlocked blocked;
        fd_ = mkstemp(pattern.data());
        if (fd_ < 0)
            throw runtimeError("cannot create a file in the folder " + dir.string() + " for " + target +
                               ": " + std::strerror(errno));
        std::memcpy(gTempPath, pattern.c_str(), pattern.size() + 1);
        gTempActive = 1;
    }
    tempPath_ = pattern;
    // mkstemp makes the file private; the output gets the permissions of the
    // file it replaces, or those of any new file.
    if (permissions) {
        fchmod(fd_, static_cast<mode_t>(*permissions));
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format.sfFormat;
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        discard();  // no destructor runs for a constructor that throws
        throw runtimeError("cannot write " + target + ": " + reason);
    }
    // Without clipping, PCM conversion would wrap samples beyond full scale around.
    if (format.pcm) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    const SignalsBlocked blocked;
    unlink(tempPath_.c_str());
    gTempActive = 0;
}

void OutputFile::write(const float* frames, int64_t count) {
    if (sf_writef_float(file_, frames, count) != count)
        throw runtimeError("cannot write " + target_ + ": " + sf_strerror(file_));
}

void OutputFile::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) throw runtimeError("cannot write " + target_ + ": " + sf_error_number(closed));
    // On disk before it takes the target's name, so a crash leaves the old file or the new one.
    const bool synced = fsync(fd_) == 0;
    const int syncError = errno;
    const bool closedFd = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closedFd)
        throw runtimeError("cannot write " + target_ + ": " + std::strerror(synced ? errno : syncError));
    const SignalsBlocked blocked;
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0)
        throw runtimeError("cannot rename the finished output to " + target_ + ": " + std::strerror(errno));
    committed_ = true;
    gTempActive = 0;
}

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : kInterruptSignals) sigaddset(&action.sa_mask, s);
    for (int s : kInterruptSignals) sigaction(s, &action, nullptr);
}

}  // namespace quorv::render
