#include "core/check/project_check.h"

#include "core/common/number_parser.h"
#include "core/common/text_util.h"
#include "core/commsettings/pargen_check.h"
#include "core/commsettings/pargen_file.h"
#include "core/dali/dali2_tables.h"
#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/fleet/placeholder.h"
#include "core/image/compiler.h"
#include "core/image/dali_image.h"
#include "core/image/number_fields.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/mqtt/template_preview.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* pargen_file = par_gen_file::file_name;
constexpr const char* topics_file = topic_file::file_name;
constexpr const char* devices_file = device_file::file_name;
constexpr const char* dali2_name = dali2_file::file_name;

class Findings {
public:
    void error(std::string file, int row, std::string_view field, std::string code,
               std::string message) {
        add(Severity::error, std::move(file), row, std::string(field), std::move(code),
            std::move(message));
    }
    void warning(std::string file, int row, std::string_view field, std::string code,
                 std::string message) {
        add(Severity::warning, std::move(file), row, std::string(field), std::move(code),
            std::move(message));
    }
    void info(std::string file, int row, std::string_view field, std::string code,
              std::string message) {
        add(Severity::info, std::move(file), row, std::string(field), std::move(code),
            std::move(message));
    }
    std::vector<Finding> take() { return std::move(list_); }

private:
    void add(Severity severity, std::string file, int row, std::string field, std::string code,
             std::string message) {
        list_.push_back({severity, std::move(file), row, std::move(field), std::move(code),
                         std::move(message)});
    }
    std::vector<Finding> list_;
};

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A root element of another name is read as the root all the same, as every reader of
// ParGen.xml, MQTT_Set_Topic.xml and DALI_Access.xml does; a file written by hand or by another
// program may carry one, and OK writes the usual name.
void warn_root(const char* file, const std::string& found, const char* expected, Findings& out) {
    if (found == expected) return;
    out.warning(file, 0, found, "root-name-unexpected",
                "the root element is " + in_quotes(found) + " where " + in_quotes(expected) +
                    " is written: its content is read all the same, and the window writes " +
                    in_quotes(expected) + " at its next OK");
}

// ---- ParGen.xml -----------------------------------------------------------------------------

ParGenModel check_pargen(const fs::path& dir, const TextTable& texts, Findings& out) {
    ParGenModel model;
    const Result<std::optional<par_gen_file::Reading>> read = par_gen_file::load(dir / pargen_file);
    if (!read) {
        out.error(pargen_file, 0, "", "unreadable", read.reason());
        return model;
    }
    if (!*read) return model;
    warn_root(pargen_file, (*read)->root_name, par_gen_file::root_name, out);
    model.load(**read);
    if (const auto failed = first_failure(model))
        out.error(pargen_file, 0, failed->element, "settings-check", texts[failed->text]);
    return model;
}

