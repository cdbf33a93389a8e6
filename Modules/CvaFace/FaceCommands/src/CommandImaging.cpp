#include "CommandImaging.h"

#include "Command/CommandError.h"
#include "core/Exception.h"
#include "platform/ipp/types.h"

#include <string>

namespace kqcmd::detail {

void checkIpp(platform::ipp::IppStatus statusA, const ErrorOrigin& originA, std::source_location whereA) {
  if (statusA == platform::ipp::kOk) return;
  const platform::ipp::LibraryVersion library = platform::ipp::Version(platform::ipp::Domain::kImage);
  const std::string text = std::string("IPP (library version = ") + library.name + " " + library.version + ") " +
                           (statusA < 0 ? "error: " : "warning: ") + platform::ipp::StatusText(statusA);
  throwError(text, nullptr, originA, whereA);
}

std::uint8_t saturatedByte(float valueA) {
  if (!(valueA > 0.0f)) return 0;  // NaN too
  if (valueA >= 255.0f) return 255;
  return static_cast<std::uint8_t>(valueA + 0.5f);
}

}  // namespace kqcmd::detail
