#include "framework/Verifier.h"

#include "FrameworkError.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/Quality.h"
#include "framework/TemplateGenerator.h"
#include "framework/TemplateMatcherMultipass.h"

#include <map>
#include <memory>
#include <mutex>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

namespace wtcva {

namespace {
// One lock per engine id: the locator and the generator keep their script
// data per id, process-wide.
std::mutex& engineLock(KQuint64 idA) {
  static std::mutex guard;
  static std::map<KQuint64, std::unique_ptr<std::mutex>> locks;
  const std::lock_guard<std::mutex> lock(guard);
  std::unique_ptr<std::mutex>& entry = locks[idA];
  if (!entry) entry = std::make_unique<std::mutex>();
  return *entry;
}
}  // namespace

Verifier::Verifier() = default;
Verifier::~Verifier() { releaseEngineParts(); }

void Verifier::init(const char* configA, const char* customInitKeyA, unsigned, unsigned optionsA) {
  // A former set-up goes first, under its own id's lock.
  releaseEngineParts();
  matcherM.reset();
  const auto options = static_cast<KQuint64>(optionsA);
  std::mutex& engine = engineLock(options);
  // Held until the parts, also when init throws, are released.
  const std::lock_guard<std::mutex> lock(engine);
  auto eyeLocator = std::make_unique<EyeLocator>();
  auto generator = std::make_unique<TemplateGenerator>();
  auto matcher = std::make_unique<TemplateMatcherMultipass>(nullptr);
  eyeLocator->init(configA, customInitKeyA, options, true, TemplateCreationModeFastC);
  generator->init(customInitKeyA, options, TemplateCreationModeFastC, nullptr, 0, 0.0f);
  if (generator->algorithmMap().count(wtidy::hgm) == 0) {
    kqxcp::throwCodedError("HGM tempate generation is not enabled.", revisionC, static_cast<unsigned>(-1));
  }
  // The verifier keeps no template cache: no storage id, nothing to recover.
  matcher->init(configA, nullptr, 0, false);
  eyeLocatorM = std::move(eyeLocator);
  generatorM = std::move(generator);
  matcherM = std::move(matcher);
  engineLockM = &engine;
}

void Verifier::releaseEngineParts() {
  if (engineLockM == nullptr) return;
  const std::lock_guard<std::mutex> lock(*engineLockM);
  eyeLocatorM.reset();
  generatorM.reset();
  engineLockM = nullptr;
}

void Verifier::requireInit(const char* functionA) const {
  if (!matcherM) kqxcp::throwError("Object is not Initialized", revisionC, kqxcp::knownAs(functionA));
}

void Verifier::addMatchingPipeline(const std::string& sectionA) {
  requireInit("wtcva::Verifier::addMatchingPipeline");
  matcherM->addMatchingPipeline(sectionA);
}

void Verifier::createRecord(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints* pointsA,
                            wtidy::IdRecordImp& recordA) const {
  const std::lock_guard<std::mutex> lock(*engineLockM);
  BioDescriptorList list;
  if (pointsA != nullptr) {
    eyeLocatorM->predefineEyes(imageA, *pointsA, list, qualityProfileNoChecks, true, nullptr);
  } else {
    eyeLocatorM->locateEyes(imageA, list, qualityProfileNoChecks, nullptr, 1);
  }
  FaceDescriptor* face = nullptr;
  for (unsigned i = 0; i < list.size() && face == nullptr; ++i) {
    if (dynamic_cast<FaceDescriptor*>(list.getBioDescriptor(i)) != nullptr) face = list.getFaceDescriptor(i);
  }
  // The locator leaves an invalid descriptor when it finds no face.
  if (face == nullptr || !face->isValid()) kqxcp::throwError("Could not find a face.", revisionC);
  const wtidy::Algorithm hgmOnly[] = {wtidy::hgm};
  const wtidy::AlgorithmMap map =
      wtidy::Types::algorithmVector2Map(hgmOnly, 1, TemplateCreationTypeGalleryAndProbe);
  generatorM->createFaceTemplate(*face, recordA, map);
}

wtidy::ResultIdRecord Verifier::verify(const wtimg::Image& probeImageA, const wtimg::FacialFeaturePoints* probePointsA,
                                       const wtimg::Image& galleryImageA,
                                       const wtimg::FacialFeaturePoints* galleryPointsA, wtidy::Modality) const {
  requireInit("wtcva::Verifier::verify");
  wtidy::IdRecordImp probe;
  wtidy::IdRecordImp gallery;
  createRecord(probeImageA, probePointsA, probe);
  createRecord(galleryImageA, galleryPointsA, gallery);
  return matcherM->verify(&probe, &gallery, nullptr);
}

wtidy::ResultIdRecord Verifier::verify(const wtimg::Image& probeImageA, const wtimg::FacialFeaturePoints* probePointsA,
                                       const wtidy::IdRecordImp& galleryA, wtidy::Modality) const {
  requireInit("wtcva::Verifier::verify");
  wtidy::IdRecordImp probe;
  createRecord(probeImageA, probePointsA, probe);
  return matcherM->verify(&probe, &galleryA, nullptr);
}

}  // namespace wtcva
