// The query part of a request address, read as the form decoder of the
// enrolment client's platform reads it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updagent/error.h"

namespace updagent::arvoserver {

struct Query {
  std::vector<std::pair<std::string, std::string>> pairs;  // decoded, in order
  Error error;  // the first pair that could not be decoded (that pair is left out)

  // Every value of `key`, in order.
  std::vector<std::string> Values(std::string_view key) const;
  // The first value of `key`, or empty.
  std::string First(std::string_view key) const;
};

// Splits at "&", then each pair at its first "="; "+" is a blank and %XX a byte.
// A pair with a ";" or a bad escape is left out and kept as the error.
Query ParseQuery(std::string_view raw);

}  // namespace updagent::arvoserver
