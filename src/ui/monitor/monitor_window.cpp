#include "ui/monitor/monitor_window.h"

#ifdef CORVANE_HAS_BROKER
#include "broker/mosquitto_broker_monitor.h"
#endif
#include "core/common/product.h"
#include "core/common/result.h"
#include "ui/common/qt_text.h"
#include "ui/common/style.h"
#include "ui/monitor/monitor_table_model.h"
#include "ui/monitor/monitor_texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

namespace t = monitor_text;
using namespace std::chrono_literals;

namespace {

// How often the window takes the messages that came and looks at the rows' states.
constexpr int poll_ms = 50;
// Longest payload the row's details show.
constexpr int detail_payload_chars = 2000;

const QColor good_green(0, 110, 0);
const QColor bad_red(192, 0, 0);

void set_text_colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : body_text);
    label->setPalette(palette);
}

QTableView* make_table(QWidget* parent, const char* name, QAbstractTableModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    // Tab walks the window's controls, not the cells.
    view->setTabKeyNavigation(false);
    return view;
}

QLabel* make_caption(QWidget* parent, const char* name) {
    return make_label(parent, name, 0, 0, body_text, 0, true);
}

} // namespace

TFMonitor::TFMonitor(const core::TextTable& texts, core::Clock& clock, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      texts_(texts), clock_(clock) {
    setObjectName("FMonitor");
    build_layout();
    timer_ = new QTimer(this);
    timer_->setInterval(poll_ms);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
#ifdef CORVANE_HAS_BROKER
    set_broker_monitor([] { return std::make_shared<broker::MosquittoBrokerMonitor>(); });
#endif
    Set_Lang();
}

// A watch still going is cancelled by its run, which does not wait for the client.
TFMonitor::~TFMonitor() = default;

void TFMonitor::build_layout() {
    apply_window_style(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Built top to bottom, which is also the order Tab follows.
    build_title(layout);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 8);
    body->setSpacing(6);
    build_rows(body);
    build_details(body);
    build_bottom(body);
    layout->addLayout(body, 1);

    setMinimumSize(900, 520);
    resize(1100, 620);
}

void TFMonitor::build_title(QVBoxLayout* layout) {
    auto* title = new QWidget(this);
    title->setFixedHeight(64);
    L_SW_Code = make_label(title, "L_SW_Code", 16, 8, header_grey, 24);
    L_Title = make_label(title, "L_Title", 16, 42, header_grey, 0, true);
    L_SW_Code->setText(qs(core::Software_Code));
    L_SW_Code->adjustSize();
    layout->addWidget(title);
}

// The status line and the table of the publish rows.
void TFMonitor::build_rows(QVBoxLayout* body) {
    L_Status = new QLabel(this);
    L_Status->setObjectName("L_Status");
    L_Status->setWordWrap(true);
    L_Status->setTextFormat(Qt::PlainText);
    L_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Status->setMinimumHeight(2 * L_Status->fontMetrics().lineSpacing());
    body->addWidget(L_Status);

    rows_model_ = new MonitorRowsModel(texts_, clock_, this);
    TV_Rows = make_table(this, "TV_Rows", rows_model_);
    const int widths[] = {40, 260, 60, 170, 90, 60, 0, 60};
    for (int c = 0; c < MonitorRowsModel::column_count; ++c)
        if (widths[c] > 0) TV_Rows->setColumnWidth(c, widths[c]);
    // The age is the last column; the payload takes what room is left before it.
    TV_Rows->horizontalHeader()->setStretchLastSection(false);
    TV_Rows->horizontalHeader()->setSectionResizeMode(MonitorRowsModel::LastPayload,
                                                      QHeaderView::Stretch);
    connect(TV_Rows->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_detail(); });
    body->addWidget(TV_Rows, 3);
}

// Under the rows: the selected row's payloads, and the topics the project does not publish.
void TFMonitor::build_details(QVBoxLayout* body) {
    auto* lower = new QHBoxLayout;
    lower->setSpacing(12);
    auto* detail = new QVBoxLayout;
    L_Detail = make_caption(this, "L_Detail");
    detail->addWidget(L_Detail);
    M_Detail = new QPlainTextEdit(this);
    M_Detail->setObjectName("M_Detail");
    M_Detail->setReadOnly(true);
    M_Detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    M_Detail->setTabChangesFocus(true);
    detail->addWidget(M_Detail);
    lower->addLayout(detail, 3);
    auto* unexpected = new QVBoxLayout;
    L_Unexpected = make_caption(this, "L_Unexpected");
    unexpected->addWidget(L_Unexpected);
    unexpected_model_ = new UnexpectedTopicsModel(texts_, this);
    TV_Unexpected = make_table(this, "TV_Unexpected", unexpected_model_);
    TV_Unexpected->setColumnWidth(UnexpectedTopicsModel::Topic, 200);
    TV_Unexpected->setColumnWidth(UnexpectedTopicsModel::Count, 60);
    unexpected->addWidget(TV_Unexpected);
    lower->addLayout(unexpected, 2);
    body->addLayout(lower, 2);
}

