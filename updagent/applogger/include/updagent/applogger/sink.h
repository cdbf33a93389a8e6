// Where log lines go: a file, a rotating file, or memory in tests.
// Implementations serialise their own writes and are safe for concurrent use.
#pragma once

#include <string_view>

#include "updagent/error.h"

namespace updagent::applogger {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual updagent::Error Write(std::string_view bytes) = 0;
  virtual updagent::Error Sync() = 0;
};

}  // namespace updagent::applogger
