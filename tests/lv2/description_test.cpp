// The bundle's description, read through lilv as hosts read it, says what
// the engine's parameter table says and what the preset files say: every
// number as a host parses it (a double, then a float) is the engine's float
// to the bit. The description is generated at build time; this is where a
// generator that lost a digit, a stale bundle or a port out of order shows.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/meters.h"
#include "engine/identity.h"
#include "engine/params.h"
#include "lv2/ports.h"
#include "preset_file.h"
#include "support/streams.h"

using namespace quorv;
namespace fs = std::filesystem;

namespace {

// lilv's nodes, freed with their owner.
struct Node {
    // Owned, and may be null: lilv_node_free does nothing with a null pointer, so a lookup that
    // found nothing can be wrapped as well.
    LilvNode* node;
    // Takes ownership, so it is for nodes the caller has to free. The const nodes lilv merely
    // lends, such as a port's symbol, must not end up here.
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    // Two copies would free the same node twice. uri() below can still return a Node by value,
    // because the returned temporary is built in place and never copied.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Lets a temporary Node go straight into a lilv call. It lives until the end of the full
    // expression, so the pointer must not be kept beyond that statement.
    operator const LilvNode*() const { return node; }
};

// A small URID map for lilv's state functions. An id is the URI's position in the list plus one,
// because LV2 reserves 0 for "no id": the first URI mapped gets 1, the second 2, and asking for
// the first again gives 1.
class Urids {
public:
    LV2_URID map(const char* uri) {
        for (std::size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris_.emplace_back(uri);
        // The size after the append is the new entry's index plus one, the same number the search
        // above returns for it from then on.
        return static_cast<LV2_URID>(uris_.size());
    }
    // Points into this object, which therefore has to outlive whatever uses the feature.
    LV2_URID_Map* feature() { return &map_; }

private:
    // LV2 wants a plain C function pointer, so the object comes back through the handle that map_
    // was given.
    static LV2_URID mapCallback(LV2_URID_Map_Handle self, const char* uri) {
        return static_cast<Urids*>(self)->map(uri);
    }
    std::vector<std::string> uris_;
    // Holds this object's own address. A copy of a Urids would still map through the original, so
    // keep one instance and pass its feature() around.
    LV2_URID_Map map_{this, mapCallback};
};

// Gives each test a fresh lilv world with the one bundle loaded into it. It does not load the
// plugins installed on the machine, so what a test finds comes from the bundle under test.
class Description : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = lilv_world_new();
        const std::string bundleUri = "file://" + fs::absolute(QUORVANELITH_LV2_BUNDLE).string() + "/";
        Node bundle(lilv_new_uri(world_, bundleUri.c_str()));
        lilv_world_load_bundle(world_, bundle);
        Node uri(lilv_new_uri(world_, lv2::kPluginUri));
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use plugin_
        // without checking it. TearDown still runs and frees the world.
        ASSERT_NE(plugin_, nullptr) << "no plugin " << lv2::kPluginUri << " in " << bundleUri;
    }
    // The plugin and its ports belong to the world and go with it. Nodes a test made are freed in
    // its body or by a Node going out of scope there, which is before this runs.
    void TearDown() override { lilv_world_free(world_); }

    Node uri(const char* text) const { return Node(lilv_new_uri(world_, text)); }
    bool portHas(const LilvPort* port, const char* property) const {
        return lilv_port_has_property(plugin_, port, uri(property));
    }
    // A number as a host reads it: lilv parses the literal as a double, the
    // host keeps it as a float.
    static float hostFloat(const LilvNode* node) { return lilv_node_as_float(node); }

    LilvWorld* world_ = nullptr;
    // Borrowed from world_, never freed on its own.
    const LilvPlugin* plugin_ = nullptr;
};

