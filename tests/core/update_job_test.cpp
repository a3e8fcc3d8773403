/*
 * Checks the XML job that the updater reads, element by element and in document order. The
 * expected operations are built from the few values that vary (file, start address, firmware or
 * bank, read back, last step) and compared with the parsed output for each option, with and
 * without read back. Two shorter tests cover the form of the protection code and the replacing of
 * a job file already on disk.
 */
#include "core/common/path_util.h"
#include "core/update/update_job.h"

#include "test_project.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// An element's children as "name=text" lines, in document order.
std::vector<std::string> children_of(pugi::xml_node node) {
    // child_value gives only an element's own text, so one that holds just further elements comes
    // out with nothing after the sign, as in "Operations=".
    std::vector<std::string> out;
    for (pugi::xml_node child : node.children())
        out.push_back(std::string(child.name()) + "=" + child.child_value());
    return out;
}

// One expected operation in full. The firmware flag sets two fields together: bank type 1 with the
// CSS write on, or bank type 2 with it off. All fields not built from a parameter are the same in
// each operation.
std::vector<std::string> operation(const std::string& file, const char* start, bool firmware,
                                   bool read_back, bool go_to_app) {
    return {"Ope_Protection_Enabled=",
            "Ope_GoToBoot_Before=0",
            "Ope_GoToApp_Before=0",
            "Ope_IP_Address=",
            "Ope_Port=2008",
            "Ope_Port_Sec=2007",
            "Ope_Erase_Memory=0",
            "Ope_FileName=" + file,
            std::string("Ope_Start_Address=") + start,
            "Ope_Memory_Type=0",
            std::string("Ope_Bank_Type=") + (firmware ? "1" : "2"),
            std::string("Ope_Read_Back=") + (read_back ? "1" : "0"),
            std::string("Ope_Write_CSS=") + (firmware ? "1" : "0"),
            "Ope_Address_CSS=0x07A00",
            "Ope_Command_CSS=0x02",
            "Ope_Write_Internal_Data=0",
            "Ope_WID_Address=0x07810",
            "Ope_WID_Command=0x02",
            "Ope_WID_Data=0x00, 0x00, 0x00, 0x01",
            std::string("Ope_GoToApp_After=") + (go_to_app ? "1" : "0")};
}

TEST(UpdateJob, HeaderAndTheStepsOfEachOption) {
    test::TempDir app;
    UpdateJob job;
    job.IP_Address_Dev = "192.168.2.205";
    job.Path_Master = app / "MASTER";
    job.Path_Project = app / "PROJECTS" / "Plant";
    const std::string master = utf8_from_path(app / "MASTER");
    const std::string bin = utf8_from_path(app / "PROJECTS" / "Plant" / "bin");
    // The separator is a wide character on Windows, so it is narrowed before it is joined to the
    // UTF-8 strings.
    const char sep = static_cast<char>(fs::path::preferred_separator);
    const std::string firmware_file = master + sep + "Sim30512.sim";
    const auto bank = [&](int n) { return bin + sep + "bank" + std::to_string(n) + ".bin"; };

    for (const bool read_back : {true, false}) {
        job.read_back = read_back;
        // Firmware is the last step only when no banks follow it, and only the last step goes back
        // to the application.
        const auto fw = [&](bool last) {
            return operation(firmware_file, "0x8000", true, read_back, last);
        };
        // The banks go out in the order 1, 2, 3, and the third ends the job in both options that
        // contain them.
        const auto banks = std::vector<std::vector<std::string>>{
            operation(bank(1), "0x07000", false, read_back, false),
            operation(bank(2), "0x80000", false, read_back, false),
            operation(bank(3), "0xA0000", false, read_back, true)};
        struct Case {
            int option;
            std::vector<std::vector<std::string>> operations;
        };
        std::vector<Case> cases = {{firmware_and_configuration, {fw(false)}},
                                   {firmware_only, {fw(true)}},
                                   {configuration_only, {}}};
        // Adds the banks to the first and third case. Firmware with configuration thus has four
        // operations, of which only bank 3 has Ope_GoToApp_After=1; firmware only has one and
        // configuration only three.
        for (Case* c : {&cases[0], &cases[2]})
            c->operations.insert(c->operations.end(), banks.begin(), banks.end());

        for (const Case& c : cases) {
            SCOPED_TRACE("option " + std::to_string(c.option) +
                         (read_back ? ", read back" : ", no read back"));
            job.option = c.option;
            pugi::xml_document doc;
            // The nodes below point into doc, so a text that does not parse has to stop the test
            // here.
            ASSERT_TRUE(doc.load_string(update_job_xml(job).c_str()));
            const pugi::xml_node root = doc.document_element();
            EXPECT_STREQ(root.name(), "Ethernet_Update");
            // Compares names, values and order at once, so an added or moved header element fails
            // too.
            EXPECT_EQ(children_of(root),
                      (std::vector<std::string>{
                          "Version=1000", "Title=Norvik - CX30512 Ethernet Update",
                          "IP_Address_Dev=192.168.2.205", "Application_Port=10000",
                          "Boot_Port=2008", "Boot_Port_Sec=2007", "Address_Protection=0x07800",
                          "Protections=", "Operations="}));
            EXPECT_EQ(children_of(root.child("Protections")),
                      std::vector<std::string>{"Protection=" + std::string(protection_code())});
            std::vector<std::vector<std::string>> operations;
            for (pugi::xml_node op : root.child("Operations").children()) {
                EXPECT_STREQ(op.name(), "Operation");
                // Each value of an operation is a child element; none is written as an attribute.
                EXPECT_FALSE(op.first_attribute());
                operations.push_back(children_of(op));
            }
            EXPECT_EQ(operations, c.operations);
        }
    }
}

TEST(UpdateJob, ProtectionCodeIsThreeHexDigits) {
    const std::string code(protection_code());
    // Five characters are the prefix and three digits. The search below starts at index 2 to pass
    // over the x, which is no hex digit.
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(code.substr(0, 2), "0x");
    EXPECT_EQ(code.find_first_not_of("0123456789abcdefABCDEF", 2), std::string::npos);
}

TEST(UpdateJob, WrittenBesideTheExecutableAndReplaced) {
    test::TempDir app;
    test::write_text(app / "Ethernet_Update.xml", "an earlier job");
    // The folders stay empty and the job is still written: this step does not look whether the
    // files it names exist.
    UpdateJob job;
    job.IP_Address_Dev = "10.0.0.7";
    ASSERT_TRUE(Compile_XML_Parameter_New_Boot(job, app.path()));
    // The file holds exactly the generated text, with nothing left of the earlier job.
    EXPECT_EQ(test::read_text(app / "Ethernet_Update.xml"), update_job_xml(job));
    EXPECT_EQ(updater_program(app.path()), app / updater_file_name);
}

} // namespace
} // namespace corvane::core
