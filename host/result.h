// The one result type of the substitute host and the tools: a value, or an error that carries
// its message (which file, which part and measure, what is wrong). Reads whose result matters
// cannot be ignored ([[nodiscard]]). The plug-in's side keeps its own false/0/null results.
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace host {

// An error's message, ready for the user.
struct Error {
    std::string message;
};

inline Error Fail(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}              // NOLINT: a value converts to its result
    Result(Error error) : error_(std::move(error.message)) {}  // NOLINT: so does an error

    explicit operator bool() const { return value_.has_value(); }
    // The value; only for a result that holds one.
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // The error's message; empty for a result that holds a value.
    const std::string& error() const { return error_; }
    // Hands the error on to a caller of another result type.
    Error TakeError() { return Error{std::move(error_)}; }

private:
    std::optional<T> value_;
    std::string error_;
};

// A result with no value: done, or an error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error.message)) {}  // NOLINT

    explicit operator bool() const { return !failed_; }
    const std::string& error() const { return error_; }
    Error TakeError() { return Error{std::move(error_)}; }

private:
    bool failed_ = false;
    std::string error_;
};

using Done = Result<void>;

}  // namespace host
