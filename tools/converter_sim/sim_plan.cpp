#include "sim_plan.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/image/bank_inspect.h"
#include "core/image/compiler.h"
#include "core/image/mqtt_image.h"
#include "core/monitor/payload_template.h"
#include "core/mqtt/template_preview.h"

#include <span>
#include <stdexcept>

namespace corvane::tools {

namespace fs = std::filesystem;
namespace layout = core::mqtt_layout;

namespace {

// A project folder holds its banks in bin/; any other folder is taken to hold them itself.
fs::path bank_file(const fs::path& folder, int bank) {
    std::error_code ec;
    const fs::path in_project = core::bank_path(folder, bank);
    if (fs::exists(in_project.parent_path(), ec)) return in_project;
    return folder / in_project.filename();
}

const std::string& text(const core::InspectNode& node, std::string_view key) {
    return node.at(key).as_text();
}

std::int64_t number(const core::InspectNode& node, std::string_view key) {
    return node.at(key).as_integer();
}

bool flag(const core::InspectNode& node, std::string_view key) {
    return number(node, key) != 0;
}

// The connection as the converter makes it from bank 2; --host and --port take the place of
// the bank's address (and the TLS name check follows the host given).
core::BrokerSettings broker_of(const core::InspectNode& bank2, const SimOptions& options) {
    const core::InspectNode& connect = bank2.at("Connect_Data");
    const core::InspectNode& will = connect.at("Will");
    const core::InspectNode& onconnect = bank2.at("onconnect");
    core::BrokerSettings s;
    s.host = options.host ? *options.host : text(bank2, "Server_Address");
    s.port = options.port ? *options.port : static_cast<int>(number(bank2, "Server_Port"));
    s.client_id = text(connect, "ClientID");
    s.username = text(connect, "Username");
    s.password = text(connect, "Password");
    s.keep_alive = static_cast<int>(number(connect, "KeepAliveInterval"));
    s.clean_session = flag(connect, "CleanSession");
    s.will = flag(connect, "WillFlag");
    s.will_topic = text(will, "TopicName");
    s.will_message = text(will, "WillMessage");
    s.will_qos = static_cast<int>(number(will, "QoS"));
    s.will_retained = flag(will, "Retained");
    s.publish_on_connect = flag(bank2, "onconnectFlag");
    s.connection_topic = text(onconnect, "topicName");
    s.connection_message = text(onconnect, "conn_message");
    s.connection_retained = flag(onconnect, "reteined");
    s.tls = flag(bank2, "TLS_Flag");
    s.tls_server_auth = flag(bank2, "TLS_Server_Authentication");
    s.server_certificate = text(bank2, "TLS_Server_Cert");
    s.tls_client_auth = flag(bank2, "TLS_Client_Authentication");
    s.client_certificate = text(bank2, "TLS_Client_Cert");
    s.client_key = text(bank2, "TLS_Client_Key");
    s.client_key_password = text(bank2, "TLS_Client_Key_Pass");
    return s;
}

std::string row_name(int row) {
    return "row " + std::to_string(row);
}

// Every row the options name must be in the table; --late needs a timer to slow down.
bool rows_exist(const SimOptions& options, const core::InspectNode& table, PlanRefusal& refusal) {
    const std::size_t count = table.items().size();
    const auto check = [&](const std::set<int>& rows, const char* option) {
        for (const int row : rows) {
            if (row < 1 || static_cast<std::size_t>(row) > count) {
                refusal = {2, std::string(option) + " " + std::to_string(row) +
                                  ": the publish table has " + std::to_string(count) +
                                  (count == 1 ? " row" : " rows")};
                return false;
            }
        }
        return true;
    };
    if (!check(options.skip, "--skip") || !check(options.late, "--late") ||
        !check(options.broken, "--break"))
        return false;
    for (const int row : options.late) {
        const core::InspectNode& item = table.at(static_cast<std::size_t>(row - 1));
        if ((number(item, "Options") & layout::option_on_timer) == 0) {
            refusal = {2, "--late " + std::to_string(row) + ": the row is not sent on a timer"};
            return false;
        }
    }
    return true;
}

SimRow row_of(const core::InspectNode& item, int row, const SimOptions& options,
              std::vector<std::string>& notes) {
    SimRow r;
    r.row = row;
    r.topic = text(item, "Publish_Topic");
    r.qos = static_cast<int>(number(item, "QoS"));
    r.retained = flag(item, "Retained");
    const std::int64_t flags = number(item, "Options");
    r.on_command = (flags & layout::option_on_command) != 0;
    const std::string& stored = text(item, "Output_Template");
    r.payload = core::preview_template(stored).payload;
    if (options.broken.contains(row)) {
        if (std::optional<std::string> broken = broken_payload(stored, r.payload))
            r.payload = std::move(*broken);
        else
            notes.push_back(row_name(row) + ": every payload matches its template \"" + stored +
                            "\", so --break leaves it as it is");
    }
    if (flags & layout::option_on_timer) {
        const auto period = static_cast<std::uint32_t>(number(item, "Timer"));
        if (period == 0)
            notes.push_back(row_name(row) +
                            ": its timer period is 0, so it is not sent on a timer");
        r.period_ms = options.late.contains(row) ? period * 3 : period;
    }
    if (!r.on_command && r.period_ms == 0)
        notes.push_back(row_name(row) + " (" + r.topic + "): " +
                        ((flags & layout::option_on_change) ? "sent on a change only"
                                                            : "sent neither on a timer nor on a "
                                                              "command") +
                        ", so never here");
    return r;
}

// Reads and decodes bank n; a file that is missing, unreadable or invalid is the reason.
std::optional<core::InspectNode> decoded(const fs::path& folder, int bank,
                                         const core::InspectOptions& options,
                                         PlanRefusal& refusal) {
    const fs::path file = bank_file(folder, bank);
    const core::Result<core::FileBytes> bytes = core::read_file_bytes(file);
    if (!bytes) {
        refusal = {1, core::utf8_from_path(file) + ": " + bytes.reason()};
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data.get());
    core::InspectResult tree =
        core::inspect_bank(bank, std::span<const std::uint8_t>(data, bytes->size), options);
    if (!tree) {
        refusal = {1, core::utf8_from_path(file) + ": " + tree.reason()};
        return std::nullopt;
    }
    return std::move(*tree);
}

} // namespace

std::optional<std::string> broken_payload(const std::string& stored_template,
                                          const std::string& sample) {
    const core::PayloadTemplate matcher(stored_template);
    for (std::size_t i = 0; i < sample.size(); ++i) {
        std::string candidate = sample;
        candidate[i] = candidate[i] == '#' ? '!' : '#';
        if (!matcher.matches(candidate)) return candidate;
    }
    if (!matcher.matches("")) return std::string();
    return std::nullopt;
}

std::optional<SimPlan> make_plan(const SimOptions& options, PlanRefusal& refusal) {
    const fs::path bin = bank_file(options.banks, 1).parent_path();
    std::error_code ec;
    if (fs::exists(bin / core::incomplete_set_marker, ec)) {
        refusal = {1, "the bank files in " + core::utf8_from_path(bin) +
                          " may not belong together (" + std::string(core::incomplete_set_marker) +
                          " is there: their write was interrupted); compile the project again"};
        return std::nullopt;
    }
    // The stand-in needs the password and the key as stored; it never prints them.
    core::InspectOptions secrets;
    secrets.show_secrets = true;
    if (!decoded(options.banks, 1, {}, refusal)) return std::nullopt;
    std::optional<core::InspectNode> bank2 = decoded(options.banks, 2, secrets, refusal);
    if (!bank2) return std::nullopt;
    if (!decoded(options.banks, 3, {}, refusal)) return std::nullopt;

    try {
        SimPlan plan;
        plan.broker = broker_of(*bank2, options);
        for (const core::InspectNode& item : bank2->at("subscriptions").items())
            plan.subscriptions.push_back(
                {text(item, "Topic_Filter"), static_cast<int>(number(item, "QoS"))});
        const core::InspectNode& table = bank2->at("publish_topics");
        if (!rows_exist(options, table, refusal)) return std::nullopt;
        plan.table_rows = table.items().size();
        for (std::size_t i = 0; i < table.items().size(); ++i) {
            const int row = static_cast<int>(i + 1);
            if (options.skip.contains(row)) continue;
            plan.rows.push_back(row_of(table.at(i), row, options, plan.notes));
        }
        return plan;
    } catch (const std::exception& e) {
        // The decoder always names these fields; a tree without them is a fault of ours.
        refusal = {1, "bank 2 lacks a field the stand-in reads: " + std::string(e.what())};
        return std::nullopt;
    }
}

} // namespace corvane::tools
