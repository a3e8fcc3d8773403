#include "ui/monitor/monitor_table_model.h"

#include "core/common/result.h"
#include "core/monitor/traffic_changes.h"
#include "ui/common/qt_text.h"
#include "ui/monitor/monitor_texts.h"

#include <QBrush>

namespace corvane::ui {

namespace t = monitor_text;

namespace {

// Longest payload a table cell shows; the row's details show more.
constexpr int cell_payload_chars = 200;

QString filled(const core::TextTable& texts, int number, const std::vector<std::string>& values) {
    return qs(core::fill_marks(texts[number], values));
}

QString triggers(const core::ExpectedTopic& e, const core::TextTable& texts) {
    QStringList parts;
    if (e.on_change) parts << qs(texts[t::on_change]);
    if (e.on_cmd) parts << qs(texts[t::on_cmd]);
    if (e.on_timer)
        parts << filled(
            texts, t::on_timer,
            {utf8(QString::number(static_cast<double>(e.period_ms) / 1000.0, 'g', 10))});
    return parts.isEmpty() ? qs(texts[t::never]) : parts.join(", ");
}

} // namespace

QColor state_tint(core::RowState state) {
    switch (state) {
    case core::RowState::seen:
        return tint_seen;
    case core::RowState::late:
        return tint_late;
    case core::RowState::mismatched:
        return tint_mismatched;
    case core::RowState::too_long:
        return tint_too_long;
    case core::RowState::not_watchable:
        return tint_not_watchable;
    case core::RowState::not_seen:
        break;
    }
    return {};
}

QString state_text(core::RowState state, const core::TextTable& texts) {
    return qs(core::row_state_text(state, texts));
}

QString shown_payload(std::string_view payload, int max) {
    QString text = qs(payload);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar(0x00B7);
    if (text.size() > max) {
        text.truncate(max);
        // Never split a character of two UTF-16 units.
        if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
        text += QChar(0x2026);
    }
    return text;
}

MonitorRowsModel::MonitorRowsModel(const core::TextTable& texts, core::Clock& clock,
                                   QObject* parent)
    : QAbstractTableModel(parent), texts_(texts), clock_(clock) {}

void MonitorRowsModel::set_expected(const std::vector<core::ExpectedTopic>* rows) {
    beginResetModel();
    expected_ = rows;
    monitor_ = nullptr;
    stopped_at_.reset();
    endResetModel();
}

void MonitorRowsModel::set_monitor(const core::TrafficMonitor* monitor) {
    // The rows stay the same, so the view keeps its current row and selection.
    monitor_ = monitor;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, column_count - 1));
}

void MonitorRowsModel::row_changed(std::size_t index) {
    const int row = static_cast<int>(index);
    emit dataChanged(this->index(row, 0), this->index(row, column_count - 1));
}

bool MonitorRowsModel::ages_changed() {
    const std::int64_t second = now_ms() / 1000;
    if (second == ages_second_ || rowCount() == 0) return false;
    ages_second_ = second;
    emit dataChanged(index(0, Age), index(rowCount() - 1, Age), {Qt::DisplayRole});
    return true;
}

void MonitorRowsModel::texts_changed() {
    emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, column_count - 1));
}

std::int64_t MonitorRowsModel::now_ms() const {
    return stopped_at_ ? *stopped_at_ : clock_.now_ms();
}

int MonitorRowsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !expected_) return 0;
    return static_cast<int>(expected_->size());
}

int MonitorRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

core::RowState MonitorRowsModel::state_of(std::size_t row) const {
    if (monitor_) return monitor_->state(row);
    return (*expected_)[row].watchable() ? core::RowState::not_seen : core::RowState::not_watchable;
}

QString MonitorRowsModel::age_text(std::size_t row) const {
    if (!monitor_) return {};
    const core::RowTraffic& r = monitor_->rows()[row];
    if (!r.last_ms) return {};
    const std::int64_t age = std::max<std::int64_t>(0, now_ms() - *r.last_ms) / 1000;
    return filled(texts_, t::seconds, {std::to_string(age)});
}

QString MonitorRowsModel::cell_text(std::size_t row, int column) const {
    const core::ExpectedTopic& e = (*expected_)[row];
    const core::RowTraffic* traffic = monitor_ ? &monitor_->rows()[row] : nullptr;
    switch (column) {
    case N:
        return QString::number(e.row);
    case Topic:
        return qs(e.topic);
    case Channel:
        return qs(core::channel_name(e.channel));
    case Trigger:
        return triggers(e, texts_);
    case State:
        return state_text(state_of(row), texts_);
    case Count:
        return QString::number(traffic ? traffic->count : 0);
    case LastPayload:
        return traffic && traffic->count > 0
                   ? shown_payload(traffic->last_payload, cell_payload_chars)
                   : QString();
    case Age:
        return age_text(row);
    default:
        return {};
    }
}

QVariant MonitorRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !expected_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= expected_->size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell_text(row, index.column());
    case Qt::ToolTipRole:
        // The whole payload (up to a screenful) of a cell that cuts it.
        if (index.column() == LastPayload && monitor_)
            return shown_payload(monitor_->rows()[row].last_payload, 2000);
        return {};
    case Qt::BackgroundRole: {
        const QColor tint = state_tint(state_of(row));
        return tint.isValid() ? QVariant(QBrush(tint)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        if (index.column() == N || index.column() == Count || index.column() == Age)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant MonitorRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= column_count) return {};
    return qs(texts_[t::header_n + section]);
}

UnexpectedTopicsModel::UnexpectedTopicsModel(const core::TextTable& texts, QObject* parent)
    : QAbstractTableModel(parent), texts_(texts) {}

void UnexpectedTopicsModel::set_monitor(const core::TrafficMonitor* monitor) {
    beginResetModel();
    monitor_ = monitor;
    shown_rows_ = monitor ? static_cast<int>(monitor->unexpected().size()) : 0;
    endResetModel();
}

void UnexpectedTopicsModel::topics_changed() {
    if (!monitor_) return;
    const int now = static_cast<int>(monitor_->unexpected().size());
    if (now > shown_rows_) {
        beginInsertRows({}, shown_rows_, now - 1);
        shown_rows_ = now;
        endInsertRows();
    }
    if (shown_rows_ > 0) emit dataChanged(index(0, 0), index(shown_rows_ - 1, column_count - 1));
}

void UnexpectedTopicsModel::texts_changed() {
    emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}

int UnexpectedTopicsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_rows_;
}

int UnexpectedTopicsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant UnexpectedTopicsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !monitor_ || index.row() >= shown_rows_) return {};
    const core::UnexpectedTopic& u = monitor_->unexpected()[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == Count)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case Topic:
        return qs(u.topic);
    case Count:
        return QString::number(u.count);
    case LastPayload:
        return shown_payload(u.last_payload, role == Qt::ToolTipRole ? 2000 : cell_payload_chars);
    default:
        return {};
    }
}

QVariant UnexpectedTopicsModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static constexpr int headers[column_count] = {t::header_n + MonitorRowsModel::Topic,
                                                  t::header_n + MonitorRowsModel::Count,
                                                  t::header_n + MonitorRowsModel::LastPayload};
    if (section < 0 || section >= column_count) return {};
    return qs(texts_[headers[section]]);
}

} // namespace corvane::ui
