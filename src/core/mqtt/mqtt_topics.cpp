#include "core/mqtt/mqtt_topics.h"

#include "core/common/folder_lock.h"
#include "core/common/number_parser.h"
#include "core/common/product.h"
#include "core/common/text_util.h"
#include "core/common/xml_writer.h"
#include "core/fleet/placeholder.h"

#include <algorithm>

namespace corvane::core {

namespace {

// Entry numbers in the text table. first_failure() returns some of them as the message, and
// Controllo_dati() compares with text_control_char to choose the wording, so that number must
// differ from the other messages.
constexpr int text_delete_row = 723;
constexpr int text_error_row = 751;
constexpr int text_template = 778;
constexpr int text_time = 789;
constexpr int text_channel = 792;
constexpr int text_publish_qos = 5000;
constexpr int text_subscribe_qos = 5001;
constexpr int text_control_char = 1040;
constexpr int text_control_char_row = 1041;

// Inclusive upper limit for Time. It is below 2147483647, so it fits a 32-bit int.
constexpr int max_time_ms = 1000000000;

// The attribute of each table's column: column c holds the attribute c - 1 of the file.
static_assert(pub_col::count - 1 == topic_file::pub::count);
static_assert(sub_col::count - 1 == topic_file::sub::count);

const char* publish_attribute(int col) {
    return topic_file::publish_attributes[static_cast<std::size_t>(col - 1)].data();
}

const char* subscribe_attribute(int col) {
    return topic_file::subscribe_attributes[static_cast<std::size_t>(col - 1)].data();
}

std::vector<std::string> qos_items() {
    return {"0", "1", "2"};
}

void set_column(Grid& grid, int col, CellEditor editor, std::vector<std::string> items = {}) {
    grid.column(col).editor = editor;
    grid.column(col).items = std::move(items);
}

// Fills a table's row from a row of the file. publish tells the flags of a published topic,
// which take "Y" or "N" as the compiler reads them. A missing Template reads as the template
// the compiler takes for it, a missing FormatHex as "N".
template <std::size_t N>
void fill_row(Grid& grid, int row, const topic_file::Row<N>& values, bool publish, int template_col,
              int format_hex_col) {
    for (int c = 1; c < grid.col_count(); ++c) {
        const auto attribute = static_cast<std::size_t>(c - 1);
        const std::optional<std::string>& value = values[attribute];
        if (publish && topic_file::is_flag(attribute))
            grid.set_text(row, c, topic_file::flag_on(value) ? "Y" : "N");
        else if (value)
            grid.set_text(row, c, *value);
        else if (c == template_col)
            grid.set_text(row, c, std::string(topic_file::default_template));
        else
            grid.set_text(row, c, c == format_hex_col ? "N" : "");
    }
}

std::string row_error(const TextTable& texts, int row, int message) {
    return texts[text_error_row] + std::to_string(row) + texts[message];
}

// A cell the file would carry holds a character XML cannot keep: the message names the column
// (its header, or for a hidden column its attribute) and the row.
// The first column of a row holding a character that XML cannot carry.
std::optional<int> forbidden_char_column(const Grid& grid, int row) {
    // Hidden columns are searched too, because the file carries them like the visible ones.
    for (int c = 1; c < grid.col_count(); ++c) {
        if (xml::holds_forbidden_xml_char(grid.text(row, c))) return c;
    }
    return std::nullopt;
}

// The compiler refuses a QoS it cannot read as an integer, an empty one included.
bool qos_missing(const std::string& qos) {
    return !parse_int(qos).has_value() && !fleet::holds_placeholder(qos);
}

// Something typed in a publish row. A check cell or FormatHex holding its "N" is what every
// untouched row loaded from a file holds, so only "Y" counts there.
bool publish_row_holds_something(const Grid& grid, int row) {
    for (int c = 1; c < grid.col_count(); ++c) {
        const std::string_view text = trim(grid.text(row, c));
        if (text.empty()) continue;
        // "N" is ignored in flag columns only: "n" under OnTimer counts as untouched, while "N"
        // typed as a Mnemonic counts as something typed.
        const bool flag =
            grid.column(c).editor == CellEditor::check_text || c == pub_col::FormatHex;
        if (!flag || to_upper_ascii(text) != "N") return true;
    }
    return false;
}

} // namespace

bool Error_In_Topic_Template(std::string_view text) {
    // The "$" of a template's placeholder "${NAME}" pairs with no other.
    const auto dollars = std::count(text.begin(), text.end(), '$');
    const auto placeholders = static_cast<std::ptrdiff_t>(fleet::placeholders_in(text).size());
    return (dollars - placeholders) % 2 != 0;
}

const std::vector<std::string>& channel_items() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list;
        // 64 numbers, "All" and 256 TAB entries make 321.
        list.reserve(321);
        for (int i = 0; i <= 63; ++i)
            list.push_back(std::to_string(i));
        list.push_back("All");
        for (int i = 1; i <= 256; ++i) {
            std::string n = std::to_string(i);
            // Pads to three digits: 7 gives "TAB007" and 256 gets no zeros. A number of four
            // digits would make the unsigned 3 - n.size() wrap round to a huge length.
            list.push_back("TAB" + std::string(3 - n.size(), '0') + n);
        }
        return list;
    }();
    return items;
}