// The unit URI the description should carry for a parameter, or an empty string where it should
// carry none. The port test turns a missing unit into an empty string too, so a unit that is
// lacking and one that is superfluous both fail.
std::string unitOf(ParamUnit unit) {
    switch (unit) {
        case ParamUnit::Milliseconds:
            return LV2_UNITS__ms;
        case ParamUnit::Hertz:
            return LV2_UNITS__hz;
        case ParamUnit::Frames:
            return LV2_UNITS__frame;
        case ParamUnit::Coefficient:
            return LV2_UNITS__coef;
        case ParamUnit::Bits:
            // Not a unit of the LV2 units vocabulary but one named under the plugin's own URI. The
            // bundle has to define it, which the end of the control port test checks.
            return std::string(lv2::kPluginUri) + "#bits";
        case ParamUnit::None:
            break;
    }
    return "";
}

}  // namespace

// The names and the version come from the engine's identity constants, so a bundle generated from
// older ones fails here.
TEST_F(Description, NamesThePluginAndItsVersionAndAsksForNothing) {
    EXPECT_TRUE(lilv_plugin_verify(plugin_));
    LilvNode* name = lilv_plugin_get_name(plugin_);
    EXPECT_STREQ(lilv_node_as_string(name), kModuleName);
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(plugin_);
    ASSERT_NE(author, nullptr);
    EXPECT_STREQ(lilv_node_as_string(author), kModuleAuthor);
    lilv_node_free(author);

    // With no required feature a host may offer none at all. lilv_plugin_has_feature accepts
    // required and optional features alike, so together with the empty list here the check below
    // means that hardRTCapable is listed as optional.
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin_, uri(LV2_CORE__hardRTCapable)));

    int major = 0, minor = 0;
    // Both numbers must be read, or the comparisons below would work with the zeros. Text after
    // the second number is ignored.
    ASSERT_EQ(std::sscanf(kModuleVersion, "%d.%d", &major, &minor), 2);
    LilvNodes* minorVersion = lilv_plugin_get_value(plugin_, uri(LV2_CORE__minorVersion));
    LilvNodes* microVersion = lilv_plugin_get_value(plugin_, uri(LV2_CORE__microVersion));
    ASSERT_EQ(lilv_nodes_size(minorVersion), 1u);
    ASSERT_EQ(lilv_nodes_size(microVersion), 1u);
    // The module's major and minor become LV2's minor and micro, doubled: version 1.3 has to be
    // described as minor 2, micro 6. LV2 takes odd numbers for development versions, and doubling
    // keeps both even.
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(minorVersion)), 2 * major);
    EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(microVersion)), 2 * minor);
    lilv_nodes_free(minorVersion);
    lilv_nodes_free(microVersion);

    // The library's URI is lent by the plugin and not freed. Only the part after the last slash is
    // compared, so the bundle may lie in any directory.
    const std::string library = lilv_node_as_uri(lilv_plugin_get_library_uri(plugin_));
    EXPECT_EQ(library.substr(library.rfind('/') + 1), QUORVANELITH_LV2_BINARY_NAME);
}

TEST_F(Description, AudioPortsAreOneStereoGroupInAndOneOut) {
    // An exact count, so a port added to the description but not to the port list, or the reverse,
    // fails before any port is looked at.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), lv2::kPortCount);
    struct Audio {
        uint32_t index;
        const char* symbol;
        bool input;
        const char* designation;
    };
    for (const Audio a : {Audio{lv2::kInLeft, "in_left", true, LV2_PORT_GROUPS__left},
                          Audio{lv2::kInRight, "in_right", true, LV2_PORT_GROUPS__right},
                          Audio{lv2::kOutLeft, "out_left", false, LV2_PORT_GROUPS__left},
                          Audio{lv2::kOutRight, "out_right", false, LV2_PORT_GROUPS__right}}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, a.index);
        ASSERT_NE(port, nullptr);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), a.symbol);
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__AudioPort))) << a.symbol;
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(a.input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)))
            << a.symbol;
        // lilv_port_get returns a new node that the caller frees, or null if the port has no such
        // value.
        LilvNode* group = lilv_port_get(plugin_, port, uri(LV2_PORT_GROUPS__group));
        ASSERT_NE(group, nullptr) << a.symbol;
        // Here the group itself is the subject of the question: the bundle must declare it a
        // stereo group and, just below, also an input or an output group to match the port's
        // direction.
        EXPECT_TRUE(
            lilv_world_ask(world_, group, uri(LILV_NS_RDF "type"), uri(LV2_PORT_GROUPS__StereoGroup)));
        EXPECT_TRUE(
            lilv_world_ask(world_, group, uri(LILV_NS_RDF "type"),
                           uri(a.input ? LV2_PORT_GROUPS__InputGroup : LV2_PORT_GROUPS__OutputGroup)));
        lilv_node_free(group);
        LilvNode* designation = lilv_port_get(plugin_, port, uri(LV2_CORE__designation));
        ASSERT_NE(designation, nullptr) << a.symbol;
        EXPECT_STREQ(lilv_node_as_uri(designation), a.designation);
        lilv_node_free(designation);
    }
}

