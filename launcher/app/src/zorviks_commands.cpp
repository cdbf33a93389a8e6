#include "launcher/zorviks_commands.h"

#include <array>
#include <string>

#include "launcher/descriptions.h"
#include "launcher/java_start.h"
#include "launcher/usage.h"
#include "launcher/zorviks_service.h"

namespace launcher {

namespace {

bool isOneOf(std::string_view command, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (command == word) return true;
  }
  return false;
}

Status notAvailable() {
  return Status::error("Winapi(Os { code: 1063, message: \"The service manager is not available.\" })");
}

}  // namespace

Status zorviks(std::string_view command) {
  if (isOneOf(command, {"-i", "install", "--install"})) return notAvailable();
  if (isOneOf(command, {"-r", "remove", "--remove"})) return notAvailable();
  if (isOneOf(command, {"-s", "-t", "start", "--start", "--service"})) return zorviks_service::run();
  if (command == "daemon") {
    configure_and_start_java_app("zorviks", builtinZorviksDescription());  // outcome dropped
    return Status::success();
  }
  printUsage();
  return Status::success();
}

}  // namespace launcher
