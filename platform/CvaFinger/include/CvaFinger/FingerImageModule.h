// The finger module's image work: slap segmentation (cutting a grey image of
// several fingers into single fingers, and rating a slap's capture) and NFIQ
// rating of one finger image. The algorithms come from a FingerImageModule
// that the host registers, else from the default module over the slap
// library FylgorSlapSegm; FingerSlapSegment and NFIQWrapper keep the module
// they were created with. Operations a module does not offer throw
// std::runtime_error naming them. Registration is thread-safe; one object
// serves one thread at a time.
//
// The default module:
// - slap instance 113 -> slap type 1 (right), 114 -> 2 (left), 115 -> 4
//   (thumbs), 100 -> 3 (either); other instances are refused, naming them;
// - segmenter type 2 runs the NFSEG path, other values the library's own;
//   the rotation tolerance is the largest rotation searched; missing finger
//   instances 101 to 110 set mask bit (instance - 101), others are refused;
// - per finger: box corners 0 to 3 top-left, top-right, bottom-left,
//   bottom-right of the upright crop; instance = finger code + 90; value =
//   finger score; outValue = slap score; outValue2 = hand measure (-10 to
//   10); angle = slap rotation rounded to degrees;
// - verdicts are the library's seven quality scores in SlapVerdict order;
// - finger images are upright crops of the boxes at the places' resolution,
//   new ByteImages at that resolution; manual segmentation crops the
//   caller's boxes the same way; checkSlapQuality rates the image as a slap
//   of either hand (a narrow image as a single finger), boxes dropped;
// - a nonzero library code throws std::runtime_error naming the call and
//   the code; NFIQ rating is refused as not available.
#pragma once

#include "CvaImage/Geometry.h"

#include <array>
#include <memory>

namespace wtimg {
class ByteImage;
class Image;
}  // namespace wtimg

namespace wtfpt {

// Which slap segmenter to run; the values are the module's.
enum FingerSlapSegmenterType : int {};

// The four corner points of one finger's box in the slap image.
using FingerBox = std::array<wtimg::Point2DT<int>, 4>;

// The slap verdicts (0 to 100), in this order.
enum SlapVerdict : int {
  slapVerdictPlacement = 0,
  slapVerdictFingerCount,
  slapVerdictPressHeavy,
  slapVerdictPressLight,
  slapVerdictCentering,
  slapVerdictWetness,
  slapVerdictDryness,
  slapVerdictCountC
};

constexpr int maxSlapFingersC = 4;

// One slap segmentation: the caller's places, each holding maxSlapFingersC
// entries. imageBuffers are working images the module may use; for each
// finger it reports, the module puts a new image (owned by the caller) into
// fingerImages, or leaves null there.
struct SlapSegmentation {
  const wtimg::ByteImage* greyImage = nullptr;
  int instance = 0;
  FingerBox* fingerBoxes = nullptr;
  wtimg::ByteImage* imageBuffers = nullptr;
  wtimg::ByteImage** fingerImages = nullptr;
  int* fingerInstances = nullptr;
  unsigned xResolution = 0;
  unsigned yResolution = 0;
  int unitResolution = 0;
};

// The further inputs and results of an automatic segmentation.
struct SlapAutoSegmentation {
  int rotationTolerance = 0;
  FingerSlapSegmenterType segmenterType{};
  int impressionType = 0;
  int* fingerCount = nullptr;     // out: the fingers found, at most maxSlapFingersC
  int* fingerValues = nullptr;    // out: one value per finger found
  int* outValue = nullptr;        // out
  bool qualityWanted = false;
  int* verdicts = nullptr;        // out when qualityWanted: slapVerdictCountC values
  int* outValue2 = nullptr;       // out
  int* angle = nullptr;           // out: rotation angle of the slap
  int missingCount = 0;           // fingers known to be missing
  const int* missingFingers = nullptr;
};

class FingerImageModule {
public:
  virtual ~FingerImageModule();
  // Prepares slap segmentation; nothing by default.
  virtual void initSlapSegmentation();
  // Failures are thrown.
  virtual void segmentSlap(const SlapSegmentation& placesA, const SlapAutoSegmentation& autoA);
  // Cuts fingerCountA fingers (1 to maxSlapFingersC) at the given boxes.
  virtual void segmentSlapManually(const SlapSegmentation& placesA, int fingerCountA);
  virtual void checkSlapQuality(const wtimg::ByteImage& greyImageA, int* verdictsA);
  // NFIQ value (1 best to 5 worst) and its confidence.
  virtual void rateFingerImage(const wtimg::Image& imageA, int& nfiqA, float& confidenceA, unsigned xResolutionA,
                               unsigned yResolutionA, int unitResolutionA);
};

// A registered module overrides the default; a null module restores it.
void registerFingerImageModule(std::shared_ptr<FingerImageModule> moduleA);
// The host's module; null when none is registered.
std::shared_ptr<FingerImageModule> registeredFingerImageModule();

namespace detail {
// The registered module, else the default one (made once, on first use).
std::shared_ptr<FingerImageModule> requireFingerImageModule();
}  // namespace detail

}  // namespace wtfpt
