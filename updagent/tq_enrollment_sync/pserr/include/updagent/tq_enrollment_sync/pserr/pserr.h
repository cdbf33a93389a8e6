// The packet store's error value: a short name that callers branch on, a
// message, and the underlying error (or none). Unlike a wrapped Error, the
// message is not extended with the nested error's text. Immutable; safe to share.
#pragma once

#include <string>

#include "updagent/error.h"

namespace updagent::tq_enrollment_sync::pserr {

class PacketStoreError {
 public:
  PacketStoreError() = default;  // no error
  PacketStoreError(std::string shortName, std::string message, updagent::Error nestedError = {});

  explicit operator bool() const { return present_; }
  // The message.
  const std::string& Error() const { return message_; }
  const std::string& ShortName() const { return shortName_; }
  // The underlying error; a nil Error when there is none.
  const updagent::Error& NestedError() const { return nestedError_; }

  // The same failure as a plain error: the message as its text and the short
  // name kept (the nested error stays with this value).
  updagent::Error AsError() const;
  // The form %v prints: the message, "<nil>" for no error.
  std::string String() const { return present_ ? message_ : "<nil>"; }

 private:
  bool present_ = false;
  std::string shortName_;
  std::string message_;
  updagent::Error nestedError_;
};

}  // namespace updagent::tq_enrollment_sync::pserr