// Walks the engine's table by parameter id and finds each port through controlPort, so a port out
// of order shows as a wrong symbol. Numbers are compared by their bits, which also tells -0 from
// 0.
TEST_F(Description, EveryControlPortIsTheEnginesParameterToTheBit) {
    for (int32_t param = 0; param < kParamCount; ++param) {
        const ParamRange& row = kParamRanges[static_cast<std::size_t>(param)];
        SCOPED_TRACE(row.name);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, lv2::controlPort(param));
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__InputPort)));
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), row.symbol);
        LilvNode* name = lilv_port_get_name(plugin_, port);
        EXPECT_STREQ(lilv_node_as_string(name), row.name);
        lilv_node_free(name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // Fills in up to three new nodes, leaving null for a value the port does not state. They
        // are checked before use and freed below.
        lilv_port_get_range(plugin_, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE(defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        // The default a host starts the port at is the plugin core's, which
        // a new instance of every other format starts at too.
        EXPECT_EQ(test::bitsOf(hostFloat(defaultValue)),
                  test::bitsOf(plugin::controlRow(param).defaultValue));
        // The range comes straight from the engine's table, while the default above comes from
        // plugin::controlRow.
        EXPECT_EQ(test::bitsOf(hostFloat(minimum)), test::bitsOf(row.minValue));
        EXPECT_EQ(test::bitsOf(hostFloat(maximum)), test::bitsOf(row.maxValue));
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);

        LilvNode* unit = lilv_port_get(plugin_, port, uri(LV2_UNITS__unit));
        EXPECT_EQ(unit != nullptr ? std::string(lilv_node_as_uri(unit)) : "", unitOf(row.unit));
        lilv_node_free(unit);
        // Compared as equal rather than merely expected true: a port marked integer whose row is
        // not rounded fails as well. The logarithmic property is held to the same rule.
        EXPECT_EQ(portHas(port, LV2_CORE__integer), row.rounded);
        EXPECT_EQ(portHas(port, LV2_PORT_PROPS__logarithmic), row.logarithmic);
        if (row.logarithmic) {
            EXPECT_GT(row.minValue, 0.0f) << "a logarithmic scale needs a positive minimum";
        }
    }
    // The word length's unit is the bundle's own, described for hosts to show.
    Node bits = uri((std::string(lv2::kPluginUri) + "#bits").c_str());
    EXPECT_TRUE(lilv_world_ask(world_, bits, uri(LILV_NS_RDF "type"), uri(LV2_UNITS__Unit)));
    // The null marks the place to be filled in: lilv returns the object of the matching statement
    // as a new node, or null if there is none.
    LilvNode* symbol = lilv_world_get(world_, bits, uri(LV2_UNITS__symbol), nullptr);
    ASSERT_NE(symbol, nullptr);
    EXPECT_STREQ(lilv_node_as_string(symbol), "bits");
    lilv_node_free(symbol);
}

