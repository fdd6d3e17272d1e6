/*
 * Turns the command line into one Options value, or throws a usageError whose message says what to
 * change. parseArguments walks the words once, putting plain words in a file list and sending each
 * option's text through a small parser that checks syntax and range. Only after the whole line is
 * read does it settle the mode and refuse combinations that make no sense together, so the order
 * of the options does not matter to those checks. The plugins' sync controls share the --set
 * syntax with the module's parameters and are picked out before the rest are stored as raw text.
 * The help text stands at the end and repeats the limits that the parsers enforce.
 */
#include "args.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

#include "core/controls.h"
#include "render_error.h"

namespace quorv::render {

namespace {

// from_chars ignores the locale and takes no leading blank or plus sign. Empty text and numbers
// too large for int32_t come back as an error in ec, and trailing characters leave ptr short of
// end, so "512x" is refused instead of read as 512. "-5" does parse, and falls to the lower bound
// of 1.
int32_t parseFrames(const std::string& option, const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > kMaxBlockFrames)
        throw usageError(option + " wants a whole number of frames from 1 to " +
                         std::to_string(kMaxBlockFrames) + ", not '" + text + "'");
    return value;
}

// An empty optional stands for auto, which keeps it apart from an explicit 0, meaning no tail at
// all.
std::optional<double> parseTail(const std::string& text) {
    if (text == "auto") return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty test is needed because strtod on "" stops at once on the terminating null, which
    // would otherwise pass as a clean 0. strtod also reads "nan", "inf" and overflowing text such
    // as "1e999"; isfinite turns those away.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > kMaxTailSeconds)
        throw usageError("--tail wants auto or seconds from 0 to " +
                         std::to_string(static_cast<int>(kMaxTailSeconds)) + ", not '" + text + "'");
    return value;
}

// Because the target is unsigned, from_chars does not accept a minus sign, so "-1" is an error and
// does not wrap to a huge seed. 0 is valid and parseArguments treats it the same as no seed.
uint32_t parseSeed(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > kMaxSeed)
        throw usageError("--seed wants a whole number from 0 to " + std::to_string(kMaxSeed) + ", not '" +
                         text + "'");
    return value;
}

double parseTempo(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // acceptedTempo alone decides the range, including what becomes of the "nan" and "inf" that
    // strtod reads. The message spells the bounds out by hand, so they must be kept in step with
    // it.
    if (text.empty() || *end != '\0' || !plugin::acceptedTempo(value))
        throw usageError("--tempo wants beats a minute from 20 to 999, not '" + text + "'");
    return value;
}

