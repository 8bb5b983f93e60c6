// The one error shape of host code: a Status is either done or failed with a message,
// and a Result<T> is a value or that failed Status. Messages are whole sentences for the
// user: they name the file, what was being done and the system's reason ("cannot read
// KEL.HLP: No such file or directory"). Nothing here throws.
//
//   Result<FileBytes> bytes = ReadFile(path);
//   if (!bytes) return Fail(bytes.Message());
//   Use(*bytes);
#pragma once

#include <optional>
#include <string>
#include <utility>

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
  Status Prefixed(const std::string& before) const {
    return failed_ ? Failed(before + message_) : Status();
  }

 private:
  bool failed_ = false;
  std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a return
  // A failed status (a done one here is a programming error, kept as a failure).
  Result(Status failure) : status_(failure.Ok() ? Status::Failed("no value") : std::move(failure)) {}  // NOLINT

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  const std::string& Message() const { return status_.Message(); }
  // Done, or the failure: for callers that only pass the outcome on.
  const Status& AsStatus() const { return status_; }

  T& Value() & { return *value_; }
  const T& Value() const& { return *value_; }
  T&& Value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};
