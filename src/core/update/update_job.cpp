#include "core/update/update_job.h"

#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/common/xml_writer.h"

#include <pugixml.hpp>

#include <sstream>
#include <vector>

#ifndef CORVANE_PROTECTION_CODE
#error "CORVANE_PROTECTION_CODE must be set by the build"
#endif

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

// The values that set one step apart from another.
struct Step {
    fs::path file;
    // Points at a string literal from steps_of, so copies of a step can share it.
    const char* start_address;
    bool firmware;
    bool go_to_app_after;
};

// The updater needs full paths: it does not share the configurator's working folder.
std::string full_path(const fs::path& path) {
    std::error_code ec;
    // The error_code form does not throw; on failure the path is written as given. Normalising
    // works on the text alone, so "/opt/a/../b" becomes "/opt/b" without following links.
    const fs::path absolute = fs::absolute(path, ec);
    return utf8_from_path(ec ? path : absolute.lexically_normal());
}

void add(pugi::xml_node parent, const char* name, std::string_view text = {}) {
    pugi::xml_node element = parent.append_child(name);
    // An empty text leaves the element in place without content. The copy supplies the closing
    // null that a string_view does not promise.
    if (!text.empty()) element.text().set(std::string(text).c_str());
}

// Only the file, start address, bank type, read-back, CSS and final go-to-app values vary; the
// rest is the same for each step. Ope_IP_Address stays empty, as the device address stands in the
// document's header.
void add_operation(pugi::xml_node operations, const Step& step, bool read_back) {
    pugi::xml_node op = operations.append_child("Operation");
    add(op, "Ope_Protection_Enabled");
    add(op, "Ope_GoToBoot_Before", "0");
    add(op, "Ope_GoToApp_Before", "0");
    add(op, "Ope_IP_Address");
    add(op, "Ope_Port", "2008");
    add(op, "Ope_Port_Sec", "2007");
    add(op, "Ope_Erase_Memory", "0");
    add(op, "Ope_FileName", full_path(step.file));
    add(op, "Ope_Start_Address", step.start_address);
    add(op, "Ope_Memory_Type", "0");
    add(op, "Ope_Bank_Type", step.firmware ? "1" : "2");
    add(op, "Ope_Read_Back", read_back ? "1" : "0");
    add(op, "Ope_Write_CSS", step.firmware ? "1" : "0");
    add(op, "Ope_Address_CSS", "0x07A00");
    add(op, "Ope_Command_CSS", "0x02");
    add(op, "Ope_Write_Internal_Data", "0");
    add(op, "Ope_WID_Address", "0x07810");
    add(op, "Ope_WID_Command", "0x02");
    add(op, "Ope_WID_Data", "0x00, 0x00, 0x00, 0x01");
    add(op, "Ope_GoToApp_After", step.go_to_app_after ? "1" : "0");
}

// The steps of the chosen option, in the order the updater runs them. The device starts its
// application after the last step only.
std::vector<Step> steps_of(const UpdateJob& job) {
    std::vector<Step> steps;
    if (job.option == firmware_and_configuration || job.option == firmware_only)
        steps.push_back(
            {job.Path_Master / firmware_file_name, "0x8000", true, job.option == firmware_only});
    if (job.option == firmware_and_configuration || job.option == configuration_only) {
        const fs::path bin = job.Path_Project / "bin";
        steps.push_back({bin / "bank1.bin", "0x07000", false, false});
        steps.push_back({bin / "bank2.bin", "0x80000", false, false});
        steps.push_back({bin / "bank3.bin", "0xA0000", false, true});
    }
    return steps;
}

} // namespace

Result<std::optional<fs::path>> missing_job_file(const UpdateJob& job) {
    for (const Step& step : steps_of(job)) {
        const Result<EntryType> there = look_up(step.file);
        if (!there) return there.failure();
        if (*there != EntryType::file) return std::optional<fs::path>(step.file);
    }
    return std::optional<fs::path>();
}

std::string_view protection_code() {
    return CORVANE_PROTECTION_CODE;
}

std::string update_job_xml(const UpdateJob& job) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    add(root, "Version", "1000");
    add(root, "Title", "Norvik - CX30512 Ethernet Update");
    add(root, "IP_Address_Dev", job.IP_Address_Dev);
    add(root, "Application_Port", "10000");
    add(root, "Boot_Port", "2008");
    add(root, "Boot_Port_Sec", "2007");
    add(root, "Address_Protection", "0x07800");
    add(root.append_child("Protections"), "Protection", job.protection);

    pugi::xml_node operations = root.append_child("Operations");
    for (const Step& step : steps_of(job))
        add_operation(operations, step, job.read_back);

    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    // Filtering the finished text covers each field at once, paths and address included.
    return xml::without_forbidden_xml_chars(out.str());
}

// Path_Exe is simply the folder the job goes into; BootModel passes its data folder.
WriteResult Compile_XML_Parameter_New_Boot(const UpdateJob& job, const fs::path& Path_Exe) {
    return write_file_atomic(Path_Exe / update_job_file_name, update_job_xml(job));
}

std::vector<std::string> updater_arguments(const fs::path& job_folder, const fs::path& updater) {
    // Paths are compared as written, so "/opt/cv/" and "/opt/cv" differ. That only adds an
    // argument which still names the right job.
    if (job_folder == updater.parent_path()) return {};
    return {utf8_from_path(job_folder / update_job_file_name)};
}

} // namespace corvane::core
