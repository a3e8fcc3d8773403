#include "core/monitor/monitor_start.h"

#include "core/commsettings/pargen_file.h"

namespace corvane::core {

Result<MonitorStart> monitor_start(const std::filesystem::path& project_dir) {
    const ProjectFiles files = ProjectFiles::in(project_dir);
    ParGenModel settings;
    const Result<ParLoad> loaded = settings.load(files.ParGen);
    if (!loaded) return loaded.failure().under(text_monitor_unreadable);
    if (*loaded == ParLoad::missing) return Failure(text_monitor_no_settings);
    Result<std::vector<ExpectedTopic>> rows = expected_traffic(files);
    if (!rows) return rows.failure().under(text_monitor_unreadable);
    if (rows->empty()) return Failure(text_monitor_no_rows);
    return MonitorStart{std::move(*rows), broker_settings(settings)};
}

} // namespace corvane::core
