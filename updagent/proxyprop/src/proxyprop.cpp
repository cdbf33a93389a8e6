#include "updagent/proxyprop/proxyprop.h"

#include <filesystem>
#include <mutex>

#include "updagent/applogger/applogger.h"
#include "updagent/config/config.h"

namespace updagent::proxyprop {
namespace {

std::mutex gProxyMutex;
std::optional<neturl::Url> gProxyUrl;

Result<std::map<std::string, std::string>> getProxyProperties() {
  auto config = config::GetParameters();
  if (!config.ok()) return config.error();
  // The file is optional: without it the connection is direct.
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(config->ProxyPropertyFilePath, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::map<std::string, std::string>();
  return config::ReadPropertiesFile(config->ProxyPropertyFilePath);
}

ProxyProp getProxyProp() {
  auto properties = GetProxyProperties();
  if (!properties.ok()) {
    applogger::Error("Reading Prop  Error :" + properties.error().Text());
    return {};
  }
  auto get = [&](const char* key) {
    auto it = properties->find(key);
    return it == properties->end() ? std::string() : it->second;
  };
  ProxyProp prop{get("custom.proxy.ip"), get("custom.port"), get("custom.proxy.userName"), get("custom.proxy.userpwd")};
  applogger::Debug("Proxy prop file : " + prop.Ip + prop.Port);
  return prop;
}

}  // namespace

std::function<Result<std::map<std::string, std::string>>()> GetProxyProperties = getProxyProperties;
std::function<ProxyProp()> GetProxyProp = getProxyProp;

std::optional<neturl::Url> GetProxyUrl() {
  std::lock_guard lock(gProxyMutex);
  if (gProxyUrl) return gProxyUrl;
  ProxyProp prop = GetProxyProp();
  auto config = config::GetParameters();
  if (!config.ok()) {
    applogger::Error("Error While Reading Config File");
    return std::nullopt;
  }
  if (prop.Ip.empty() || prop.Port.empty()) {
    applogger::Debug("No Proxy IP Specified in Proxy Prop file");
    return std::nullopt;
  }
  std::string text = config->ProxyScheme + "://" + prop.Ip + ":" + prop.Port;
  applogger::Debug("Proxy Url String : " + text);
  auto url = neturl::Parse(text);
  if (!url.ok()) {
    applogger::Debug("Error While Parsing Proxy Url");
    return std::nullopt;
  }
  if (!prop.UserName.empty() || !prop.UserPassword.empty()) {
    url->User = neturl::UserInfo{prop.UserName, prop.UserPassword, true};
  }
  gProxyUrl = *url;
  return gProxyUrl;
}

}  // namespace updagent::proxyprop
