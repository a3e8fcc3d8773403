// The publish monitor window over a stand-in MQTT client: what the rows show as messages come
// and the clock moves, the row's details, the topics apart, the connection's end in words, and
// a close that ends the watch without waiting for the client; and the topics window's button
// that opens it.

#include "scripted_broker_monitor.h"
#include "shell_fixture.h"

#include "ui/monitor/monitor_table_model.h"
#include "ui/monitor/monitor_window.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using Col = ui::MonitorRowsModel::Column;

// Lets Qt work until done() holds; false if it never does. The bound only keeps a broken test
// from hanging.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

const char* const settings_xml = "<Par_Gen><MQTT_Server_URL>broker.plant</MQTT_Server_URL>"
                                 "<MQTT_Client_ID>hall-3</MQTT_Client_ID></Par_Gen>";
// A row that publishes on a change, with a JSON template, and one on a 2 s timer, late after
// 2 s × 1.5 + 1 s.
const char* const topics_xml =
    "<MQTT_Set_Topic><MQTT_Publish>"
    "<row Topic=\"plant/level\" Retained=\"N\" QoS=\"0\" Template=\"{&quot;v&quot;:$VALUE$}\" "
    "OnChange=\"Y\" "
    "OnCMD=\"N\" OnTimer=\"N\" Time=\"\" Channel=\"12\" Mnemonic=\"Level\"/>"
    "<row Topic=\"plant/beat\" Retained=\"N\" QoS=\"0\" Template=\"alive\" OnChange=\"N\" "
    "OnCMD=\"N\" "
    "OnTimer=\"Y\" Time=\"2000\" Channel=\"All\" Mnemonic=\"Beat\"/>"
    "</MQTT_Publish><MQTT_Subscribe><row Topic=\"plant/cmd\" QoS=\"1\"/></MQTT_Subscribe>"
    "</MQTT_Set_Topic>";

void write_project(const fs::path& dir) {
    write_text(dir / "ParGen.xml", settings_xml);
    write_text(dir / "MQTT_Set_Topic.xml", topics_xml);
}

QTableView* table(QWidget* w, const char* name) {
    return w->findChild<QTableView*>(name);
}

