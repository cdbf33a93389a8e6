#include "updagent/updater/poll_loop.h"

#include <charconv>
#include <ctime>
#include <filesystem>

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"
#include "updagent/utils/utils.h"

namespace fs = std::filesystem;

namespace updagent::updater {

namespace {

void ReplaceAll(std::string& text, const std::string& what) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
}

// A decimal integer with an optional sign, as the whole text.
Result<std::int64_t> ParseInteger(const std::string& text) {
  std::int64_t value = 0;
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return format::Errorf("strconv.Atoi: parsing %q: %s", text,
                          std::string(ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax"));
  }
  return negative ? -value : value;
}

}  // namespace

std::string getDownloadedVersionNumber(const std::string& indexPath) {
  if (indexPath.empty()) return "";
  std::string text = indexPath;
  ReplaceAll(text, "client-ota-");
  ReplaceAll(text, ".zip.caibx");
  return LastElement(text);
}

void logInfoOnChange(const std::string& previous, const std::string& current, const std::string& message) {
  if (previous != current) applogger::Info(message);
}

void logErrOnChange(const std::string& previous, const std::string& current, const std::string& message) {
  if (previous != current) applogger::Error(message);
}

PollLoop::PollLoop(PollLoopOptions options) : options_(std::move(options)) {
  if (!options_.readConfig) options_.readConfig = [] { return config::GetParameters(); };
  if (!options_.now) options_.now = [] { return std::chrono::steady_clock::now(); };
  random_.seed(options_.seed.value_or(static_cast<std::uint64_t>(std::time(nullptr))));
  if (!options_.download.sleep && options_.sleepFor) {
    options_.download.sleep = [this](std::chrono::seconds span) { options_.sleepFor(span, {}); };
  }
}

std::int64_t PollLoop::randomBelow(std::int64_t n) {
  if (n <= 0) return 0;
  return static_cast<std::int64_t>(std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_));
}

std::chrono::milliseconds PollLoop::DrawWait(std::int64_t pollingMilliseconds) {
  // Below one second of polling time there is no random part (the range would be empty).
  std::int64_t extraSeconds = randomBelow(2 * (pollingMilliseconds / 1000));
  return std::chrono::milliseconds(std::max<std::int64_t>(pollingMilliseconds, 0)) + std::chrono::seconds(extraSeconds);
}

std::chrono::seconds PollLoop::getChunkDelay(const std::string& waitTime, const config::AppConfig& cfg) {
  Result<std::int64_t> seconds = ParseInteger(waitTime);
  if (seconds.ok()) return std::chrono::seconds(std::max<std::int64_t>(*seconds, 0));
  applogger::Info(format::Sprintf(
      "Could not get chunk delay from update response, applying default delays. Error: %v", seconds.error()));
  return std::chrono::seconds(randomBelow(cfg.MaxChunkDownloadStartDelayMinutes * 60));
}

Error PollLoop::downloadUpdate(const config::AppConfig& cfg, const apious::UpdateResponse& response,
                               const std::string& installedIndexPath) {
  if (!utils::IsLocalPathExists(cfg.VarnelEnrollmentClientDir)) {
    return format::Errorf("%s not found", cfg.VarnelEnrollmentClientDir);
  }
  const std::string& indexUrl = response.Metadata.IndexServerURL;
  if (!utils::IsURLReachable(*options_.download.http, indexUrl)) {
    return format::Errorf("Index URL: %s not reachable", indexUrl);
  }
  std::chrono::seconds wait = getChunkDelay(response.Metadata.ChunkDownloadWaitTime, cfg);
  Result<desync::ExtractStats> stats = AssembleFile(options_.download, indexUrl, installedIndexPath, cfg.SeedDirPath,
                                                    response.Metadata.ChunkServerURL, wait);
  if (!stats.ok()) return format::Errorf("error assembling chunks: %s", stats.error());
  return {};
}

Result<apious::UpdateResponse> PollLoop::getUpdateResponse(const std::string& installedVersion) {
  Result<apious::UpdateResponse> response =
      GetUpdatedMetadataResponse(installedVersion, *options_.server, options_.metadata);
  if (!response.ok()) {
    const std::string& text = response.error().Text();
    logErrOnChange(previousServerStatus_, text, format::Sprintf("Problem while communicating to update service: %v", text));
    previousServerStatus_ = text;
    return response.error();
  }
  if (!response->Error || response->Error->empty()) {
    logInfoOnChange(previousServerStatus_, "", "Update service is reachable");
    previousServerStatus_.clear();
  } else {
    std::string printed = format::Sprintf("%v", *response->Error);
    logErrOnChange(previousServerStatus_, printed,
                   format::Sprintf("Update service is reachable, with error: %s", printed));
    previousServerStatus_ = printed;
  }
  return response;
}

