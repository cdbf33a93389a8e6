// A log sink for tests that appends every record to a string.
#pragma once

#include <string>

#include "launcher/log.h"

namespace launcher::testing {

class CollectingSink : public log::Sink {
 public:
  explicit CollectingSink(std::string* into) : into_(into) {}
  void write(std::string_view record) override { *into_ += record; }

 private:
  std::string* into_;
};

}  // namespace launcher::testing