void warn_pargen(const ParGenModel& m, bool topics_defined, Findings& out) {
    const auto empty = [&](std::string_view name) { return trim(m.value(name)).empty(); };
    if (topics_defined && empty(par::MQTT_Server_URL)) {
        out.warning(pargen_file, 0, par::MQTT_Server_URL, "mqtt-server-missing",
                    "MQTT topics are defined but the broker address is empty: the converter "
                    "connects to no broker, so nothing is published or received");
    }
    if (topics_defined && empty(par::MQTT_Client_ID)) {
        out.warning(pargen_file, 0, par::MQTT_Client_ID, "mqtt-client-id-missing",
                    "MQTT topics are defined but the client ID is empty: a broker that requires "
                    "an ID refuses the converter's connection");
    }
    if (m.flag(par::MQTT_WillFlag) && empty(par::MQTT_Will_Topic_Name)) {
        out.warning(pargen_file, 0, par::MQTT_Will_Topic_Name, "will-topic-missing",
                    "the will message is switched on but its topic is empty: the broker refuses "
                    "a will without a topic, so the converter cannot connect");
    }
    if (m.flag(par::MQTT_PublishTopicConnection) && empty(par::MQTT_Connection_Topic_Name)) {
        out.warning(pargen_file, 0, par::MQTT_Connection_Topic_Name, "connection-topic-missing",
                    "a message on connection is switched on but its topic is empty: the "
                    "converter has nowhere to publish it");
    }

    if (m.flag(par::TLS_Enable)) {
        if (m.flag(par::TLS_En_Server_Auth) && empty(par::TLS_Server_Auth_Certificate)) {
            out.warning(pargen_file, 0, par::TLS_Server_Auth_Certificate, "tls-server-cert-missing",
                        "TLS with server authentication is on but the server certificate is "
                        "empty: the converter cannot verify the broker and the connection fails");
        }
        if (m.flag(par::TLS_En_Client_Auth)) {
            for (const std::string_view name :
                 {par::TLS_Client_Auth_Certificate, par::TLS_Client_Auth_Key}) {
                if (!empty(name)) continue;
                out.warning(pargen_file, 0, name, "tls-client-auth-missing",
                            std::string("TLS with client authentication is on but ") +
                                (name == par::TLS_Client_Auth_Key ? "the client key"
                                                                  : "the client certificate") +
                                " is empty: a broker that asks for it refuses the connection");
            }
        }
    }

    // Wi-Fi: 0 access point, 1 client, 2 Wi-Fi Direct; security 0 open, 1 WPA, 2 WPA2, 3 WEP.
    // A client must name the network it joins, and a secured network needs a name and a key;
    // an open access point without a name is how a project starts and is left alone.
    const int security = m.index(par::WiFi_Secure_Type);
    const bool secured = security >= 1 && security <= 3;
    if (empty(par::WiFi_SSID) && (m.index(par::WiFi_Type) == 1 || secured)) {
        out.warning(pargen_file, 0, par::WiFi_SSID, "wifi-ssid-missing",
                    m.index(par::WiFi_Type) == 1
                        ? "the Wi-Fi network name (SSID) is empty: as a client the converter has "
                          "no network to join"
                        : "Wi-Fi security is on but the network name (SSID) is empty: no device "
                          "can find the network");
    }
    if (secured && empty(par::WiFi_PWD)) {
        static constexpr const char* names[] = {"", "WPA", "WPA2", "WEP"};
        out.warning(pargen_file, 0, par::WiFi_PWD, "wifi-password-missing",
                    std::string("Wi-Fi security is ") + names[security] +
                        " but the password is empty: no device can join the network");
    }

    const auto console = parse_int(m.value(par::DALI_CONSOLE_PORT));
    const auto wifi = parse_int(m.value(par::WiFi_Port));
    if (console && wifi && *console == *wifi) {
        out.warning(pargen_file, 0, par::DALI_CONSOLE_PORT, "port-clash",
                    "the DALI console port and the Wi-Fi port are both " +
                        std::to_string(*console) +
                        ": the converter cannot listen for both on one port");
    }
}

// ---- MQTT_Set_Topic.xml ---------------------------------------------------------------------

// Where a cell of a topic table is in the file: "section.attribute".
std::string topic_place(TopicTable table, int column) {
    return std::string(table == TopicTable::publish ? topic_file::publish_section
                                                    : topic_file::subscribe_section) +
           "." + topic_attribute(table, column);
}

std::optional<MqttTopics> check_topics(const fs::path& dir, const TextTable& texts, Findings& out) {
    const Result<std::optional<topic_file::Reading>> read = topic_file::load(dir / topics_file);
    if (!read) {
        out.error(topics_file, 0, "", "unreadable", read.reason());
        return std::nullopt;
    }
    if (!*read) return std::nullopt;
    warn_root(topics_file, (*read)->root_name, topic_file::root_name, out);
    MqttTopics topics;
    if (const Result<> loaded = topics.load(**read); !loaded) {
        out.error(topics_file, 0, "", "unreadable", loaded.reason());
        return std::nullopt;
    }
    if (const auto failed = topics.first_failure()) {
        out.error(topics_file, failed->row, topic_place(failed->table, failed->column),
                  "topic-check", topics.Controllo_dati(texts).reason());
    }
    return topics;
}

