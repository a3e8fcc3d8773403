// corvane-cli fleet's reading and checking of a sites file: a dry run of 10,000 and of 100,000
// rows of one template, each row filled in and checked in memory as a real run checks it. Both
// in the same run, so the ratio says whether the time grows with the rows alone (10× the rows,
// about 10× the time) whatever the machine.
//
//   corvane_fleet_bench [runs]     the median of runs runs of each (default 3)

#include "core/common/text_table.h"
#include "core/shell/project_template.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// The template of the README's example: a client ID, an address octet and a room.
void write_template(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "ParGen.xml")
        << "<Par_Gen><MQTT_Server_URL>broker.example</MQTT_Server_URL>"
           "<MQTT_Client_ID>conv-${SITE}</MQTT_Client_ID><MQTT_Password>pw</MQTT_Password>"
           "<Ethernet_IP1>192</Ethernet_IP1><Ethernet_IP2>168</Ethernet_IP2>"
           "<Ethernet_IP3>1</Ethernet_IP3><Ethernet_IP4>${IP4}</Ethernet_IP4>"
           "<NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>";
    std::ofstream(dir / "MQTT_Set_Topic.xml")
        << "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"${SITE}/lamp\" Retained=\"N\" QoS=\"0\" "
           "DataType=\"\" Dimension=\"\" Position=\"\" IPAddress=\"\" FormatHex=\"N\" "
           "InputTemplate=\"\" Template=\"$VALUE$\" OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"N\" "
           "Time=\"\" Channel=\"1\" Mnemonic=\"${ROOM}\"/></MQTT_Publish><MQTT_Subscribe/>"
           "</MQTT_Set_Topic>";
}

std::string sites(int rows) {
    std::string csv = "name;SITE;IP4;ROOM\r\n";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        csv += "Hall " + n + ";hall" + n + ";" + std::to_string(1 + i % 250) + ";\"Floor " + n +
               "; east\"\r\n";
    }
    return csv;
}

// The median wall time of runs dry runs, in milliseconds.
double dry_run_ms(const fs::path& projects, const std::string& csv, const fs::path& tmpl,
                  const core::TextTable& texts, int rows, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = core::make_fleet(projects, csv, tmpl, texts, true);
        const auto end = std::chrono::steady_clock::now();
        if (!outcome || outcome->rows.size() != static_cast<std::size_t>(rows)) {
            std::fprintf(stderr, "the dry run failed: %s\n", outcome.reason().c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir = fs::temp_directory_path() /
                         ("corvane-fleet-bench-" + std::to_string(std::random_device{}()));
    write_template(dir / "Template");
    fs::create_directories(dir / "PROJECTS");
    core::TextTable texts;
    texts.Build_Text_Table();
    double ms[2] = {};
    const int rows[2] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        const std::string csv = sites(rows[i]);
        ms[i] = dry_run_ms(dir / "PROJECTS", csv, dir / "Template", texts, rows[i], runs);
        std::printf("fleet --dry-run, %d rows (%zu KB): %.0f ms\n", rows[i], csv.size() / 1024,
                    ms[i]);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    // RESULT fleet <ms for 10,000 rows> <ms for 100,000 rows> <ratio>
    std::printf("RESULT fleet %.0f %.0f %.2f\n", ms[0], ms[1], ms[1] / ms[0]);
    return 0;
}
