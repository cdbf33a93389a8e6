// The error kinds of the server calls. A server verdict arrives as a
// validation (status 400), business (a readable 422) or system error; anything
// that kept a usable answer from arriving is a communication error. Callers
// decide on the kind and the short name, never on the message.
// A plain value type: safe to copy and share between threads.
#pragma once

#include <string>

#include "updagent/error.h"

namespace updagent::apishared {

enum class ApiErrorKind { kNone, kSystem, kValidation, kBusiness, kCommunication };

class ApiError {
 public:
  ApiError() = default;  // no error
  ApiError(ApiErrorKind kind, std::string message, std::string shortName, updagent::Error nested = {});

  explicit operator bool() const { return kind_ != ApiErrorKind::kNone; }
  ApiErrorKind Kind() const { return kind_; }

  // The message alone; the nested error's text is not part of it.
  const std::string& Error() const { return message_; }
  bool IsAuthorizationError() const { return false; }
  bool IsBusinessError() const { return kind_ == ApiErrorKind::kBusiness; }
  bool IsSystemError() const { return kind_ == ApiErrorKind::kSystem; }
  bool IsValidationError() const { return kind_ == ApiErrorKind::kValidation; }
  bool IsCommunicationError() const { return kind_ == ApiErrorKind::kCommunication; }
  const updagent::Error& NestedError() const { return nested_; }
  const std::string& ShortName() const { return shortName_; }

 private:
  ApiErrorKind kind_ = ApiErrorKind::kNone;
  std::string message_;
  std::string shortName_;
  updagent::Error nested_;
};

ApiError NewSystemError(std::string message, std::string shortName, updagent::Error nested = {});
ApiError NewValidationError(std::string message, std::string shortName, updagent::Error nested = {});
ApiError NewBusinessError(std::string message, std::string shortName, updagent::Error nested = {});
ApiError NewCommunicationError(std::string message, std::string shortName, updagent::Error nested = {});

}  // namespace updagent::apishared
