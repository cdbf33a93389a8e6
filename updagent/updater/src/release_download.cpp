#include "updagent/updater/release_download.h"

#include <filesystem>
#include <set>
#include <stop_token>
#include <vector>

#include "updagent/applogger/applogger.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/desync/index.h"
#include "updagent/desync/local_index_store.h"
#include "updagent/desync/remote_http.h"
#include "updagent/desync/seed.h"
#include "updagent/format/sprintf.h"
#include "updagent/updater/file_ops.h"
#include "updagent/updater/release_metadata.h"
#include "updagent/utils/utils.h"

namespace fs = std::filesystem;

namespace updagent::updater {

namespace {

constexpr double kMegabyte = 1048576.0;

std::string WithoutIndexEnding(const std::string& path) {
  const std::string ending = kIndexEnding;
  if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
    return path.substr(0, path.size() - ending.size());
  }
  return path;
}

bool DownloadEndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

void delay(const DownloadContext& context, std::chrono::seconds span, const std::string& what) {
  applogger::Info(format::Sprintf("Delay for downloading %v : %v", what, span));
  if (span > std::chrono::seconds::zero() && context.sleep) context.sleep(span);
  applogger::Info("Delay completed");
}

Result<std::shared_ptr<desync::Seed>> readSeed(const std::string& target, const std::string& installedIndexPath) {
  return desync::NewIndexSeed(target, WithoutIndexEnding(installedIndexPath), readLocalIndexFile(installedIndexPath));
}

Result<desync::Index> readRemoteIndexFile(const DownloadContext& context, const std::string& url) {
  auto store = desync::NewRemoteHTTPIndexStore(url, context.workers, "", "", context.proxyUrl);
  if (!store.ok()) return store.error();
  Result<desync::Index> index = (*store)->GetIndex(LastElement(url));
  if (!index.ok()) return index.error();
  applogger::Info("Downloaded Remote Index File");
  return index;
}

}  // namespace

desync::Index readLocalIndexFile(const std::string& path) {
  if (path.empty()) return {};
  auto store = desync::NewLocalIndexStore(fs::path(path).parent_path().string());
  if (!store.ok()) return {};
  Result<desync::Index> index = (*store)->GetIndex(fs::path(path).filename().string());
  return index.ok() ? *index : desync::Index{};
}

Error cleanup(const std::string& seedDir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(seedDir, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  if (ec) return format::Errorf("open %s: %s", seedDir, ec.message());
  for (const std::string& name : names) {
    std::string path = (fs::path(seedDir) / name).string();
    bool blankBlock = name.find(".tmp-block") != std::string::npos;
    bool lonelyArchive = DownloadEndsWith(name, ".zip") && !names.count(name + kIndexEnding);
    bool lonelyIndex = DownloadEndsWith(name, kIndexEnding) && !names.count(WithoutIndexEnding(name));
    if (blankBlock || lonelyArchive || lonelyIndex) {
      removeFile(path);
      applogger::Info("cleanup: removed " + path);
    }
  }
  return {};
}

Result<desync::ExtractStats> AssembleFile(const DownloadContext& context, const std::string& indexUrl,
                                          const std::string& installedIndexPath, const std::string& seedDir,
                                          const std::string& chunkServerUrl, std::chrono::seconds wait) {
  Result<std::string> name = utils::GetFileNameFromURL(indexUrl);
  if (!name.ok()) {
    applogger::Error(format::Sprintf("Error getting file name from remote index URL: %v", name.error()));
    return name.error();
  }
  std::string target = (fs::path(seedDir) / WithoutIndexEnding(*name)).string();
  if (Error error = cleanup(seedDir)) {
    applogger::Error(format::Sprintf("Error doing clean up of seedDirPath: %v", error));
    return error;
  }
  delay(context, wait, "Chunks");
  Result<std::shared_ptr<desync::Seed>> seed = readSeed(target, installedIndexPath);
  if (!seed.ok()) {
    applogger::Error(format::Sprintf("Error reading seed: %v", seed.error()));
    return seed.error();
  }
  applogger::Info("seed index file read successful");
  auto store = desync::NewRemoteHTTPStore(chunkServerUrl, context.workers, "", "", context.proxyUrl);
  if (!store.ok()) {
    applogger::Error(format::Sprintf("desync.NewRemoteHTTPStore Error: %v", store.error()));
    return store.error();
  }
  Result<desync::Index> index = readRemoteIndexFile(context, indexUrl);
  if (!index.ok()) {
    applogger::Error(format::Sprintf("Error reading remote index file: %v", index.error()));
    return index.error();
  }
  applogger::Info("Remote index file read successful");
  applogger::Info("desync.AssembleFile: Start");
  std::stop_source never;
  Result<desync::ExtractStats> stats =
      desync::AssembleFile(never.get_token(), target, *index, **store, {*seed}, context.workers, nullptr);
  if (!stats.ok()) {
    applogger::Error(format::Sprintf("desync.AssembleFile: Error: %v", stats.error()));
    if (stats.error().Text().find("doesn't match its data") != std::string::npos) {
      std::string archive = WithoutIndexEnding(installedIndexPath);
      removeFile(installedIndexPath);
      removeFile(archive);
      applogger::Error("Removing corrupted " + installedIndexPath + " and " + archive);
    }
    return stats.error();
  }
  applogger::Info("desync.AssembleFile: Complete");
  if (Error error = desync::VerifyIndex(never.get_token(), target, *index, context.workers, nullptr)) {
    applogger::Error(format::Sprintf("desync.VerifyIndex: Error: %v", error));
    applogger::Info("Removing " + target);
    removeFile(target);
    return error;
  }
  applogger::Info("desync index verification successful");
  applogger::Info("Downloaded Chunks and assembled new data");
  applogger::Info(format::Sprintf("Assembled with %d workers", context.workers));
  applogger::Info(format::Sprintf("Downloaded from seeds : %v MB", stats->BytesCopied / kMegabyte));
  applogger::Info(format::Sprintf("Downloaded from store : %v MB", (stats->BytesTotal - stats->BytesCopied) / kMegabyte));
  applogger::Info(format::Sprintf("Total Download Size : %v MB", stats->BytesTotal / kMegabyte));
  return stats;
}

Error DownloadLatestIndexFile(const customhttpclient::HttpClient& http, const std::string& url,
                              const std::string& folder) {
  Result<std::string> name = utils::GetFileNameFromURL(url);
  if (!name.ok()) return name.error();
  customhttpclient::Request request;
  request.url = url;
  Result<customhttpclient::Response> response = http.Do(request);
  if (!response.ok()) {
    return format::Errorf("Index file download failed, Error occurred while making http call: %v", response.error());
  }
  // Only a success answer is an index; a 3xx or 400 body would be stored in its place.
  if (response->statusCode < 200 || response->statusCode > 299) {
    return format::Errorf("Index file download failed, Error with http call: %v", response->status);
  }
  std::string path = (fs::path(folder) / *name).string();
  if (response->body.empty()) {
    if (Error error = writeFile(path, "")) {
      return format::Errorf("Failed to create index file after successful response: %v", error);
    }
    return Error("Failed to write to index file after successful response: 0 bytes written");
  }
  if (Error error = writeFile(path, response->body)) {
    return format::Errorf("Failed to write to index file after successful response: %v", error);
  }
  applogger::Info(format::Sprintf("Latest index file downloaded successfully to %s", path));
  return {};
}

}  // namespace updagent::updater
