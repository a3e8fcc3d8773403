#pragma once

#include "core/commsettings/pargen_layout.h"

#include <span>

namespace corvane::ui {

// What a row of the communication settings window holds.
enum class RowKind {
    check,       // a check box across the panel
    edit,        // caption and a one-line field
    masked,      // caption and a field whose content shows as dots
    memo,        // caption and a field that takes several lines
    list,        // caption and a drop-down list
    bytes,       // caption and four byte fields of an address
    check_bytes, // a check box as caption, then four byte fields
    action,      // a button, then a check box of its option; neither is a value of the file
};

// One row: its controls, the elements of ParGen.xml they show and their texts.
struct ParRowDef {
    core::ParRow row;
    int panel; // 0 DALI, 1 MQTT, 2 Ethernet, 3 Wi-Fi, 4 TLS, 5 NTP
    RowKind kind;
    const char* caption; // label or check box
    const char* field;   // field control; for byte rows the prefix of the four names
    const char* element; // element of the check box or field; for byte rows the prefix
    int caption_text;
    int hint;                           // hint of the field or the check box
    const char* byte_field = nullptr;   // check_bytes: prefix of the byte fields
    const char* byte_element = nullptr; // check_bytes: prefix of their elements
    int byte_hint = 0;                  // byte rows: hint of byte 1; bytes 2 to 4 follow
    int field_caption = 0;              // action: caption and hint of the check box
    int field_hint = 0;
};

std::span<const ParRowDef> par_row_defs();

} // namespace corvane::ui
