// The launcher's dispatcher: chooses what to run from the program's file name or the
// first argument, and turns the outcome into the exit code.
#include <cerrno>
#include <cstdio>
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

// A failed run says why on standard error too: a console user or a calling script
// sees it without the log, which may not be writable.
void tellStandardError(std::string_view what, const Status& status) {
  std::fprintf(stderr, "launcher: %.*s failed: %s\n", static_cast<int>(what.size()), what.data(),
               status.text().c_str());
}

// The exit code of a service command or library run; a failure is logged after `prefix`.
std::int32_t reportRun(std::string_view prefix, std::string_view what, const Status& status) {
  if (status.ok()) return 0;
  log::error(kTargetMain, std::string(prefix) + status.text());
  tellStandardError(what, status);
  return -1;
}

void enterInstallDir() {
  std::error_code ignored;  // the service then resolves its paths against where it started
  std::filesystem::current_path(get_varnel_directory(), ignored);
}

std::int32_t runByPath(PathRule rule, std::string_view command) {
  if (rule == PathRule::zorviks) {
    log::info(kTargetMain, "starting zorviks windows service");
    enterInstallDir();
    return reportRun("Application error : ", command, zorviks(command));
  }
  log::info(kTargetMain, "starting updagent");
  return reportRun("Application error : ", command, updagent(command));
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
  if (key == "zorviks") return reportRun("Error while starting zorviks ", firstArgument, zorviks(command));
  printUsage();
  return 0;
}

}  // namespace

std::int32_t reportStart(std::string_view firstArgument, const Status& status) {
  if (status.ok()) return 0;
  log::error(kTargetMain, "error while starting up " + std::string(firstArgument));
  log::error(kTargetMain, "Application error: " + debugForm(status.text()));
  tellStandardError(firstArgument, status);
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
