// A program that outlives any wait a test makes: it runs for ten minutes unless killed. It
// writes its process id to the file named by its first argument, so the test can stop it, and
// lets go of the test runner's output so the runner never waits for it.
#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1) std::ofstream(argv[1]) << getpid() << '\n';
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    std::this_thread::sleep_for(std::chrono::minutes(10));
    return 0;
}
