#pragma once

// Helpers the benchmarks share.

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

namespace corvane::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

#ifndef _WIN32
// A program started with its standard output into a pipe: the caller reads out and closes it,
// then waits for pid.
struct PipedChild {
    pid_t pid = -1;
    int out = -1;
};

// Starts program with args after it (argv[0] is the program); false if it cannot be started.
inline bool spawn_piped(const std::string& program, const std::vector<std::string>& args,
                        PipedChild& child) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const bool started =
        posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (!started) {
        close(pipe_fds[0]);
        return false;
    }
    child.out = pipe_fds[0];
    return true;
}
#endif

} // namespace corvane::bench