// The summary line and Close.
void TFMonitor::build_bottom(QVBoxLayout* body) {
    auto* bottom = new QHBoxLayout;
    L_Summary = new QLabel(this);
    L_Summary->setObjectName("L_Summary");
    L_Summary->setWordWrap(true);
    L_Summary->setTextFormat(Qt::PlainText);
    QFont bold = L_Summary->font();
    bold.setBold(true);
    L_Summary->setFont(bold);
    bottom->addWidget(L_Summary, 1);
    Btn_Close = new QPushButton(this);
    Btn_Close->setObjectName("Btn_Close");
    Btn_Close->setIcon(deferred_icon(QStyle::SP_DialogCloseButton));
    Btn_Close->setFixedSize(110, 28);
    Btn_Close->setAutoDefault(false);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(Btn_Close, 0, Qt::AlignRight | Qt::AlignBottom);
    body->addLayout(bottom);
}

void TFMonitor::Set_Lang() {
    setWindowTitle(qs(texts_[t::title]));
    L_Title->setText(qs(texts_[t::description]));
    L_Title->adjustSize();
    L_Unexpected->setText(qs(texts_[t::unexpected]));
    set_caption(Btn_Close, qs(texts_[t::close]), qs(texts_[t::close_hint]));
    rows_model_->texts_changed();
    unexpected_model_->texts_changed();
    show_status();
    show_summary();
    show_detail();
}

QString TFMonitor::why_not(const std::filesystem::path& project_dir) const {
    if (!broker_monitor_) return qs(texts_[t::no_client]);
    const core::Result<core::MonitorStart> start = core::monitor_start(project_dir);
    if (!start) return qs(core::message_text(texts_, start.failure()));
    return {};
}

void TFMonitor::watch(const std::filesystem::path& project_dir) {
    project_ = project_dir;
    start_pending_ = true;
    exec();
}

void TFMonitor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && start_pending_) {
        start_pending_ = false;
        start();
    }
}

void TFMonitor::start() {
    start_.reset();
    start_failure_.clear();
    connected_.reset();
    ended_.reset();
    watch_ = core::TrafficWatch();
    retained_ = 0;
    rows_model_->set_expected(nullptr);
    unexpected_model_->set_monitor(nullptr);
    monitor_.reset();
    if (!broker_monitor_) {
        start_failure_ = qs(texts_[t::no_client]);
    } else if (core::Result<core::MonitorStart> start = core::monitor_start(project_); !start) {
        start_failure_ = qs(core::message_text(texts_, start.failure()));
    } else {
        start_ = std::move(*start);
        rows_model_->set_expected(&start_->rows);
        core::MonitorRequest request;
        request.settings = start_->settings;
        request.topics = core::watch_plan(start_->rows).topics;
        // No listening time: the watch lasts until the window closes or the connection ends.
        run_ = std::make_unique<core::MonitorRun>(broker_monitor_(), std::move(request));
        timer_->start();
    }
    show_status();
    show_summary();
    show_detail();
    TV_Rows->setFocus();
    poll();
}

void TFMonitor::poll() {
    if (!run_) return;
    if (!monitor_ && run_->listening()) begin_listening();
    if (monitor_) {
        feed(run_->take(0ms));
        const core::TrafficChanges changes = watch_.changes(*monitor_);
        for (const core::TrafficChanges::Row& row : changes.rows)
            rows_model_->row_changed(row.index);
        unexpected_model_->topics_changed();
        rows_model_->ages_changed();
        show_summary();
        if (const auto row = selected_row(); row && monitor_->rows()[*row].count != detail_count_)
            show_detail();
    }
    if (run_->finished()) end_watch();
}

void TFMonitor::begin_listening() {
    connected_ = run_->connected();
    monitor_.emplace(start_->rows, clock_);
    watch_start_ms_ = clock_.now_ms();
    rows_model_->set_monitor(&*monitor_);
    unexpected_model_->set_monitor(&*monitor_);
    show_status();
}

