#pragma once

#include "core/common/file_io.h"
#include "core/common/file_stamp.h"
#include "core/common/grid.h"
#include "core/common/prompter.h"
#include "core/common/result.h"
#include "core/common/row_operations.h"
#include "core/common/rows_left_out.h"
#include "core/common/text_table.h"
#include "core/files/topic_file.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::core {

// Columns of the publish table, in the order of the attributes of MQTT_Set_Topic.xml.
// Column 0 is the row number.
namespace pub_col {
enum : int {
    N,
    Topic,
    Retained,
    QoS,
    DataType,
    Dimension,
    Position,
    IPAddress,
    FormatHex,
    InputTemplate,
    Template,
    OnChange,
    OnCMD,
    OnTimer,
    Time,
    Channel,
    Mnemonic,
    count
};
} // namespace pub_col

// Columns of the subscribe table, in file order.
namespace sub_col {
enum : int {
    N,
    Topic,
    Retained,
    QoS,
    DataType,
    Dimension,
    Position,
    IPAddress,
    Port,
    EthType,
    InputTemplate,
    FormatHex,
    Template,
    Mnemonic,
    count
};
} // namespace sub_col

// The two tables of the MQTT topic dialog.
enum class TopicTable { publish, subscribe };

// Where the checks of OK first failed: the table, its row and column, and the text number of
// the message that follows "Error Row <row>".
struct TopicCheckFailure {
    TopicTable table;
    int row;
    int column;
    int message;
};

// The data and rules of the MQTT topic dialog: up to 100 published topics and the one
// subscribed topic of the active project, kept in MQTT_Set_Topic.xml. Fields that the dialog
// neither shows nor checks (the carried fields) live in hidden columns, so they move with their
// row and are written back as they were read.
class MqttTopics {
public:
    static constexpr int publish_rows = 100;
    static constexpr int subscribe_rows = 1;
    static constexpr const char* file_name = topic_file::file_name;

    MqttTopics();

    Grid& grid(TopicTable table) { return table == TopicTable::publish ? publish_ : subscribe_; }
    const Grid& grid(TopicTable table) const {
        return table == TopicTable::publish ? publish_ : subscribe_;
    }
    Grid& publish() { return publish_; }
    Grid& subscribe() { return subscribe_; }

    // Empties both tables and fills them from the file, read as the compiler reads it (see
    // topic_file): the flags Retained, OnChange, OnCMD and OnTimer become "Y" where the
    // converter takes them as set and "N" elsewhere. A missing file or a missing attribute
    // reads as empty ("N" for FormatHex, "$VALUE$" for Template, which the compiler takes for a
    // row without one); rows beyond the tables' size are ignored. A file that cannot be read or
    // parsed, or that lacks one of its sections (it does not compile), leaves the tables empty
    // and fails with the reason. Clears both copy marks.
    Result<> load(const std::filesystem::path& file);
    // The same from a reading of the file.
    Result<> load(const topic_file::Reading& reading);
    // True when a table holds other texts or ticks than the last load gave it. What counts is
    // the data, not the keys pressed: a value typed over and typed back is no change.
    bool changed_since_load() const;
    // The question OK asks before it overwrites a file that changed on disk since the last
    // load of it read it; none otherwise.
    std::optional<std::string> overwrite_question(const TextTable& texts,
                                                  const std::filesystem::path& file) const;

    // The checks of OK: success, or the first failure as the message to show.
    // (Controllo_dati: "data check", the name the checks of OK have always had.)
    Result<> Controllo_dati(const TextTable& texts) const;
    // The same check, as the place of the failure.
    std::optional<TopicCheckFailure> first_failure() const;

    // The file's content: the publish list (rows down to the first empty topic) and the
    // subscribe row when its topic is set.
    std::string file_xml() const;
    WriteResult save(const std::filesystem::path& file) const;

    // Number of publish rows that form the list: the run down to the first empty topic.
    int publish_count() const;
    // What OK would leave out of the publish list: std::nullopt when no row below the list
    // holds anything typed.
    std::optional<RowsLeftOut> rows_left_out() const;

    // The row buttons, on one table. Delete asks first; paste asks when the row is in use.
    bool delete_row(TopicTable table, int row, Prompter& prompter, const TextTable& texts);
    void insert_row(TopicTable table, int row);
    void copy_row(TopicTable table, int row, RowClipboard& clipboard);
    bool paste_row(TopicTable table, int row, const RowClipboard& clipboard, Prompter& prompter,
                   const TextTable& texts);

    // Which table the clipboard was last filled from in this dialog.
    bool Do_Copy_Pub = false;
    bool Do_Copy_Sub = false;

private:
    void clear();
    Result<> fill(const topic_file::Reading& reading);

    Grid publish_;
    Grid subscribe_;
    // The tables as the last load left them.
    Grid loaded_publish_{1, 1};
    Grid loaded_subscribe_{1, 1};
    // What the file held when it was loaded.
    FileStamp on_disk_;
};

// The file attribute of a column (1 and up) of a table.
const char* topic_attribute(TopicTable table, int column);

// True when a template holds an odd number of "$" signs, so a keyword is not closed.
bool Error_In_Topic_Template(std::string_view text);

// The entries of the Channel list: "0" to "63", "All", "TAB001" to "TAB256".
const std::vector<std::string>& channel_items();

} // namespace corvane::core
