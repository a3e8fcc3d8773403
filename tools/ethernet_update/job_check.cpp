/*
 * Turns an XML update job into a checked plan, or into the first reason to refuse it. Control
 * enters at check_job, which runs check; that walks the document from the root through the header
 * to each operation, and a fault at any depth leaves by way of refuse as a thrown Refused.
 * check_job catches it and hands back a result with just the error set. Element lists are compared
 * with their expected names before elements are picked by index, so the fixed indexes further down
 * rely on that order. describe turns either outcome into text.
 */
#include "job_check.h"

#include "core/common/file_io.h"

#include "core/common/path_util.h"
#include "core/common/xml_reader.h"
#include "core/image/gen_param.h"
#include "core/image/memory_map.h"
#include "core/update/update_job.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvane::tools {

namespace fs = std::filesystem;

namespace {

// A fault in the job; the first one ends the check.
struct Refused {
    // Becomes JobCheck::error as it stands. ok() takes an empty error as success, so a reason must
    // hold text.
    std::string reason;
};

// Because this never returns, callers can go on without an else, for instance using an iterator
// right after refusing the end value. Refused does not derive from std::exception, so a handler
// for that type would not catch it.
[[noreturn]] void refuse(std::string reason) {
    throw Refused{std::move(reason)};
}

// Drops comments, text and other non-element nodes but keeps document order, so a comment between
// two elements does not shift the indexes used by the callers.
std::vector<pugi::xml_node> elements(pugi::xml_node parent) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element) out.push_back(n);
    return out;
}

// The element's children must be exactly these, in this order.
std::vector<pugi::xml_node> expect_children(pugi::xml_node parent,
                                            const std::vector<const char*>& names,
                                            const std::string& where) {
    std::vector<pugi::xml_node> found = elements(parent);
    // Runs to the longer of the two lists so that both a shortage and a surplus are found. With A,
    // B, C expected, A, B gives "missing C" at index 2, while A, C gives "expected B but found C"
    // at index 1.
    for (std::size_t i = 0; i < std::max(found.size(), names.size()); ++i) {
        // These two range tests must stay ahead of the name comparison, which indexes both lists.
        if (i >= found.size()) refuse(where + ": missing <" + names[i] + ">");
        if (i >= names.size()) refuse(where + ": unexpected <" + found[i].name() + ">");
        // The string_view makes this compare characters; two plain char pointers would be compared
        // by address.
        if (std::string_view(found[i].name()) != names[i])
            refuse(where + ": expected <" + names[i] + "> but found <" + found[i].name() + ">");
    }
    return found;
}

// The comparison is by text, not by value: "0x7800" does not satisfy an expected "0x07800".
void expect_text(pugi::xml_node element, std::string_view expected, const std::string& where) {
    const std::string found = core::xml::text(element);
    if (found != expected)
        refuse(where + ": <" + element.name() + "> must be \"" + std::string(expected) +
               "\", not \"" + found + "\"");
}

bool is_flag(const std::string& text) {
    return text == "0" || text == "1";
}

// Descends through the whole tree, depth first. It runs before the element names below the root
// are checked, so an attribute is reported ahead of a misplaced element.
void expect_no_attributes(pugi::xml_node node) {
    if (node.first_attribute())
        refuse(std::string("<") + node.name() + "> has attributes; the job has none");
    for (pugi::xml_node child : elements(node))
        expect_no_attributes(child);
}

bool is_ipv4(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order matters: with one to three characters, all digits, std::stoi can neither throw
        // nor overflow.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // The loop does not stop at four parts, so "1.2.3.4.5" counts five and is refused here, as is
    // "1.2.3" with three.
    return parts == 4;
}

