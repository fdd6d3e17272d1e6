// What the module calls itself. The version names the sound: the output of a
// version is frozen, and a deliberate change of the output is a new version.
#pragma once

namespace quorv {

inline constexpr const char* kModuleName = "Quorvanelith";
inline constexpr const char* kModuleAuthor = "Drelt";
inline constexpr const char* kModuleVersion = "1.0";
// What hosts show of the effect beside its name.
inline constexpr const char* kModuleDescription =
    "A lo-fi tape-and-digital degradation effect: stutter, warble, flutter and drift, a dark ghost echo, "
    "dropouts, sample-rate and bit reduction, hiss and crackle, drive and tone.";

}  // namespace quorv
