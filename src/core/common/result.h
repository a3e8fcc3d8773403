#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::core {

class TextTable;

// Why an operation failed, in the words the installer will read: the number of a text of the
// table with the values that fill its "%d" and "%s" marks, and the technical reason (a file
// name, the system's or the parser's words), shown after the text. A failure of a low-level
// step (a write, a decode) carries only the reason; the operation the installer started puts
// its text in front with under().
struct Failure {
    static constexpr int no_text = -1;

    Failure() = default;
    explicit Failure(int text_number, std::vector<std::string> values = {},
                     std::string technical_reason = {})
        : text(text_number), args(std::move(values)), reason(std::move(technical_reason)) {}

    int text = no_text;
    std::vector<std::string> args;
    std::string reason;
    // A second text of the table, shown between the first and the reason: which of the rules
    // behind the first text was broken.
    int detail = no_text;

    // The same failure with that second text.
    Failure with_detail(int detail_text) && {
        detail = detail_text;
        return std::move(*this);
    }

    // A failure that is only a reason.
    static Failure because(std::string reason) { return Failure(no_text, {}, std::move(reason)); }
    // The same reason under the text of the operation that met it.
    Failure under(int text_number) const& {
        Failure f = *this;
        f.text = text_number;
        return f;
    }
    Failure under(int text_number) && {
        text = text_number;
        return std::move(*this);
    }
    bool operator==(const Failure&) const = default;
};

// The whole message of a failure: the text with its marks filled in order, the second text,
// then the reason.
std::string message_text(const TextTable& texts, const Failure& failure);

// Replaces the "%d" and "%s" marks of a text, in order, with the values; marks beyond the values
// stay as they are, values beyond the marks are left out.
std::string fill_marks(std::string_view text, const std::vector<std::string>& values);

// The outcome of an operation that can fail: its value, or the failure.
template <typename T = void> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<1>(state_); }
    // The technical reason of a failure; empty on success.
    const std::string& reason() const { return ok() ? empty_reason() : failure().reason; }

private:
    static const std::string& empty_reason() {
        static const std::string none;
        return none;
    }
    std::variant<T, Failure> state_;
};

// The outcome of an operation that gives nothing back but can fail.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const Failure& failure() const { return *failure_; }
    const std::string& reason() const { return failure_ ? failure_->reason : empty_reason(); }

private:
    static const std::string& empty_reason() {
        static const std::string none;
        return none;
    }
    std::optional<Failure> failure_;
};

} // namespace corvane::core