// After the engine's parameters, the plugin's own: the seed, a whole number,
// and the switch a host takes for the plugin's own bypass by its designation.
TEST_F(Description, TheSeedAndTheBypassFollowTheParameters) {
    // Both ids are brace-converted to int32_t because the list in a range-for needs a single
    // element type.
    for (const int32_t id : {int32_t{plugin::kSeed}, int32_t{plugin::kEnabled}}) {
        const plugin::ControlRow row = plugin::controlRow(id);
        SCOPED_TRACE(row.name);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, lv2::controlPort(id));
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__InputPort)));
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), row.symbol);
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(plugin_, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE(defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        EXPECT_EQ(hostFloat(defaultValue), row.defaultValue);
        EXPECT_EQ(hostFloat(minimum), row.minValue);
        EXPECT_EQ(hostFloat(maximum), row.maxValue);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        EXPECT_TRUE(portHas(port, LV2_CORE__integer));
        LilvNode* designation = lilv_port_get(plugin_, port, uri(LV2_CORE__designation));
        // Only the bypass switch may carry a designation. The seed must have none, which shows up
        // here as an empty string.
        EXPECT_EQ(designation != nullptr ? std::string(lilv_node_as_uri(designation)) : "",
                  id == plugin::kEnabled ? LV2_CORE__enabled : "");
        lilv_node_free(designation);
    }
}

// Each preset file is one preset of the plugin, under its display name, that
// gives every port a value: the file's, or the default for what it leaves out.
TEST_F(Description, EveryPresetFileIsAPresetThatSetsEveryPort) {
    // Names go in by table order, so the index that resolve returns can be used directly as an
    // index into a snapshot.
    std::vector<std::string> names;
    for (const ParamRange& row : kParamRanges) names.emplace_back(row.name);
    const presets::ParamNames known(names);
    std::map<std::string, ParamSnapshot> files;  // by display name
    for (const auto& entry : fs::directory_iterator(QUORVANELITH_PRESETS_DIR)) {
        if (entry.path().extension() != ".preset") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const presets::Preset preset = presets::parsePreset(bytes.str());
        // Starting from the defaults gives the parameters a file does not mention their expected
        // value; the loop then overwrites those it does.
        ParamSnapshot values = defaultSnapshot();
        for (const presets::Assignment& a : preset.assignments) {
            const presets::Resolved r = known.resolve(a.name, a.value);
            values[static_cast<std::size_t>(r.index)] = r.value;
        }
        files[preset.name] = values;
    }
    // Without this, an empty directory and a bundle without presets would agree with each other
    // and the test would pass having compared nothing.
    ASSERT_FALSE(files.empty());

    Urids urids;
    // Mapped through the same object that the states are created with. The callback compares type
    // ids as bare numbers, and ids from another map would mean nothing there.
    const LV2_URID floatType = urids.map(LV2_ATOM__Float), doubleType = urids.map(LV2_ATOM__Double);
    LilvNodes* related = lilv_plugin_get_related(plugin_, uri(LV2_PRESETS__Preset));
    std::map<std::string, ParamSnapshot> described;
    LILV_FOREACH(nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // The list of related resources gives just the presets' URIs. A preset's label and port
        // values can sit in a file of their own, which has to be loaded before a state is built
        // from it.
        lilv_world_load_resource(world_, preset);
        LilvState* state = lilv_state_new_from_world(world_, urids.feature(), preset);
        ASSERT_NE(state, nullptr) << lilv_node_as_uri(preset);
        // Everything the callback needs travels through its one void pointer: lilv takes a plain
        // function pointer, so the lambda cannot capture.
        struct Values {
            ParamSnapshot values;
            std::vector<std::string> wrong;
            LV2_URID floatType, doubleType;
        } got{{}, {}, floatType, doubleType};
        // NaN marks a port the preset has not set. Its bits match no ordinary number, so a port
        // left out fails the comparison at the end instead of passing as some default.
        got.values.fill(std::numeric_limits<float>::quiet_NaN());
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
                auto& v = *static_cast<Values*>(data);
                int32_t index = -1;
                for (int32_t p = 0; p < kParamCount; ++p)
                    if (std::string(symbol) == kParamRanges[static_cast<std::size_t>(p)].symbol) index = p;
                // A symbol outside the engine's table is recorded rather than skipped, so a preset
                // that sets some other port fails the test.
                if (index < 0) return v.wrong.push_back(std::string("no parameter ") + symbol);
                // A host keeps a double as the float it rounds to.
                if (type == v.floatType && size == sizeof(float))
                    v.values[static_cast<std::size_t>(index)] = *static_cast<const float*>(value);
                else if (type == v.doubleType && size == sizeof(double))
                    v.values[static_cast<std::size_t>(index)] =
                        static_cast<float>(*static_cast<const double*>(value));
                else
                    v.wrong.push_back(std::string(symbol) + " has a value that is not a number");
            },
            &got);
        const std::string label = lilv_state_get_label(state) != nullptr ? lilv_state_get_label(state) : "";
        // Compared with an empty list, not just tested for emptiness, so that a failure prints the
        // entries.
        EXPECT_EQ(got.wrong, std::vector<std::string>{}) << label;
        described[label] = got.values;
        lilv_state_free(state);
    }
    lilv_nodes_free(related);

    // Equal sizes here, together with every file's name being found below, mean that the bundle
    // has no preset without a file.
    ASSERT_EQ(described.size(), files.size());
    for (const auto& [name, values] : files) {
        // Has to come before described[name], which would insert a new entry for a missing name.
        ASSERT_EQ(described.count(name), 1u) << "no preset \"" << name << "\" in the bundle";
        for (int32_t p = 0; p < kParamCount; ++p)
            EXPECT_EQ(test::bitsOf(described[name][static_cast<std::size_t>(p)]),
                      test::bitsOf(values[static_cast<std::size_t>(p)]))
                << name << ": " << kParamRanges[static_cast<std::size_t>(p)].name;
    }
}