// Each grid gets one row more than its table, because row 0 holds the headers and data starts at
// row 1.
MqttTopics::MqttTopics()
    : publish_(publish_rows + 1, pub_col::count), subscribe_(subscribe_rows + 1, sub_col::count) {
    for (int c : {pub_col::DataType, pub_col::Dimension, pub_col::Position, pub_col::IPAddress,
                  pub_col::FormatHex, pub_col::InputTemplate})
        publish_.column(c).hidden = true;
    for (int c : {pub_col::Retained, pub_col::OnChange, pub_col::OnCMD, pub_col::OnTimer})
        set_column(publish_, c, CellEditor::check_text);
    set_column(publish_, pub_col::QoS, CellEditor::list, qos_items());
    set_column(publish_, pub_col::Template, CellEditor::editable_list, {"$VALUE$"});
    set_column(publish_, pub_col::Channel, CellEditor::list, channel_items());

    for (int c = 1; c < sub_col::count; ++c)
        subscribe_.column(c).hidden =
            c != sub_col::Topic && c != sub_col::QoS && c != sub_col::Mnemonic;
    set_column(subscribe_, sub_col::QoS, CellEditor::list, qos_items());

    publish_.number_rows();
    subscribe_.number_rows();
    // Taken after the columns are set up and the rows numbered, so a new object has a baseline of
    // the right size instead of the 1 by 1 placeholders.
    loaded_publish_ = publish_;
    loaded_subscribe_ = subscribe_;
}

Result<> MqttTopics::load(const std::filesystem::path& file) {
    // Before the read, so that a change between the two shows at OK rather than being missed.
    on_disk_ = FileStamp::take(file);
    clear();
    Result<> result;
    if (const auto read = topic_file::load(file); !read)
        result = read.failure();
    else if (*read)
        result = fill(**read);
    loaded_publish_ = publish_;
    loaded_subscribe_ = subscribe_;
    return result;
}

Result<> MqttTopics::load(const topic_file::Reading& reading) {
    // No file was read: nothing to compare at OK.
    on_disk_ = {};
    clear();
    Result<> result = fill(reading);
    loaded_publish_ = publish_;
    loaded_subscribe_ = subscribe_;
    return result;
}

std::optional<std::string> MqttTopics::overwrite_question(const TextTable& texts,
                                                          const std::filesystem::path& file) const {
    return core::overwrite_question(texts, {{file, on_disk_}});
}

bool MqttTopics::changed_since_load() const {
    return !publish_.same_data(loaded_publish_) || !subscribe_.same_data(loaded_subscribe_);
}

void MqttTopics::clear() {
    publish_.clear_data();
    subscribe_.clear_data();
    publish_.number_rows();
    subscribe_.number_rows();
    Do_Copy_Pub = false;
    Do_Copy_Sub = false;
}

Result<> MqttTopics::fill(const topic_file::Reading& reading) {
    if (const auto missing = reading.missing_section())
        return Failure::because(std::string(file_name) + ": " + *missing);
    const auto rows = [](const auto& list, int limit) {
        return std::min(static_cast<int>(list.size()), limit);
    };
    for (int row = 1; row <= rows(reading.publish, publish_rows); ++row) {
        fill_row(publish_, row, reading.publish[static_cast<std::size_t>(row - 1)], true,
                 pub_col::Template, pub_col::FormatHex);
    }
    for (int row = 1; row <= rows(reading.subscribe, subscribe_rows); ++row) {
        fill_row(subscribe_, row, reading.subscribe[static_cast<std::size_t>(row - 1)], false,
                 sub_col::Template, sub_col::FormatHex);
    }
    return {};
}

int MqttTopics::publish_count() const {
    int n = 0;
    // Topics in rows 1, 2 and 4 give 2, since the gap at row 3 ends the list. The limit is tested
    // first, so a full table never reads row 101.
    while (n < publish_rows && !trim(publish_.text(n + 1, pub_col::Topic)).empty())
        ++n;
    return n;
}

std::optional<RowsLeftOut> MqttTopics::rows_left_out() const {
    // The core:: prefix is needed: inside this method the plain name would find the member and not
    // the free function.
    return core::rows_left_out(publish_count(), publish_rows, [this](int row) {
        return publish_row_holds_something(publish_, row);
    });
}

