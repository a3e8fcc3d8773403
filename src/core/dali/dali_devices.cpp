#include "core/dali/dali_devices.h"

#include "core/common/product.h"
#include "core/common/text_util.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

#include <array>

namespace corvane::core {

namespace {

constexpr int text_first_device_name = 4510;
constexpr std::string_view device_prefix = "DALI_ID_DEVICE_";
constexpr const char* root_name = "DALI_Access";

// The three elements of a device, by the suffix after "DALI_ID_DEVICE_<n>".
enum DeviceElement { enable, min_man_value, recall_level, element_kinds };
constexpr std::array<std::string_view, element_kinds> suffixes = {"", "_MIN_MAN_VALUE",
                                                                  "_RECALL_LEVEL"};

// The device and element a child's name stands for; -1 when it is none of the 192.
std::pair<int, int> device_element(std::string_view name) {
    if (!name.starts_with(device_prefix)) return {-1, -1};
    name.remove_prefix(device_prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && digits < 2 && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    // Numbers are written without leading zeros.
    if (digits == 0 || (digits == 2 && name[0] == '0')) return {-1, -1};
    const int n = digits == 1 ? name[0] - '0' : (name[0] - '0') * 10 + (name[1] - '0');
    if (n >= DaliDevices::device_count) return {-1, -1};
    const std::string_view suffix = name.substr(digits);
    for (int kind = 0; kind < element_kinds; ++kind) {
        if (suffix == suffixes[static_cast<std::size_t>(kind)]) return {n, kind};
    }
    return {-1, -1};
}

} // namespace

const std::vector<std::string>& recall_level_items() {
    static const std::vector<std::string> items = {"None", "Recall Min-Max Level for Switch",
                                                   "Recall Old Value Level for Switch"};
    return items;
}

std::string Check_ReCall_Level(std::string_view text) {
    const auto& items = recall_level_items();
    if (text == items[1] || text == items[2]) return std::string(text);
    return items[0];
}

DaliDevices::DaliDevices() : grid_(device_count + 1, dev_col::count) {
    grid_.column(dev_col::Enable).editor = CellEditor::check_text;
    grid_.column(dev_col::MinMaxValue).editor = CellEditor::check_text;
    grid_.column(dev_col::RecallLevel).editor = CellEditor::list;
    grid_.column(dev_col::RecallLevel).items = recall_level_items();
    grid_.column(dev_col::N).hidden = true;
    grid_.number_rows();
    for (int row = 1; row <= device_count; ++row)
        grid_.cell(row, dev_col::Name).read_only = true;
    reset();
}

void DaliDevices::set_names(const TextTable& texts) {
    for (int n = 0; n < device_count; ++n)
        grid_.set_text(n + 1, dev_col::Name, texts[text_first_device_name + n]);
}

void DaliDevices::reset() {
    for (int row = 1; row <= device_count; ++row) {
        grid_.set_text(row, dev_col::Enable, "N");
        grid_.set_text(row, dev_col::MinMaxValue, start_min_max);
        grid_.set_text(row, dev_col::RecallLevel, start_recall);
    }
}

Result<> DaliDevices::load(const std::filesystem::path& file) {
    reset();
    const xml::OptionalDocument loaded = xml::load_if_present(file);
    if (!loaded.doc) {
        if (loaded.error) return Failure::because(*loaded.error);
        return {};
    }
    const auto& doc = loaded.doc;
    const pugi::xml_node root = doc->root();
    if (std::string_view(root.name()) != root_name)
        return Failure::because(file.filename().string() + ": the root element " + root_name +
                                " is missing");

    // One pass over the root's children; the first element of each name counts.
    std::array<std::array<pugi::xml_node, element_kinds>, device_count> found{};
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const auto [n, kind] = device_element(node.name());
        if (n < 0) continue;
        pugi::xml_node& slot = found[static_cast<std::size_t>(n)][static_cast<std::size_t>(kind)];
        if (!slot) slot = node;
    }
    for (int n = 0; n < device_count; ++n) {
        const auto& elements = found[static_cast<std::size_t>(n)];
        const int row = n + 1;
        grid_.set_text(row, dev_col::Enable,
                       elements[enable] && xml::text(elements[enable]) == "1" ? "Y" : "N");
        if (elements[min_man_value])
            grid_.set_text(row, dev_col::MinMaxValue,
                           xml::text(elements[min_man_value]) == "1" ? "Y" : "N");
        if (elements[recall_level])
            grid_.set_text(row, dev_col::RecallLevel,
                           Check_ReCall_Level(xml::text(elements[recall_level])));
    }
    return {};
}

void DaliDevices::set_all(int col, const std::string& value) {
    for (int row = 1; row <= device_count; ++row)
        grid_.set_text(row, col, value);
}

std::string DaliDevices::file_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(root_name);
    xml::append_version_comment(doc, Software_Version);
    const auto flag = [this](int row, int col) {
        return yes_trimmed_any_case(grid_.text(row, col)) ? "1" : "0";
    };
    for (int n = 0; n < device_count; ++n) {
        const int row = n + 1;
        const std::string id = std::string(device_prefix) + std::to_string(n);
        root.append_child((id + std::string(suffixes[enable])).c_str())
            .text()
            .set(flag(row, dev_col::Enable));
        root.append_child((id + std::string(suffixes[min_man_value])).c_str())
            .text()
            .set(flag(row, dev_col::MinMaxValue));
        root.append_child((id + std::string(suffixes[recall_level])).c_str())
            .text()
            .set(grid_.text(row, dev_col::RecallLevel).c_str());
    }
    return xml::document_text(doc);
}

} // namespace corvane::core
