// The RqF minutia matcher of the fingerprint template adaptor. The adaptor
// itself is supplied by the host: it registers an RqFAdaptor once, and every
// CRqFMatcher created afterwards matches through it. Template lengths travel
// with the templates so that an adaptor never reads past them.
// Registration is thread-safe; a matcher keeps the adaptor it was created
// with, so a later registration does not change matchers already made.
// One matcher serves one thread at a time.
#pragma once

#include <memory>

namespace RqF_7 {

enum RqF_FLAVOR : int {
  rqfFlavorStraight = 2,      // aligned samples
  rqfFlavorAllRotations = 6,  // fast match over all rotations
};

// Result codes of MatchTemplates.
enum RqFResult : int {
  rqfOk = 0,
  rqfUnknownFlavor = -1,
  rqfBadProbeKind = -205,
  rqfBadGalleryKind = -206,
  rqfBadRegion = -207,
};

struct RqFMatchSettings {
  unsigned char rotationTolerance = 181;
  unsigned char angleConfidenceThreshold = 0;
};

class RqFAdaptor {
public:
  virtual ~RqFAdaptor();
  // One of RqFResult; writes scoreA only on rqfOk.
  virtual int matchTemplates(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                             unsigned gallerySizeA, int flavourA, float& scoreA, short angleA, short rangeA,
                             const RqFMatchSettings& settingsA) = 0;
};

// A null adaptor removes the registration.
void registerRqFAdaptor(std::shared_ptr<RqFAdaptor> adaptorA);
std::shared_ptr<RqFAdaptor> registeredRqFAdaptor();

class CRqFMatcher {
public:
  // Throws std::runtime_error when no adaptor is registered.
  CRqFMatcher();
  virtual ~CRqFMatcher();

  void SetDefaultRotationTolerance(unsigned char toleranceA) { settingsM.rotationTolerance = toleranceA; }
  void SetAngleOffsetConfidenceThreshold(unsigned char thresholdA) { settingsM.angleConfidenceThreshold = thresholdA; }
  const RqFMatchSettings& settings() const { return settingsM; }

  // Region and matcher data must be null: the adaptor takes none
  // (rqfBadRegion otherwise). Null templates give the kind errors.
  int MatchTemplates(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                     unsigned gallerySizeA, int flavourA, float& scoreA, short angleA, short rangeA,
                     const void* regionA, const void* matcherDataA);

private:
  std::shared_ptr<RqFAdaptor> adaptorM;
  RqFMatchSettings settingsM;
};

}  // namespace RqF_7
