/*
 * Runs one broker test and shows its progress and result. The first showing creates the run, and a
 * timer then calls poll, which copies the elapsed time and stage into the widgets until the run
 * has finished. finish then stops the timer and shows the report. The button, Escape and the
 * window's close box all end in reject, which cancels while a test is running and closes the
 * dialog otherwise.
 */
#include "ui/commsettings/broker_test_dialog.h"

#include "ui/common/qt_text.h"
#include "ui/common/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace corvane::ui {

namespace {

// Texts of the connection test, in the communication settings window's block.
enum : int {
    t_title = 625,
    t_connecting = 626,
    t_publishing = 627,
    t_listening = 628,
    t_finishing = 647,
    t_close = 652,
    t_cancel = 653,
};

const QColor good_green(0, 110, 0);
const QColor bad_red(192, 0, 0);

} // namespace

TFBrokerTest::TFBrokerTest(const core::TextTable& texts, std::shared_ptr<core::BrokerClient> client,
                           core::BrokerTestRequest request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      t_(texts), client_(std::move(client)), request_(std::move(request)) {
    setObjectName("FBrokerTest");
    apply_window_style(this);
    setWindowTitle(qs(t_[t_title]));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    L_Target = new QLabel(this);
    L_Target->setObjectName("L_Target");
    // The broker the test goes to; never the user name, password or key.
    const core::BrokerSettings& s = request_.settings;
    // Host h with port 8883 and TLS gives "h:8883 (TLS)". It is kept in target_ because finish
    // shows it again without the connecting text.
    target_ = qs(s.host + ":" + std::to_string(s.port) + (s.tls ? " (TLS)" : ""));
    L_Target->setText(qs(t_[t_connecting]) + target_);
    layout->addWidget(L_Target);
    PB_Progress = new QProgressBar(this);
    PB_Progress->setObjectName("PB_Progress");
    // The bar has one step per unit of the timeout, so elapsed() must count in the same unit. With
    // a timeout of 0 Qt shows a busy bar.
    PB_Progress->setRange(0, static_cast<int>(request_.timeout.count()));
    PB_Progress->setTextVisible(false);
    layout->addWidget(PB_Progress);
    L_Stage = new QLabel(this);
    L_Stage->setObjectName("L_Stage");
    layout->addWidget(L_Stage);
    L_Result = new QLabel(this);
    L_Result->setObjectName("L_Result");
    L_Result->setWordWrap(true);
    L_Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Result->setMinimumHeight(40);
    layout->addWidget(L_Result, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Btn_Close = new QPushButton(qs(t_[t_cancel]), this);
    Btn_Close->setObjectName("Btn_Close");
    // Buttons in a dialog are auto-default, so Enter could otherwise cancel the test.
    Btn_Close->setAutoDefault(false);
    Btn_Close->setMinimumWidth(85);
    connect(Btn_Close, &QPushButton::clicked, this, &TFBrokerTest::reject);
    buttons->addWidget(Btn_Close);
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
    setMinimumWidth(460);
    resize(460, 200);
}

TFBrokerTest::~TFBrokerTest() = default; // a test still running is cancelled by its run

void TFBrokerTest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. run_ stays set after the test, so showing the dialog again does not start another.
    if (!event->spontaneous() && !run_) start();
}

void TFBrokerTest::start() {
    done_ = false;
    run_ = std::make_unique<core::BrokerTestRun>(client_, request_);
    timer_->start();
    // Fills the widgets at once, without waiting 50 ms for the first tick.
    poll();
}

void TFBrokerTest::poll() {
    if (!run_ || done_) return;
    if (run_->finished()) {
        finish(run_->wait());
        return;
    }
    // QProgressBar ignores a value above its maximum, so the time is capped, and in 64 bits before
    // the cast to int: with a maximum of 10000, 10400 shows as 10000.
    PB_Progress->setValue(
        static_cast<int>(std::min<std::int64_t>(run_->elapsed().count(), PB_Progress->maximum())));
    switch (run_->stage()) {
    case core::BrokerStage::starting:
    case core::BrokerStage::connecting:
        // L_Target already carries the connecting text during these stages.
        L_Stage->clear();
        break;
    case core::BrokerStage::publishing:
        L_Stage->setText(qs(t_[t_publishing]));
        break;
    case core::BrokerStage::listening:
        L_Stage->setText(qs(t_[t_listening]));
        break;
    case core::BrokerStage::finishing:
        L_Stage->setText(qs(t_[t_finishing]));
        break;
    }
}

void TFBrokerTest::finish(const core::BrokerReport& report) {
    // From here on poll returns at once, so the report is not overwritten by a stage text.
    done_ = true;
    timer_->stop();
    PB_Progress->setValue(PB_Progress->maximum());
    L_Stage->clear();
    L_Target->setText(target_);
    QStringList lines{qs(core::broker_report_line(report, t_))};
    for (const std::string& line : core::broker_publish_lines(report, t_))
        lines << qs(line);
    L_Result->setText(lines.join(QLatin1Char('\n')));
    QPalette pal = L_Result->palette();
    // Each outcome other than connected is shown in red.
    pal.setColor(QPalette::WindowText,
                 report.outcome == core::BrokerOutcome::connected ? good_green : bad_red);
    L_Result->setPalette(pal);
    Btn_Close->setText(qs(t_[t_close]));
    // The report can take several lines, so the window is fitted to its new text.
    adjustSize();
}

void TFBrokerTest::reject() {
    if (running()) {
        // The first press cancels; the report says so and the button becomes Close.
        run_->cancel();
        // If the run has already ended, its report appears with this same press; otherwise a later
        // timer tick brings it. The dialog stays open either way.
        poll();
        return;
    }
    QDialog::reject();
}

QString TFBrokerTest::result_text() const {
    return L_Result->text();
}

} // namespace corvane::ui
