// What the module calls itself. The version names the sound: the output of a
// version is frozen, and a deliberate change of the output is a new version.
#pragma once

namespace quorv {

inline constexpr const char* kModuleName = "Quorvanelith";
inline constexpr const char* kModuleAuthor = "Drelt";
inline constexpr const char* kModuleVersion = "1.0";

}  // namespace quorv
