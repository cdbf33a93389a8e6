/*
 * Reads the base URL from the configuration on each call and derives the update URL from it.
 */
#include "updagent/endpoint/endpoint.h"

#include "updagent/config/config.h"

namespace updagent::endpoint {
namespace {

Result<std::string> getServiceBaseURLString() {
  auto config = config::GetParameters();
  if (!config.ok()) return config.error();
  return config->ServerBaseURL();
}

Result<neturl::Url> getOTAUpdateServiceBaseURL() {
  // Goes through the replaceable value, not the local function, so replacing the base URL also
  // changes the update URL.
  auto base = GetServiceBaseURLString();
  if (!base.ok()) return base.error();
  return neturl::Parse(*base + "/otaupdate");
}

}  // namespace

std::function<Result<std::string>()> GetServiceBaseURLString = getServiceBaseURLString;
std::function<Result<neturl::Url>()> GetOTAUpdateServiceBaseURL = getOTAUpdateServiceBaseURL;

}  // namespace updagent::endpoint
