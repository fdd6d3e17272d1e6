// lv2ttl: writes the LV2 plugin's description into its bundle, from the
// engine's parameter table and the factory preset files, so that the
// description has no values of its own to drift from the engine's.
//
//   lv2ttl BUNDLE_DIR BINARY_FILE_NAME UI_BINARY_FILE_NAME [PRESET_FILE...]
//
// writes BUNDLE_DIR/manifest.ttl, BUNDLE_DIR/quorvanelith.ttl and one
// BUNDLE_DIR/presets/NAME.ttl for each preset file NAME.preset. The editor's
// UI module is an X11 UI, or a Windows one where its file is a DLL.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/controls.h"
#include "core/core.h"
#include "core/dry_delay.h"
#include "core/meters.h"
#include "engine/identity.h"
#include "engine/params.h"
#include "lv2/ports.h"
#include "preset_file.h"

namespace fs = std::filesystem;
using namespace quorv;

namespace {

constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

constexpr const char* kGenerated =
    "# Written by lv2ttl from the engine's parameter table and presets/; do not edit.\n";

// The licence of the whole project, in LICENSE at its root.
constexpr const char* kLicenceUri = "http://opensource.org/licenses/isc";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string uri(std::string_view fragment) {
    return "<" + std::string(lv2::kPluginUri) + std::string(fragment) + ">";
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n' || c == '\r') throw Failure("a text of the description holds a line break");
        out += c;
    }
    return out + '"';
}

// A float as a Turtle decimal that gives back exactly that float, read
// directly as a float or, as hosts read it, as a double rounded to float:
// a default must reach the engine as the engine's own value. The shortest
// such digits when they do both, or else every digit of the float's exact value.
std::string decimal(float value) {
    if (!std::isfinite(value)) throw Failure("a value of the description is not a finite number");
    char text[256];
    auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string digits(text, written.ptr);
    float direct = 0.0f;
    std::from_chars(digits.data(), digits.data() + digits.size(), direct);
    if (direct != value || static_cast<float>(std::strtod(digits.c_str(), nullptr)) != value) {
        written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 160);
        digits.assign(text, written.ptr);
        digits.erase(digits.find_last_not_of('0') + 1);
    }
    if (digits.find('.') == std::string::npos) digits += ".0";
    if (digits.back() == '.') digits += '0';
    return digits;
}

// "" for a count, which has no unit.
std::string unitOf(ParamUnit unit) {
    switch (unit) {
        case ParamUnit::Milliseconds:
            return "units:ms";
        case ParamUnit::Hertz:
            return "units:hz";
        case ParamUnit::Frames:
            return "units:frame";
        case ParamUnit::Coefficient:
            return "units:coef";
        case ParamUnit::Bits:
            return uri("#bits");  // the bundle's own unit
        case ParamUnit::None:
            break;
    }
    return "";
}

// LV2 reads an odd minor or micro version, and a minor version 0, as a
// development version that hosts may hide. The module's version M.m names
// a released sound, so it is written as minor 2M and micro 2m: both even,
// the minor never 0, and in the order of the module's versions.
std::pair<int, int> lv2Version(std::string_view version) {
    int major = -1, minor = -1;
    const char* end = version.data() + version.size();
    auto first = std::from_chars(version.data(), end, major);
    if (first.ec == std::errc() && first.ptr != end && *first.ptr == '.') {
        auto second = std::from_chars(first.ptr + 1, end, minor);
        if (second.ec == std::errc() && second.ptr == end && major >= 1 && minor >= 0)
            return {2 * major, 2 * minor};
    }
    throw Failure("the module's version \"" + std::string(version) + "\" is not MAJOR.MINOR");
}

struct FactoryPreset {
    std::string slug;  // the file's name without .preset
    presets::Preset file;
    ParamSnapshot values;  // the file's values, and the defaults for what it leaves out
};

