// The update poll loop: one update cycle at start and then one after every
// randomised wait, for the life of the process. A cycle finishes an
// interrupted installation, and when the station is online and registered
// asks for the announced release, has the station key re-sealed for it,
// assembles and verifies it, fetches its index and installs it. Not safe for
// concurrent use: the loop's task is its only user.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stop_token>
#include <string>

#include "updagent/apious/records.h"
#include "updagent/config/config.h"
#include "updagent/updater/installer.h"
#include "updagent/updater/release_download.h"
#include "updagent/updater/release_metadata.h"

namespace updagent::updater {

struct PollLoopOptions {
  std::function<Result<config::AppConfig>()> readConfig;  // default: config::GetParameters
  std::shared_ptr<IUpdateServerClient> server;
  std::function<bool()> isRegistered;
  MetadataSources metadata;
  std::shared_ptr<Installer> installer;
  DownloadContext download;
  // Time: the loop's waits and the chunk delay's sleep; false when stopped.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(std::chrono::steady_clock::duration, std::stop_token)> sleepFor;
  // Seed of the random source (default: seconds since 1970 at the start).
  std::optional<std::uint64_t> seed;
};

// The least polling time taken from the configuration: below it the cycles
// would follow each other without pause.
inline constexpr std::int64_t kMinPollingMilliseconds = 60000;
// `configured`, or the built-in configuration's polling time (logged as an
// error) when it is below the least.
std::int64_t PollingTime(std::int64_t configured);

class PollLoop {
 public:
  explicit PollLoop(PollLoopOptions options);

  // Runs until stopped (the service never stops it); the waits use the
  // polling time of `startConfig` (see PollingTime).
  void Run(const config::AppConfig& startConfig, std::stop_token stop);
  // One cycle; every failure is logged inside.
  void updateClient();

  // P milliseconds plus a random whole number of seconds below 2 x P/1000.
  std::chrono::milliseconds DrawWait(std::int64_t pollingMilliseconds);
  // The server's chunk wait, else a random one below the configured maximum.
  std::chrono::seconds getChunkDelay(const std::string& waitTime, const config::AppConfig& cfg);
  Error downloadUpdate(const config::AppConfig& cfg, const apious::UpdateResponse& response,
                       const std::string& installedIndexPath);

 private:
  void cycleSteps(const config::AppConfig& cfg);
  Result<apious::UpdateResponse> getUpdateResponse(const std::string& installedVersion);
  std::int64_t randomBelow(std::int64_t n);

  PollLoopOptions options_;
  std::mt19937_64 random_;
  std::string previousServerStatus_;
  std::string previousDesyncError_;
};

// The version part of an installed index path ("" for none).
std::string getDownloadedVersionNumber(const std::string& indexPath);
void logInfoOnChange(const std::string& previous, const std::string& current, const std::string& message);
void logErrOnChange(const std::string& previous, const std::string& current, const std::string& message);

}  // namespace updagent::updater

namespace updagent::arvoclient {
class ArvoClient;
}
namespace updagent::arvoservice {
class RegistrationService;
}

namespace updagent::updater {

// The service's poll loop over the process's single instances; returns once
// `stop` is requested, after the cycle in progress.
void runOTAUpdateClient(const config::AppConfig& cfg, std::shared_ptr<arvoclient::ArvoClient> client,
                        std::shared_ptr<arvoservice::RegistrationService> registration, std::stop_token stop);

}  // namespace updagent::updater
