#include "record.h"

#include <charconv>

#include "files.h"

namespace platform::svc {
namespace {

template <class T>
T ToNumber(const Fields& fields, const std::string& key) {
  auto it = fields.find(key);
  T value{};
  if (it != fields.end()) std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  return value;
}

std::string Text(const Fields& fields, const std::string& key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// "type:delayMs,type:delayMs"
std::string FormatActions(const std::vector<RecoveryAction>& actions) {
  std::string text;
  for (const RecoveryAction& action : actions) {
    if (!text.empty()) text += ',';
    text += std::to_string(action.type) + ':' + std::to_string(action.delay.count());
  }
  return text;
}

std::vector<RecoveryAction> ParseActions(std::string_view text) {
  std::vector<RecoveryAction> actions;
  while (!text.empty()) {
    std::size_t end = text.find(',');
    std::string_view item = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::uint32_t type = 0;
    std::int64_t delay = 0;
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    std::from_chars(item.data(), item.data() + colon, type);
    std::from_chars(item.data() + colon + 1, item.data() + item.size(), delay);
    if (type > kActionRunCommand || delay < 0) continue;
    actions.push_back({static_cast<ActionType>(type), std::chrono::milliseconds(delay)});
  }
  return actions;
}

}  // namespace

std::string FormatConfig(const ServiceConfig& config) {
  return FormatFields({
      {"name", config.name},
      {"displayName", config.displayName},
      {"description", config.description},
      {"commandLine", config.commandLine},
      {"startType", std::to_string(config.startType)},
      {"recoveryActions", FormatActions(config.recoveryActions)},
      {"resetPeriodMs", std::to_string(config.resetPeriod.count())},
      {"recoveryCommand", config.recoveryCommand},
      {"deletePending", config.deletePending ? "1" : "0"},
  });
}

ServiceConfig ParseConfig(std::string_view text) {
  Fields fields = ParseFields(text);
  ServiceConfig config;
  config.name = Text(fields, "name");
  config.displayName = Text(fields, "displayName");
  config.description = Text(fields, "description");
  config.commandLine = Text(fields, "commandLine");
  config.startType = static_cast<StartType>(ToNumber<std::uint32_t>(fields, "startType"));
  config.recoveryActions = ParseActions(Text(fields, "recoveryActions"));
  config.resetPeriod = std::chrono::milliseconds(ToNumber<std::int64_t>(fields, "resetPeriodMs"));
  config.recoveryCommand = Text(fields, "recoveryCommand");
  config.deletePending = Text(fields, "deletePending") == "1";
  return config;
}

SysResult<ServiceConfig> ReadConfig(const ServicePaths& paths) {
  SysResult<std::string> text = ReadWholeFile(paths.record);
  if (!text.ok()) {
    if (text.error().Code() == kErrorFileNotFound) return SysError::Win(kErrorServiceDoesNotExist);
    return text.error();
  }
  return ParseConfig(*text);
}

SysError WriteConfig(const ServicePaths& paths, const ServiceConfig& config) {
  return WriteFileAtomically(paths.record, FormatConfig(config));
}

ServiceStatus ReadStatusFile(const ServicePaths& paths) {
  SysResult<std::string> text = ReadWholeFile(paths.status);
  if (!text.ok()) return {};
  Fields fields = ParseFields(*text);
  ServiceStatus status;
  status.state = ToNumber<std::uint32_t>(fields, "state");
  if (status.state < kStopped || status.state > kRunning) return {};
  status.accepts = ToNumber<std::uint32_t>(fields, "accepts");
  status.checkPoint = ToNumber<std::uint32_t>(fields, "checkPoint");
  status.waitHint = ToNumber<std::uint32_t>(fields, "waitHint");
  status.win32ExitCode = ToNumber<std::uint32_t>(fields, "win32ExitCode");
  status.serviceSpecificExitCode = ToNumber<std::uint32_t>(fields, "serviceSpecificExitCode");
  status.processId = ToNumber<std::int32_t>(fields, "processId");
  status.supervisorId = ToNumber<std::int32_t>(fields, "supervisorId");
  return status;
}

SysError WriteStatusFile(const ServicePaths& paths, const ServiceStatus& status) {
  return WriteFileAtomically(paths.status,
                             FormatFields({
                                 {"state", std::to_string(status.state)},
                                 {"accepts", std::to_string(status.accepts)},
                                 {"checkPoint", std::to_string(status.checkPoint)},
                                 {"waitHint", std::to_string(status.waitHint)},
                                 {"win32ExitCode", std::to_string(status.win32ExitCode)},
                                 {"serviceSpecificExitCode", std::to_string(status.serviceSpecificExitCode)},
                                 {"processId", std::to_string(status.processId)},
                                 {"supervisorId", std::to_string(status.supervisorId)},
                             }));
}

FailureHistory ReadFailureHistory(const ServicePaths& paths) {
  SysResult<std::string> text = ReadWholeFile(paths.failures);
  if (!text.ok()) return {};
  Fields fields = ParseFields(*text);
  return {ToNumber<std::uint32_t>(fields, "count"), ToNumber<std::int64_t>(fields, "lastFailureMs")};
}

SysError WriteFailureHistory(const ServicePaths& paths, const FailureHistory& history) {
  return WriteFileAtomically(paths.failures, FormatFields({
                                                 {"count", std::to_string(history.count)},
                                                 {"lastFailureMs", std::to_string(history.lastFailureMs)},
                                             }));
}

}  // namespace platform::svc
