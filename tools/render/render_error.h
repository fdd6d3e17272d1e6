// The one way the render tool reports a failure: a message for stderr and
// the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace quorv::render {

enum ExitStatus : int {
    kExitOk = 0,
    kExitRuntime = 1,  // the work failed: input, module, output
    kExitUsage = 2,    // the command line or a preset asks for something invalid
};

class RenderError : public std::runtime_error {
public:
    RenderError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline RenderError usageError(const std::string& message) { return RenderError(kExitUsage, message); }
inline RenderError runtimeError(const std::string& message) { return RenderError(kExitRuntime, message); }

}  // namespace quorv::render
