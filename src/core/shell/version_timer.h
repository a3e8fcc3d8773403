#pragma once

#include <cstdint>

namespace corvane::core {

// When the next version check is due, counted on the program's clock: the first check a minute
// after the timer is switched on, the following ones every two hours.
class VersionTimer {
public:
    static constexpr int first_interval_ms = 60000;
    static constexpr int later_interval_ms = 7200000;

    bool enabled() const { return enabled_; }
    int interval_ms() const { return interval_ms_; }

    // Starts counting a whole interval from now. A timer already on goes on counting, so
    // confirming the options again does not put the next check off.
    void enable(std::int64_t now) {
        if (enabled_) return;
        enabled_ = true;
        due_at_ = now + interval_ms_;
    }
    void disable() { enabled_ = false; }
    // Takes effect from the next time the timer is switched on.
    void set_interval(int ms) { interval_ms_ = ms; }

    bool due(std::int64_t now) const { return enabled_ && now >= due_at_; }
    // Milliseconds until the check is due; 0 when it is due already.
    std::int64_t remaining_ms(std::int64_t now) const { return due_at_ > now ? due_at_ - now : 0; }

private:
    bool enabled_ = false;
    int interval_ms_ = first_interval_ms;
    std::int64_t due_at_ = 0;
};

} // namespace corvane::core
