// The editor host's event loop as the plugins see it: timers kept on the
// steady clock and file descriptors to watch, run from the host's own wait
// (poll on Linux, MsgWaitForMultipleObjects on Windows). A callback may add
// or remove any timer or fd, its own too, while the loop runs it.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "support/editor_loop.h"

namespace quorv::test {

class HostLoop final : public EditorLoop {
public:
    using Clock = std::chrono::steady_clock;

    Id addTimer(uint32_t periodMs, std::function<void()> fire) override {
        const Id id = next_++;
        const auto period = std::chrono::milliseconds(periodMs);
        timers_[id] = {period, Clock::now() + period, std::move(fire)};
        return id;
    }
    void removeTimer(Id id) override { timers_.erase(id); }
    Id addFd(int fd, std::function<void()> ready) override {
        const Id id = next_++;
        fds_[id] = {fd, std::move(ready)};
        return id;
    }
    void removeFd(Id id) override { fds_.erase(id); }

    std::size_t timerCount() const { return timers_.size(); }
    std::size_t fdCount() const { return fds_.size(); }

    // How long the host may wait before a timer is due, at most cap.
    int msToNextTimer(int cap) const {
        const auto now = Clock::now();
        auto wait = std::chrono::milliseconds(cap);
        for (const auto& [id, timer] : timers_)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                      std::max(timer.due - now, Clock::duration(0))));
        return static_cast<int>(wait.count());
    }

    // Each due timer once; a timer that fell behind is not run again to
    // catch up, as a host's run loop coalesces missed ticks.
    void runDueTimers() {
        const auto now = Clock::now();
        std::vector<Id> due;
        for (const auto& [id, timer] : timers_)
            if (timer.due <= now) due.push_back(id);
        for (const Id id : due) {
            auto it = timers_.find(id);
            if (it == timers_.end()) continue;  // removed by an earlier callback
            it->second.due += it->second.period;
            if (it->second.due <= now) it->second.due = now + it->second.period;
            // A copy: the callback may remove its own timer, and with it the function.
            const std::function<void()> fire = it->second.fire;
            fire();
        }
    }

    std::vector<int> fds() const {
        std::vector<int> out;
        for (const auto& [id, watch] : fds_) out.push_back(watch.first);
        return out;
    }
    void fdReady(int fd) {
        std::vector<Id> ready;
        for (const auto& [id, watch] : fds_)
            if (watch.first == fd) ready.push_back(id);
        for (const Id id : ready) {
            auto it = fds_.find(id);
            if (it == fds_.end()) continue;
            const std::function<void()> call = it->second.second;
            call();
        }
    }

private:
    struct Timer {
        Clock::duration period;
        Clock::time_point due;
        std::function<void()> fire;
    };
    std::map<Id, Timer> timers_;
    std::map<Id, std::pair<int, std::function<void()>>> fds_;
    Id next_ = 1;
};

}  // namespace quorv::test