QString cell(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

// The details as the test reads them. A message is dated by the window's clock less the real
// time it waited in the queue (up to a poll's 50 ms, more on a loaded machine), so one sent at
// 2.0 s may read "at 1.9 s": any time from 1.0 to 2.0 s reads as "at 2.0 s" here, and every
// other time is left as shown, so a date that is plainly wrong still fails.
QString dated(const QString& details) {
    static const QRegularExpression time(QStringLiteral("at (\\d+\\.\\d) s"));
    QString out;
    qsizetype from = 0;
    for (auto it = time.globalMatch(details); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double s = m.captured(1).toDouble();
        out += details.mid(from, m.capturedStart() - from);
        out += s >= 1.0 && s <= 2.0 ? QStringLiteral("at 2.0 s") : m.captured();
        from = m.capturedEnd();
    }
    return out + details.mid(from);
}

QColor tint(QTableView* view, int row) {
    return view->model()->index(row, Col::State).data(Qt::BackgroundRole).value<QBrush>().color();
}

// The windows have no meta-object of their own, so they are told apart by their C++ type.
ui::TFMonitor* monitor_window(QWidget& main) {
    for (QDialog* d : main.findChildren<QDialog*>())
        if (auto* monitor = dynamic_cast<ui::TFMonitor*>(d)) return monitor;
    return nullptr;
}

class MonitorWindowTest : public ::testing::Test {
protected:
    TempDir project;
    core::TextTable texts;
    ManualClock clock; // moves only when a test moves it
    std::shared_ptr<ScriptedBrokerMonitor> client = std::make_shared<ScriptedBrokerMonitor>();
    std::unique_ptr<ui::TFMonitor> window;

    void SetUp() override {
        texts.Build_Text_Table();
        write_project(project.path());
        clock.now = 100'000;
        window = std::make_unique<ui::TFMonitor>(texts, clock, nullptr);
        window->set_broker_monitor([c = client] { return c; });
    }

    // Runs act while the window watches the project; a window still open is closed after.
    void watching(const std::function<void()>& act) {
        ShellTest::when_modal([&](QDialog*) {
            act();
            if (window->isVisible()) window->reject();
        });
        window->watch(project.path());
    }
    bool listening() {
        const bool ok =
            eventually([&] { return window->status_text().contains("Listening as client"); });
        if (!ok) ADD_FAILURE() << window->status_text().toStdString();
        return ok;
    }
    QTableView* rows() { return table(window.get(), "TV_Rows"); }
};

TEST_F(MonitorWindowTest, RowsShowTheirStateAndTintAsMessagesComeAndTheClockMoves) {
    watching([&] {
        ASSERT_TRUE(listening());
        EXPECT_EQ(window->status_text().toStdString(),
                  "Connected: the broker accepted the client with MQTT 3.1.1 (broker.plant:1883)\n"
                  "Listening as client hall-3-monitor-000007 to 2 topics");
        const QStringList before[] = {
            {"1", "plant/level", "12", "change", "not seen", "0", "", ""},
            {"2", "plant/beat", "All", "timer 2 s", "not seen", "0", "", ""},
        };
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < ui::MonitorRowsModel::column_count; ++c)
                EXPECT_EQ(cell(rows(), r, c), before[r][c]) << r << "," << c;
            EXPECT_FALSE(rows()->model()->index(r, Col::State).data(Qt::BackgroundRole).isValid());
        }

        client->send("plant/level", "{\"v\":5}");
        ASSERT_TRUE(eventually([&] { return cell(rows(), 0, Col::State) == "seen"; }));
        EXPECT_EQ(cell(rows(), 0, Col::Count), "1");
        EXPECT_EQ(cell(rows(), 0, Col::LastPayload), "{\"v\":5}");
        EXPECT_EQ(cell(rows(), 0, Col::Age), "0 s");
        EXPECT_EQ(tint(rows(), 0), ui::tint_seen);
        EXPECT_EQ(window->summary_text(), "No fault so far: 1 of 2 rows seen");

        // The ages follow the clock; the timer row is not late before 4 s.
        clock.now += 3000;
        EXPECT_TRUE(eventually([&] { return cell(rows(), 0, Col::Age) == "3 s"; }));
        EXPECT_EQ(cell(rows(), 1, Col::State), "not seen");
        clock.now += 1500;
        EXPECT_TRUE(
            eventually([&] { return window->summary_text() == "Faults: 1 late, 0 mismatched"; }));
        EXPECT_EQ(cell(rows(), 1, Col::State), "late");
        EXPECT_EQ(tint(rows(), 1), ui::tint_late);

        // What the broker kept from before the watch is named, not counted.
        client->send("plant/beat", "alive", true);
        EXPECT_TRUE(eventually([&] { return window->summary_text().contains("Retained"); }));
        EXPECT_EQ(window->summary_text(), "Faults: 1 late, 0 mismatched\n"
                                          "Retained messages from before the watch, not "
                                          "counted: 1");
        EXPECT_EQ(cell(rows(), 1, Col::Count), "0");

        // Late stays once reached, even when the row's messages come again.
        client->send("plant/beat", "alive");
        ASSERT_TRUE(eventually([&] { return cell(rows(), 1, Col::Count) == "1"; }));
        EXPECT_EQ(cell(rows(), 1, Col::State), "late");
    });
}

