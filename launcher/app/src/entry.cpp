// The launcher's dispatcher: chooses what to run from the program's file name or the
// first argument, and turns the outcome into the exit code.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/descriptions.h"
#include "launcher/dispatch.h"
#include "launcher/install_dir.h"
#include "launcher/java_start.h"
#include "launcher/key_natives.h"
#include "launcher/library_mode.h"
#include "launcher/log.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/usage.h"
#include "launcher/zorviks_commands.h"

namespace launcher {

namespace {

using log::kTargetMain;

void enterInstallDir() {
  std::error_code ignored;  // the service then resolves its paths against where it started
  std::filesystem::current_path(get_varnel_directory(), ignored);
}

std::int32_t runByPath(PathRule rule, std::string_view command) {
  if (rule == PathRule::zorviks) {
    log::info(kTargetMain, "starting zorviks windows service");
    enterInstallDir();
    Status status = zorviks(command);
    if (!status.ok()) {
      log::error(kTargetMain, "Application error : " + status.text());
      return -1;
    }
    return 0;
  }
  log::info(kTargetMain, "starting updagent");
  // The built-in library description always parses; its outcome does not change the exit code.
  updagent(command);
  return 0;
}

std::string_view keyOf(std::string_view firstArgument) {
  std::size_t dash = firstArgument.rfind('-');
  return dash == std::string_view::npos ? firstArgument : firstArgument.substr(dash + 1);
}

std::int32_t runByArgument(std::string_view firstArgument, std::string_view command) {
  std::string_view key = keyOf(firstArgument);
  if (key == "arvadm") return reportStart(firstArgument, configure_and_start_java_app(key, builtinArvadmDescription()));
  if (key == "arvo") return reportStart(firstArgument, configure_and_start_java_app(key, builtinArvoDescription()));
  if (key == "updagent") return reportStart(firstArgument, updagent(command));
  if (key == "zorviks") {
    Status status = zorviks(command);
    if (!status.ok()) {
      log::error(kTargetMain, "Error while starting zorviks " + status.text());
      return -1;
    }
    return 0;
  }
  printUsage();
  return 0;
}

}  // namespace

std::int32_t reportStart(std::string_view firstArgument, const Status& status) {
  if (status.ok()) return 0;
  log::error(kTargetMain, "error while starting up " + std::string(firstArgument));
  log::error(kTargetMain, "Application error: " + debugForm(status.text()));
  return -1;
}

PathRule pathRuleOf(std::string_view programPath) {
  // The folders above the program say nothing about what it is.
  const std::string name = std::filesystem::path(programPath).filename().string();
  if (name.find("zorviks") != std::string::npos) return PathRule::zorviks;
  if (name.find("updagent") != std::string::npos) return PathRule::updagent;
  return PathRule::none;
}

std::int32_t dispatch(int argc, char** argv) {
  if (argc < 2) return 0;
  log::initialize();
  std::string_view programPath = argv[0] ? argv[0] : "";
  if (PathRule rule = pathRuleOf(programPath); rule != PathRule::none) return runByPath(rule, argv[1]);
  log::info(kTargetMain, "using launcher executable for startup");
  std::string_view firstArgument = argv[1];
  log::info(kTargetMain, "Entry:: " + std::string(firstArgument) + "\n");
  std::string_view command = argc == 3 ? std::string_view(argv[2]) : std::string_view();
  return runByArgument(firstArgument, command);
}

}  // namespace launcher

extern "C" std::int32_t entry(int argc, char** argv, DistributionKeyFn distFn, CipherFn encryptFn,
                              CipherFn decryptFn) {
  launcher::setKeyFunctions({distFn, encryptFn, decryptFn});
  return launcher::dispatch(argc, argv);
}
