#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::ui {

// The program keeps its text in UTF-8; Qt shows QString.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace corvane::ui
