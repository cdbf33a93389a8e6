// Verifies two face images, or a face image against a stored identity
// record, 1:1: locates the eyes, creates hgm templates and lets a multipass
// matcher compare the two records under the pipeline given with
// addMatchingPipeline. Copies are refused: the verifier owns its locator,
// generator and matcher. One thread per verifier. init's options are the
// engine id under which the locator and the generator share their script
// data process-wide, so verifiers on the same id make templates in turn.
#pragma once

#include "framework/ResultTree.h"
#include "framework/Types.h"

#include <memory>
#include <mutex>
#include <string>

namespace wtimg {
class Image;
class FacialFeaturePoints;
}  // namespace wtimg

namespace wtidy {
class IdRecordImp;
}  // namespace wtidy

namespace wtcva {

class EyeLocator;
class TemplateGenerator;
class TemplateMatcherMultipass;

class Verifier {
public:
  Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;
  ~Verifier();

  // Creates and initialises the eye locator, the template generator (fast
  // creation mode) and the matcher; throws "HGM tempate generation is not
  // enabled." when the generator's algorithms lack hgm.
  void init(const char* configA, const char* customInitKeyA, unsigned ignoredA, unsigned optionsA);
  // The matcher's pipeline of a configuration section.
  void addMatchingPipeline(const std::string& sectionA);

  // Points, when given, fix the eyes; otherwise they are located. An image
  // without a face throws "Could not find a face.". The modality is unused.
  wtidy::ResultIdRecord verify(const wtimg::Image& probeImageA, const wtimg::FacialFeaturePoints* probePointsA,
                               const wtimg::Image& galleryImageA, const wtimg::FacialFeaturePoints* galleryPointsA,
                               wtidy::Modality modalityA) const;
  wtidy::ResultIdRecord verify(const wtimg::Image& probeImageA, const wtimg::FacialFeaturePoints* probePointsA,
                               const wtidy::IdRecordImp& galleryA, wtidy::Modality modalityA) const;

private:
  void createRecord(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints* pointsA,
                    wtidy::IdRecordImp& recordA) const;
  void requireInit(const char* functionA) const;
  // Destroys locator and generator under their engine id's lock.
  void releaseEngineParts();

  std::unique_ptr<EyeLocator> eyeLocatorM;
  std::unique_ptr<TemplateGenerator> generatorM;
  std::unique_ptr<TemplateMatcherMultipass> matcherM;
  std::mutex* engineLockM = nullptr;
};

}  // namespace wtcva
