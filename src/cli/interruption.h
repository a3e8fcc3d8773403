#pragma once

// Ctrl+C and a polite kill, for a command that cleans up after itself: the handler only notes
// the signal, and the command asks between its steps.
namespace corvane::cli {

// Catches SIGINT and SIGTERM from now on, unless the program started with the signal ignored
// (a run in the background of a shell, nohup): it stays ignored.
void catch_interruptions();

// The signal that came since, 0 for none.
int interruption();

// The exit code for it, as a shell gives a program the signal ended: 128 + its number (130 for
// SIGINT, 143 for SIGTERM).
int interrupted_exit_code();

} // namespace corvane::cli
