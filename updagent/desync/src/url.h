// The parts of a URL that the remote stores need, and relative reference
// resolution (RFC 3986, section 5.2).
#pragma once

#include <optional>
#include <string>

namespace updagent::desync {

struct URL {
  std::string scheme;  // lower case
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  static URL Parse(const std::string& text);
  std::string String() const;
  // The reference resolved against this URL as its base.
  URL Resolve(const std::string& reference) const;
};

}  // namespace updagent::desync
