#include "core/dali/dali_devices.h"

#include "core/common/product.h"
#include "core/common/text_util.h"
#include "core/common/xml_writer.h"

namespace corvane::core {

namespace {

constexpr int text_first_device_name = 4510;

using device_file::DeviceElement;

} // namespace

const std::vector<std::string>& recall_level_items() {
    // In the order of device_file::RecallLevel.
    static const std::vector<std::string> items = {"None",
                                                   std::string(device_file::recall_min_max_text),
                                                   std::string(device_file::recall_old_value_text)};
    return items;
}

// Matches the whole text, case included; an empty or unknown text becomes "None", so load puts
// only listed choices into the grid.
std::string Check_ReCall_Level(std::string_view text) {
    const auto& items = recall_level_items();
    if (text == items[1] || text == items[2]) return std::string(text);
    return items[0];
}

DaliDevices::DaliDevices() : grid_(device_count + 1, dev_col::count) {
    grid_.column(dev_col::Enable).editor = CellEditor::check_text;
    grid_.column(dev_col::MinMaxValue).editor = CellEditor::check_text;
    grid_.column(dev_col::RecallLevel).editor = CellEditor::list;
    grid_.column(dev_col::RecallLevel).items = choices_;
    grid_.column(dev_col::N).hidden = true;
    grid_.column(dev_col::DimmingMode).hidden = true;
    grid_.number_rows();
    for (int row = 1; row <= device_count; ++row)
        grid_.cell(row, dev_col::Name).read_only = true;
    reset();
}

void DaliDevices::set_names(const TextTable& texts) {
    for (int n = 0; n < device_count; ++n)
        grid_.set_text(n + 1, dev_col::Name, texts[text_first_device_name + n]);
    const std::string none = texts[text_no_recall];
    for (int row = 1; row <= device_count; ++row)
        if (grid_.text(row, dev_col::RecallLevel) == choices_[0])
            grid_.set_text(row, dev_col::RecallLevel, none);
    choices_[0] = none;
    grid_.column(dev_col::RecallLevel).items = choices_;
}

const std::string& DaliDevices::recall_value(const std::string& shown) const {
    if (shown == choices_[0]) return recall_level_items()[0];
    return shown;
}

void DaliDevices::reset() {
    for (int row = 1; row <= device_count; ++row) {
        grid_.set_text(row, dev_col::Enable, "N");
        grid_.set_text(row, dev_col::MinMaxValue, start_min_max);
        grid_.set_text(row, dev_col::RecallLevel, choices_[0]);
        grid_.set_text(row, dev_col::DimmingMode, "");
    }
}

Result<> DaliDevices::load(const std::filesystem::path& file) {
    reset();
    const Result<std::optional<device_file::Reading>> read = device_file::load(file);
    if (!read) return read.failure();
    if (*read) load(**read);
    return {};
}

void DaliDevices::load(const device_file::Reading& reading) {
    reset();
    for (int n = 0; n < device_count; ++n) {
        const device_file::Device& device = reading.devices[static_cast<std::size_t>(n)];
        const int row = n + 1;
        grid_.set_text(row, dev_col::Enable, device.served ? "Y" : "N");
        grid_.set_text(row, dev_col::MinMaxValue, device.min_max_value ? "Y" : "N");
        grid_.set_text(row, dev_col::RecallLevel,
                       choices_[static_cast<std::size_t>(device.recall)]);
        grid_.set_text(row, dev_col::DimmingMode,
                       device.start_break ? std::string(device_file::start_break_text) : "");
    }
}

// The value is stored in each device row without a check, so the caller must pass a text that
// suits the column.
void DaliDevices::set_all(int col, const std::string& value) {
    for (int row = 1; row <= device_count; ++row)
        grid_.set_text(row, col, value);
}

std::string DaliDevices::file_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(device_file::root_name);
    xml::append_version_comment(doc, Software_Version);
    const auto flag = [this](int row, int col) {
        return yes_trimmed_any_case(grid_.text(row, col)) ? "1" : "0";
    };
    const auto element = [&root](int n, DeviceElement kind, const char* text) {
        root.append_child(device_file::element_name(n, kind).c_str()).text().set(text);
    };
    for (int n = 0; n < device_count; ++n) {
        const int row = n + 1;
        element(n, DeviceElement::enable, flag(row, dev_col::Enable));
        element(n, DeviceElement::min_max_value, flag(row, dev_col::MinMaxValue));
        element(n, DeviceElement::recall_level,
                recall_value(grid_.text(row, dev_col::RecallLevel)).c_str());
        if (const std::string& mode = grid_.text(row, dev_col::DimmingMode); !mode.empty())
            element(n, DeviceElement::dimming_mode, mode.c_str());
    }
    return xml::document_text(doc);
}

} // namespace corvane::core
