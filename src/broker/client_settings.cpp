#include "broker/client_settings.h"

#include <mosquitto.h>

#include <algorithm>

namespace corvane::broker {

ClientSettingRefused apply_client_settings(mosquitto* mosq, const core::BrokerSettings& s,
                                           bool with_will, TlsState& tls_state, TlsContext& tls,
                                           std::string& tls_error) {
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // MQTT 3.1.1 sends a password only with a user name.
    if (!s.username.empty() &&
        mosquitto_username_pw_set(mosq, s.username.c_str(),
                                  s.password.empty() ? nullptr : s.password.c_str()) !=
            MOSQ_ERR_SUCCESS)
        return ClientSettingRefused::credentials;
    if (with_will && s.will &&
        mosquitto_will_set(mosq, s.will_topic.c_str(), static_cast<int>(s.will_message.size()),
                           s.will_message.data(), std::clamp(s.will_qos, 0, 2),
                           s.will_retained) != MOSQ_ERR_SUCCESS)
        return ClientSettingRefused::will;
    if (s.tls) {
        tls = make_tls_context(s, tls_state, tls_error);
        if (!tls) return ClientSettingRefused::tls;
        mosquitto_int_option(mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(mosq, MOSQ_OPT_SSL_CTX, tls.get());
    }
    return ClientSettingRefused::none;
}

} // namespace corvane::broker
