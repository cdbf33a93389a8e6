#include "updagent/updater/release_metadata.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "updagent/applogger/applogger.h"
#include "updagent/encrypter/base64.h"
#include "updagent/format/sprintf.h"
#include "updagent/updater/file_ops.h"

namespace fs = std::filesystem;

namespace updagent::updater {

namespace {

constexpr const char* kMetadataStationKeyPath = "station/key.json";
constexpr const char* kUpdatedStationKeyPath = "station/key-updated.json";

bool MetadataEndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text;
}

}  // namespace

std::string LastElement(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<std::string> getSeedIndexFilePathBySearch(const std::string& folder, const std::string& ending) {
  applogger::Debug(format::Sprintf("Trying to get seed index file path in seed dir: %s", folder));
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    Error error = format::Errorf("open %s: %s", folder, ec.message());
    applogger::Error(format::Sprintf("Error reading the seed directory: %s", error));
    return error;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.substr(dot + 1) == ending) return (fs::path(folder) / name).string();
  }
  applogger::Error(format::Sprintf("Could not find the index file from the seed dir: %s", folder));
  return std::string();
}

Result<std::string> GetSeedIndexFilePath(const std::string& clientDir) {
  std::string pointer = (fs::path(clientDir) / kSeedPointerFile).string();
  Result<std::string> content = readFile(pointer);
  if (!content.ok()) {
    applogger::Warn(format::Sprintf("Trying to read seed index file: %s", content.error()));
  } else {
    std::string candidate = *content + kIndexEnding;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
    Error missing = format::Errorf("stat %s: %s", candidate, ec ? ec.message() : "no such file or directory");
    applogger::Error(format::Sprintf("Error reading index file %s in ota.seed - %s", candidate, missing));
  }
  Result<std::string> found = getSeedIndexFilePathBySearch((fs::path(clientDir) / "seed").string(), "caibx");
  if (!found.ok() || found->empty()) return found;
  writeFile(pointer, found->substr(0, found->size() - std::string(kIndexEnding).size()));
  return found;
}

Error validateResponseURLs(const apious::UpdateResponse& response) {
  const apious::Metadata& metadata = response.Metadata;
  if (WithoutBlanks(metadata.IndexServerURL).empty() || WithoutBlanks(metadata.ChunkServerURL).empty()) {
    return format::Errorf("Response from server is not valid, IndexServerURL: %s, ChunkServerURL: %s",
                          metadata.IndexServerURL, metadata.ChunkServerURL);
  }
  return {};
}

Result<apious::UpdateResponse> GetUpdatedMetadataResponse(const std::string& installedVersion,
                                                          const IUpdateServerClient& client,
                                                          const MetadataSources& sources) {
  Result<std::string> fullVersion = sources.fullVersion();
  if (!fullVersion.ok()) return fullVersion.error();
  Result<apious::UpdateResponse> response = client.GetMetadataResponse(
      installedVersion, sources.systemInfo.Os, sources.systemInfo.Arch, *fullVersion);
  if (!response.ok()) {
    applogger::Error(format::Sprintf("Unable to get metadata response, %v", response.error()));
    return response.error();
  }
  if (Error invalid = validateResponseURLs(*response)) return invalid;
  Result<neturl::Url> base = sources.updateServiceBaseUrl();
  if (!base.ok()) {
    applogger::Error(format::Sprintf("Unable to parse base url, %v", base.error()));
    return base.error();
  }
  response->Metadata.UpdateURLs(*base);
  return response;
}

bool IsUpdateAvailable(const std::string& installedIndexPath, const std::string& indexUrl) {
  if (installedIndexPath.empty()) return true;
  return indexUrl.find(fs::path(installedIndexPath).filename().string()) == std::string::npos;
}

Result<std::string> getArvoFullVersionFromFileName(const std::string& fileName) {
  std::string name = fileName;
  if (MetadataEndsWith(name, kIndexEnding)) name.resize(name.size() - std::string(kIndexEnding).size());
  if (MetadataEndsWith(name, ".zip")) name.resize(name.size() - 4);
  std::size_t first = name.find('-');
  std::size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
  if (second == std::string::npos) {
    return format::Errorf("invalid filename %s, expected client-ota-<version>-<dist>-<os>-<bitsize>.zip[.caibx]", name);
  }
  std::string version = name.substr(second + 1);
  static const std::regex kFullVersion("^([0-9.]+)-([0-9]+)-([a-zA-Z]+)-([0-9]+)$");
  if (!std::regex_match(version, kFullVersion)) {
    return format::Errorf("invalid client full version format %s in indexURL, expected <version>-<dist>-<os>-<bitsize>",
                          version);
  }
  return version;
}

Error ReEncryptStationKey(const IUpdateServerClient& client, IRegistrationService& registration,
                          const std::string& indexUrl) {
  if (!client.IsOnline()) return Error("client is not online to update station key with server");
  Result<std::shared_ptr<const model::StationKey>> key = registration.GetActiveStationKey();
  if (!key.ok()) {
    return format::Errorf("error reading current station key %s for re-encryption: %s", kMetadataStationKeyPath, key.error());
  }
  if (!*key) return {};
  Result<std::string> versionToBe = getArvoFullVersionFromFileName(LastElement(indexUrl));
  if (!versionToBe.ok()) return format::Errorf("error reading version to be from %s: %s", indexUrl, versionToBe.error());
  apisession::UpdateStationKey request;
  request.VersionToBe = *versionToBe;
  request.KeyVersion = (*key)->KeyVersion;
  request.Key = encrypter::Base64Encode((*key)->Key.value);
  request.PreviousKeyVersion = (*key)->PreviousKeyVersion;
  request.PreviousKey = encrypter::Base64Encode((*key)->PreviousKey.value);
  Result<apisession::UpdateStationKeyResponse> answer = client.GetUpdatedStationKey(request);
  if (!answer.ok()) return format::Errorf("error getting response for station key update/re-encrypt: %s", answer.error());
  auto updated = std::make_shared<model::UpdatedStationKey>();
  updated->ClientVersion = answer->ClientVersion;
  updated->KeyVersion = answer->KeyVersion;
  updated->Key = answer->Key;
  updated->PreviousKeyVersion = answer->PreviousKeyVersion;
  updated->PreviousKey = answer->PreviousKey;
  if (Error error = registration.CreateUpdatedStationKey(updated, answer->Signature)) {
    return format::Errorf("error creating udpated station key %s after receiving successful re-encrypt response: %s",
                          kUpdatedStationKeyPath, error);
  }
  applogger::Info(format::Sprintf("successfully downloaded updated station key to %s", kUpdatedStationKeyPath));
  return {};
}

}  // namespace updagent::updater
