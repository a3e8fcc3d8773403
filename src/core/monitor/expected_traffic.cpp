#include "core/monitor/expected_traffic.h"

#include "core/common/xml_reader.h"
#include "core/image/compile_error.h"
#include "core/image/mqtt_image.h"
#include "core/image/number_fields.h"

#include <cstdio>

namespace corvane::core {

namespace layout = mqtt_layout;

std::optional<std::int64_t> ExpectedTopic::late_after_ms() const {
    if (!on_timer) return std::nullopt;
    return std::int64_t{period_ms} * 3 / 2 + 1000;
}

std::string channel_name(std::uint32_t code) {
    if (code == layout::channel_all) return "All";
    if (code >= layout::channel_table_base) {
        char name[16];
        std::snprintf(name, sizeof name, "TAB%03u", code - layout::channel_table_base);
        return name;
    }
    return std::to_string(code);
}

Result<std::vector<ExpectedTopic>> expected_traffic(const ProjectFiles& files) {
    TMQTT mqtt;
    Result<std::optional<xml::Document>> settings = xml::Document::load_if_present(files.ParGen);
    if (!settings) return settings.failure();
    if (*settings) mqtt.apply_mqtt_settings((*settings)->root());

    Result<std::optional<xml::Document>> topics =
        xml::Document::load_if_present(files.MQTT_Set_Topic);
    if (!topics) return topics.failure();
    if (*topics) {
        try {
            mqtt.read_topic_lists((*topics)->root(), NumberReader());
        } catch (const CompileError& e) {
            return Failure::because(files.MQTT_Set_Topic.filename().string() + ": " + e.what());
        }
    }

    std::vector<ExpectedTopic> expected;
    expected.reserve(mqtt.Publish_Data.size());
    for (const TMQTT_Publish_Data& data : mqtt.Publish_Data) {
        ExpectedTopic& e = expected.emplace_back();
        e.row = static_cast<int>(expected.size());
        e.topic = std::string(data.Publish_Topic.CString);
        e.channel = data.Position;
        e.mnemonic = std::string(data.Description);
        e.payload = PayloadTemplate(data.Output_Template);
        e.on_change = (data.Options & layout::option_on_change) != 0;
        e.on_cmd = (data.Options & layout::option_on_command) != 0;
        e.on_timer = (data.Options & layout::option_on_timer) != 0;
        e.period_ms = data.Timer;
    }
    return expected;
}

} // namespace corvane::core
