// Audio files through libsndfile: the input as a stream of stereo frames, and
// an output that takes its name only once it is complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "args.h"

namespace quorv::render {

// Stereo frames for the render loop, from a file or from memory.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills up to count interleaved stereo frames; fewer only at the end.
    virtual int64_t read(float* frames, int64_t count) = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;    // of the source; a mono one fills both of each frame
    virtual int64_t frames() const = 0;  // as the file header tells it; -1 when it does not
};

class InputFile : public FrameSource {
public:
    // Throws a runtime RenderError for a missing or unreadable file, or one
    // with more than two channels.
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int64_t read(float* frames, int64_t count) override;
    int sampleRate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    int64_t frames() const override { return info_.frames == SF_COUNT_MAX ? -1 : info_.frames; }

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class MemorySource : public FrameSource {
public:
    MemorySource(std::vector<float> stereo, int sampleRate)
        : stereo_(std::move(stereo)), sampleRate_(sampleRate) {}
    int64_t read(float* frames, int64_t count) override;
    int sampleRate() const override { return sampleRate_; }
    int channels() const override { return 2; }
    int64_t frames() const override { return static_cast<int64_t>(stereo_.size() / 2); }

private:
    std::vector<float> stereo_;
    int sampleRate_;
    int64_t position_ = 0;
};

struct OutputFormat {
    int sfFormat = 0;         // container and encoding, for SF_INFO.format
    std::string description;  // e.g. "WAV (Microsoft), 32 bit float"
    bool pcm = false;         // samples beyond full scale are clipped
    bool lossy = false;       // players clip what lies beyond full scale
    std::vector<int> rates;   // the sample rates it can be written at; empty: any
};

// The container named by the extension of path and the encoding asked for,
// or the container's best when none is; throws a usage RenderError for an
// unknown extension or an encoding the container cannot hold.
OutputFormat chooseOutputFormat(const std::string& path, std::optional<SampleFormat> requested);

// Throws a usage RenderError when the format cannot be written at the rate
// of the input; what names the input, for the message.
void checkSampleRate(const OutputFormat& format, int sampleRate, const std::string& what);

// Throws a usage RenderError when both name the same file.
void refuseSameFile(const std::string& input, const std::string& output);

// Checks an output path before any work is done. Throws a runtime
// RenderError for a path whose folder is missing, one that names a folder,
// and an existing file that its permissions protect from the user; returns
// the permission bits of an existing file, for its successor.
std::optional<unsigned> checkOutputTarget(const std::string& path);

// Written under a temporary name beside the target, which commit() renames
// over the target. Destroyed without a commit, or on SIGINT, SIGTERM or
// SIGHUP, it removes the temporary file and leaves the target as it was.
class OutputFile {
public:
    // permissions: those of the file it replaces; without, those of any new file.
    OutputFile(const std::string& target, const OutputFormat& format, int sampleRate,
               std::optional<unsigned> permissions);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* frames, int64_t count);
    void commit();

private:
    void discard();

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    SNDFILE* file_ = nullptr;
    bool committed_ = false;
};

// Makes an interrupt remove the output's temporary file before the process
// ends by that signal. Call once, before the first OutputFile.
void installInterruptCleanup();

}  // namespace quorv::render
