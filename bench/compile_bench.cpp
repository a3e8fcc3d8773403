// Compile of a maximal project against a bare pugixml parse of the same four files, measured
// in the same run so that the ratio does not depend on the machine.

#include "maximal_project.h"

#include "core/common/xml_reader.h"
#include "core/image/compiler.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

const fs::path& project_dir() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("corvane-bench-" + std::to_string(std::random_device{}()));
        corvane::bench::write_maximal_project(d);
        return d;
    }();
    return dir;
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

// Prints the usual table and remembers each benchmark's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; otherwise the single run.
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !times_.contains(name)) {
                times_[name] = run.GetAdjustedRealTime();
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double compile = reporter.times_["BM_Compile"];
    const double parse = reporter.times_["BM_ParseOnly"];
    if (compile > 0 && parse > 0) {
        std::uintmax_t total = 0;
        for (const auto& entry : fs::directory_iterator(project_dir()))
            total += entry.file_size();
        std::printf(
            "\nProject files: %ju bytes\ncompile / bare parse = %.2f (goal: at most 1.50)\n", total,
            compile / parse);
    }
    fs::remove_all(project_dir());
    benchmark::Shutdown();
    return 0;
}
