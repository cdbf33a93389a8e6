// The installed client release, read from the client folder's "version" file
// ("1.2.3,45,windows,32"): the full version "1.2.3-45-windows-32" and the
// short version "1.2.3-45". The file is read again whenever its modification
// time changes. Safe for concurrent use: reads and refreshes are serialised,
// so a caller never sees the two texts of two different files.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "updagent/error.h"

namespace updagent::clientinfo {

class ClientVersionProvider {
 public:
  explicit ClientVersionProvider(std::string versionFilePath);
  ClientVersionProvider(const ClientVersionProvider&) = delete;
  ClientVersionProvider& operator=(const ClientVersionProvider&) = delete;

  Result<std::string> GetArvoFullVersion();
  Result<std::string> GetArvoVersion();

 private:
  struct Versions {
    std::string version;
    std::string fullVersion;
  };
  Result<Versions> readVersion();

  std::string path_;
  std::mutex mutex_;
  std::string fullVersion_;
  std::string version_;
  std::chrono::system_clock::time_point lastModifiedTime_{};
};

// The process's provider over the default version file path, refreshed first.
ClientVersionProvider& GetClientVersionProviderInstance();

}  // namespace updagent::clientinfo
