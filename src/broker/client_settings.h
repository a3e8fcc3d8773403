#pragma once

#include "broker/tls_context.h"
#include "core/mqtt/broker_test.h"

#include <string>

struct mosquitto;

namespace corvane::broker {

// Which of the settings a new client did not take.
enum class ClientSettingRefused { none, credentials, will, tls };

// Gives a new libmosquitto client what the settings say of the connection: MQTT 3.1.1, the
// user name and password, the will when with_will, and the TLS context, kept in tls (libmosquitto
// takes its own reference). Stops at the first setting refused; for TLS, tls_error says why.
ClientSettingRefused apply_client_settings(mosquitto* mosq, const core::BrokerSettings& s,
                                           bool with_will, TlsState& tls_state, TlsContext& tls,
                                           std::string& tls_error);

} // namespace corvane::broker
