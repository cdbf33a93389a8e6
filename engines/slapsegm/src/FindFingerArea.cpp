/*
 * Runs the finger enhancer for a FinderRequest and hands its mask, occluders and, in mode 4,
 * rotation and score back to the caller.
 */
#include "slapsegm/Codex.h"
#include "slapsegm/FingerFinder.h"

#include <utility>

namespace Nuvx::Slap {

int FindFingerArea(FinderRequest& requestA, const std::uint8_t* imageA, int widthA, int heightA, float resolutionA,
                   std::uint8_t** maskA, int* maskWidthA, int* maskHeightA, float* resolutionInOutA) {
  FingerFinderOptions options;
  options.mode = requestA.mode;
  options.kind = requestA.hint;
  // This 0 is the same as the normal return, so callers must test the mask, as RegionMap does.
  if (imageA == nullptr || widthA <= 0 || heightA <= 0 || !(resolutionA > 0.0f)) return 0;
  enhanceFingerImage(options, imageA, widthA, heightA, resolutionA, maskA, maskWidthA, maskHeightA, resolutionInOutA);
  requestA.occluders = std::move(options.occluders);
  if (options.mode == 4) {
    requestA.rotation = options.meanAngle;
    requestA.confidence = options.slapScore;
  }
  return 0;
}

}  // namespace Nuvx::Slap