void warn_topics(const MqttTopics& topics, Findings& out) {
    const Grid& publish = topics.grid(TopicTable::publish);
    std::map<std::string, int> first_row_of;
    for (int row = 1; row <= topics.publish_count(); ++row) {
        const std::string& topic = publish.text(row, pub_col::Topic);
        if (topic.find_first_of("+#") != std::string::npos) {
            out.warning(topics_file, row, topic_place(TopicTable::publish, pub_col::Topic),
                        "publish-topic-wildcard",
                        "the publish topic " + in_quotes(topic) +
                            " holds an MQTT wildcard (+ or #): brokers refuse to publish to it");
        }
        const auto [it, first] = first_row_of.emplace(topic, row);
        if (!first) {
            out.warning(topics_file, row, topic_place(TopicTable::publish, pub_col::Topic),
                        "publish-topic-duplicate",
                        "the publish topic " + in_quotes(topic) + " is also published by row " +
                            std::to_string(it->second) +
                            ": subscribers cannot tell the two messages apart");
        }
    }
    // The same reading of a template as the template editor's preview.
    const auto keywords = [&](TopicTable table, int row, int column) {
        const std::string field = topic_place(table, column);
        const TemplatePreview preview = preview_template(topics.grid(table).text(row, column));
        for (const TemplateFinding& finding : preview.findings) {
            const std::string where = " (line " + std::to_string(finding.line) + ", column " +
                                      std::to_string(finding.column) + ")";
            if (finding.problem == TemplateProblem::unknown_keyword) {
                out.warning(topics_file, row, field, "template-unknown-keyword",
                            "the template holds " + finding.text + where +
                                ", which is not a keyword of the legend: the converter sends "
                                "it as it stands");
            } else if (finding.problem == TemplateProblem::json_invalid) {
                out.warning(topics_file, row, field, "template-invalid-json",
                            "the template looks like JSON but its payload does not parse" + where +
                                ": " + finding.text +
                                "; every consumer that reads it as JSON fails");
            }
        }
    };
    for (int row = 1; row <= topics.publish_count(); ++row) {
        keywords(TopicTable::publish, row, pub_col::InputTemplate);
        keywords(TopicTable::publish, row, pub_col::Template);
    }
    if (!trim(topics.grid(TopicTable::subscribe).text(1, sub_col::Topic)).empty()) {
        keywords(TopicTable::subscribe, 1, sub_col::InputTemplate);
        keywords(TopicTable::subscribe, 1, sub_col::Template);
    }
}

// ---- DALI_Access.xml and DALI2_Access.xml ---------------------------------------------------

using dali2_file::rule_attributes;
using dali2_file::RuleRow;
namespace fun = dali2_file::fun;

// Where a value of a DALI-2 row is: "section.attribute".
std::string dali2_place(const char* section, std::string_view attribute) {
    return std::string(section) + "." + std::string(attribute);
}
std::string function_place(fun::FunctionAttribute attribute) {
    return dali2_place(dali2_file::functions_section, dali2_file::function_attributes[attribute]);
}
std::string rule_place(dali2_file::RuleAttribute attribute) {
    return dali2_place(dali2_file::rules_section, rule_attributes[attribute]);
}

// Which of the 64 devices the device table serves, read as the compiler reads it.
std::optional<std::set<int>> served_devices(const fs::path& dir, Findings& out) {
    const Result<std::optional<device_file::Reading>> read = device_file::load(dir / devices_file);
    if (!read) {
        out.error(devices_file, 0, "", "unreadable", read.reason());
        return std::nullopt;
    }
    std::set<int> served;
    if (!*read) return served;
    warn_root(devices_file, (*read)->root_name, device_file::root_name, out);
    for (int n = 0; n < device_file::device_count; ++n) {
        if ((*read)->devices[static_cast<std::size_t>(n)].served) served.insert(n);
    }
    return served;
}