TEST_F(MonitorWindowTest, APressedRowShowsItsRecentPayloadsAndTheFirstDifference) {
    watching([&] {
        ASSERT_TRUE(listening());
        clock.now += 2000;
        // The table starts on its first row, whose details follow its messages from the start.
        client->send("plant/level", "{\"v\":2}");
        EXPECT_TRUE(eventually(
            [&] { return dated(window->detail_text()).contains("at 2.0 s  matches  {\"v\":2}"); }));
        client->send("plant/level", "{\"w\":1}");
        client->send("plant/level", "{\"v\":3}");
        ASSERT_TRUE(eventually([&] { return cell(rows(), 0, Col::Count) == "3"; }));
        // A mismatch stays, though the last payload matched.
        EXPECT_EQ(cell(rows(), 0, Col::State), "mismatched");
        EXPECT_EQ(tint(rows(), 0), ui::tint_mismatched);
        EXPECT_EQ(window->summary_text(), "Faults: 0 late, 1 mismatched");
        const auto press = [&](int row) {
            QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {},
                              rows()->visualRect(rows()->model()->index(row, Col::Topic)).center());
        };
        auto* caption = window->findChild<QLabel*>("L_Detail");
        press(1);
        EXPECT_EQ(caption->text(), "Recent payloads of row 2, newest first:");
        EXPECT_EQ(window->detail_text(), "plant/beat\nTemplate: alive\n");

        press(0);
        EXPECT_EQ(caption->text(), "Recent payloads of row 1, newest first:");
        EXPECT_EQ(dated(window->detail_text()).toStdString(),
                  "plant/level\n"
                  "Template: {\"v\":$VALUE$}\n"
                  "First difference at byte 2: the template expects \"v\":\", the payload has "
                  "\"w\":1}\"\n"
                  "\n"
                  "at 2.0 s  matches  {\"v\":3}\n"
                  "at 2.0 s  does not match  {\"w\":1}\n"
                  "at 2.0 s  matches  {\"v\":2}");

        // The details follow the row's messages as they come.
        client->send("plant/level", "{\"v\":4}");
        EXPECT_TRUE(eventually(
            [&] { return dated(window->detail_text()).contains("at 2.0 s  matches  {\"v\":4}"); }));
    });
}

// "–" and "✓" share their first byte: a difference read byte by byte would fall inside a
// character, and the window would show its broken halves.
TEST_F(MonitorWindowTest, AFirstDifferenceInsideTextBeyondAsciiIsShownInWholeCharacters) {
    write_text(
        project.path() / "MQTT_Set_Topic.xml",
        "<MQTT_Set_Topic><MQTT_Publish>"
        "<row Topic=\"plant/wert\" Retained=\"N\" QoS=\"0\" Template=\"Wert €: $VALUE$ – ✓\" "
        "OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"N\" Time=\"\" Channel=\"12\" Mnemonic=\"\"/>"
        "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    watching([&] {
        ASSERT_TRUE(listening());
        client->send("plant/wert", "Wert €: 12 - ✓");
        ASSERT_TRUE(eventually([&] { return cell(rows(), 0, Col::State) == "mismatched"; }));
        const QString details = window->detail_text();
        EXPECT_TRUE(details.contains(QString::fromUtf8(
            "First difference at byte 13: the template expects \"– ✓\", the payload has \"- "
            "✓\"")))
            << details.toStdString();
        EXPECT_FALSE(details.contains(QChar(0xFFFD))) << details.toStdString();
    });
}

// A payload past what the client hands over whole is too long to judge: its own state, tint and
// words, and neither a match nor a mismatch.
TEST_F(MonitorWindowTest, APayloadTooLongToJudgeIsShownAsSuch) {
    watching([&] {
        ASSERT_TRUE(listening());
        const std::string cut = "{\"v\":" + std::string(core::MonitorMessage::max_payload - 5, '7');
        client->send("plant/level", cut, false, true);
        ASSERT_TRUE(eventually([&] { return cell(rows(), 0, Col::Count) == "1"; }));
        EXPECT_EQ(cell(rows(), 0, Col::State).toStdString(), "too long");
        EXPECT_EQ(tint(rows(), 0), ui::tint_too_long);
        EXPECT_EQ(window->summary_text().toStdString(),
                  "Faults: 0 late, 0 mismatched, 1 too long to judge");
        const QStringList details = window->detail_text().split('\n');
        ASSERT_GE(details.size(), 5);
        EXPECT_EQ(details[2].toStdString(), "too long: longer than 256 KB, so it was not judged");
        EXPECT_TRUE(dated(details[4]).startsWith("at 0.0 s  too long to judge  {\"v\":777"))
            << details[4].toStdString();
        EXPECT_FALSE(window->detail_text().contains("First difference"));
    });
}

