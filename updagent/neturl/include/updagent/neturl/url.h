// Absolute URLs as the service forms them (server base URLs, proxy URLs):
// scheme, optional user information, host with optional port, path, query
// and fragment. A plain value type, safe to copy between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::neturl {

struct UserInfo {
  std::string username;
  std::string password;
  bool passwordSet = false;
};

struct Url {
  std::string Scheme;  // lower case
  std::optional<UserInfo> User;
  std::string Host;  // "host" or "host:port"
  std::string Path;
  std::string RawQuery;
  std::string Fragment;

  std::string Hostname() const;
  std::string Port() const;
  // scheme://user:password@host/path?query#fragment, user information escaped.
  std::string String() const;
  // The same without user information (safe to log).
  std::string Redacted() const;
};

// Parses an absolute or relative URL; errors read `parse "<text>": <reason>`.
Result<Url> Parse(std::string_view text);

}  // namespace updagent::neturl
