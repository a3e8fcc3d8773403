#pragma once

#include "core/common/text_table.h"
#include "core/mqtt/broker_test.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace corvane::ui {

// Runs one broker connection test and shows how it went. The test runs on its own thread; the
// window stays responsive, shows the time used against the time allowed, and Cancel ends the
// test at once.
class TFBrokerTest : public QDialog {
public:
    TFBrokerTest(const core::TextTable& texts, std::shared_ptr<core::BrokerClient> client,
                 core::BrokerTestRequest request, QWidget* parent);
    ~TFBrokerTest() override;

    bool running() const { return run_ != nullptr && !done_; }
    // The report as shown: the outcome line, then the lines of the publish step.
    QString result_text() const;

protected:
    void reject() override; // Cancel or the close box: cancels a running test first
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void poll();
    void finish(const core::BrokerReport& report);

    const core::TextTable& t_;
    std::shared_ptr<core::BrokerClient> client_;
    core::BrokerTestRequest request_;
    std::unique_ptr<core::BrokerTestRun> run_;
    bool done_ = false;
    QString target_; // host:port, and TLS when on
    QLabel* L_Target = nullptr;
    QLabel* L_Stage = nullptr;
    QProgressBar* PB_Progress = nullptr;
    QLabel* L_Result = nullptr;
    QPushButton* Btn_Close = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace corvane::ui