void warn_functions(const std::vector<dali2_file::FunctionRow>& functions, Findings& out) {
    const int count = static_cast<int>(functions.size());
    std::vector<int> next(static_cast<std::size_t>(count) + 1, 0);
    for (int row = 1; row <= count; ++row) {
        const auto n =
            parse_int(functions[static_cast<std::size_t>(row - 1)].text(fun::Next_Function));
        if (!n || *n == 0) continue;
        if (*n < 0 || *n > count) {
            out.warning(dali2_name, row, function_place(fun::Next_Function),
                        "function-next-missing",
                        "Next_Function " + std::to_string(*n) + " points past the last function (" +
                            std::to_string(count) +
                            "): the converter runs an empty function there and the chain ends");
            continue;
        }
        next[static_cast<std::size_t>(row)] = *n;
    }
    // A chain that comes back to a function it has run never ends; each loop is named once, at
    // its lowest row.
    std::set<int> reported;
    for (int start = 1; start <= count; ++start) {
        std::vector<int> path;
        std::set<int> seen;
        int at = start;
        while (at != 0 && !seen.count(at)) {
            seen.insert(at);
            path.push_back(at);
            at = next[static_cast<std::size_t>(at)];
        }
        if (at == 0) continue;
        const auto loop_start = std::find(path.begin(), path.end(), at);
        const std::vector<int> loop(loop_start, path.end());
        const int lowest = *std::min_element(loop.begin(), loop.end());
        if (!reported.insert(lowest).second) continue;
        std::string chain;
        const auto first = std::find(loop.begin(), loop.end(), lowest);
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const auto at_i = first - loop.begin() + static_cast<std::ptrdiff_t>(i);
            chain += std::to_string(loop[static_cast<std::size_t>(at_i) % loop.size()]) + " -> ";
        }
        chain += std::to_string(lowest);
        out.warning(dali2_name, lowest, function_place(fun::Next_Function), "function-chain-loop",
                    "the chain of functions " + chain +
                        " loops: the converter never reaches "
                        "the end of it");
    }
}

// The bytes of the data array that a rule writes, both ends included, so a rule of one byte has
// first equal to last.
struct RuleRange {
    int row;
    long long first;
    long long last;
};

void warn_rules(const std::vector<RuleRow>& rules, int function_count, const std::set<int>* served,
                bool dali2_enabled, Findings& out) {
    std::vector<RuleRange> ranges;
    int enabled = 0;
    for (int row = 1; row <= static_cast<int>(rules.size()); ++row) {
        const RuleRow& rule = rules[static_cast<std::size_t>(row - 1)];
        if (!dali2_file::rule_enabled(rule[dali2_file::Enable])) continue;
        ++enabled;
        const std::string function(rule.text(dali2_file::Function));
        const std::string_view function_trimmed = trim(function);
        if (function.find(' ') == std::string::npos && !function_trimmed.empty() &&
            function_trimmed != "0") {
            out.warning(dali2_name, row, rule_place(dali2_file::Function), "rule-function-no-blank",
                        "Function " + in_quotes(function) +
                            " has no blank after its number: the converter reads it as function "
                            "0, so the rule runs no function (write it as \"" +
                            std::string(function_trimmed) + " - ...\", as the drop-down does)");
        } else if (const std::uint32_t number = dali_rule_function(function);
                   number > static_cast<std::uint32_t>(function_count)) {
            out.warning(dali2_name, row, rule_place(dali2_file::Function), "rule-function-missing",
                        "the rule names function " + std::to_string(number) + " but only " +
                            std::to_string(function_count) +
                            " functions are defined: the rule runs an empty function");
        }

        const bool sensor = rule.text(dali2_file::DeviceSensor) == "Sensor";
        const auto channel = parse_int(rule.text(dali2_file::ChannelNumber));
        if (!sensor && served && channel && *channel >= 0 && *channel < 64 &&
            !served->count(*channel)) {
            out.warning(dali2_name, row, rule_place(dali2_file::ChannelNumber),
                        "rule-device-not-served",
                        "the rule is for the device on channel " + std::to_string(*channel) +
                            ", which the device table does not serve: the converter does not "
                            "talk to that device");
        }

        const auto position = parse_int(rule.text(dali2_file::Position));
        if (position && *position >= 0) {
            const bool two_bytes =
                sensor && parse_int(rule.text(dali2_file::NumBytes)).value_or(0) == 2;
            const RuleRange range{row, *position, *position + (two_bytes ? 1 : 0)};
            for (const RuleRange& other : ranges) {
                if (range.first > other.last || range.last < other.first) continue;
                out.warning(
                    dali2_name, row, rule_place(dali2_file::Position), "rule-position-overlap",
                    "Position " + std::to_string(range.first) + ".." + std::to_string(range.last) +
                        " overlaps rule " + std::to_string(other.row) + " (" +
                        std::to_string(other.first) + ".." + std::to_string(other.last) +
                        "): both rules write the same bytes of the data array");
                break;
            }
            ranges.push_back(range);
        }
    }
    if (enabled > 0 && !dali2_enabled) {
        out.warning(pargen_file, 0, par::DALI_ENABLE_DALI_2, "dali2-disabled",
                    std::to_string(enabled) +
                        " DALI-2 rules are enabled but DALI-2 is switched off in the "
                        "communication settings: the converter ignores them");
    }
}

