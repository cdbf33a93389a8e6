// The outcome of a launcher operation: success, or an error text that the
// dispatcher logs. A value type; safe to copy between threads.
#pragma once

#include <string>
#include <utility>

namespace launcher {

class Status {
 public:
  static Status success() { return Status(); }
  static Status error(std::string text) { return Status(std::move(text)); }

  bool ok() const { return !failed_; }
  // REQUIRES: !ok()
  const std::string& text() const { return text_; }

 private:
  Status() = default;
  explicit Status(std::string text) : failed_(true), text_(std::move(text)) {}

  bool failed_ = false;
  std::string text_;
};

}  // namespace launcher
