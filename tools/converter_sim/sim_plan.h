#pragma once

#include "core/mqtt/broker_test.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::tools {

// What the command line asks of the stand-in converter.
struct SimOptions {
    std::filesystem::path banks; // a project folder (its bin/ is read) or a folder of bank files
    std::optional<std::string> host;  // instead of the bank's Server_Address
    std::optional<int> port;          // instead of the bank's Server_Port
    std::set<int> skip, late, broken; // rows of the publish table, from 1
    std::optional<int> seconds;       // run that long, then disconnect
};

// One row of the publish table as the stand-in sends it.
struct SimRow {
    int row = 0; // from 1, in table order
    std::string topic;
    std::string payload; // the template with the legend's samples, or the broken payload
    int qos = 0;
    bool retained = false;
    bool on_command = false;
    // The send period in milliseconds (tripled for a late row); 0: no timer.
    std::uint32_t period_ms = 0;
};

struct SimSubscription {
    std::string topic;
    int qos = 0;
};

// Everything the session needs: the connection, as the converter makes it from bank 2, the
// subscriptions and the rows that are sent (skipped rows are left out).
struct SimPlan {
    core::BrokerSettings broker; // subscribe_topic unused: see subscriptions
    std::vector<SimSubscription> subscriptions;
    std::vector<SimRow> rows;
    std::size_t table_rows = 0; // in the bank's publish table, skipped ones included
    // Said once at the start: rows that never send, payloads that cannot be broken.
    std::vector<std::string> notes;
};

// Why there is no plan: 1 when the bank files cannot be read or decoded, 2 when the command
// line asks for something the banks do not have (a row past the table's end, --late on a row
// without a timer).
struct PlanRefusal {
    int exit_code = 1;
    std::string reason;
};

// Reads the three bank files through core's decoders (each must decode, as the converter
// refuses a broken set) and builds the plan from bank 2 and the options; std::nullopt, with
// refusal saying why, when that cannot be done.
std::optional<SimPlan> make_plan(const SimOptions& options, PlanRefusal& refusal);

// The sample payload with the first byte changed whose change makes it no longer match the
// template: the first literal character, since a keyword's value may be any bytes. A template
// of keywords only is broken by the empty payload; std::nullopt when not even that breaks it
// (a template of nothing but $DESC$, which may be empty, matches every payload).
std::optional<std::string> broken_payload(const std::string& stored_template,
                                          const std::string& sample);

} // namespace corvane::tools
