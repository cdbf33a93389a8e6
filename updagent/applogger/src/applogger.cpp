#include "updagent/applogger/applogger.h"

#include <mutex>

#include "updagent/applogger/config.h"
#include "updagent/applogger/rotating_file.h"
#include "updagent/constant/constant.h"
#include "updagent/constant/osfile.h"
#include "updagent/jsonkit/json.h"

namespace updagent::applogger {
namespace {

constexpr std::int64_t kMegabyte = 1048576;

// The process's logger. A lock rather than std::atomic<std::shared_ptr>, whose
// load in GCC 12's library releases its inner lock without ordering the read
// before a later store.
class LoggerSlot {
 public:
  std::shared_ptr<Logger> load() const {
    std::lock_guard lock(mutex_);
    return logger_;
  }
  void store(std::shared_ptr<Logger> logger) {
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Logger> logger_;
};

LoggerSlot gLogger;
std::once_flag gOnce;
updagent::Error gInitializeError;

std::shared_ptr<RotatingFile> MakeRotatingFile(const RotatingFileConfig& config, Logger::Clock now) {
  return std::make_shared<RotatingFile>(RotatingFile::Options{
      config.Name, static_cast<std::int64_t>(config.MaxSizeMb) * kMegabyte, config.MaxAgeDays,
      config.CompressOnRotation, std::move(now)});
}

void Write(Level level, std::string_view message) {
  if (auto logger = gLogger.load()) logger->Log(level, message);
}

}  // namespace

Result<std::shared_ptr<Logger>> Build(std::string_view configText, const std::string& logPath,
                                      const std::string& errorLogPath, Logger::Clock now) {
  CustomLoggerConfig config;
  if (updagent::Error err = jsonkit::Unmarshal(configText, config)) return err;
  config.OutputConfig.Name = logPath;
  config.ErrorOutputConfig.Name = errorLogPath;
  if (!config.Config.Level) return updagent::Error("missing Level");
  auto level = ParseLevel(*config.Config.Level);
  if (!level.ok()) return level.error();
  const std::string& encoding = config.Config.Encoding;
  if (encoding != "json" && encoding != "console") {
    return updagent::Error("no encoder registered for name \"" + encoding + "\"");
  }
  return std::make_shared<Logger>(config.Config.Encoder, encoding, *level, MakeRotatingFile(config.OutputConfig, now),
                                  MakeRotatingFile(config.ErrorOutputConfig, now), now);
}

updagent::Error InitializeWith(std::shared_ptr<Logger> logger) {
  std::call_once(gOnce, [&] { gLogger.store(std::move(logger)); });
  return gInitializeError;
}

updagent::Error Initialize(const std::string& configFilePath) {
  std::call_once(gOnce, [&] {
    // An unreadable file falls back silently to the built-in configuration.
    auto text = constant::ReadFile(configFilePath);
    if (!text.ok()) text = constant::DefaultLoggerConfig();
    const auto& paths = constant::GetDefaultPaths();
    auto logger = Build(*text, paths.LogPath, paths.ErrorLogPath);
    if (!logger.ok()) {
      gInitializeError = updagent::Error::Wrap("setting up the service log from " + configFilePath, logger.error());
      logger = Build(constant::DefaultLoggerConfig(), paths.LogPath, paths.ErrorLogPath);
    }
    if (logger.ok()) gLogger.store(*logger);
  });
  return gInitializeError;
}

void Info(std::string_view message) { Write(Level::kInfo, message); }
void Error(std::string_view message) { Write(Level::kError, message); }
void Warn(std::string_view message) { Write(Level::kWarn, message); }
void Debug(std::string_view message) { Write(Level::kDebug, message); }

updagent::Error Sync() {
  auto logger = gLogger.load();
  return logger ? logger->Sync() : updagent::Error();
}

std::shared_ptr<Logger> GetLogger() { return gLogger.load(); }

}  // namespace updagent::applogger
