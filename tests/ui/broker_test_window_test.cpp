// The connection test from the communication settings window: it takes the values as shown,
// runs without blocking the window, and Cancel ends it.

#include "shell_fixture.h"

#include "core/mqtt/broker_test.h"
#include "ui/commsettings/broker_test_dialog.h"
#include "ui/commsettings/pargen_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <mutex>
#include <thread>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the test until it is cancelled or its answer is due, and keeps what it was asked.
class FakeBrokerClient : public core::BrokerClient {
public:
    explicit FakeBrokerClient(core::BrokerReport answer, std::chrono::milliseconds delay)
        : answer_(std::move(answer)), delay_(delay) {}

    // The deadline argument is unnamed and unused: the wait ends on progress.cancel or after
    // delay_. answer_ comes back in both cases, so the text "Test cancelled" has to come from the
    // dialog and not from this report.
    core::BrokerReport run(const core::BrokerTestRequest& request,
                           std::chrono::steady_clock::time_point,
                           core::BrokerProgress& progress) override {
        {
            // The lock covers just the copy. Held through the wait, it would block request() until
            // the test had ended.
            const std::lock_guard lock(mutex_);
            request_ = request;
        }
        progress.stage = core::BrokerStage::connecting;
        const auto end = std::chrono::steady_clock::now() + delay_;
        // The flag is polled every 5 ms, so even a 60 s delay ends soon after Cancel.
        while (!progress.cancel && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        return answer_;
    }
    // Returns a copy made under the lock, because run() may be writing request_ on another thread.
    core::BrokerTestRequest request() {
        const std::lock_guard lock(mutex_);
        return request_;
    }

private:
    core::BrokerReport answer_;
    std::chrono::milliseconds delay_;
    // Guards request_; answer_ and delay_ are set by the constructor and not changed afterwards.
    std::mutex mutex_;
    core::BrokerTestRequest request_;
};

class BrokerTestWindowTest : public ShellTest {
protected:
    // The project gets a subscribe topic but no ParGen.xml, so the first test can tell at its end
    // whether the window wrote one.
    void SetUp() override {
        fs::create_directories(app / "PROJECTS" / "Plant");
        write_text(app / "Corvane.xml", "<Conf_Settings><lastproj><projectname>Plant</projectname>"
                                        "</lastproj></Conf_Settings>");
        write_text(app / "PROJECTS" / "Plant" / "MQTT_Set_Topic.xml",
                   "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe><row Topic=\"plant/cmd\" "
                   "QoS=\"1\"/></MQTT_Subscribe></MQTT_Set_Topic>");
    }

