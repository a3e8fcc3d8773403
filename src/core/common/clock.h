#pragma once

#include <cstdint>

namespace corvane::core {

// Time as the program's waits see it. The real clock reads the system's monotonic time and
// really pauses; tests pass one that runs ahead, so a wait of minutes takes milliseconds. The
// wait for the updater uses the clock from a thread of its own while the interface thread may
// read it too, so a clock allows use from more than one thread.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary start, never going back.
    virtual std::int64_t now_ms() = 0;
    // Pauses for about this many milliseconds.
    virtual void pause_ms(int ms) = 0;
};

} // namespace corvane::core
