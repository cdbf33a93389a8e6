// Per-sample texts that several creation paths report.
#pragma once

#include "core/Exception.h"
#include "framework/Quality.h"

#include <string>

namespace wtcva {

// Turns a rejected profile or a caught exception into a std::string for reports.
inline std::string unsupportedProfileText(QualityProfile profileA) {
  return "QualityProfile '" + QualityTypes::qualityProfile2Text(profileA) + "' (" +
         std::to_string(static_cast<int>(profileA)) + ") not supported.";
}

// Building a std::string from a null pointer is undefined, so a null message becomes empty text.
inline std::string exceptionText(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
}

}  // namespace wtcva
