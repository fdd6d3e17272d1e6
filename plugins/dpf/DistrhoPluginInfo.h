// What the framework builds the VST3 and CLAP plugins as: one stereo
// effect with an editor of its own, whose processing is real-time safe and
// runs the latency it reports behind its input, with the factory presets as
// its programs, and that follows the host's tempo and song position. The
// state is the parameters' values (and the program last chosen), and the
// editor's size, the one state key of the plugin's own.
//
// The editor runs in the plugin's process and reads what the sound is
// doing from the plugin itself. The LV2 UI module (QUORVANELITH_LV2_UI) is
// the same editor beside a plugin of our own, which it reaches through the
// control ports alone: four audio ports, then one per control, as the
// framework numbers them when it adds no ports of its own.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Drelt"
#define DISTRHO_PLUGIN_NAME "Quorvanelith"
#define DISTRHO_PLUGIN_URI "urn:quorvanelith:quorvanelith"
#define DISTRHO_PLUGIN_CLAP_ID "quorvanelith.quorvanelith"
#define DISTRHO_UI_URI DISTRHO_PLUGIN_URI "#editor"

#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 0
#ifdef QUORVANELITH_LV2_UI
#define DISTRHO_PLUGIN_WANT_TIMEPOS 0
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 0
#define DISTRHO_PLUGIN_WANT_PROGRAMS 0
#define DISTRHO_PLUGIN_WANT_STATE 0
#define DISTRHO_PLUGIN_WANT_LATENCY 0
#else
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_LATENCY 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
#endif
#define DISTRHO_PLUGIN_WANT_FULL_STATE 0

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Distortion|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "distortion", "stereo"