FactoryPreset readPreset(const fs::path& path) {
    FactoryPreset preset{path.stem().string(), {}, defaultSnapshot()};
    for (const char c : preset.slug)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            throw Failure(path.string() + ": a preset's file name may hold only a-z, 0-9 and '-'");
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw Failure(path.string() + ": cannot read it");

    std::vector<std::string> names;
    for (const ParamRange& row : kParamRanges) names.emplace_back(row.name);
    const presets::ParamNames known(names);
    try {
        preset.file = presets::parsePreset(bytes.str());
        for (const presets::Assignment& a : preset.file.assignments) {
            const presets::Resolved r = known.resolve(a.name, a.value);
            preset.values[static_cast<std::size_t>(r.index)] = r.value;
        }
    } catch (const presets::PresetError& error) {
        throw Failure(path.string() + (error.line() > 0 ? ":" + std::to_string(error.line()) : "") + ": " +
                      error.what());
    }
    if (preset.file.name.empty()) throw Failure(path.string() + ": no \"# name:\" line");
    return preset;
}

std::string presetUri(const FactoryPreset& preset) { return uri(":preset:" + preset.slug); }

// The editor, as the framework's LV2 UI sources make it: it needs the
// host's options and URID map and to be called when idle, and reaches the
// plugin through the control ports alone.
std::string editorDescription(const std::string& uiBinary) {
    const bool windows = uiBinary.ends_with(".dll");
    std::ostringstream out;
    out << '\n'
        << uri("") << " ui:ui " << uri(lv2::kEditorFragment) << " .\n\n"
        << uri(lv2::kEditorFragment) << "\n    a " << (windows ? "ui:WindowsUI" : "ui:X11UI") << " ;\n"
        << "    ui:binary <" << uiBinary << "> ;\n"
        << "    lv2:extensionData opts:interface , ui:idleInterface , ui:showInterface ;\n"
        << "    lv2:optionalFeature ui:parent , ui:touch , ui:requestValue ;\n"
        << "    lv2:requiredFeature opts:options , ui:idleInterface , <http://lv2plug.in/ns/ext/urid#map> ;\n"
        << "    opts:supportedOption <http://lv2plug.in/ns/ext/parameters#sampleRate> .\n";
    return out.str();
}

std::string manifest(const std::string& binary, const std::string& uiBinary,
                     const std::vector<FactoryPreset>& presets) {
    std::ostringstream out;
    out << kGenerated << kPrefixes << "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << uri("") << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary
        << "> ;\n    rdfs:seeAlso <quorvanelith.ttl> .\n"
        << editorDescription(uiBinary);
    for (const FactoryPreset& p : presets)
        out << '\n'
            << presetUri(p) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri("") << " ;\n    rdfs:label "
            << quoted(p.file.name) << " ;\n    rdfs:seeAlso <presets/" << p.slug << ".ttl> .\n";
    return out.str();
}

std::string audioPort(uint32_t index, const char* symbol, const char* name, bool input, bool left) {
    std::ostringstream out;
    out << "[\n        a " << (input ? "lv2:InputPort" : "lv2:OutputPort") << ", lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n        pg:group " << uri(input ? "#in" : "#out")
        << " ;\n        lv2:designation " << (left ? "pg:left" : "pg:right") << "\n    ]";
    return out.str();
}

std::string controlPort(int32_t param) {
    const ParamRange& row = kParamRanges[static_cast<std::size_t>(param)];
    std::ostringstream out;
    // The default a host starts the port at is the plugin's, which may not be the library's.
    out << "[\n        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << lv2::controlPort(param) << " ;\n        lv2:symbol " << quoted(row.symbol)
        << " ;\n        lv2:name " << quoted(row.name) << " ;\n        lv2:default "
        << decimal(plugin::controlRow(param).defaultValue) << " ;\n        lv2:minimum "
        << decimal(row.minValue) << " ;\n        lv2:maximum " << decimal(row.maxValue);
    if (const std::string unit = unitOf(row.unit); !unit.empty()) out << " ;\n        units:unit " << unit;
    // The engine rounds these to whole numbers; hosts then offer only those.
    if (row.rounded) out << " ;\n        lv2:portProperty lv2:integer";
    if (row.logarithmic) out << " ;\n        lv2:portProperty pprops:logarithmic";
    out << "\n    ]";
    return out.str();
}