// The casts to unsigned char matter: isspace and tolower are undefined for negative values, which
// the bytes of a non-ASCII character can be where char is signed. Text that is all blanks becomes
// empty.
std::string trimmedLower(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A --set of one of the plugins' sync controls, which are not the module's
// parameters: its note by label (any case) or by index. False for any other setting.
bool takeSyncSetting(const std::string& setting, Options& options) {
    const std::size_t equals = setting.find('=');
    // Without an "=" the setting is handed back untouched, so that the caller can check whether
    // the shell split it.
    if (equals == std::string::npos) return false;
    const std::string name = trimmedLower(std::string_view(setting).substr(0, equals));
    for (const int32_t id : {plugin::kEchoSync, plugin::kStutterSync}) {
        if (name != trimmedLower(plugin::controlRow(id).name)) continue;
        const std::string value = trimmedLower(std::string_view(setting).substr(equals + 1));
        std::size_t count = 0;
        const plugin::NoteValue* notes = plugin::noteValues(id, count);
        std::string labels;
        for (std::size_t i = 0; i < count; ++i) {
            // The index is compared as text against its plain decimal form, so "3" selects the
            // fourth note while "03" and "+3" match no index. A repeated setting overwrites the
            // earlier one.
            if (value == trimmedLower(notes[i].label) || value == std::to_string(i)) {
                (id == plugin::kEchoSync ? options.echoSync : options.stutterSync) = static_cast<int32_t>(i);
                return true;
            }
            // Labels gather only while nothing has matched, so by the time the loop runs out the
            // list holds every choice for the error message.
            labels += (i > 0 ? ", " : "") + std::string(notes[i].label);
        }
        // The name was a sync control, so a bad value must end here; returning false would pass it
        // on as a parameter of the module.
        throw usageError(std::string(plugin::controlRow(id).name) + " wants one of " + labels + ", not '" +
                         value + "'");
    }
    return false;
}

// The match is exact: unlike the names in --set, "FLOAT" is refused.
SampleFormat parseFormat(const std::string& text) {
    if (text == "float") return SampleFormat::Float;
    if (text == "pcm16") return SampleFormat::Pcm16;
    if (text == "pcm24") return SampleFormat::Pcm24;
    throw usageError("--format wants float, pcm16 or pcm24, not '" + text + "'");
}

// The words after an unquoted "--set Stutter" that the shell split off the
// setting, joined back as it was meant ("Stutter Amount=1"); none when the
// next words do not complete one.
std::optional<std::string> splitSetting(const std::string& first, int next, int argc,
                                        const char* const* argv) {
    std::string joined = first;
    // The search stops at the next option. For --set Stutter Amount=1 out.wav it starts from
    // "Stutter", appends "Amount=1", sees the "=" and returns before reaching out.wav. An empty
    // word gets past this test, but word.back() below is reached only for a word that holds an
    // "=".
    for (int j = next; j < argc && argv[j][0] != '-'; ++j) {
        const std::string_view word = argv[j];
        joined.append(" ").append(word);
        if (word.find('=') == std::string_view::npos) continue;
        // "Mix = 0.5" splits into three words; the value follows the "=".
        if (word.back() == '=' && j + 1 < argc) joined.append(" ").append(argv[j + 1]);
        return joined;
    }
    return std::nullopt;
}

}  // namespace