void PollLoop::updateClient() {
  Result<config::AppConfig> cfg = options_.readConfig();
  if (!cfg.ok()) {
    applogger::Error("error reading appconfig " + cfg.error().Text());
    return;
  }
  try {
    cycleSteps(*cfg);
  } catch (const std::exception& fault) {
    applogger::Error("Recovering from panic.");
    applogger::Error(format::Sprintf("Panic message: %v", std::string(fault.what())));
  } catch (...) {
    applogger::Error("Recovering from panic.");
    applogger::Error("Panic message: unknown fault");
  }
  if (Error error = applogger::Sync()) {
    applogger::Debug(format::Sprintf("Error while deferring logger sync, %v", error));
  }
}

void PollLoop::cycleSteps(const config::AppConfig& cfg) {
  const std::string& clientDir = cfg.VarnelEnrollmentClientDir;
  options_.installer->ResumeInstallIfInProgress(clientDir);
  if (!options_.server || !options_.server->IsOnline() || !options_.isRegistered()) return;

  std::error_code ec;
  if (!fs::exists(cfg.SeedDirPath, ec)) {
    fs::create_directories(cfg.SeedDirPath, ec);
    if (ec) {
      applogger::Error(format::Sprintf("Unable to create seed directory, err: %v", ec.message()));
      return;
    }
  }
  Result<std::string> installedIndex = GetSeedIndexFilePath(clientDir);
  if (!installedIndex.ok()) {
    applogger::Error(format::Sprintf("seedIndexFilePath error: %v", installedIndex.error()));
    return;
  }
  Result<apious::UpdateResponse> response = getUpdateResponse(getDownloadedVersionNumber(*installedIndex));
  if (!response.ok()) return;
  const std::string& indexUrl = response->Metadata.IndexServerURL;
  if (!IsUpdateAvailable(*installedIndex, indexUrl)) return;
  if (Error error = ReEncryptStationKey(*options_.server, *options_.installer->Registration(), indexUrl)) {
    applogger::Error(format::Sprintf("error making call for station key update/re-encrypt with new version %s: %s",
                                     indexUrl, error));
    return;
  }
  applogger::Info("Started downloading update");
  if (Error error = downloadUpdate(cfg, *response, *installedIndex)) {
    logErrOnChange(previousDesyncError_, error.Text(), error.Text());
    previousDesyncError_ = error.Text();
    return;
  }
  applogger::Info("Successfully downloaded updates via Desync");
  previousDesyncError_.clear();
  if (Error error = DownloadLatestIndexFile(*options_.download.http, indexUrl, cfg.SeedDirPath)) {
    applogger::Error(format::Sprintf("Unable to download latest index file, err: %s", error));
    return;
  }
  Result<std::string> name = utils::GetFileNameFromURL(indexUrl);
  if (!name.ok()) {
    applogger::Error(format::Sprintf("error extracting file name from indexURL: %s", name.error()));
    return;
  }
  std::string archiveName = *name;
  const std::string ending = kIndexEnding;
  if (archiveName.ends_with(ending)) archiveName.resize(archiveName.size() - ending.size());
  std::string archive = (fs::path(cfg.SeedDirPath) / archiveName).string();
  if (Error error = options_.installer->Install(archive, clientDir)) {
    applogger::Error(format::Sprintf("unable to install update completely: %s", error));
  }
}

std::int64_t PollingTime(std::int64_t configured) {
  if (configured >= kMinPollingMilliseconds) return configured;
  const std::int64_t fallback = config::DefaultPollingTimeMilliseconds();
  applogger::Error(format::Sprintf(
      "setting pollingTimeMilliseconds: value out of range: %d (the least is %d); the default %d is used", configured,
      kMinPollingMilliseconds, fallback));
  return fallback;
}

void PollLoop::Run(const config::AppConfig& startConfig, std::stop_token stop) {
  const std::int64_t polling = PollingTime(startConfig.PollingTimeMilliseconds);
  auto wait = DrawWait(polling);
  auto timerEnd = options_.now() + wait;
  updateClient();
  applogger::Debug(format::Sprintf("OTA update service next poll after: %v", wait));
  while (!stop.stop_requested()) {
    auto left = timerEnd - options_.now();
    if (left > std::chrono::steady_clock::duration::zero() && !options_.sleepFor(left, stop)) return;
    updateClient();
    wait = DrawWait(polling);
    applogger::Debug(format::Sprintf("OTA update service next poll after: %v", wait));
    timerEnd = options_.now() + wait;
  }
}

}  // namespace updagent::updater