// A row with an empty topic, from a file written by hand: no broker takes an empty topic, so it
// is left out of the subscriptions and shown as not watchable, and the other rows are watched.
TEST_F(MonitorWindowTest, ARowWithAnEmptyTopicIsShownAsNotWatchable) {
    write_text(
        project.path() / "MQTT_Set_Topic.xml",
        std::string(topics_xml)
            .replace(std::string(topics_xml).find("</MQTT_Publish>"), 0,
                     "<row Topic=\"\" Retained=\"N\" QoS=\"0\" Template=\"alive\" OnChange=\"N\" "
                     "OnCMD=\"N\" OnTimer=\"Y\" Time=\"1000\" Channel=\"All\" Mnemonic=\"\"/>"));
    watching([&] {
        ASSERT_TRUE(listening());
        EXPECT_EQ(client->request().topics,
                  (std::vector<std::string>{"plant/level", "plant/beat"}));
        EXPECT_EQ(window->status_text().split(QChar(0x0a)).last().toStdString(),
                  "Row 3 is not watchable: its topic is empty, and no broker takes an empty topic");
        EXPECT_EQ(cell(rows(), 2, Col::State).toStdString(), "not watchable");
        EXPECT_EQ(tint(rows(), 2), ui::tint_not_watchable);
        // Its timer never makes it late, and the others are summed up without it.
        clock.now += 1500;
        client->send("plant/level", "{\"v\":1}");
        client->send("plant/beat", "alive");
        ASSERT_TRUE(eventually([&] { return cell(rows(), 1, Col::Count) == "1"; }));
        clock.now += 1500;
        EXPECT_TRUE(eventually([&] {
            return window->summary_text() == "All rows seen, every payload as its template says";
        })) << window->summary_text().toStdString();
        EXPECT_EQ(cell(rows(), 2, Col::State).toStdString(), "not watchable");
        QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {},
                          rows()->visualRect(rows()->model()->index(2, Col::Topic)).center());
        EXPECT_TRUE(window->detail_text().contains("Row 3 is not watchable"))
            << window->detail_text().toStdString();
    });
}

TEST_F(MonitorWindowTest, TopicsTheProjectDoesNotPublishAreListedApart) {
    watching([&] {
        ASSERT_TRUE(listening());
        for (const char* payload : {"x", "y\nz"})
            client->send("plant/other", payload);
        client->send("plant/level", "{\"v\":1}");
        QTableView* apart = table(window.get(), "TV_Unexpected");
        ASSERT_TRUE(eventually([&] { return apart->model()->rowCount() == 1; }));
        EXPECT_TRUE(eventually([&] { return cell(apart, 0, 1) == "2"; }));
        EXPECT_EQ(cell(apart, 0, 0), "plant/other");
        EXPECT_EQ(cell(apart, 0, 2), QString("y") + QChar(0x00B7) + "z")
            << "a line break is shown, not broken on";
        EXPECT_EQ(cell(rows(), 0, Col::Count), "1") << "the project's own row keeps its own";
        EXPECT_EQ(window->findChild<QLabel*>("L_Unexpected")->text(),
                  "Topics the project does not publish");
    });
}