// Syntax and single values are checked inside the loop, so a malformed option is reported even
// when --help is present. The checks after the loop depend on the complete set of options and
// files, and their order decides which complaint the user sees first.
Options parseArguments(int argc, const char* const* argv) {
    Options options;
    std::vector<std::string> files;
    std::set<std::string> given;          // the options that take one value, once each
    std::vector<std::string> renderOnly;  // options that mean something only to a render
    bool demo = false, list = false, presets = false, version = false, help = false, optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and an empty word count as files, not options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.emplace_back(arg);
            continue;
        }
        // Must come before the name lookup, which would report "--" as unknown. A second "--" is
        // then taken as a file.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Both "--name value" and "--name=value".
        const std::size_t equals = arg.find('=');
        const std::string name(arg.substr(0, equals));
        // Only the first "=" splits, so --set=Mix=0.5 gives the name --set and the value Mix=0.5.
        // The optional separates "--tail=", whose value is empty, from "--tail", which takes the
        // next word.
        std::optional<std::string> inlineValue;
        if (equals != std::string_view::npos) inlineValue = std::string(arg.substr(equals + 1));
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw usageError(name + " needs a value");
            // This advances the outer loop's index, so a branch may call value() or single() once
            // at most. The next word is taken whatever it starts with: "--tempo -5" yields "-5" as
            // the value.
            return argv[++i];
        };
        // A second value would silently replace the first.
        auto single = [&]() -> std::string {
            if (!given.insert(name).second) throw usageError(name + " given twice");
            return value();
        };
        auto flag = [&](bool& target) {
            if (inlineValue) throw usageError(name + " takes no value");
            target = true;
        };
        // An option missing from this list counts as one for rendering and is refused beside
        // --list, --presets and --version, so a new option that is not about rendering must be
        // added here.
        if (name != "--module" && name != "--demo" && name != "--list" && name != "--presets" &&
            name != "--version" && name != "--help" && name != "-h")
            renderOnly.push_back(name);

        if (name == "--set") {
            std::string setting = value();
            // Sync settings never enter options.assignments, but --set is already in renderOnly,
            // so --list still refuses them.
            if (takeSyncSetting(setting, options)) continue;
            // splitSetting only looks ahead for the sake of the message and consumes nothing. If
            // it finds no completed setting, the text is stored below even without an "=".
            if (setting.find('=') == std::string::npos && !inlineValue)
                if (const auto joined = splitSetting(setting, i + 1, argc, argv))
                    throw usageError("--set \"" + setting +
                                     "\" has no '=': the setting looks split by the shell at its spaces; "
                                     "quote it: --set \"" +
                                     *joined + "\"");
            options.assignments.push_back(std::move(setting));
        } else if (name == "--preset") {
            options.preset = single();
            if (options.preset.empty()) throw usageError("--preset needs a file or a factory preset's name");
        } else if (name == "--block") {
            options.blockFrames = parseFrames(name, single());
        } else if (name == "--max-block") {
            options.maxBlockFrames = parseFrames(name, single());
        } else if (name == "--tail") {
            options.tailSeconds = parseTail(single());
        } else if (name == "--tempo") {
            options.tempo = parseTempo(single());
        } else if (name == "--seed") {
            options.seed = parseSeed(single());
        } else if (name == "--format") {
            options.format = parseFormat(single());
        } else if (name == "--module") {
            options.modulePath = single();
            if (options.modulePath.empty()) throw usageError("--module needs a path");
        } else if (name == "--allow-nonfinite") {
            flag(options.allowNonFinite);
        } else if (name == "--aligned") {
            flag(options.aligned);
        } else if (name == "--demo") {
            flag(demo);
        } else if (name == "--list") {
            flag(list);
        } else if (name == "--presets") {
            flag(presets);
        } else if (name == "--version") {
            flag(version);
        } else if (name == "--help" || name == "-h") {
            flag(help);
        } else {
            throw usageError("unknown option " + name);
        }
    }

    // Help wins over every check below, so it is shown even beside conflicting modes or stray
    // files.
    if (help) {
        options.mode = Mode::Help;
        return options;
    }
    if (demo + list + presets + version > 1)
        throw usageError("--demo, --list, --presets and --version exclude one another");
    if (list || presets || version) {
        const std::string mode = list ? "--list" : presets ? "--presets" : "--version";
        if (!files.empty()) throw usageError(mode + " takes no files");
        if (!renderOnly.empty())
            throw usageError(mode + " renders nothing, so " + renderOnly.front() + " has no use with it");
        if (presets && !options.modulePath.empty())
            throw usageError("--presets needs no module, so --module has no use with it");
        options.mode = list ? Mode::List : presets ? Mode::Presets : Mode::Version;
        return options;
    }
    // The library takes no seed and mixes in the dry as it comes: a seeded or
    // aligned render runs the engine built into the tool, so it cannot run
    // another library.
    if (options.seed != 0 && !options.modulePath.empty())
        throw usageError(
            "--seed renders through the engine built into the tool, so --module has no use with it");
    // Any --tempo counts here, even 120, the tempo used when none is given; --seed 0, by contrast,
    // passes the test above.
    if ((options.synced() || options.tempo) && !options.modulePath.empty())
        throw usageError(
            "the sync controls and --tempo render through the engine built into the tool, so --module "
            "has no use with them");
    if (options.aligned && !options.modulePath.empty())
        throw usageError(
            "--aligned renders through the engine built into the tool, so --module has no use with it");
    // A setting given without --set ends up among the files.
    if (files.size() > 2 || (demo && files.size() > 1))
        for (const std::string& file : files)
            if (file.find('=') != std::string::npos && !std::filesystem::exists(file))
                throw usageError("\"" + file + "\" looks like a parameter setting; give it as --set \"" +
                                 file + "\"");
    if (demo) {
        if (files.size() != 1) throw usageError("--demo takes one file: the output");
        options.mode = Mode::Demo;
        options.output = files[0];
        return options;
    }
    // Position alone tells input from output. No mode is assigned on this path, so options.mode
    // keeps the value that Options starts with.
    if (files.size() != 2)
        throw usageError(files.size() < 2 ? "missing input or output file" : "too many files");
    options.input = files[0];
    options.output = files[1];
    return options;
}