void check_dali(const fs::path& dir, const TextTable& texts, const ParGenModel& settings,
                Findings& out) {
    const auto served = served_devices(dir, out);
    std::string foreign_root;
    const Result<std::optional<dali2_file::Reading>> read =
        dali2_file::load(dir / dali2_name, &foreign_root);
    if (!read) {
        // Unlike the other files, this one is found by its root's name: under another root,
        // the compile refuses it and the window does not read it.
        if (!foreign_root.empty())
            out.error(dali2_name, 0, foreign_root, "root-name-wrong", read.reason());
        else
            out.error(dali2_name, 0, "", "unreadable", read.reason());
        return;
    }
    if (!*read) return;
    const dali2_file::Reading& reading = **read;

    // The dialog's checks of OK, on the tables as the dialog would load them.
    Dali2Tables tables;
    tables.load(reading);
    if (const auto failed = tables.first_failure()) {
        const char* const section = failed->table == Dali2Table::rules
                                        ? dali2_file::rules_section
                                        : dali2_file::functions_section;
        out.error(dali2_name, failed->row,
                  dali2_place(section, dali2_attribute(failed->table, failed->column)),
                  "dali2-check", tables.Controllo_dati(texts).reason());
    }

    warn_functions(reading.functions, out);
    warn_rules(reading.rules, static_cast<int>(reading.functions.size()),
               served ? &*served : nullptr, settings.flag(par::DALI_ENABLE_DALI_2), out);
}

int file_order(const std::string& file) {
    static const std::string order[] = {pargen_file, topics_file, devices_file, dali2_name};
    for (int i = 0; i < 4; ++i)
        if (file == order[i]) return i;
    return 4;
}

} // namespace

const char* severity_name(Severity severity) {
    switch (severity) {
    case Severity::error:
        return "error";
    case Severity::warning:
        return "warning";
    case Severity::info:
        break;
    }
    return "info";
}

std::vector<Finding> check_project(const fs::path& dir, const TextTable& texts) {
    Findings out;
    const ParGenModel settings = check_pargen(dir, texts, out);
    const auto topics = check_topics(dir, texts, out);
    const bool topics_defined =
        topics && (topics->publish_count() > 0 ||
                   !trim(topics->grid(TopicTable::subscribe).text(1, sub_col::Topic)).empty());
    warn_pargen(settings, topics_defined, out);
    if (topics) warn_topics(*topics, out);
    check_dali(dir, texts, settings, out);

    // A template: each placeholder is named, and the compile reads it as it stands.
    const Result<std::vector<fleet::Placeholder>> placeholders = fleet::find_placeholders(dir);
    const bool is_template = placeholders && !placeholders->empty();
    if (is_template) {
        for (const fleet::Placeholder& p : *placeholders) {
            out.info(p.file, p.row, p.field, "placeholder",
                     "the placeholder ${" + p.name +
                         "} is filled in for each project made from this template");
        }
    }

    // The compile's own reading tells which numbers the images hold other than typed.
    std::vector<NarrowedValue> narrowed;
    const CompileResult compiled =
        compile_project(ProjectFiles::in(dir), &narrowed,
                        is_template ? PlaceholderRule::read_as_typed : PlaceholderRule::refuse);
    // What a placeholder makes the compile refuse (a QoS it cannot read) is the made project's
    // to say, once the value is in.
    if (!compiled && !is_template) out.error("", 0, "", "compile", compiled.reason());
    for (const NarrowedValue& value : narrowed) {
        out.error(std::string(value.field->file), value.row, value.field->place(), "value-narrowed",
                  narrowed_message(value));
    }

    std::vector<Finding> findings = out.take();
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return file_order(a.file) < file_order(b.file);
    });
    return findings;
}

} // namespace corvane::core
