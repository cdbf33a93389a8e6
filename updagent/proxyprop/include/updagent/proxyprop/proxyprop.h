// The outbound proxy from the client folder's "conf/proxy.properties":
// host, port, user name and password, and the proxy URL made from them and
// the configuration's proxy scheme. The URL, once made, is kept for the
// process. GetProxyUrl is safe for concurrent use; the replaceable function
// values are set only before the service's tasks start (tests replace them).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "updagent/error.h"
#include "updagent/neturl/url.h"

namespace updagent::proxyprop {

struct ProxyProp {
  std::string Ip;
  std::string Port;
  std::string UserName;
  std::string UserPassword;
};

// Reads the configuration, then the properties file it names.
extern std::function<Result<std::map<std::string, std::string>>()> GetProxyProperties;
// The four settings; empty texts when the file cannot be read (logged).
extern std::function<ProxyProp()> GetProxyProp;

// The proxy URL, or none when no host and port are set (then the file is read
// again at the next call).
std::optional<neturl::Url> GetProxyUrl();

}  // namespace updagent::proxyprop
