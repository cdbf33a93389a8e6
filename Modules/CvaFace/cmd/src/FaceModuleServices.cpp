// Plugs what the face module links into the command engine when the module
// loads, before any script can be parsed.
#include "Command/EngineServices.h"

#include "EGM/VultanQcheckResult.h"

namespace kqcmd {
namespace {

float qualityOf(const kqegm::VultanQcheckResult& resultA) { return resultA.quality(); }

const bool registeredC = [] {
  registerQualitySupport({&qualityOf});
  return true;
}();

}  // namespace
}  // namespace kqcmd
