#include "cli/commands.h"
#include "cli/projects_folder.h"

#include "broker/mosquitto_broker_client.h"
#include "core/common/text_table.h"
#include "core/mqtt/broker_test.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

struct BrokerTestOptions {
    std::string project_dir;
    double timeout_s = 10;
    bool json = false;
    bool publish = false;
};

int run_broker_test(const BrokerTestOptions& o) {
    const fs::path dir(o.project_dir);
    if (!project_folder_or_say(dir)) return exit_failed;
    core::ParGenModel settings;
    if (const core::Result<core::ParLoad> loaded = settings.load(dir / "ParGen.xml"); !loaded) {
        std::cerr << "error: " << loaded.reason() << '\n';
        return exit_failed;
    }
    core::BrokerTestRequest request;
    request.settings = core::broker_settings(settings);
    core::add_subscription(request.settings, dir / "MQTT_Set_Topic.xml");
    request.timeout = std::chrono::milliseconds(std::lround(o.timeout_s * 1000));
    request.publish = o.publish;

    core::BrokerTestRun run(std::make_shared<broker::MosquittoBrokerClient>(), request);
    const core::BrokerReport report = run.wait();
    core::TextTable texts;
    texts.Build_Text_Table();
    const std::string line = core::broker_report_line(report, texts);
    const std::vector<std::string> publish_lines = core::broker_publish_lines(report, texts);

    if (o.json) {
        // The settings are echoed without the password and the key.
        const core::BrokerSettings& s = request.settings;
        nlohmann::ordered_json j;
        j["outcome"] = core::outcome_name(report.outcome);
        j["message"] = line;
        j["detail"] = report.detail;
        j["protocol"] = report.protocol;
        j["host"] = s.host;
        j["port"] = s.port;
        j["tls"] = s.tls;
        j["certificate_checked"] = s.tls && !report.certificate_unchecked;
        j["elapsed_ms"] = run.elapsed().count();
        if (report.publish_step) {
            nlohmann::ordered_json p;
            p["will_registered"] = report.will_registered;
            p["connection_published"] = report.connection_published;
            p["subscribe_topic"] = s.subscribe_topic;
            using Sub = core::BrokerReport::Subscription;
            p["subscription"] = report.subscription == Sub::granted     ? "granted"
                                : report.subscription == Sub::refused   ? "refused"
                                : report.subscription == Sub::no_answer ? "no_answer"
                                                                        : "no_topic";
            nlohmann::ordered_json messages = nlohmann::ordered_json::array();
            for (const core::BrokerMessage& m : report.received)
                messages.push_back(
                    {{"topic", m.topic}, {"payload", m.payload}, {"retained", m.retained}});
            p["received"] = std::move(messages);
            j["publish"] = std::move(p);
        }
        std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        std::cout << line << '\n';
        for (const std::string& l : publish_lines)
            std::cout << l << '\n';
    }
    return report.outcome == core::BrokerOutcome::connected ? exit_ok : exit_failed;
}

} // namespace

void add_broker_test_command(CLI::App& app, int& result) {
    CLI::App* cmd = app.add_subcommand(
        "broker-test", "Connect to the project's MQTT broker as the converter would and say how "
                       "it went; nothing is saved");
    // Parsing writes into the options after this function has returned, so the callback shares
    // ownership of them. result is held by reference and must outlive the parsing.
    auto o = std::make_shared<BrokerTestOptions>();
    cmd->add_option("PROJECT_DIR", o->project_dir, "The project folder")->required();
    cmd->add_option("--timeout", o->timeout_s, "Seconds the whole test may take (default 10)")
        ->check(CLI::Range(0.5, 600.0));
    cmd->add_flag("--json", o->json, "Print the result as JSON");
    cmd->add_flag("--publish", o->publish,
                  "Also publish the connection message and listen to the subscribe topic for 2 s");
    cmd->callback([o, &result] { result = run_broker_test(*o); });
}

} // namespace corvane::cli