void TFMonitor::feed(const std::vector<core::MonitorMessage>& messages) {
    for (const core::MonitorMessage& m : messages) {
        // What the broker kept from before says nothing about the converter now.
        if (m.retained) {
            ++retained_;
            continue;
        }
        const core::ReceivedMessage received = core::on_clock(m, clock_);
        monitor_->receive(received);
        // Each message is looked at as it comes, so a row's state is the one it reached then.
        for (const core::TrafficChanges::Row& row : watch_.changes(*monitor_).rows)
            rows_model_->row_changed(row.index);
    }
    if (!messages.empty()) {
        const int rows = rows_model_->rowCount();
        // Counts, payloads and ages move on rows whose state stays the same.
        for (int r = 0; r < rows; ++r)
            rows_model_->row_changed(static_cast<std::size_t>(r));
    }
}

void TFMonitor::end_watch() {
    timer_->stop();
    // What came between the last take and the end still counts.
    if (monitor_) {
        feed(run_->take(0ms));
        for (const core::TrafficChanges::Row& row : watch_.changes(*monitor_).rows)
            rows_model_->row_changed(row.index);
        unexpected_model_->topics_changed();
    }
    // The run is over, so the report is ready and waiting for it takes no time.
    ended_ = run_->wait();
    rows_model_->stop_ages_at(clock_.now_ms());
    run_.reset();
    show_status();
    show_summary();
}

void TFMonitor::done(int result) {
    timer_->stop();
    if (run_) {
        // Destroying the run after the cancel lets the client end on its own thread; the window
        // closes at once.
        run_->cancel();
        run_.reset();
    }
    rows_model_->set_monitor(nullptr);
    unexpected_model_->set_monitor(nullptr);
    monitor_.reset();
    QDialog::done(result);
}

std::optional<std::size_t> TFMonitor::selected_row() const {
    const QModelIndex current = TV_Rows->selectionModel()->currentIndex();
    if (!current.isValid() || !start_) return std::nullopt;
    const auto row = static_cast<std::size_t>(current.row());
    if (row >= start_->rows.size()) return std::nullopt;
    return row;
}

void TFMonitor::show_status() {
    QStringList lines;
    QColor colour;
    if (!start_failure_.isEmpty()) {
        lines << start_failure_;
        colour = bad_red;
    } else if (start_) {
        const core::BrokerSettings& s = start_->settings;
        const std::string target = s.host + ":" + std::to_string(s.port) + (s.tls ? " (TLS)" : "");
        if (ended_ && ended_->end == core::MonitorEnd::not_connected) {
            lines << qs(core::broker_report_line(ended_->connection, texts_));
            colour = bad_red;
        } else if (ended_ && !connected_ && ended_->end == core::MonitorEnd::connection_lost) {
            // Connected, then lost before the subscriptions were answered.
            lines << qs(texts_[t::connection_lost]) + qs(ended_->lost_detail);
            colour = bad_red;
        } else if (connected_) {
            lines << qs(core::broker_report_line(connected_->connection, texts_)) + " (" +
                         qs(target) + ")";
            lines << qs(core::fill_marks(
                texts_[t::listening],
                {connected_->client_id, std::to_string(connected_->subscriptions.size())}));
            for (const core::TopicSubscription& sub : connected_->subscriptions) {
                if (sub.state == core::TopicSubscription::State::granted) continue;
                const int why = sub.state == core::TopicSubscription::State::refused ? t::refused
                                : sub.state == core::TopicSubscription::State::invalid
                                    ? t::invalid
                                    : t::no_answer;
                lines << qs(core::fill_marks(texts_[t::not_subscribed], {texts_[why], sub.topic}));
            }
            for (const std::size_t row : core::watch_plan(start_->rows).not_watchable)
                lines << qs(core::fill_marks(texts_[core::text_not_watchable_row],
                                             {std::to_string(start_->rows[row].row)}));
            if (ended_ && ended_->end == core::MonitorEnd::connection_lost) {
                lines << qs(texts_[t::connection_lost]) + qs(ended_->lost_detail);
                colour = bad_red;
            }
        } else if (ended_) {
            lines << qs(core::broker_report_line(ended_->connection, texts_));
            colour = bad_red;
        } else {
            lines << qs(core::fill_marks(texts_[t::connecting], {target}));
        }
    }
    L_Status->setText(lines.join('\n'));
    set_text_colour(L_Status, colour);
}

