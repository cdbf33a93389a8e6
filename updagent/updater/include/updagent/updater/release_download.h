// Download of an announced release: the archive assembled in the seed folder
// from the installed archive's chunks and the chunk server's, verified, and
// then its index fetched beside it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "updagent/desync/assemble.h"
#include "updagent/error.h"

namespace updagent::customhttpclient {
class HttpClient;
}
namespace updagent::desync {
struct Index;
}

namespace updagent::updater {

struct DownloadContext {
  std::shared_ptr<const customhttpclient::HttpClient> http;
  int workers = 1;
  std::optional<std::string> proxyUrl;
  std::function<void(std::chrono::seconds)> sleep;
};

// Assembles seedDir/<index name less ".caibx"> from the index at `indexUrl`,
// seeded by the installed release, after waiting `delay`.
Result<desync::ExtractStats> AssembleFile(const DownloadContext& context, const std::string& indexUrl,
                                          const std::string& installedIndexPath, const std::string& seedDir,
                                          const std::string& chunkServerUrl, std::chrono::seconds delay);

// Removes the seed folder's leftovers: blank-block files and archives or
// indexes without their partner.
Error cleanup(const std::string& seedDir);

// The installed index; an index without chunks when it cannot be read.
desync::Index readLocalIndexFile(const std::string& path);

// Stores the index at `url` in `folder` under its file name. Only a 2xx
// answer is stored.
Error DownloadLatestIndexFile(const customhttpclient::HttpClient& http, const std::string& url,
                              const std::string& folder);

}  // namespace updagent::updater
