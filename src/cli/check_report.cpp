#include "cli/check_report.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace corvane::cli {

FindingCounts count_findings(const std::vector<core::Finding>& findings) {
    FindingCounts counts;
    for (const core::Finding& f : findings) {
        switch (f.severity) {
        case core::Severity::error:
            ++counts.errors;
            break;
        case core::Severity::warning:
            ++counts.warnings;
            break;
        case core::Severity::info:
            ++counts.infos;
            break;
        }
    }
    return counts;
}

std::string finding_place(const core::Finding& f) {
    std::string text;
    if (f.row > 0) text = "row " + std::to_string(f.row);
    if (!f.field.empty()) text += (text.empty() ? "" : ", ") + f.field;
    return text;
}

void print_findings_text(const std::vector<core::Finding>& findings, const FindingCounts& counts) {
    const std::string* group = nullptr;
    for (const core::Finding& f : findings) {
        if (!group || *group != f.file) {
            group = &f.file;
            std::cout << (f.file.empty() ? std::string("project") : f.file) << '\n';
        }
        const std::string where = finding_place(f);
        std::cout << "  " << core::severity_name(f.severity) << ": "
                  << (where.empty() ? "" : where + ": ") << f.message << " [" << f.code << "]\n";
    }
    if (findings.empty()) {
        std::cout << "No errors, no warnings.\n";
        return;
    }
    std::cout << counts.errors << (counts.errors == 1 ? " error, " : " errors, ") << counts.warnings
              << (counts.warnings == 1 ? " warning" : " warnings");
    if (counts.infos > 0) std::cout << ", " << counts.infos << " info";
    std::cout << '\n';
}

void print_findings_json(const std::string& project, const std::vector<core::Finding>& findings,
                         const FindingCounts& counts) {
    using Json = nlohmann::ordered_json;
    const auto text_or_null = [](const std::string& text) {
        return text.empty() ? Json(nullptr) : Json(text);
    };
    Json list = Json::array();
    for (const core::Finding& f : findings) {
        list.push_back({
            {"severity", core::severity_name(f.severity)},
            {"file", text_or_null(f.file)},
            {"row", f.row > 0 ? Json(f.row) : Json(nullptr)},
            {"field", text_or_null(f.field)},
            {"code", f.code},
            {"message", f.message},
        });
    }
    const Json out = {{"project", project},
                      {"errors", counts.errors},
                      {"warnings", counts.warnings},
                      {"infos", counts.infos},
                      {"findings", list}};
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace corvane::cli