// The limits in this text are typed in, not built from kMaxBlockFrames, kMaxTailSeconds, kMaxSeed
// or acceptedTempo, so a changed limit has to be changed here as well. The raw string ends at the
// first closing parenthesis followed directly by a double quote, so the text itself must not
// contain that pair.
const char* usageText() {
    return R"(Usage: quorvanelith-render IN OUT [options]
  or:  quorvanelith-render --demo OUT [options]
  or:  quorvanelith-render --list | --presets | --version | --help
Runs the audio file IN through the Quorvanelith module, the way a host does,
and writes OUT.

Options:
  --set "Name=value"    set a parameter by its name (any case); may be
                        repeated, and wins over the preset
  --preset PRESET       a factory preset by name (any case; see --presets), or
                        a file of one "Name = value" per line, '#' starting a
                        comment; a file that exists wins over a factory name
  --tail SECONDS|auto   silence appended so that the echo rings out; auto, the
                        default, lets the echo fall by 90 dB, 60 s at most
  --block N             frames per processing call, 1 to 65536 (default 512);
                        it changes no bit of the output
  --max-block N         the largest block announced to the module's init, 1
                        to 65536 (default 512); it sizes the delay ring, so
                        the output depends on it
  --format F            float, pcm16 or pcm24 (default: float where the
                        container holds it, else 24-bit PCM or its own codec)
  --seed N              start the random source (hiss, crackle, dropouts,
                        stutters) from seed N, 0 to 65535, as the plugin's
                        Seed control does; 0, the default, is the module's own
  --tempo BPM           the song's tempo, 20 to 999 beats a minute, constant
                        from its start, for the plugins' sync controls, set
                        as parameters are: --set "Echo Sync=1/8D" makes the
                        echo's time a note (1/32T to 1/1D, or Off), held
                        within 50 to 1500 ms; --set "Stutter Sync=1/16" puts
                        the stutter's checks on the song's grid of a note
                        (1/4 to 1/32T, or Off); without --tempo, 120 BPM
  --aligned             mix in the dry input as late as the wet path runs
                        (8 ms), as the plugins do, so that the two meet at
                        every mix; at Mix 1 it changes nothing
  --allow-nonfinite     render input that holds NaN or infinite samples as the
                        module handles them, instead of refusing it
  --module PATH         the module library (default: the one beside the tool)
  --demo                render a built-in 8-second phrase at 48000 Hz instead
                        of IN
  --list                print the parameters: index, name, range, default,
                        unit, and whether the module rounds the value
  --presets             print the factory presets, each with its character
  --version             print the module's description of itself
  -h, --help            print this help

IN is anything libsndfile reads (WAV, FLAC, AIFF, Ogg, MP3...), mono or
stereo; mono feeds both channels. OUT is stereo at the rate of IN, in the
container its extension names (.wav .flac .aiff .ogg .opus .mp3 ...); Opus
and MP3 take only some rates. OUT is written under a temporary name beside it
and takes its name only when complete; a read-only OUT is not replaced, and a
replaced one keeps its permission bits. The output depends on the sample
rate, the largest block, the parameters and the input, never on --block.

Exit status:
  0   success
  1   the work failed: input missing or unreadable, not mono or stereo, or
      holding samples that are not finite numbers; preset unreadable; module
      not loadable; output not writable, read-only, a folder or in a folder
      that does not exist
  2   invalid command line or preset: unknown option, parameter or factory
      preset, a bad value, an option given twice, an unknown extension, a
      format or rate the container cannot hold, IN and OUT the same file
Interrupted by SIGINT, SIGTERM or SIGHUP, it removes its temporary file and
ends by that signal.
)";
}

}  // namespace quorv::render
