// What a host's event loop lends a plugin's editor: timers, and on Linux
// file descriptors to watch. The VST3 host's run loop and the CLAP host's
// timer and fd extensions both stand on it, so one loop in the host program
// serves both formats. Every callback runs on the host's main thread, from
// the loop, never from inside the call that registered it.
#pragma once

#include <cstdint>
#include <functional>

namespace quorv::test {

class EditorLoop {
public:
    using Id = uint32_t;  // never 0
    // Calls fire every periodMs until removed; a callback may remove its own
    // timer or any other.
    virtual Id addTimer(uint32_t periodMs, std::function<void()> fire) = 0;
    virtual void removeTimer(Id id) = 0;
    // Calls ready whenever fd can be read (or has hung up) until removed.
    virtual Id addFd(int fd, std::function<void()> ready) = 0;
    virtual void removeFd(Id id) = 0;

protected:
    ~EditorLoop() = default;
};

}  // namespace quorv::test
