#pragma once

// The texts of the publish monitor and of the buttons that open it.
namespace corvane::ui::monitor_text {

inline constexpr int title = 900;
inline constexpr int description = 901;
inline constexpr int connecting = 902;
inline constexpr int listening = 903;
inline constexpr int not_subscribed = 904;
inline constexpr int refused = 905;
inline constexpr int invalid = 906;
inline constexpr int no_answer = 907;
inline constexpr int connection_lost = 908;
inline constexpr int header_n = 909; // the headers run to header_age
inline constexpr int header_age = 916;
inline constexpr int on_change = 921;
inline constexpr int on_cmd = 922;
inline constexpr int on_timer = 923;
inline constexpr int unexpected = 924;
inline constexpr int unlisted = 925;
inline constexpr int recent = 926;
inline constexpr int select_row = 927;
inline constexpr int matches = 928;
inline constexpr int no_match = 929;
inline constexpr int difference = 930;
inline constexpr int expects_end = 931;
inline constexpr int payload_has = 932;
inline constexpr int payload_ends = 933;
inline constexpr int all_seen = 934;
inline constexpr int no_fault = 935;
inline constexpr int faults = 936;
inline constexpr int retained = 937;
inline constexpr int close = 938;
inline constexpr int close_hint = 939;
inline constexpr int button = 940;
inline constexpr int button_hint = 941;
inline constexpr int next_step = 942;
inline constexpr int no_client = 946;
inline constexpr int template_is = 947;
inline constexpr int dropped = 948;
inline constexpr int seconds = 949;
inline constexpr int never = 950;
inline constexpr int at_time = 951;
inline constexpr int faults_too_long = 957;

} // namespace corvane::ui::monitor_text
