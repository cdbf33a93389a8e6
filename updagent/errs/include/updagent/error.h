// Error values of the update service, in the style of its Go-like packages.
//
// An Error is either absent ("nil": default-constructed) or carries a text, an
// optional short name that callers branch on, and an optional cause. Wrapping
// gives the text "context: cause". Decisions are taken on short names, never
// on texts. Values are immutable and safe to share between threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace updagent {

class Error {
 public:
  Error() = default;  // no error
  explicit Error(std::string text, std::string shortName = {});

  // "context: cause"; the short name of the result is `shortName` (may be empty).
  static Error Wrap(std::string_view context, const Error& cause, std::string shortName = {});

  explicit operator bool() const { return present_; }
  bool IsNil() const { return !present_; }

  // The full text ("<nil>" when absent, as %v prints it).
  const std::string& Text() const;
  const std::string& ShortName() const { return shortName_; }
  // The wrapped error, or a nil error.
  const Error& Cause() const;
  // True when this error or any error in its cause chain has the short name.
  bool Is(std::string_view shortName) const;

 private:
  bool present_ = false;
  std::string text_;
  std::string shortName_;
  std::shared_ptr<const Error> cause_;
};

// A value or an error, for operations that return both in Go ("(T, error)").
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}                      // NOLINT(implicit)
  Result(Error error) : error_(std::move(error)) {}                  // NOLINT(implicit)
  Result(T value, Error error) : value_(std::move(value)), error_(std::move(error)) {}

  bool ok() const { return !error_; }
  const Error& error() const { return error_; }
  // REQUIRES: a value is present (ok(), or a value given together with the error).
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  bool has_value() const { return value_.has_value(); }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace updagent
