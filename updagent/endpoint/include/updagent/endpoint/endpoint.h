// The central server's base URL, chosen by the connection type. Replaceable
// function values (tests replace them before any task starts).
#pragma once

#include <functional>
#include <string>

#include "updagent/error.h"
#include "updagent/neturl/url.h"

namespace updagent::endpoint {

// The non-whitelisted server's base URL when "conf/connect.type" says "nwl",
// else the whitelisted one; the configuration's error when it cannot be read.
extern std::function<Result<std::string>()> GetServiceBaseURLString;
// The base URL followed by "/otaupdate", parsed.
extern std::function<Result<neturl::Url>()> GetOTAUpdateServiceBaseURL;

}  // namespace updagent::endpoint
