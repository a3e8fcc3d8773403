#pragma once

#include "core/common/clock.h"
#include "core/common/text_table.h"
#include "core/monitor/traffic_monitor.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The tints of the row states: a row not seen yet keeps the table's own background.
inline const QColor tint_seen(214, 240, 214);
inline const QColor tint_late(255, 224, 160);
inline const QColor tint_mismatched(248, 200, 200);
inline const QColor tint_too_long(226, 212, 240);
inline const QColor tint_not_watchable(222, 222, 222);

// The background of a row in this state; invalid for a row not seen.
QColor state_tint(core::RowState state);
// The state in the installer's words.
QString state_text(core::RowState state, const core::TextTable& texts);

// A payload as one line of plain text: control characters shown as "·", anything past max
// characters cut with "…".
QString shown_payload(std::string_view payload, int max);

// The publish rows of a watch, one line each. Before the watch is listening only the rows the
// project expects are known, all not seen; from then on the TrafficMonitor tells.
class MonitorRowsModel : public QAbstractTableModel {
public:
    enum Column { N, Topic, Channel, Trigger, State, Count, LastPayload, Age, column_count };

    MonitorRowsModel(const core::TextTable& texts, core::Clock& clock, QObject* parent);

    // The rows to show; the vector must outlive the model's use of it.
    void set_expected(const std::vector<core::ExpectedTopic>* rows);
    // The monitor of the rows once listening; nullptr when the watch is over and it is let go.
    void set_monitor(const core::TrafficMonitor* monitor);
    // Stops the ages at this time, where the watch ended; std::nullopt: the clock's time.
    void stop_ages_at(std::optional<std::int64_t> at_ms) { stopped_at_ = at_ms; }

    void row_changed(std::size_t index);
    // Repaints the ages, which move with the clock; true when one of them shows another text.
    bool ages_changed();
    void texts_changed();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString cell_text(std::size_t row, int column) const;
    QString age_text(std::size_t row) const;
    // Before listening, what the rows alone tell: not seen, or not watchable.
    core::RowState state_of(std::size_t row) const;
    std::int64_t now_ms() const;

    const core::TextTable& texts_;
    core::Clock& clock_;
    const std::vector<core::ExpectedTopic>* expected_ = nullptr;
    const core::TrafficMonitor* monitor_ = nullptr;
    std::optional<std::int64_t> stopped_at_;
    std::int64_t ages_second_ = -1; // the whole second the ages were last shown for
};

// The topics the project does not publish that messages came on.
class UnexpectedTopicsModel : public QAbstractTableModel {
public:
    enum Column { Topic, Count, LastPayload, column_count };

    UnexpectedTopicsModel(const core::TextTable& texts, QObject* parent);

    void set_monitor(const core::TrafficMonitor* monitor);
    // Retakes the list after topics were added or their counts moved.
    void topics_changed();
    void texts_changed();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const core::TextTable& texts_;
    const core::TrafficMonitor* monitor_ = nullptr;
    int shown_rows_ = 0;
};

} // namespace corvane::ui