void TFMonitor::show_summary() {
    if (!monitor_) {
        L_Summary->clear();
        return;
    }
    const core::TrafficSummary s = monitor_->summary();
    QStringList lines;
    QColor colour;
    if (s.too_long > 0) {
        lines << qs(core::fill_marks(
            texts_[t::faults_too_long],
            {std::to_string(s.late), std::to_string(s.mismatched), std::to_string(s.too_long)}));
        colour = bad_red;
    } else if (s.late > 0 || s.mismatched > 0) {
        lines << qs(core::fill_marks(texts_[t::faults],
                                     {std::to_string(s.late), std::to_string(s.mismatched)}));
        colour = bad_red;
    } else if (s.all_seen) {
        lines << qs(texts_[t::all_seen]);
        colour = good_green;
    } else {
        lines << qs(core::fill_marks(
            texts_[t::no_fault],
            {std::to_string(s.seen), std::to_string(monitor_->rows().size() - s.not_watchable)}));
    }
    if (monitor_->unexpected_unlisted() > 0)
        lines << qs(texts_[t::unexpected]) + ": " +
                     qs(core::fill_marks(texts_[t::unlisted],
                                         {std::to_string(monitor_->unexpected_unlisted())}));
    if (retained_ > 0)
        lines << qs(core::fill_marks(texts_[t::retained], {std::to_string(retained_)}));
    if (ended_ && ended_->dropped > 0)
        lines << qs(core::fill_marks(texts_[t::dropped], {std::to_string(ended_->dropped)}));
    L_Summary->setText(lines.join('\n'));
    set_text_colour(L_Summary, colour);
}

void TFMonitor::show_detail() {
    const std::optional<std::size_t> row = selected_row();
    if (!row) {
        L_Detail->setText(qs(texts_[t::select_row]));
        M_Detail->clear();
        detail_count_ = 0;
        return;
    }
    const core::ExpectedTopic& e = start_->rows[*row];
    L_Detail->setText(qs(core::fill_marks(texts_[t::recent], {std::to_string(e.row)})));
    QStringList lines;
    lines << qs(e.topic) << qs(texts_[t::template_is]) + shown_payload(e.payload.text(), 400);
    if (!e.watchable())
        lines << qs(
            core::fill_marks(texts_[core::text_not_watchable_row], {std::to_string(e.row)}));
    const core::RowTraffic* traffic = monitor_ ? &monitor_->rows()[*row] : nullptr;
    detail_count_ = traffic ? traffic->count : 0;
    QStringList history;
    const core::PayloadSample* mismatch = nullptr;
    if (traffic) {
        for (auto it = traffic->history.rbegin(); it != traffic->history.rend(); ++it) {
            // A message taken from the queue at the start may be dated a moment before it.
            const double at =
                static_cast<double>(std::max<std::int64_t>(0, it->time_ms - watch_start_ms_)) /
                1000.0;
            const int mark = it->too_long  ? core::text_too_long_to_judge
                             : it->matches ? t::matches
                                           : t::no_match;
            history << qs(core::fill_marks(texts_[t::at_time],
                                           {utf8(QString::number(at, 'f', 1))})) +
                           "  " + qs(texts_[mark]) + "  " +
                           shown_payload(it->payload, detail_payload_chars);
            if (!it->matches && !it->too_long && !mismatch) mismatch = &*it;
        }
    }
    // The newest payload that did not match, read against the template, first: it is what the
    // installer looks for.
    if (const auto d = mismatch ? e.payload.first_difference(mismatch->payload) : std::nullopt) {
        const QString expected = d->expected.empty() ? qs(texts_[t::expects_end])
                                                     : "\"" + shown_payload(d->expected, 60) + "\"";
        const QString found =
            d->offset >= mismatch->payload.size()
                ? qs(texts_[t::payload_ends])
                : qs(core::fill_marks(
                      texts_[t::payload_has],
                      {utf8(
                          "\"" +
                          shown_payload(std::string_view(mismatch->payload).substr(d->offset), 40) +
                          "\"")}));
        lines << qs(core::fill_marks(texts_[t::difference],
                                     {std::to_string(d->offset), utf8(expected), utf8(found)}));
    }
    if (traffic && traffic->last_too_long)
        lines << qs(core::row_state_text(core::RowState::too_long, texts_)) + ": " +
                     qs(core::too_long_text(texts_));
    lines << QString() << history;
    M_Detail->setPlainText(lines.join('\n'));
}

QString TFMonitor::status_text() const {
    return L_Status->text();
}

QString TFMonitor::summary_text() const {
    return L_Summary->text();
}

QString TFMonitor::detail_text() const {
    return M_Detail->toPlainText();
}

} // namespace corvane::ui
