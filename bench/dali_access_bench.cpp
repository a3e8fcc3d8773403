// Opening the DALI access dialog on a maximal project (64 devices, 256 rules, 250 functions)
// against filling plain QTableWidgets of the same sizes from the same parsed files, in the same
// run, and the save of both files. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include "maximal_project.h"

#include "core/dali/dali_access.h"
#include "core/shell/app_state.h"
#include "ui/dali/dali_access.h"

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

class SilentPrompter : public core::Prompter {
public:
    void error(std::string_view) override {}
    void warning(std::string_view) override {}
    void info(std::string_view) override {}
    bool ask(std::string_view) override { return false; }
    bool ask_default_no(std::string_view) override { return false; }
};

const fs::path& project_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() /
                     ("corvane-dali-bench-" + std::to_string(std::random_device{}()));
        bench::write_maximal_project(d);
        return d;
    }();
    return dir;
}

core::AppState& app_state() {
    static core::AppState state = [] {
        core::AppState s;
        s.Text_Table.Build_Text_Table();
        s.Path_Project = project_dir();
        s.files = core::Set_Files(project_dir());
        return s;
    }();
    return state;
}

// Shows a window, lets it lay out and paint, and hides it again.
void show_and_hide(QWidget& window) {
    window.show();
    QApplication::processEvents();
    window.hide();
    QApplication::processEvents();
}

// The argument is the tab shown, whose table is drawn: the devices, the rules or the functions.
void BM_OpenDialog(benchmark::State& state) {
    SilentPrompter prompter;
    core::AppState& app = app_state();
    ui::TFDALI_Access dialog(
        app.Text_Table, app.files, app.Row_Clipboard, [&app] { return core::table_options(app); },
        prompter, nullptr);
    dialog.findChild<QTabWidget*>("PC_DALI")->setCurrentIndex(static_cast<int>(state.range(0)));
    int rules = 0;
    for (auto _ : state) {
        show_and_hide(dialog);
        rules = dialog.model().dali2.rule_count();
    }
    if (rules != core::Dali2Tables::rule_rows) state.SkipWithError("the project did not load");
}

// The same three tables as plain QTableWidgets on the tabs of a dialog, filled cell by cell
// with the texts and check states of the same files, read by the same loader.
class PlainTables {
public:
    PlainTables() {
        dialog.resize(1200, 496);
        tabs = new QTabWidget(&dialog);
        tabs->setGeometry(8, 64, 1184, 384);
        const int sizes[][2] = {{64, 4}, {256, 12}, {250, 7}};
        for (const auto& size : sizes) {
            auto* table = new QTableWidget(size[0], size[1], tabs);
            tabs->addTab(table, QString());
            tables.push_back(table);
        }
    }

    void fill(const core::DaliAccess& model) {
        fill_table(tables[0], model.devices.grid(), 1);
        fill_table(tables[1], model.dali2.rules(), 1);
        fill_table(tables[2], model.dali2.functions(), 1);
    }

    QDialog dialog;
    QTabWidget* tabs = nullptr;
    std::vector<QTableWidget*> tables;

private:
    static void fill_table(QTableWidget* table, const core::Grid& grid, int first_col) {
        for (int r = 1; r < grid.row_count(); ++r) {
            for (int c = first_col; c < grid.col_count(); ++c) {
                const core::GridCell& cell = grid.cell(r, c);
                auto* item = new QTableWidgetItem(QString::fromStdString(cell.text));
                if (cell.has_check) item->setCheckState(cell.checked ? Qt::Checked : Qt::Unchecked);
                table->setItem(r - 1, c - first_col, item);
            }
        }
    }
};

void BM_FillPlainTables(benchmark::State& state) {
    PlainTables plain;
    plain.tabs->setCurrentIndex(static_cast<int>(state.range(0)));
    core::DaliAccess model;
    const core::ProjectPaths& files = app_state().files;
    for (auto _ : state) {
        if (!model.load(files.File_DALI_Access, files.File_DALI2_Access))
            state.SkipWithError("the project did not load");
        plain.fill(model);
        show_and_hide(plain.dialog);
    }
}

void BM_Save(benchmark::State& state) {
    core::DaliAccess model;
    const core::ProjectPaths& files = app_state().files;
    if (!model.load(files.File_DALI_Access, files.File_DALI2_Access))
        state.SkipWithError("the project did not load");
    const fs::path out = project_dir() / "saved";
    fs::create_directories(out);
    for (auto _ : state) {
        const core::WriteResult written =
            model.save(out / "DALI_Access.xml", out / "DALI2_Access.xml");
        if (!written) state.SkipWithError(written.reason().c_str());
    }
}

BENCHMARK(BM_OpenDialog)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillPlainTables)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Prints the usual table and remembers each benchmark's times for the ratios.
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
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            if ((run.run_type == Run::RT_Iteration && !times_.contains(name)) ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                times_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const char* tabs[] = {"Select Device", "Set Access", "Functions"};
    for (int tab = 0; tab < 3; ++tab) {
        const auto open = reporter.times_["BM_OpenDialog/" + std::to_string(tab)];
        const auto plain = reporter.times_["BM_FillPlainTables/" + std::to_string(tab)];
        if (open.real > 0 && plain.real > 0 && plain.cpu > 0) {
            std::printf("%-13s open dialog / plain tables = %.2f real, %.2f CPU (goal: at most "
                        "1.50)\n",
                        tabs[tab], open.real / plain.real, open.cpu / plain.cpu);
            // For scripts/bench: the tab, CPU times in milliseconds and their ratio.
            std::printf("RESULT dali %d %.2f %.2f %.2f\n", tab, open.cpu, plain.cpu,
                        open.cpu / plain.cpu);
        }
    }
    fs::remove_all(project_dir());
    benchmark::Shutdown();
    return 0;
}