TEST_F(MonitorWindowTest, AConnectionThatFailsOrIsLostIsShownInWords) {
    struct Case {
        const char* name;
        std::optional<core::BrokerOutcome> fail_with; // else connected, then cut
        std::string last_line;
        std::optional<std::string> lost_at_subscribe = {};
    };
    const Case cases[] = {
        {"refused", core::BrokerOutcome::refused,
         "Connection refused: nothing answers on this port; check the Server Port"},
        {"not authorised", core::BrokerOutcome::not_authorised,
         "Not authorised: the broker refused the Username or Password"},
        {"lost", std::nullopt, "Connection lost: the broker closed the connection"},
        {"lost before the subscriptions were answered", std::nullopt,
         "Connection lost: the broker closed the connection", "the broker closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_shared<ScriptedBrokerMonitor>();
        client->fail_with = c.fail_with;
        client->lost_at_subscribe = c.lost_at_subscribe;
        window->set_broker_monitor([cl = client] { return cl; });
        watching([&] {
            if (!c.fail_with && !c.lost_at_subscribe) {
                ASSERT_TRUE(listening());
                client->cut("the broker closed the connection");
            }
            ASSERT_TRUE(eventually([&] { return !window->running(); }));
            EXPECT_EQ(window->status_text().split('\n').last().toStdString(), c.last_line);
            const QColor shown =
                window->findChild<QLabel*>("L_Status")->palette().color(QPalette::WindowText);
            EXPECT_EQ(shown, QColor(192, 0, 0));
            EXPECT_TRUE(window->isVisible()) << "the window stays to say so";
        });
    }
}

TEST_F(MonitorWindowTest, EveryWayOfClosingEndsTheWatchWithoutWaitingForTheClient) {
    const std::pair<const char*, std::function<void(ui::TFMonitor*)>> ways[] = {
        {"Close", [](ui::TFMonitor* w) { w->findChild<QPushButton*>("Btn_Close")->click(); }},
        {"Escape", [](ui::TFMonitor* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close box", [](ui::TFMonitor* w) { w->close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        client = std::make_shared<ScriptedBrokerMonitor>();
        // A client that does not end on the cancel: the window must close all the same.
        client->hang = true;
        window->set_broker_monitor([cl = client] { return cl; });
        watching([&] {
            ASSERT_TRUE(listening());
            close(window.get());
        });
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->running());
        EXPECT_TRUE(eventually([&] { return client->saw_cancel.load(); }));
        EXPECT_FALSE(client->returned) << "the window closed while the client still ran";
        client->release();
        EXPECT_TRUE(eventually([&] { return client->returned.load(); }));
    }
}

// The Monitor button of the topics window: on for a saved project that can be watched, off with
// the reason as its hint otherwise; it opens the monitor over the project.
class MonitorButtonTest : public ShellTest {
protected:
    fs::path plant = app / "PROJECTS" / "Plant";
    void SetUp() override {
        fs::create_directories(plant);
        write_text(app / "Corvane.xml", "<Conf_Settings><lastproj><projectname>Plant</projectname>"
                                        "</lastproj></Conf_Settings>");
    }
};

TEST_F(MonitorButtonTest, TheTopicsWindowOpensTheMonitorWhenTheProjectCanBeWatched) {
    start();
    ui::TFMonitor* monitor = monitor_window(*main);
    ASSERT_NE(monitor, nullptr);
    auto client = std::make_shared<ScriptedBrokerMonitor>();
    const std::string no_rows = "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe/></MQTT_Set_Topic>";
    const std::string refused_row =
        "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\"/></MQTT_Publish>"
        "<MQTT_Subscribe/></MQTT_Set_Topic>";
    struct Case {
        const char* name;
        bool settings;
        std::string topics;
        bool has_client;
        std::string hint;
    };
    const Case cases[] = {
        {"no ParGen.xml", false, topics_xml, true,
         "The project has no ParGen.xml: set the communication (step 2) first"},
        {"no publish rows", true, no_rows, true,
         "The project publishes nothing: the MQTT topics have no publish rows"},
        {"a row the compiler refuses", true, refused_row, true,
         "The project's files cannot be read: MQTT_Set_Topic.xml: MQTT_Publish row 1: the "
         "required attribute Retained is missing"},
        {"no MQTT client in the build", true, topics_xml, false,
         "This build of the configurator has no MQTT client"},
        {"ready", true, topics_xml, true,
         "Watch what the converter publishes against the publish topics of the project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(plant / "ParGen.xml");
        if (c.settings) write_text(plant / "ParGen.xml", settings_xml);
        write_text(plant / "MQTT_Set_Topic.xml", c.topics);
        if (c.has_client)
            monitor->set_broker_monitor([client] { return client; });
        else
            monitor->set_broker_monitor({});
        bool opened = false;
        when_modal([&](QDialog* d) {
            auto* button = d->findChild<QPushButton*>("Btn_Monitor");
            EXPECT_EQ(button->text(), "Monitor");
            EXPECT_EQ(button->isEnabled(), c.hint.starts_with("Watch"));
            EXPECT_EQ(button->toolTip().toStdString(), c.hint);
            if (button->isEnabled()) {
                when_modal([&](QDialog* m) {
                    EXPECT_EQ(m, monitor);
                    opened = eventually(
                        [&] { return monitor->status_text().contains("Listening as client"); });
                    EXPECT_EQ(table(m, "TV_Rows")->model()->rowCount(), 2);
                    m->findChild<QPushButton*>("Btn_Close")->click();
                });
                button->click();
            }
            d->reject();
        });
        click("Btn_MQTT_Set_Topic");
        EXPECT_EQ(opened, c.hint.starts_with("Watch"));
    }
    const core::MonitorRequest r = client->request();
    EXPECT_EQ(r.settings.host, "broker.plant");
    EXPECT_EQ(r.topics, (std::vector<std::string>{"plant/level", "plant/beat"}));
    EXPECT_FALSE(r.listen) << "the watch lasts until the window closes";
    EXPECT_TRUE(prompter.shown.empty());
}

} // namespace
} // namespace corvane::test