// Binary mode keeps the bytes unchanged on Windows. A file that cannot be opened gives an empty
// string, so the caller has to compare the length.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What sets each kind of step apart, by its start address.
struct StepKind {
    // Also the key by which check_image picks its rules and check recognises the job's shape; a
    // changed name must be changed in those places too.
    const char* what;
    // Matched as text, digit for digit: "0x8000" is the firmware, "0x08000" is unknown.
    const char* start_address;
    // Selects the expected text of Ope_Bank_Type and Ope_Write_CSS in check_operation.
    bool firmware;
};
constexpr std::array<StepKind, 4> step_kinds{{
    {"firmware", "0x8000", true},
    {"bank 1", "0x07000", false},
    {"bank 2", "0x80000", false},
    {"bank 3", "0xA0000", false},
}};

// Checks a bank image against the memory map: its size, and bank 1's checksum.
void check_image(const PlannedStep& step, const std::string& where) {
    const fs::path& file = step.file;
    // The configurator marks a bank folder while it replaces the files one by one; a marker
    // that is still there means the write was cut short and the banks may not belong together.
    std::error_code ec;
    // Tested before the sizes, so an interrupted write is reported as such and not as a puzzling
    // size fault. The firmware is not part of the bank set and is exempt.
    if (step.what != "firmware" && fs::exists(file.parent_path() / core::incomplete_set_marker, ec))
        refuse(where + ": the bank files in " + core::utf8_from_path(file.parent_path()) +
               " may not belong together (" + std::string(core::incomplete_set_marker) +
               " is there: their write was interrupted); compile the project again");
    if (step.what == "bank 1") {
        if (step.size != core::memory_map::bank1_size)
            refuse(where + ": bank 1 must be " + std::to_string(core::memory_map::bank1_size) +
                   " bytes, " + core::utf8_from_path(file) + " has " + std::to_string(step.size));
        const std::string bytes = read_all(file);
        // step.size was taken earlier and says nothing about whether this read succeeded. The
        // checksum code below gets a bare pointer without a length, so the full record must be in
        // memory first.
        if (bytes.size() != core::memory_map::bank1_size)
            refuse(where + ": cannot read " + core::utf8_from_path(file));
        const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const std::size_t at = core::gen_param_layout::Checksum;
        // The checksum is stored lowest byte first: bytes 78 56 34 12 give 0x12345678. Building it
        // by shifts works whatever the byte order of the host, and the casts keep a high top byte
        // from being shifted into the sign bit of an int.
        const std::uint32_t stored = static_cast<std::uint32_t>(record[at]) |
                                     static_cast<std::uint32_t>(record[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(record[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(record[at + 3]) << 24;
        if (stored != core::TGen_Param::checksum_of(record))
            refuse(where + ": the checksum of bank 1 is wrong in " + core::utf8_from_path(file));
    } else if (step.what == "bank 2") {
        // Bank 2 may vary in length, unlike banks 1 and 3. Zero needs its own test because 0 % 4
        // is 0.
        if (step.size == 0 || step.size % 4 != 0 ||
            step.size > core::memory_map::mqtt_image_max_size)
            refuse(where + ": bank 2 must be a multiple of 4 bytes up to " +
                   std::to_string(core::memory_map::mqtt_image_max_size) + ", " +
                   core::utf8_from_path(file) + " has " + std::to_string(step.size));
    } else if (step.what == "bank 3") {
        if (step.size != core::memory_map::dali_image_size)
            refuse(where + ": bank 3 must be " + std::to_string(core::memory_map::dali_image_size) +
                   " bytes, " + core::utf8_from_path(file) + " has " + std::to_string(step.size));
    }
}

// Checks one operation and builds its step. Of the twenty elements, the file name (7), start
// address (8) and read-back flag (11) are read from the job; the other seventeen must hold set
// texts.
PlannedStep check_operation(pugi::xml_node op, bool last, const std::string& where) {
    // The indexes into e below follow this list, so adding or moving a name means renumbering
    // them.
    const std::vector<pugi::xml_node> e = expect_children(op,
                                                          {"Ope_Protection_Enabled",
                                                           "Ope_GoToBoot_Before",
                                                           "Ope_GoToApp_Before",
                                                           "Ope_IP_Address",
                                                           "Ope_Port",
                                                           "Ope_Port_Sec",
                                                           "Ope_Erase_Memory",
                                                           "Ope_FileName",
                                                           "Ope_Start_Address",
                                                           "Ope_Memory_Type",
                                                           "Ope_Bank_Type",
                                                           "Ope_Read_Back",
                                                           "Ope_Write_CSS",
                                                           "Ope_Address_CSS",
                                                           "Ope_Command_CSS",
                                                           "Ope_Write_Internal_Data",
                                                           "Ope_WID_Address",
                                                           "Ope_WID_Command",
                                                           "Ope_WID_Data",
                                                           "Ope_GoToApp_After"},
                                                          where);
    // Read ahead of the other fields because the kind found from it decides what some of them must
    // hold.
    const std::string start = core::xml::text(e[8]);
    const auto kind = std::find_if(step_kinds.begin(), step_kinds.end(),
                                   [&](const StepKind& k) { return start == k.start_address; });
    if (kind == step_kinds.end()) refuse(where + ": unknown start address \"" + start + "\"");

    // Pairs of element index and required text. For bank 3 as the last operation, 10 must be "2",
    // 12 "0" and 19 "1"; for firmware followed by banks, 10 and 12 are both "1" and 19 is "0".
    const std::array<std::pair<std::size_t, const char*>, 17> fixed{{
        {0, ""},
        {1, "0"},
        {2, "0"},
        {3, ""},
        {4, "2008"},
        {5, "2007"},
        {6, "0"},
        {9, "0"},
        {10, kind->firmware ? "1" : "2"},
        {12, kind->firmware ? "1" : "0"},
        {13, "0x07A00"},
        {14, "0x02"},
        {15, "0"},
        {16, "0x07810"},
        {17, "0x02"},
        {18, "0x00, 0x00, 0x00, 0x01"},
        {19, last ? "1" : "0"},
    }};
    for (const auto& [index, text] : fixed)
        expect_text(e[index], text, where);
    const std::string read_back = core::xml::text(e[11]);
    if (!is_flag(read_back))
        refuse(where + ": <Ope_Read_Back> must be 0 or 1, not \"" + read_back + "\"");

    PlannedStep step;
    step.what = kind->what;
    step.file = core::path_from_utf8(core::xml::text(e[7]));
    step.start_address = start;
    step.read_back = read_back == "1";
    step.go_to_app = last;
    // A relative path would be resolved against the current directory of this process, which need
    // not be the job's folder.
    if (step.file.empty() || !step.file.is_absolute())
        refuse(where + ": <Ope_FileName> must be a full path, not \"" +
               core::utf8_from_path(step.file) + "\"");
    std::error_code ec;
    if (!fs::is_regular_file(step.file, ec))
        refuse(where + ": " + core::utf8_from_path(step.file) + " does not exist");
    // On failure file_size returns the largest possible value, so ec must be tested before
    // check_image relies on the size.
    step.size = fs::file_size(step.file, ec);
    if (ec) refuse(where + ": cannot read " + core::utf8_from_path(step.file));
    check_image(step, where);
    return step;
}

JobCheck check(const fs::path& job_file) {
    const core::Result<core::xml::Document> doc = core::xml::Document::load(job_file);
    if (!doc) refuse(doc.reason());
    const pugi::xml_node root = doc->root();
    if (std::string_view(root.name()) != "Ethernet_Update")
        refuse(std::string("the root element must be <Ethernet_Update>, not <") + root.name() +
               ">");
    // From here on, element names and texts carry all the data of the job.
    expect_no_attributes(root);

    // Positions in h follow this list; 2, 7 and 8 hold the address, the protection and the
    // operations, and the rest are fixed texts.
    const std::vector<pugi::xml_node> h =
        expect_children(root,
                        {"Version", "Title", "IP_Address_Dev", "Application_Port", "Boot_Port",
                         "Boot_Port_Sec", "Address_Protection", "Protections", "Operations"},
                        "<Ethernet_Update>");
    const std::string header = "<Ethernet_Update>";
    expect_text(h[0], "1000", header);
    expect_text(h[1], "Norvik - CX30512 Ethernet Update", header);
    expect_text(h[3], "10000", header);
    expect_text(h[4], "2008", header);
    expect_text(h[5], "2007", header);
    expect_text(h[6], "0x07800", header);

    JobCheck job;
    job.address = core::xml::text(h[2]);
    if (!is_ipv4(job.address))
        refuse("<IP_Address_Dev> must be a dotted IPv4 address, not \"" + job.address + "\"");
    const std::vector<pugi::xml_node> protection =
        expect_children(h[7], {"Protection"}, "<Protections>");
    // The expected code comes from the core library, so it is not repeated here as a literal.
    expect_text(protection[0], core::protection_code(), "<Protections>");
    job.protection = core::xml::text(protection[0]);

    const std::vector<pugi::xml_node> ops = elements(h[8]);
    // An empty list would match no shape below either, but this gives a plainer reason.
    if (ops.empty()) refuse("<Operations> holds no <Operation>");
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const std::string where = "operation " + std::to_string(i + 1);
        if (std::string_view(ops[i].name()) != "Operation")
            refuse(where + ": expected <Operation> but found <" + ops[i].name() + ">");
        // Just the final operation is told it is last, and so must ask for the return to the
        // application. Its files are checked here too, so a bad file is reported before a wrong
        // sequence.
        job.steps.push_back(check_operation(ops[i], i + 1 == ops.size(), where));
    }

    // The three shapes a job can have: firmware, the configuration, or both, in this order.
    std::vector<std::string> kinds;
    for (const PlannedStep& s : job.steps)
        kinds.push_back(s.what);
    const std::vector<std::vector<std::string>> shapes = {
        {"firmware"}, {"bank 1", "bank 2", "bank 3"}, {"firmware", "bank 1", "bank 2", "bank 3"}};
    // Whole lists are compared, so number and order both count: "bank 1, bank 3" is refused, and
    // so is a bank placed before the firmware.
    if (std::find(shapes.begin(), shapes.end(), kinds) == shapes.end()) {
        std::string found;
        for (const std::string& k : kinds)
            found += (found.empty() ? "" : ", ") + k;
        refuse("the operations must be the firmware, banks 1 to 3, or both in this order; found: " +
               found);
    }
    return job;
}

} // namespace

// Faults in the job come back in the error field, not as exceptions. Other exceptions, such as
// running out of memory, pass through to the caller.
JobCheck check_job(const fs::path& job_file) {
    try {
        return check(job_file);
    } catch (const Refused& refused) {
        // A fresh object, so a refused job carries no address or steps from the part that was
        // already checked.
        JobCheck job;
        job.error = refused.reason;
        return job;
    }
}

std::string describe(const JobCheck& job) {
    if (!job.ok()) return "Job refused: " + job.error + "\n";
    std::ostringstream out;
    // The ports are written out as literals, which holds because check accepts no other values in
    // the header; the two places must change together.
    out << "Device " << job.address
        << ": application port 10000, boot ports 2008 and 2007, protection " << job.protection
        << "\n";
    for (std::size_t i = 0; i < job.steps.size(); ++i) {
        const PlannedStep& s = job.steps[i];
        // Numbering starts at 1, as in the "operation 1" of the refusal messages.
        out << i + 1 << ". " << s.what << ": " << core::utf8_from_path(s.file) << " (" << s.size
            << " bytes), start " << s.start_address << ", read-back "
            << (s.read_back ? "on" : "off") << ", go to application "
            << (s.go_to_app ? "on" : "off") << "\n";
    }
    out << "Job accepted: " << job.steps.size()
        << (job.steps.size() == 1 ? " operation" : " operations")
        << ". This stand-in sends nothing to the device.\n";
    return out.str();
}

} // namespace corvane::tools
