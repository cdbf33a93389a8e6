// Before a download: the installed release's index (the seed), the server's
// announced release, whether it differs, its full version from its file name,
// and the station key re-sealed by the server for it.
#pragma once

#include <functional>
#include <string>

#include "updagent/apious/records.h"
#include "updagent/config/config.h"
#include "updagent/error.h"
#include "updagent/neturl/url.h"
#include "updagent/updater/services.h"

namespace updagent::updater {

inline constexpr const char* kSeedPointerFile = "ota.seed";
inline constexpr const char* kIndexEnding = ".caibx";

// The installed release's chunk index: the one "ota.seed" names, else the
// first index file of the client folder's "seed" folder (then recorded in
// "ota.seed"); empty when there is none.
Result<std::string> GetSeedIndexFilePath(const std::string& clientDir);
// The first name (byte order) in `folder` ending in "." + `ending`, joined
// with the folder; empty when none.
Result<std::string> getSeedIndexFilePathBySearch(const std::string& folder, const std::string& ending);

// Where the metadata call gets what it sends and the base of the URLs.
struct MetadataSources {
  config::SystemInfo systemInfo;
  std::function<Result<std::string>()> fullVersion;
  std::function<Result<neturl::Url>()> updateServiceBaseUrl;
};

// The announced release with absolute URLs.
Result<apious::UpdateResponse> GetUpdatedMetadataResponse(const std::string& installedVersion,
                                                          const IUpdateServerClient& client,
                                                          const MetadataSources& sources);
Error validateResponseURLs(const apious::UpdateResponse& response);

// Whether the announced index differs from the installed one (by file name).
bool IsUpdateAvailable(const std::string& installedIndexPath, const std::string& indexUrl);

// "<version>-<dist>-<os>-<bitsize>" from "client-ota-<full version>.zip[.caibx]".
Result<std::string> getArvoFullVersionFromFileName(const std::string& fileName);

// Has the server re-seal the station key for the announced release and stores
// the answer as the updated station key. Nothing is sent when the station has
// no key.
Error ReEncryptStationKey(const IUpdateServerClient& client, IRegistrationService& registration,
                          const std::string& indexUrl);

// The last slash-separated element of a path or URL.
std::string LastElement(const std::string& path);

}  // namespace updagent::updater