    // Opens the communication window, types a server, and presses Test connection; act runs
    // in the test's dialog.
    void test_from_window(std::shared_ptr<FakeBrokerClient> client, bool publish,
                          std::function<void(ui::TFBrokerTest*)> act) {
        start();
        when_modal([&](QDialog* d) {
            auto* w = static_cast<ui::TFParGen*>(d);
            w->set_broker_client([client] { return client; });
            w->findChild<QLineEdit*>("E_MQTT_Server")->setText("broker.plant");
            w->findChild<QLineEdit*>("E_MQTT_Password")->setText("pw");
            auto* button = w->findChild<QPushButton*>("Btn_MQTT_Test");
            EXPECT_TRUE(button->isVisibleTo(w));
            EXPECT_EQ(button->text(), "Test connection");
            w->findChild<QCheckBox*>("CB_MQTT_Test_Publish")->setChecked(publish);
            when_modal([&](QDialog* t) { act(static_cast<ui::TFBrokerTest*>(t)); });
            button->click();
            prompter.answers = {true}; // the typed values are thrown away
            w->reject();
        });
        click("Btn_Prm_Gen");
    }
};

TEST_F(BrokerTestWindowTest, RunsWithTheValuesShownAndCancelEndsIt) {
    // 60 s is far longer than the steps below take, so the run can end here only through the
    // Cancel click.
    auto client = std::make_shared<FakeBrokerClient>(core::BrokerReport{}, 60s);
    test_from_window(client, true, [&](ui::TFBrokerTest* t) {
        // The window keeps its events flowing while the test runs.
        QTest::qWait(150);
        EXPECT_TRUE(t->running());
        EXPECT_GT(t->findChild<QProgressBar*>("PB_Progress")->value(), 0);
        EXPECT_EQ(t->findChild<QLabel*>("L_Target")->text(), "Connecting to broker.plant:1883");
        auto* close = t->findChild<QPushButton*>("Btn_Close");
        EXPECT_EQ(close->text(), "Cancel");
        close->click();
        // No events are processed between the click and this check: running() must already be
        // false when click() returns.
        EXPECT_FALSE(t->running());
        EXPECT_EQ(t->result_text(), "Test cancelled");
        EXPECT_EQ(close->text(), "Close");
        // Once the run is over the label drops "Connecting to". Only the host was typed; the port
        // 1883 was filled in.
        EXPECT_EQ(t->findChild<QLabel*>("L_Target")->text().toStdString(), "broker.plant:1883");
        EXPECT_TRUE(t->isVisible());
        close->click();
        EXPECT_FALSE(t->isVisible());
    });
    const core::BrokerTestRequest r = client->request();
    EXPECT_EQ(r.settings.host, "broker.plant") << "the value typed, not saved";
    EXPECT_EQ(r.settings.password, "pw");
    EXPECT_TRUE(r.publish);
    EXPECT_EQ(r.settings.subscribe_topic, "plant/cmd");
    EXPECT_EQ(r.timeout, 10s);
    EXPECT_FALSE(fs::exists(app / "PROJECTS" / "Plant" / "ParGen.xml")) << "nothing is saved";
}

TEST_F(BrokerTestWindowTest, ShowsTheReportLines) {
    core::BrokerReport answer;
    answer.outcome = core::BrokerOutcome::connected;
    answer.protocol = "MQTT 3.1.1";
    // With publish_step set and no publication recorded, the report gives the "No connection
    // message published" line. The text follows the report, not the tick box, which is off here.
    answer.publish_step = true;
    answer.subscription = core::BrokerReport::Subscription::granted;
    answer.received.push_back({"plant/cmd", "on", true});
    auto client = std::make_shared<FakeBrokerClient>(answer, 50ms);
    test_from_window(client, false, [&](ui::TFBrokerTest* t) {
        // 5000 ms is an upper limit: the wait handles events and returns as soon as the 50 ms
        // answer has been taken in.
        EXPECT_TRUE(QTest::qWaitFor([t] { return !t->running(); }, 5000));
        EXPECT_EQ(t->result_text(),
                  "Connected: the broker accepted the client with MQTT 3.1.1\n"
                  "No connection message published: Publish Topic on Connection is off or its "
                  "topic is empty\n"
                  "Subscribed to the subscribe topic; messages received in 2 s: 1\n"
                  "  plant/cmd [retained]: on");
        t->findChild<QPushButton*>("Btn_Close")->click();
    });
    EXPECT_FALSE(client->request().publish);
}

// Keys on the buttons as a person uses them: Return on Test connection starts the test (it
// does not press the window's OK), and Return or keypad Enter on the focused Close closes.
class BrokerTestKeys : public BrokerTestWindowTest,
                       public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(BrokerTestKeys, EnterPressesTheFocusedButtons) {
    const Qt::Key key = GetParam();
    const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    auto client = std::make_shared<FakeBrokerClient>(core::BrokerReport{}, 0ms);
    auto tested = std::make_shared<bool>(false);
    start();
    when_modal([&](QDialog* d) {
        auto* w = static_cast<ui::TFParGen*>(d);
        w->set_broker_client([client] { return client; });
        w->findChild<QLineEdit*>("E_MQTT_Server")->setText("broker.plant");
        auto* button = w->findChild<QPushButton*>("Btn_MQTT_Test");
        // The keys go to the focused control of the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        button->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), button);
        when_modal([tested, key, keypad](QDialog* t) {
            auto* test = dynamic_cast<ui::TFBrokerTest*>(t);
            if (!test) {
                ADD_FAILURE() << "the test window did not open";
                t->reject();
                return;
            }
            *tested = true;
            EXPECT_TRUE(QTest::qWaitFor([test] { return !test->running(); }, 5000));
            EXPECT_TRUE(QTest::qWaitForWindowActive(t));
            auto* close = t->findChild<QPushButton*>("Btn_Close");
            EXPECT_EQ(QApplication::focusWidget(), close);
            QTest::keyClick(close, key, keypad);
            EXPECT_FALSE(t->isVisible()) << "Close did not close";
            if (t->isVisible()) t->reject();
        });
        QTest::keyClick(button, key, keypad);
        EXPECT_TRUE(w->isVisible()) << "the key pressed the window's OK";
        if (!w->isVisible()) return;
        prompter.answers = {true};
        w->reject();
    });
    click("Btn_Prm_Gen");
    EXPECT_TRUE(*tested);
    EXPECT_FALSE(fs::exists(app / "PROJECTS" / "Plant" / "ParGen.xml")) << "nothing is saved";
}

INSTANTIATE_TEST_SUITE_P(ReturnAndKeypadEnter, BrokerTestKeys,
                         ::testing::Values(Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& param_info) {
                             return param_info.param == Qt::Key_Return ? "Return" : "KeypadEnter";
                         });

} // namespace
} // namespace corvane::test
