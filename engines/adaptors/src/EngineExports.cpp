#include "EngineExports.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/dl.h"

namespace RqF_7::detail {

namespace {

constexpr const char* kEngineLibrary = "Fylgor7";

// The engine's file beside this library; the bare name (the loader's
// search) only when this library's own path is unknown.
std::string EngineFile() {
  return platform::dl::LibraryBeside(reinterpret_cast<const void*>(&EngineFile), kEngineLibrary);
}

template <class F>
void Resolve(const platform::dl::Library& library, const char* name, F& function, std::string& error) {
  if (!error.empty()) return;
  platform::SysResult<F> found = library.Function<F>(name);
  if (found.ok())
    function = found.value();
  else
    error = found.error().Text();
}

struct Loaded {
  platform::dl::Library library;
  EngineExports exports;
};

Loaded Load() {
  const auto failed = [](const std::string& text) {
    return std::runtime_error("Finger engine not available: " + platform::dl::LibraryFileName(kEngineLibrary) + ": " +
                              text);
  };
  platform::SysResult<platform::dl::Library> library = platform::dl::Library::Load(EngineFile());
  if (!library.ok()) throw failed(library.error().Text());
  EngineExports e;
  std::string error;
  Resolve(library.value(), "DecompressFG6Template", e.decompress, error);
  Resolve(library.value(), "FindVuntaQualityMap", e.qualityMap, error);
  Resolve(library.value(), "FindVuntaIntegrals", e.integrals, error);
  Resolve(library.value(), "FindVuntaMinutiae", e.minutiae, error);
  Resolve(library.value(), "RqMReadAngleOfstAndTol", e.readAngle, error);
  Resolve(library.value(), "RqMgetCropOffset", e.cropOffset, error);
  Resolve(library.value(), "RqMgetRpBClass", e.rpbClass, error);
  if (!error.empty()) throw failed(error);
  return {std::move(library.value()), e};
}

}  // namespace

const EngineExports& Engine() {
  static std::mutex mutex;
  static std::unique_ptr<Loaded> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) loaded = std::make_unique<Loaded>(Load());
  return loaded->exports;
}

}  // namespace RqF_7::detail
