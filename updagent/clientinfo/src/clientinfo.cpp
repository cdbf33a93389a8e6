#include "updagent/clientinfo/clientinfo.h"

#include <vector>

#include "updagent/constant/constant.h"
#include "updagent/constant/osfile.h"

namespace updagent::clientinfo {

ClientVersionProvider::ClientVersionProvider(std::string versionFilePath) : path_(std::move(versionFilePath)) {}

Result<ClientVersionProvider::Versions> ClientVersionProvider::readVersion() {
  std::lock_guard lock(mutex_);
  auto status = constant::StatFile(path_);
  if (!status.ok()) return status.error();
  if (status->modified == lastModifiedTime_) return Versions{version_, fullVersion_};
  auto content = constant::ReadFile(path_);
  if (!content.ok()) {
    return Error("GetArvoFullVersion, error while reading version file. Error: " + content.error().Text());
  }
  std::string text = *content;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(text.substr(start, comma - start));
  }
  fields.push_back(text.substr(start));
  if (fields.size() < 4) return Error("GetArvoFullVersion, Insufficient data in version file");
  fullVersion_ = fields[0] + "-" + fields[1] + "-" + fields[2] + "-" + fields[3];
  version_ = fields[0] + "-" + fields[1];
  lastModifiedTime_ = status->modified;
  return Versions{version_, fullVersion_};
}

Result<std::string> ClientVersionProvider::GetArvoFullVersion() {
  auto versions = readVersion();
  if (!versions.ok()) return versions.error();
  if (versions->fullVersion.empty()) return Error("no arvo full version found");
  return versions->fullVersion;
}

Result<std::string> ClientVersionProvider::GetArvoVersion() {
  auto versions = readVersion();
  if (!versions.ok()) return versions.error();
  if (versions->version.empty()) return Error("no arvo version found");
  return versions->version;
}

ClientVersionProvider& GetClientVersionProviderInstance() {
  static ClientVersionProvider provider(constant::GetDefaultPaths().VersionFilePath);
  provider.GetArvoFullVersion();
  return provider;
}

}  // namespace updagent::clientinfo
