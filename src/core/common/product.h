#pragma once

#include "core/version.h"

#include <string>
#include <string_view>

namespace corvane::core {

// The tool's own identity, shown in window headers, the about box and project files.
inline constexpr std::string_view Software_Version = Program_Version;
inline constexpr std::string_view Software_Code = "CX30512";
inline constexpr std::string_view Model_Description = "DALI / MQTT - Converter";
inline constexpr std::string_view Document_Code = "MX30512";
// Not translated: the title names the product, not a text of the table.
inline constexpr std::string_view Main_Window_Title =
    "Norvik - Configurator CX30512 - DALI / MQTT ";

// The maker's web addresses, on the host chosen when the program is built.
struct WebLinks {
    std::string host;

    std::string home_page() const { return "http://" + host + "/HOME/default.asp?frompg=CX30512"; }
    std::string download_page() const {
        return "http://" + host + "/Home/download/download.asp#HX30512";
    }
    std::string version_check() const {
        return "http://" + host +
               "/home/download/GetversionSW.asp?nomesw=" + std::string(Software_Code);
    }
};

} // namespace corvane::core
