// Compile of a maximal project against a bare pugixml parse of the same four files, measured
// in the same run so that the ratio does not depend on the machine.

#include "bench_util.h"
#include "maximal_project.h"

#include "core/common/xml_reader.h"
#include "core/image/compiler.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include <malloc.h>
#include <time.h>

namespace fs = std::filesystem;

namespace {

using corvane::bench::median;

const fs::path& project_dir() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("corvane-bench-" + std::to_string(std::random_device{}()));
        corvane::bench::write_maximal_project(d);
        return d;
    }();
    return dir;
}

// One compile and one bare parse, kept out of line so that an instruction count can be taken
// for each alone: valgrind --tool=callgrind --toggle-collect='*compile_once*' ... --count N
[[gnu::noinline]] void compile_once(const corvane::core::ProjectFiles& files) {
    auto result = corvane::core::compile_project(files);
    if (!result) std::fprintf(stderr, "compile failed: %s\n", result.reason().c_str());
    benchmark::DoNotOptimize(result);
}

[[gnu::noinline]] void parse_once(const corvane::core::ProjectFiles& files) {
    for (const fs::path& path :
         {files.ParGen, files.MQTT_Set_Topic, files.DALI_Access, files.DALI2_Access}) {
        pugi::xml_document doc;
        const auto result = doc.load_file(path.c_str(), corvane::core::xml::parse_options);
        if (!result) std::fprintf(stderr, "parse failed: %s\n", result.description());
        benchmark::DoNotOptimize(doc);
    }
}

void BM_Compile(benchmark::State& state) {
    const auto files = corvane::core::ProjectFiles::in(project_dir());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = corvane::core::compile_project(files);
        if (!result) state.SkipWithError(result.reason().c_str());
        bytes = result->bank2.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["bank2_bytes"] = static_cast<double>(bytes);
}

void BM_ParseOnly(benchmark::State& state) {
    const auto files = corvane::core::ProjectFiles::in(project_dir());
    for (auto _ : state) {
        for (const fs::path& path :
             {files.ParGen, files.MQTT_Set_Topic, files.DALI_Access, files.DALI2_Access}) {
            pugi::xml_document doc;
            const auto result = doc.load_file(path.c_str(), corvane::core::xml::parse_options);
            if (!result) state.SkipWithError(result.description());
            benchmark::DoNotOptimize(doc);
        }
    }
}

BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

// Prints the usual table and remembers each benchmark's real and CPU time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; otherwise the single run.
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if ((run.run_type == Run::RT_Iteration && !times_.contains(name)) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
    std::map<std::string, Times> times_;
};

double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A compile and a parse timed back to back, round after round, so that both sides see the
// same state of the machine (on a shared machine separate runs drift apart). Each side always
// follows the other, so neither finds its own data still in the caches, as a single compile
// on a desk would not: this gives a higher ratio than repeating each side on its own. Returns
// the median CPU time of each side and the median of the rounds' ratios.
struct Paired {
    double compile_us = 0;
    double parse_us = 0;
    double ratio = 0;
};

Paired paired_rounds(const corvane::core::ProjectFiles& files, int rounds) {
    // The room for every round's figures is taken first: a vector growing mid-run moves the
    // heap's top, after which glibc may hand pages back and take them again on every round,
    // and the rounds from then on would time page faults rather than the work.
    std::vector<double> compile;
    std::vector<double> parse;
    std::vector<double> ratio;
    compile.reserve(static_cast<std::size_t>(rounds));
    parse.reserve(static_cast<std::size_t>(rounds));
    ratio.reserve(static_cast<std::size_t>(rounds));
    for (int i = -rounds / 10; i < rounds; ++i) { // the first tenth warms the caches
        const double t0 = thread_cpu_us();
        compile_once(files);
        const double t1 = thread_cpu_us();
        parse_once(files);
        const double t2 = thread_cpu_us();
        if (i < 0) continue;
        compile.push_back(t1 - t0);
        parse.push_back(t2 - t1);
        ratio.push_back((t1 - t0) / (t2 - t1));
    }
    return {median(compile), median(parse), median(ratio)};
}

} // namespace

int main(int argc, char** argv) {
    // glibc gives the top of its heap back to the system once a large enough block at the top
    // is freed, and takes it again page by page at the next allocation. Whether a round of
    // compile and parse ends that way depends only on where the heap's top happens to lie
    // (a vector growing by a few kilobytes moves it), and rounds that do time page faults,
    // dear on a virtual machine, rather than the work: both sides then double and the ratio
    // jumps. The heap is kept instead, as in a program that has freed a large block before.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        // Runs each side a fixed number of times, for a profiler, and nothing else.
        const auto files = corvane::core::ProjectFiles::in(project_dir());
        const int n = std::max(1, std::atoi(argv[2]));
        for (int i = 0; i < n; ++i) {
            compile_once(files);
            parse_once(files);
        }
        fs::remove_all(project_dir());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--paired") == 0) {
        // Only the rounds one after the other, for comparing two builds quickly.
        const Paired paired = paired_rounds(corvane::core::ProjectFiles::in(project_dir()),
                                            std::max(1, std::atoi(argv[2])));
        std::printf("RESULT interleaved %.1f %.1f %.2f\n", paired.compile_us, paired.parse_us,
                    paired.ratio);
        fs::remove_all(project_dir());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto compile = reporter.times_["BM_Compile"];
    const auto parse = reporter.times_["BM_ParseOnly"];
    if (compile.cpu > 0 && parse.cpu > 0) {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(project_dir()))
            total += entry.file_size();
        std::printf("\nProject files: %ju bytes\n", total);
        std::printf("compile / bare parse, each repeated on its own = %.2f real, %.2f CPU (goal: at "
                    "most 1.50)\n",
                    compile.real / parse.real, compile.cpu / parse.cpu);
        const Paired paired =
            paired_rounds(corvane::core::ProjectFiles::in(project_dir()), 1000);
        std::printf("compile / bare parse, 1000 rounds one after the other = %.2f CPU (%.1f / %.1f "
                    "us)\n",
                    paired.ratio, paired.compile_us, paired.parse_us);
        // For scripts/bench: CPU times in microseconds and their ratio, both ways.
        std::printf("RESULT compile %.1f %.1f %.2f\n", compile.cpu, parse.cpu,
                    compile.cpu / parse.cpu);
        std::printf("RESULT interleaved %.1f %.1f %.2f\n", paired.compile_us, paired.parse_us,
                    paired.ratio);
    }
    fs::remove_all(project_dir());
    benchmark::Shutdown();
    return 0;
}
