#include "FaceCommands/FlowCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Exception.h"

namespace kqcmd {

std::span<const Attribute<FaceTracking>> FaceTracking::attributes() {
  static constexpr Attribute<FaceTracking> rowsC[] = {
      {"srcGraphId", &FaceTracking::srcGraphIdM},
      {"dstGraphId", &FaceTracking::dstGraphIdM},
      {"trackingIndicatorId", &FaceTracking::trackingIndicatorIdM},
      {"initInterval", &FaceTracking::initIntervalM, optionalC, "0"},
      {"startIdx", &FaceTracking::startIdxM, optionalC, "0"},
  };
  return rowsC;
}

void FaceTracking::checkAttributes() {
  if (initIntervalM < 0) errorM += "\tparameter initInterval must be >= 0\n";
  if (startIdxM < 0) errorM += "\tparameter startIdx must be >= 0\n";
}

float FaceTracking::execute() {
  try {
    const long long run = callsM, start = startIdxM, interval = initIntervalM;
    float indicator = 0.0f;
    if (interval > 0)
      indicator = run >= start && (run - start) % interval != 0 ? 1.0f : 0.0f;
    else
      indicator = run > start ? 1.0f : 0.0f;
    dataM->addFloat(trackingIndicatorIdM, indicator);
    ++callsM;
    return indicator;
  } catch (const kqxcp::Exception& e) {
    throwError("\n FaceTracking::execute() : " + detail::fullText(e), "$Revision: 1.2 $");
  } catch (...) {
    throwError(std::string("\n FaceTracking::execute() : ") + "\n\nunknown exception caught!\n", "$Revision: 1.2 $");
  }
}

}  // namespace kqcmd
