#pragma once

#include "core/common/result.h"

#include <string>
#include <string_view>
#include <vector>

// The sites file of a fleet, as a spreadsheet writes it: UTF-8 with or without a byte-order
// mark (or, not being UTF-8, Windows-1252, as plain CSV is saved on Windows), "," or ";" between
// fields (whichever the header line uses outside quotes), quoted fields that may hold separators,
// quotes and line breaks, CRLF or LF.
namespace corvane::core::fleet {

struct CsvRow {
    int line = 0; // the line of the file the row starts on
    std::vector<std::string> fields;
};

struct CsvTable {
    char separator = ',';
    std::vector<std::string> header;
    std::vector<CsvRow> rows;
};

// The header and the rows; blank lines are skipped. Refused: an empty file, a quote the reader
// cannot pair (with its line), a row with more or fewer fields than the header.
Result<CsvTable> read_csv(std::string_view bytes);

} // namespace corvane::core::fleet
