// The one error shape of host code: a Status is either done or failed with a message,
// and a Result<T> is a value or that failed Status. Messages are whole sentences for the
// user: they name the file, what was being done and the system's reason ("cannot read
// KEL.HLP: No such file or directory"). Nothing here throws.
//
//   Result<FileBytes> bytes = ReadFile(path);
//   if (!bytes) return Fail(bytes.Message());
//   Use(*bytes);
//
// TRY passes a failure on to the caller and otherwise gives the value (nothing, for a
// Status), in any function that returns a Status or a Result:
//
//   FileBytes bytes = TRY(ReadFile(path));
//   TRY(WriteWholeFile(out, bytes));
//
// Reading the value of a failed Result, or making a Result of a done Status, is a
// programming error: the program stops with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

[[noreturn]] inline void ResultMisuse(const char* what, const std::string& message) {
  std::fprintf(stderr, "internal error: %s%s%s\n", what, message.empty() ? "" : ": ", message.c_str());
  std::fflush(stderr);
  std::abort();
}

class [[nodiscard]] Status {
 public:
  Status() = default;  // done
  static Status Done() { return Status(); }
  static Status Failed(std::string message) {
    Status status;
    status.failed_ = true;
    status.message_ = std::move(message);
    return status;
  }

  bool Ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // What went wrong; empty when done.
  const std::string& Message() const { return message_; }

  // The same failure with words put in front: "refusing to build X: " + message.
  Status Prefixed(const std::string& before) const { return failed_ ? Failed(before + message_) : Status(); }

 private:
  bool failed_ = false;
  std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a return
  // A failed status; a done one has no value to give and stops the program.
  Result(Status failure) : status_(std::move(failure)) {  // NOLINT
    if (status_.Ok()) ResultMisuse("a result made of a done status, with no value", "");
  }

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  const std::string& Message() const { return status_.Message(); }
  // Done, or the failure: for callers that only pass the outcome on.
  const Status& AsStatus() const { return status_; }

  T& Value() & { return Checked(); }
  const T& Value() const& { return Checked(); }
  T&& Value() && { return std::move(Checked()); }
  T& operator*() & { return Checked(); }
  const T& operator*() const& { return Checked(); }
  T* operator->() { return &Checked(); }
  const T* operator->() const { return &Checked(); }

 private:
  T& Checked() {
    if (!value_) ResultMisuse("the value of a failed result", status_.Message());
    return *value_;
  }
  const T& Checked() const {
    if (!value_) ResultMisuse("the value of a failed result", status_.Message());
    return *value_;
  }

  std::optional<T> value_;
  Status status_;
};

// What TRY hands back: the failure as a Status, and the value of a Result (none of a Status).
inline const Status& FailureOf(const Status& status) { return status; }
template <typename T>
const Status& FailureOf(const Result<T>& result) {
  return result.AsStatus();
}
inline void ValueOf(Status&&) {}
template <typename T>
T ValueOf(Result<T>&& result) {
  return std::move(result).Value();
}

// A GNU statement expression (g++ and clang alike), as the value must be both returned from
// and given to the expression around it.
#define TRY(expression)                              \
  ({                                                 \
    auto try_result_ = (expression);                 \
    if (!try_result_) return FailureOf(try_result_); \
    ValueOf(std::move(try_result_));                 \
  })
