#include "launcher/library_mode.h"

#include "launcher/descriptions.h"
#include "launcher/install_dir.h"
#include "launcher/key_natives.h"
#include "launcher/linux_form.h"
#include "launcher/log.h"
#include "shared_library.h"

namespace launcher {

namespace {

void logLoadError(const LoadError& error) {
  log::error(log::kTargetInit,
             "Application error: " + error.message + " (os error " + std::to_string(error.code) + ")");
}

// The library is taken from the executable's own folder only, never from the search
// path or the current directory: it receives the station's key functions.
std::filesystem::path libraryPath(const std::string& dllPath) {
  std::filesystem::path name = linuxLibraryName(dllPath);
  return name.is_absolute() ? name : executablePath().parent_path() / name;
}

}  // namespace

Status updagent(std::string_view command) {
  auto parsed = parseGoServiceApp(builtinUpdagentDescription());
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return Status::error("error while loading app config for updagent: " + error->debug());
  }
  const GoServiceApp& app = std::get<GoServiceApp>(parsed);
  log::info(log::kTargetInit, "Start go service updagent");

  auto loaded = SharedLibrary::open(libraryPath(app.dll_path));
  if (auto* error = std::get_if<LoadError>(&loaded)) {
    logLoadError(*error);
    return Status::success();
  }
  auto entryPoint = std::get<SharedLibrary>(loaded).symbol(app.entry_point.c_str());
  if (auto* error = std::get_if<LoadError>(&entryPoint)) {
    logLoadError(*error);
    return Status::success();
  }
  static const std::uint8_t kEmpty = 0;
  const auto* bytes = command.empty() ? &kEmpty : reinterpret_cast<const std::uint8_t*>(command.data());
  reinterpret_cast<WindowsEntryFn>(std::get<void*>(entryPoint))(bytes, command.size(),
                                                                keyFunctions().distributionKey,
                                                                keyFunctions().decrypt);
  return Status::success();
}

}  // namespace launcher
