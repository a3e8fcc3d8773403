#pragma once

#include "core/common/clock.h"
#include "core/common/text_table.h"
#include "core/monitor/monitor_run.h"
#include "core/monitor/monitor_start.h"
#include "core/monitor/traffic_changes.h"
#include "core/monitor/traffic_monitor.h"
#include "ui/common/language_aware.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace corvane::ui {

class MonitorRowsModel;
class UnexpectedTopicsModel;

// The publish monitor: connects to the project's broker as a bystander, subscribes to every
// topic the project publishes and shows, row by row, whether the converter publishes on time
// and as the templates say. The connection runs on a thread of its own; the window polls it,
// so it never waits for the network. Closing the window (Close, Escape, the close box) ends the
// watch and the connection.
class TFMonitor : public QDialog, public LanguageAware {
public:
    using BrokerMonitorFactory = std::function<std::shared_ptr<core::BrokerMonitor>()>;

    TFMonitor(const core::TextTable& texts, core::Clock& clock, QWidget* parent);
    ~TFMonitor() override;

    // Makes the MQTT client of each watch; none: this build cannot watch.
    void set_broker_monitor(BrokerMonitorFactory factory) { broker_monitor_ = std::move(factory); }
    bool has_client() const { return bool(broker_monitor_); }
    // Why the project cannot be watched, in words; empty when it can.
    QString why_not(const std::filesystem::path& project_dir) const;
    // Shows the window and watches the project until the installer closes it.
    void watch(const std::filesystem::path& project_dir);

    void Set_Lang() override;
    void done(int result) override;

    // What the window shows, for the tests.
    bool running() const { return run_ != nullptr; }
    QString status_text() const;
    QString summary_text() const;
    QString detail_text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_layout();
    void build_title(QVBoxLayout* layout);
    void build_rows(QVBoxLayout* body);
    void build_details(QVBoxLayout* body);
    void build_bottom(QVBoxLayout* body);
    void start();
    void poll();
    void begin_listening();
    void feed(const std::vector<core::MonitorMessage>& messages);
    void end_watch();
    void show_status();
    void show_summary();
    void show_detail();
    // The row selected in the table; std::nullopt when none.
    std::optional<std::size_t> selected_row() const;

    const core::TextTable& texts_;
    core::Clock& clock_;
    BrokerMonitorFactory broker_monitor_;
    std::filesystem::path project_;
    bool start_pending_ = false;

    std::optional<core::MonitorStart> start_;
    QString start_failure_; // why the watch could not start
    std::unique_ptr<core::MonitorRun> run_;
    std::optional<core::MonitorReport> connected_;
    std::optional<core::MonitorReport> ended_;
    std::optional<core::TrafficMonitor> monitor_;
    core::TrafficWatch watch_;
    std::int64_t watch_start_ms_ = 0;
    std::uint64_t retained_ = 0;
    std::optional<std::size_t> detail_row_;
    std::uint64_t detail_count_ = 0;

    QLabel* L_SW_Code = nullptr;
    QLabel* L_Title = nullptr;
    QLabel* L_Status = nullptr;
    QTableView* TV_Rows = nullptr;
    MonitorRowsModel* rows_model_ = nullptr;
    QLabel* L_Detail = nullptr;
    QPlainTextEdit* M_Detail = nullptr;
    QLabel* L_Unexpected = nullptr;
    QTableView* TV_Unexpected = nullptr;
    UnexpectedTopicsModel* unexpected_model_ = nullptr;
    QLabel* L_Summary = nullptr;
    QPushButton* Btn_Close = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace corvane::ui
