#pragma once

#include "core/common/result.h"
#include "core/image/compiler.h"
#include "core/monitor/payload_template.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// What the converter should publish for one row of the publish table, as bank 2 tells it.
struct ExpectedTopic {
    int row = 0; // 1 and up, in file order
    // The topic as the converter publishes it: the row's Topic without line breaks. The channel
    // does not enter it; it travels beside it.
    std::string topic;
    // The channel code the converter gets: 0 to 63 a DALI channel, 64 all of them, 0x8000 + n
    // the channel table's entry n. 0 when the project has no ParGen.xml (the basic mode).
    std::uint32_t channel = 0;
    std::string mnemonic;
    PayloadTemplate payload; // the template, "$VALUE$" when the row has none
    bool on_change = false;
    bool on_cmd = false;
    bool on_timer = false;
    std::uint32_t period_ms = 0; // the row's Time, the send period; 0 unless on_timer

    // How long the converter may stay silent on an OnTimer row before it counts as late: the
    // period and half of it again, plus one second for the broker's and the network's delays.
    // std::nullopt for a row without a timer, which publishes only on a change or a command.
    std::optional<std::int64_t> late_after_ms() const;

    // Whether a watch can see the row's messages. Not with an empty topic (a file written by
    // hand, or a Topic of line breaks only): the converter cannot publish on it, and a broker
    // answers a subscription to it by closing the connection.
    bool watchable() const { return !topic.empty(); }
};

// The channel code as the Channel list names it: "12", "All", "TAB003".
std::string channel_name(std::uint32_t code);

// The published topics of a project, read as the compiler reads them into bank 2 (ParGen.xml
// decides whether channels are compiled). No MQTT_Set_Topic.xml gives an empty list; a file
// that the compile would refuse fails with the compiler's reason.
Result<std::vector<ExpectedTopic>> expected_traffic(const ProjectFiles& files);

} // namespace corvane::core
