#include "updagent/config/config.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>

#include "updagent/applogger/applogger.h"
#include "updagent/constant/osfile.h"
#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"

namespace updagent::config {
namespace {

std::mutex gConfigMutex;
std::optional<AppConfig> gAppConfig;

// Puts in the default paths, whatever the file said, and the connection type.
void FillAppConfig(AppConfig& config, const constant::DefaultPaths& paths) {
  config.SeedDirPath = paths.SeedDirPath;
  config.ConnectTypeFilePath = paths.ConnectTypeFilePath;
  config.ClientDetailsFilePath = paths.ClientDetailsFilePath;
  config.ProxyPropertyFilePath = paths.ProxyPropertyFilePath;
  config.SetConnectionType(config.ConnectTypeFilePath);
}

Result<std::string> MachineArch() {
  struct utsname names {};
  if (uname(&names) != 0) return format::Errorf("getSystemInfo(), Handle not found. Error: %v", std::strerror(errno));
  applogger::Debug(format::Sprintf("getSystemInfo() call status:%v", std::strerror(0)));
  std::string_view machine = names.machine;
  bool is64 = machine.find("64") != std::string_view::npos || machine == "s390x";
  return std::string(is64 ? "64" : "32");
}

}  // namespace

std::string AppConfig::ServerBaseURL() const { return isNonWhiteListed ? ServerBaseURLNWL : ServerBaseURLWL; }

Error AppConfig::SetConnectionType(const std::string& filePath) {
  isNonWhiteListed = false;
  auto content = constant::ReadFile(filePath);
  if (!content.ok()) return content.error();
  isNonWhiteListed = *content == "nwl";
  return {};
}

Result<AppConfig> ReadAppConfig(const std::string& filePath, const constant::DefaultPaths& paths) {
  auto text = constant::ReadFile(filePath, constant::kMaxConfigFileBytes);
  // A file too large to read is there but refused, like one that does not parse.
  if (!text.ok() && text.error().Is(constant::ErrFileTooLarge)) return Result<AppConfig>(AppConfig{}, text.error());
  if (!text.ok()) text = constant::DefaultAppConfig();
  AppConfig config;
  if (Error err = jsonkit::Unmarshal(*text, config)) return Result<AppConfig>(AppConfig{}, err);
  FillAppConfig(config, paths);
  return config;
}

std::int64_t DefaultPollingTimeMilliseconds() {
  static const std::int64_t polling = [] {
    AppConfig builtIn;
    std::ignore = jsonkit::Unmarshal(constant::DefaultAppConfig(), builtIn);  // the built-in text is checked by tests
    return builtIn.PollingTimeMilliseconds;
  }();
  return polling;
}

Result<AppConfig> GetParameters() {
  std::lock_guard lock(gConfigMutex);
  if (gAppConfig) return *gAppConfig;
  auto config = ReadAppConfig(constant::ConfigFilePath(), constant::GetDefaultPaths());
  if (!config.ok()) return config;
  gAppConfig = *config;
  return *gAppConfig;
}

const SystemInfo& GetSystemInfo() {
  static const SystemInfo info = [] {
    SystemInfo made;
    made.Os = "windows";
    auto arch = MachineArch();
    if (arch.ok()) made.Arch = *arch;
    else applogger::Error(format::Sprintf("Error getting system architecture. %v", arch.error()));
    return made;
  }();
  return info;
}

Result<std::map<std::string, std::string>> ReadPropertiesFile(const std::string& filename) {
  std::map<std::string, std::string> properties;
  if (filename.empty()) return properties;
  auto content = constant::ReadFile(filename);
  if (!content.ok()) return content.error();
  constexpr std::size_t kMaxLine = 64 * 1024;
  auto trim = [](std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    std::size_t begin = s.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return std::string_view();
    return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
  };
  std::string_view rest = *content;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.size() >= kMaxLine) return Error("bufio.Scanner: token too long");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, equals));
    if (key.empty()) continue;
    properties[std::string(key)] = std::string(trim(line.substr(equals + 1)));
  }
  return properties;
}

}  // namespace updagent::config