// The ports a session or a preset saved with the plugin's first release
// names, by index and symbol: each newer port comes after them, so that such
// a session loads unchanged.
TEST_F(Description, ThePortsOfTheFirstReleaseKeepTheirIndices) {
    // Written out instead of taken from the tables, so that renaming or moving a port there fails
    // here. The place in the list is the port's index: stutter_amount is 4, seed 29, enabled 30
    // and latency 31.
    const char* const first[] = {
        "in_left",           "in_right",       "out_left",        "out_right",
        "stutter_amount",    "stutter_rate",   "stutter_length",  "stutter_repeats",
        "warble_depth",      "warble_rate",    "flutter_amount",  "pitch_drift",
        "bitcrush_bits",     "sample_hold",    "noise_floor",     "crackle_density",
        "crackle_intensity", "dropout_amount", "dropout_rate",    "dropout_length",
        "distortion_drive",  "ghost_echo_mix", "ghost_echo_time", "ghost_echo_feedback",
        "ghost_echo_darken", "lowpass_muffle", "highpass_rumble", "mix",
        "output_gain",       "seed",           "enabled",         "latency"};
    for (uint32_t index = 0; index < std::size(first); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        ASSERT_NE(port, nullptr) << index;
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), first[index]) << index;
        // Three of these ports are outputs: the two audio outputs and the latency. The rest, audio
        // and control alike, must be inputs.
        const bool output = index == lv2::kOutLeft || index == lv2::kOutRight || index == lv2::kLatencyPort;
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(output ? LV2_CORE__OutputPort : LV2_CORE__InputPort)))
            << first[index];
    }
}

