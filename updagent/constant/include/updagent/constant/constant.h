// The constants record built into the program, and the default paths under
// the client folder. Both are made once, on first use, and then only read:
// safe for concurrent use after the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace updagent::constant {

std::string ConfigFilePath();
// The largest configuration file read; a larger one is refused unread.
inline constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;
std::int64_t ControlServiceSleepms();
// The built-in configuration, as raw JSON text.
std::string DefaultAppConfig();
std::int64_t DesyncNoOfWorkers();
std::int64_t HTTPClientTimeoutSecs();
std::string IndexFileExtension();
std::string StringEmpty();
// The built-in logger configuration, as raw JSON text.
std::string DefaultLoggerConfig();

struct DefaultPaths {
  std::string SeedDirPath;
  std::string ConnectTypeFilePath;
  std::string ClientDetailsFilePath;
  std::string ProxyPropertyFilePath;
  std::string LogPath;
  std::string ErrorLogPath;
  std::string VersionFilePath;
};

// The paths under the client folder named by the configuration file (or the
// built-in configuration), ".." when neither names one.
const DefaultPaths& GetDefaultPaths();

// The same paths under a given client folder.
DefaultPaths MakeDefaultPaths(const std::string& clientDir);
// The client folder named by the configuration text, or ".." when the text is
// not a JSON object or names none.
std::string ClientDirFromConfig(const std::string& configText);

}  // namespace updagent::constant