std::optional<TopicCheckFailure> MqttTopics::first_failure() const {
    const int n = publish_count();
    const auto failure = [](TopicTable table, int row, int column, int message) {
        return TopicCheckFailure{table, row, column, message};
    };
    for (int row = 1; row <= n; ++row) {
        const auto field = [&](int col) { return publish_.text(row, col); };
        if (Error_In_Topic_Template(trim(field(pub_col::Template))))
            return failure(TopicTable::publish, row, pub_col::Template, text_template);
        if (yes_trimmed_any_case(field(pub_col::OnTimer))) {
            const auto time_text = field(pub_col::Time);
            const std::string_view typed = trim(time_text);
            const auto time = parse_int(typed);
            if (!fleet::holds_placeholder(typed) && (!time || *time < 1 || *time > max_time_ms))
                return failure(TopicTable::publish, row, pub_col::Time, text_time);
        }
        if (trim(field(pub_col::Channel)).empty())
            return failure(TopicTable::publish, row, pub_col::Channel, text_channel);
        if (qos_missing(field(pub_col::QoS)))
            return failure(TopicTable::publish, row, pub_col::QoS, text_publish_qos);
        if (const auto column = forbidden_char_column(publish_, row))
            return failure(TopicTable::publish, row, *column, text_control_char);
    }
    if (!trim(subscribe_.text(1, sub_col::Topic)).empty()) {
        if (qos_missing(subscribe_.text(1, sub_col::QoS)))
            return failure(TopicTable::subscribe, 1, sub_col::QoS, text_subscribe_qos);
        if (const auto column = forbidden_char_column(subscribe_, 1))
            return failure(TopicTable::subscribe, 1, *column, text_control_char);
    }
    return std::nullopt;
}

Result<> MqttTopics::Controllo_dati(const TextTable& texts) const {
    const auto failure = first_failure();
    if (!failure) return {};
    // This message names a column as well as a row, which row_error() cannot do.
    if (failure->message == text_control_char) {
        // Names the column by its header, or by its attribute when the column is hidden.
        const std::string& header = grid(failure->table).text(0, failure->column);
        return Failure::because(
            texts[text_control_char] +
            (header.empty() ? topic_attribute(failure->table, failure->column) : header) +
            texts[text_control_char_row] + std::to_string(failure->row));
    }
    return Failure::because(row_error(texts, failure->row, failure->message));
}

const char* topic_attribute(TopicTable table, int column) {
    return table == TopicTable::publish ? publish_attribute(column) : subscribe_attribute(column);
}

std::string MqttTopics::file_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(topic_file::root_name);
    xml::append_version_comment(doc, Software_Version);

    pugi::xml_node publish = root.append_child(topic_file::publish_section);
    const int n = publish_count();
    for (int row = 1; row <= n; ++row) {
        pugi::xml_node node = publish.append_child("row");
        for (int c = 1; c < pub_col::count; ++c)
            node.append_attribute(publish_attribute(c)).set_value(publish_.text(row, c).c_str());
    }
    pugi::xml_node subscribe = root.append_child(topic_file::subscribe_section);
    if (!trim(subscribe_.text(1, sub_col::Topic)).empty()) {
        pugi::xml_node node = subscribe.append_child("row");
        for (int c = 1; c < sub_col::count; ++c)
            node.append_attribute(subscribe_attribute(c)).set_value(subscribe_.text(1, c).c_str());
    }
    return xml::document_text(doc);
}

WriteResult MqttTopics::save(const std::filesystem::path& file) const {
    const Result<ProjectsLock> lock = ProjectsLock::for_saving(file.parent_path());
    if (!lock) return lock.failure();
    return write_file_atomic(file, file_xml());
}

bool MqttTopics::delete_row(TopicTable table, int row, Prompter& prompter, const TextTable& texts) {
    if (!prompter.ask(texts[text_delete_row] + std::to_string(row))) return false;
    Delete_Row(row, grid(table));
    return true;
}

void MqttTopics::insert_row(TopicTable table, int row) {
    Insert_Row(row, grid(table), false);
}

void MqttTopics::copy_row(TopicTable table, int row, RowClipboard& clipboard) {
    Copy_Row(grid(table), row, clipboard);
    // Exactly one mark is set after a copy. The other must be cleared, because the clipboard now
    // holds a row whose cells follow this table's column order.
    Do_Copy_Pub = table == TopicTable::publish;
    Do_Copy_Sub = table == TopicTable::subscribe;
}

bool MqttTopics::paste_row(TopicTable table, int row, const RowClipboard& clipboard,
                           Prompter& prompter, const TextTable& texts) {
    const bool copied = table == TopicTable::publish ? Do_Copy_Pub : Do_Copy_Sub;
    return Paste_Row(grid(table), row, copied, clipboard, prompter, texts);
}

} // namespace corvane::core
