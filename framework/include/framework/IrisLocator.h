// Locates an iris in eye images with the iris module's engine: segments,
// assesses and encodes each image and packs the outcome into iris
// descriptors (the code as probe or gallery data, the ISO iris image and
// the engine's quality result); over several images of one eye it also
// takes the engine's best shot. Usable after init. One caller at a time;
// not copyable (it owns its engine).
#pragma once

#include "core/KQtypes.h"
#include "framework/Types.h"

#include <memory>
#include <vector>

namespace kqegm {
class IrisEngine;
}

namespace wtimg {
class Image;
}

namespace wtcva {

class BioDescriptorList;
class FacePresence;
// The ISO image type wanted from the iris module (iris/IrisIsoImageType.h).
enum IrisIsoImageType : int;

class IrisLocator {
public:
  IrisLocator();
  IrisLocator(const IrisLocator&) = delete;
  IrisLocator& operator=(const IrisLocator&) = delete;
  virtual ~IrisLocator();

  // Replaces the engine by a new, initialised one; the arguments are not
  // looked at. Throws kqxcp::Exception "Failed to initialize Template
  // Generation." with what the engine raised.
  void init(const char* configurationA, const char* customInitKeyA, KQuint64 engineIdA);

  // Empties listA and fills it with one iris descriptor for imageA: valid
  // with the code (probe data when probeA, else gallery data) and the ISO
  // image when the engine accepted the image, not valid and without code
  // otherwise. Throws kqxcp::Exception whose text starts with the step that
  // failed, also for an image that is no eye close-up (the face detector
  // finds a face in it, or the engine finds less than a quarter of its
  // circle usable). REQUIRES: init.
  void locateIris(const wtimg::Image& imageA, wtidy::Instance instanceA, BioDescriptorList& listA,
                  IrisIsoImageType isoTypeA, bool probeA);
  // As locateIris for up to eight images of one eye, one descriptor per
  // image in image order; bestIndexA is the engine's choice, or -1 when it
  // accepts none. Only the chosen image's descriptor gets the ISO image.
  // Throws when the face detector finds a face in one of the images.
  // REQUIRES: init; no null image.
  void locateIrisBestShot(const std::vector<wtimg::Image*>& imagesA, wtidy::Instance instanceA,
                          BioDescriptorList& listA, IrisIsoImageType isoTypeA, bool probeA, int& bestIndexA);
  // The iris radius in pixels that the engine expects in the images that
  // follow. REQUIRES: init.
  void setExpectedIrisRadius(int radiusA);

private:
  // Throws when the face detector finds a face in the grey image.
  void requireNoFace(const wtimg::Image& greyA);

  std::unique_ptr<kqegm::IrisEngine> irisEnginePtrM;
  std::unique_ptr<FacePresence> facePresenceM;
};

}  // namespace wtcva
