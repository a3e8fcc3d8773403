#pragma once

// Looks at and stops a process by its id, for tests that leave a program running on purpose.

namespace corvane::test {

// Whether the process with this id is still running.
bool process_running(long pid);

// Ends the process at once and, on Windows, waits until it has ended, so that its program file
// can be replaced; nothing happens when it is gone already.
void kill_process(long pid);

// The id of a process that has ended, as a crashed run leaves in the names of its leftovers:
// a child that ended at once (Windows: an id no process has).
unsigned long ended_process_id();

} // namespace corvane::test
