// What the framework builds the VST3 and CLAP plugins as: one stereo
// effect with no editor, whose processing is real-time safe and runs the
// latency it reports behind its input, with the factory presets as its
// programs, and that follows the host's tempo and song position. The state is the parameters' values (and
// the program last chosen); the framework offers CLAP's state extension only
// to a plugin that wants state, and this one has no state keys of its own.
#pragma once

#define DISTRHO_PLUGIN_BRAND "Drelt"
#define DISTRHO_PLUGIN_NAME "Quorvanelith"
#define DISTRHO_PLUGIN_URI "urn:quorvanelith:quorvanelith"
#define DISTRHO_PLUGIN_CLAP_ID "quorvanelith.quorvanelith"

#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 0
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 0
#define DISTRHO_PLUGIN_WANT_LATENCY 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Distortion|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "distortion", "stereo"