// The plugin core's own controls, after the engine's: the seed, the
// switch a host finds as the plugin's own bypass by its designation, and
// the sync controls, whose note values a host lists by name.
std::string coreControlPort(int32_t id) {
    const plugin::ControlRow row = plugin::controlRow(id);
    std::ostringstream out;
    out << "[\n        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << lv2::controlPort(id) << " ;\n        lv2:symbol " << quoted(row.symbol)
        << " ;\n        lv2:name " << quoted(row.name) << " ;\n        lv2:default "
        << decimal(row.defaultValue) << " ;\n        lv2:minimum " << decimal(row.minValue)
        << " ;\n        lv2:maximum " << decimal(row.maxValue);
    if (id == plugin::kEnabled)
        // An integer rather than a toggle: GStreamer makes a toggle a boolean
        // property that starts false, which would play every instance bypassed.
        out << " ;\n        lv2:designation lv2:enabled ;\n        lv2:portProperty lv2:integer";
    else
        out << " ;\n        lv2:portProperty lv2:integer";
    std::size_t count = 0;
    if (const plugin::NoteValue* notes = plugin::noteValues(id, count); notes != nullptr) {
        out << " , lv2:enumeration";
        for (std::size_t i = 0; i < count; ++i)
            out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(notes[i].label) << " ; rdf:value "
                << i << " ]";
    }
    out << "\n    ]";
    return out.str();
}

// The host's transport: time:Position objects, by which the sync controls
// follow the song's tempo and position.
std::string transportPort() {
    std::ostringstream out;
    out << "[\n        a lv2:InputPort, atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n        atom:supports time:Position ;\n"
        << "        lv2:index " << lv2::kTransportPort << " ;\n        lv2:symbol \"transport\" ;\n"
        << "        lv2:name \"Transport\" ;\n"
        // A host that plays no transport (lv2apply) leaves it unconnected.
        << "        lv2:portProperty lv2:connectionOptional\n    ]";
    return out.str();
}

// The frames the output runs behind the input, which a host compensates for;
// its largest is the latency at the highest rate the plugin plays at.
std::string latencyPort() {
    std::ostringstream out;
    out << "[\n        a lv2:OutputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << lv2::kLatencyPort << " ;\n        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n        lv2:designation lv2:latency ;\n"
        << "        lv2:minimum 0 ;\n        lv2:maximum "
        << plugin::wetPathFrames(plugin::Core::kHighestSampleRate) << " ;\n        units:unit units:frame ;\n"
        << "        lv2:portProperty lv2:reportsLatency, lv2:integer, pprops:notOnGUI\n    ]";
    return out.str();
}

// What the core publishes of the sound (core/meters.h), written after every
// run: the peaks in dBFS on the meters' scale, and the lamps.
std::string meterPort(uint32_t index, const char* symbol, const char* name, bool lamp) {
    std::ostringstream out;
    out << "[\n        a lv2:OutputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n";
    if (lamp)
        out << "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n"
            << "        lv2:portProperty lv2:toggled\n    ]";
    else
        out << "        lv2:minimum " << decimal(plugin::Meters::kFloorDb) << " ;\n        lv2:maximum "
            << decimal(plugin::Meters::kCeilingDb) << " ;\n        units:unit units:db\n    ]";
    return out.str();
}

