// One libFuzzer program per target; CORVANE_FUZZ_TARGET names it.

#include "fuzz_entries.h"

#include <cstdio>
#include <cstdlib>

// Looks up the target that CORVANE_FUZZ_TARGET names once, runs it on each input and aborts on a
// fault, because libFuzzer saves an input that crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const corvane::fuzz::Target* const target =
        corvane::fuzz::find_target(CORVANE_FUZZ_TARGET);
    if (const corvane::fuzz::Fault fault = target->run({data, size})) {
        std::fprintf(stderr, "fuzz target %s: %s\n", target->name, fault->c_str());
        std::abort();
    }
    return 0;
}
