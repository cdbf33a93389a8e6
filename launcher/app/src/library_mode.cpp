#include "launcher/library_mode.h"

#include "launcher/descriptions.h"
#include "launcher/install_dir.h"
#include "launcher/key_natives.h"
#include "launcher/linux_form.h"
#include "launcher/log.h"
#include "platform/dl.h"

#include <tuple>

namespace launcher {

namespace {

// Logged here with its system number; the caller logs the returned error too.
Status unusable(const platform::SysError& error) {
  const std::string cause = error.Text() + " (os error " + std::to_string(error.Code()) + ")";
  log::error(log::kTargetInit, "Application error: " + cause);
  return Status::error("the update service's library cannot be used: " + cause);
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

  auto library = platform::dl::Library::Load(libraryPath(app.dll_path).string());
  if (!library.ok()) return unusable(library.error());
  auto entryPoint = library->Function<WindowsEntryFn>(app.entry_point);
  if (!entryPoint.ok()) return unusable(entryPoint.error());  // the library is unloaded on the way out
  static const std::uint8_t kEmpty = 0;
  const auto* bytes = command.empty() ? &kEmpty : reinterpret_cast<const std::uint8_t*>(command.data());
  (*entryPoint)(bytes, command.size(), keyFunctions().distributionKey, keyFunctions().decrypt);
  // The service library stays loaded until the process ends: its own
  // libraries may still run exit handlers or threads of theirs.
  static const auto* kept = new platform::dl::Library(std::move(*library));
  std::ignore = kept;
  return Status::success();
}

}  // namespace launcher