std::string description() {
    const auto [minor, micro] = lv2Version(kModuleVersion);
    std::ostringstream out;
    out << kGenerated << kPrefixes << '\n'
        << uri("#in") << "\n    a pg:InputGroup, pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n"
        << "    rdfs:label \"Input\" .\n\n"
        << uri("#out") << "\n    a pg:OutputGroup, pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    rdfs:label \"Output\" ;\n    pg:source " << uri("#in")
        << " .\n\n"
        // The units extension has no unit for a word length.
        << uri("#bits") << "\n    a units:Unit ;\n    rdfs:label \"bits\" ;\n    units:symbol \"bits\" ;\n"
        << "    units:render \"%f bits\" .\n\n"
        // doap:maintainer belongs to a doap:Project, so the plugin is one too.
        << uri("") << "\n    a lv2:Plugin, lv2:DistortionPlugin, doap:Project ;\n"
        << "    doap:name " << quoted(kModuleName) << " ;\n"
        << "    doap:license <" << kLicenceUri << "> ;\n"
        << "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " << quoted(kModuleAuthor)
        << "\n    ] ;\n"
        << "    rdfs:comment " << quoted(kModuleDescription) << " ;\n"
        << "    lv2:minorVersion " << minor << " ;\n    lv2:microVersion " << micro << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, urid:map ;\n"
        << "    pg:mainInput " << uri("#in") << " ;\n    pg:mainOutput " << uri("#out") << " ;\n"
        << "    lv2:port " << audioPort(lv2::kInLeft, "in_left", "Left In", true, true) << " , "
        << audioPort(lv2::kInRight, "in_right", "Right In", true, false) << " , "
        << audioPort(lv2::kOutLeft, "out_left", "Left Out", false, true) << " , "
        << audioPort(lv2::kOutRight, "out_right", "Right Out", false, false);
    for (int32_t param = 0; param < kParamCount; ++param) out << " , " << controlPort(param);
    for (int32_t id = kParamCount; id < lv2::kEarlyControls; ++id) out << " , " << coreControlPort(id);
    out << " , " << latencyPort() << " , "
        << meterPort(lv2::kInputPeakPort, "input_peak", "Input Peak", false) << " , "
        << meterPort(lv2::kOutputPeakPort, "output_peak", "Output Peak", false) << " , "
        << meterPort(lv2::kStutterLampPort, "stutter_lamp", "Stutter Repeating", true) << " , "
        << meterPort(lv2::kDropoutLampPort, "dropout_lamp", "Dropout Running", true);
    for (int32_t id = lv2::kEarlyControls; id < plugin::kControlCount; ++id)
        out << " , " << coreControlPort(id);
    out << " , " << transportPort() << " .\n";
    return out.str();
}

// Every port gets a value, the file's or the default, so that a preset
// sounds the same whatever the host's controls held before it was loaded.
std::string presetDescription(const FactoryPreset& p) {
    std::ostringstream out;
    out << kGenerated << kPrefixes << '\n'
        << presetUri(p) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri("") << " ;\n    rdfs:label "
        << quoted(p.file.name);
    if (!p.file.character.empty()) out << " ;\n    rdfs:comment " << quoted(p.file.character);
    out << " ;\n    lv2:port ";
    for (int32_t param = 0; param < kParamCount; ++param)
        out << (param > 0 ? " , " : "") << "[\n        lv2:symbol "
            << quoted(kParamRanges[static_cast<std::size_t>(param)].symbol) << " ;\n        pset:value "
            << decimal(p.values[static_cast<std::size_t>(param)]) << "\n    ]";
    out << " .\n";
    return out.str();
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw Failure(path.string() + ": cannot write it");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: lv2ttl BUNDLE_DIR BINARY_FILE_NAME UI_BINARY_FILE_NAME [PRESET_FILE...]\n";
        return 2;
    }
    try {
        const fs::path bundle = argv[1];
        std::vector<FactoryPreset> presets;
        std::set<std::string> labels;
        for (int i = 4; i < argc; ++i) {
            presets.push_back(readPreset(argv[i]));
            if (!labels.insert(presets.back().file.name).second)
                throw Failure(std::string(argv[i]) + ": another preset is named \"" +
                              presets.back().file.name + "\"");
        }
        // A preset whose file is gone must not stay behind in the bundle.
        fs::remove_all(bundle / "presets");
        fs::create_directories(bundle / "presets");
        write(bundle / "manifest.ttl", manifest(argv[2], argv[3], presets));
        write(bundle / "quorvanelith.ttl", description());
        for (const FactoryPreset& p : presets)
            write(bundle / "presets" / (p.slug + ".ttl"), presetDescription(p));
    } catch (const std::exception& error) {
        std::cerr << "lv2ttl: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
