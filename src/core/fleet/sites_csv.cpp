#include "core/fleet/sites_csv.h"

#include "core/common/text_encoding.h"

#include <csv.h>

#include <memory>

namespace corvane::core::fleet {

namespace {

// The separator the header line uses: the more frequent of "," and ";" outside quotes.
char detect_separator(std::string_view text) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        if (c == ',') ++commas;
        if (c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

struct Collector {
    std::vector<std::string> fields;
    std::vector<CsvRow> rows;
    int row_line = 0;
    bool in_row = false;

    void field(const void* data, std::size_t size) {
        fields.emplace_back(static_cast<const char*>(data), size);
    }
    void end_row() {
        rows.push_back({row_line, std::move(fields)});
        fields.clear();
        in_row = false;
    }
};

extern "C" void on_field(void* data, std::size_t size, void* collector) {
    static_cast<Collector*>(collector)->field(data, size);
}
extern "C" void on_row(int, void* collector) {
    static_cast<Collector*>(collector)->end_row();
}
// Blanks around an unquoted value are part of it, as the spreadsheet wrote them.
extern "C" int no_space(unsigned char) {
    return 0;
}

} // namespace

Result<CsvTable> read_csv(std::string_view file_bytes) {
    // A spreadsheet saves its CSV in UTF-8 (with or without a byte-order mark), or, asked for
    // plain "CSV" on Windows, in its 8-bit code page: read as the language files are.
    const std::string text = decode_text_file(file_bytes);
    std::string_view bytes = text;
    CsvTable table;
    table.separator = detect_separator(bytes);

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        return Failure::because("the CSV reader cannot start");
    const std::unique_ptr<csv_parser, void (*)(csv_parser*)> owner(&parser, csv_free);
    csv_set_delim(&parser, static_cast<unsigned char>(table.separator));
    csv_set_space_func(&parser, no_space);

    Collector collector;
    // Fed a line at a time, so each row knows the line it starts on; the lines are counted on
    // the way, so the file is read once however long it is.
    std::size_t at = 0;
    for (int line = 1; at < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', at);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view chunk = bytes.substr(at, end - at);
        if (!collector.in_row && chunk != "\n" && chunk != "\r\n") {
            collector.row_line = line;
            collector.in_row = true;
        }
        const std::size_t done =
            csv_parse(&parser, chunk.data(), chunk.size(), on_field, on_row, &collector);
        if (done != chunk.size())
            return Failure(992, {std::to_string(line), csv_strerror(csv_error(&parser))});
        at = end;
    }
    if (csv_fini(&parser, on_field, on_row, &collector) != 0) {
        return Failure(992, {std::to_string(collector.row_line), csv_strerror(csv_error(&parser))});
    }

    if (collector.rows.empty()) return Failure(993);
    table.header = std::move(collector.rows.front().fields);
    for (std::size_t i = 1; i < collector.rows.size(); ++i) {
        CsvRow& row = collector.rows[i];
        if (row.fields.size() != table.header.size()) {
            return Failure(994, {std::to_string(row.line), std::to_string(row.fields.size()),
                                 std::to_string(table.header.size())});
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace corvane::core::fleet
