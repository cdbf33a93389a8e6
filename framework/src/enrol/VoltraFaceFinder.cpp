// The face engine's finders: result code texts and the maker, by default
// the engine library's entry point, loaded once on first use.
#include "framework/VoltraFaceFinder.h"

#include "core/Exception.h"
#include "platform/dl.h"

#include <mutex>

namespace wtcva {
namespace {

// The engine library's C entry point: a new finder, or null with a code.
using NewFinderFunction = VoltraFaceFinder* (*)(int* codeA);
constexpr const char* engineLibraryC = "CldVoltra";
constexpr const char* newFinderSymbolC = "CldVoltraNewFaceFinder";

struct EngineLibrary {
  NewFinderFunction newFinder = nullptr;
  std::string error;
};

const EngineLibrary& engineLibrary() {
  static EngineLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    // Beside this library: the loader's search depends on who calls it.
    auto loaded =
        platform::dl::Library::Load(platform::dl::LibraryBeside(reinterpret_cast<const void*>(&engineLibrary), engineLibraryC));
    if (!loaded.ok()) {
      library.error = std::string(engineLibraryC) + " not available: " + loaded.error().Text();
      return;
    }
    static platform::dl::Library keep = std::move(loaded.value());
    auto function = keep.Function<NewFinderFunction>(newFinderSymbolC);
    if (!function.ok()) {
      library.error = std::string(engineLibraryC) + " not available: " + function.error().Text();
      return;
    }
    library.newFinder = function.value();
  });
  return library;
}

std::mutex makerGuardS;
VoltraFaceFinderMaker makerS;

}  // namespace

std::string voltraCodeText(int codeA) {
  switch (codeA) {
    case 0: return "";
    case 1: return "Generic failure";
    case 2: return "Operation not implemented";
    case 3: return "One or more arguments are invalid";
    case 4: return "One or more arguments are out of range";
    case 5: return "Invalid call. The pre-conditions for the call have not been met.";
    case 6: return "Out of memory";
    case 7: return "Synchronization error";
    default: return "Unknown failure code";
  }
}

void setVoltraFaceFinderMaker(VoltraFaceFinderMaker makerA) {
  std::lock_guard<std::mutex> lock(makerGuardS);
  makerS = std::move(makerA);
}

std::unique_ptr<VoltraFaceFinder> newVoltraFaceFinder(int& codeA) {
  VoltraFaceFinderMaker maker;
  {
    std::lock_guard<std::mutex> lock(makerGuardS);
    maker = makerS;
  }
  if (maker) return maker(codeA);
  const EngineLibrary& library = engineLibrary();
  if (library.newFinder == nullptr) kqxcp::throwError(library.error, nullptr);
  codeA = 0;
  return std::unique_ptr<VoltraFaceFinder>(library.newFinder(&codeA));
}

}  // namespace wtcva