// After the latency: the meters, outputs a host may show.
TEST_F(Description, TheMetersFollowTheLatency) {
    struct Row {
        uint32_t index;
        const char* symbol;
        const char* name;
        bool output;
        float minimum, maximum;
        const char* unit;  // "" for none
        // The properties from the known list below that the port must have; it must lack the
        // others on that list. A lamp is toggled and none of the other five, a peak has none of
        // the six.
        std::vector<const char*> properties;
    } rows[] = {
        {lv2::kInputPeakPort,
         "input_peak",
         "Input Peak",
         true,
         plugin::Meters::kFloorDb,
         plugin::Meters::kCeilingDb,
         LV2_UNITS__db,
         {}},
        {lv2::kOutputPeakPort,
         "output_peak",
         "Output Peak",
         true,
         plugin::Meters::kFloorDb,
         plugin::Meters::kCeilingDb,
         LV2_UNITS__db,
         {}},
        {lv2::kStutterLampPort,
         "stutter_lamp",
         "Stutter Repeating",
         true,
         0.0f,
         1.0f,
         "",
         {LV2_CORE__toggled}},
        {lv2::kDropoutLampPort, "dropout_lamp", "Dropout Running", true, 0.0f, 1.0f, "", {LV2_CORE__toggled}},
    };
    // Ties the first meter to the port right after the latency; a port slipped in between would
    // break this.
    ASSERT_EQ(lv2::kInputPeakPort, lv2::kLatencyPort + 1);
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), lv2::kPortCount);
    const char* const known[] = {
        LV2_CORE__toggled,        LV2_CORE__integer,           LV2_PORT_PROPS__notAutomatic,
        LV2_PORT_PROPS__notOnGUI, LV2_PORT_PROPS__logarithmic, LV2_CORE__enumeration};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, r.index);
        ASSERT_NE(port, nullptr);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), r.symbol);
        LilvNode* name = lilv_port_get_name(plugin_, port);
        EXPECT_STREQ(lilv_node_as_string(name), r.name);
        lilv_node_free(name);
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, uri(LV2_CORE__ControlPort)));
        EXPECT_TRUE(
            lilv_port_is_a(plugin_, port, uri(r.output ? LV2_CORE__OutputPort : LV2_CORE__InputPort)));
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(plugin_, port, &defaultValue, &minimum, &maximum);
        // The default is left out of this check because an output must not state one, as the
        // comparison with null below demands.
        ASSERT_TRUE(minimum != nullptr && maximum != nullptr);
        EXPECT_EQ(hostFloat(minimum), r.minimum);
        EXPECT_EQ(hostFloat(maximum), r.maximum);
        EXPECT_EQ(defaultValue, nullptr);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        LilvNode* unit = lilv_port_get(plugin_, port, uri(LV2_UNITS__unit));
        EXPECT_EQ(unit != nullptr ? std::string(lilv_node_as_uri(unit)) : "", r.unit);
        lilv_node_free(unit);
        for (const char* property : known)
            EXPECT_EQ(portHas(port, property), std::find_if(r.properties.begin(), r.properties.end(),
                                                            [&](const char* p) {
                                                                // Compares the text: two equal literals need not
                                                                // share an address.
                                                                return std::string(p) == property;
                                                            }) != r.properties.end())
                << property;
        LilvNode* designation = lilv_port_get(plugin_, port, uri(LV2_CORE__designation));
        // A designation tells a host to treat a port specially, as it does the bypass switch, so a
        // meter must carry none.
        EXPECT_EQ(designation, nullptr);
        lilv_node_free(designation);
    }
}

namespace {

// The editor: one UI of the plugin's, an X11 window, whose module is the one
// beside the plugin's and names itself as the description names it.
TEST_F(Description, TheEditorIsOneX11UiWhoseModuleAnswersToItsUri) {
    LilvUIs* uis = lilv_plugin_get_uis(plugin_);
    ASSERT_NE(uis, nullptr);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    // Lent by the collection, so uis is freed only at the end of the test.
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    const std::string editorUri = std::string(lv2::kPluginUri) + lv2::kEditorFragment;
    EXPECT_EQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), editorUri);
    EXPECT_TRUE(lilv_ui_is_a(ui, uri("http://lv2plug.in/ns/extensions/ui#X11UI")));
    // Turns the file URI into a path the loader can open. The string belongs to the caller and
    // goes back through lilv_free.
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(fs::path(path).filename(), fs::path(QUORVANELITH_LV2_UI_BINARY).filename());
    // RTLD_NOW resolves the module's functions while loading, so a missing symbol fails here with
    // a message from dlerror rather than at some later call. RTLD_LOCAL keeps its symbols out of
    // the lookup for other modules.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    lilv_free(path);
    ASSERT_NE(module, nullptr) << dlerror();
    using Entry = const LV2UI_Descriptor* (*)(uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    // A host asks for index 0, 1 and so on until it gets null. A descriptor at 0 and null at 1
    // therefore mean exactly one UI, matching the single one in the description.
    ASSERT_NE(entry(0), nullptr);
    EXPECT_EQ(std::string(entry(0)->URI), editorUri);
    EXPECT_EQ(entry(1), nullptr);
    // The descriptor and its URI live in the module, so they must not be touched after this.
    dlclose(module);
    lilv_uis_free(uis);
}

}  // namespace
