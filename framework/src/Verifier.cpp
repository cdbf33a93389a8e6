#include "framework/Verifier.h"

#include "FrameworkError.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/Quality.h"
#include "framework/TemplateGenerator.h"
#include "framework/TemplateMatcherMultipass.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

namespace wtcva {

Verifier::Verifier() = default;
Verifier::~Verifier() = default;

void Verifier::init(const char* configA, const char* customInitKeyA, unsigned, unsigned optionsA) {
  auto eyeLocator = std::make_unique<EyeLocator>();
  auto generator = std::make_unique<TemplateGenerator>();
  auto matcher = std::make_unique<TemplateMatcherMultipass>(nullptr);
  const auto options = static_cast<KQuint64>(optionsA);
  eyeLocator->init(configA, customInitKeyA, options, true, TemplateCreationModeFastC);
  generator->init(customInitKeyA, options, TemplateCreationModeFastC, nullptr, 0, 0.0f);
  if (generator->algorithmMap().count(wtidy::hgm) == 0) {
    WT_THROW_CODE("HGM tempate generation is not enabled.", "wtcva::Verifier::init", static_cast<unsigned>(-1));
  }
  // The verifier keeps no template cache: no storage id, nothing to recover.
  matcher->init(configA, nullptr, 0, false);
  eyeLocatorM = std::move(eyeLocator);
  generatorM = std::move(generator);
  matcherM = std::move(matcher);
}

void Verifier::requireInit(const char* functionA) const {
  if (!matcherM) WT_THROW("Object is not Initialized", functionA);
}

void Verifier::addMatchingPipeline(const std::string& sectionA) {
  requireInit("wtcva::Verifier::addMatchingPipeline");
  matcherM->addMatchingPipeline(sectionA);
}

void Verifier::createRecord(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints* pointsA,
                            wtidy::IdRecordImp& recordA) const {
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
  if (face == nullptr || !face->isValid()) WT_THROW("Could not find a face.", "wtcva::Verifier::verify");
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
