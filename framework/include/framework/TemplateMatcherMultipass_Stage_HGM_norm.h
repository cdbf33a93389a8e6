// The stage identifier of the HGM face algorithms. Without normalisation it
// is the common identifier. With it, a fast pass keeps a generous candidate
// set, similarity whitening replaces the candidates' scores, and the final
// set is cut from the whitened scores. The whitening parameters come from
// the stage's additional-parameters text; each probe slot keeps its own
// whitening object, rebuilt only when the parameters change.
// Not locked: the matcher runs one identification at a time.
#pragma once

#include "framework/TemplateMatcherMultipass_Stage_Common.h"

#include <memory>
#include <string>
#include <vector>

namespace wtidy {
class Simmatwhitening;
}

namespace wtcva {

struct NormalisationResultCplx {
  float score;
  GalleryEntry* entry;
  float secondScore;  // the raw score after matching, the whitened one after whitening
};

class TemplateMatcherMultipass_Stage_HGM_norm : public TemplateMatcherMultipass_Stage_Common {
 public:
  TemplateMatcherMultipass_Stage_HGM_norm(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                          wtidy::Algorithm algorithmA);
  ~TemplateMatcherMultipass_Stage_HGM_norm() override;

  void identifyTemplate(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA,
                        std::vector<wtidy::IdentityMetadata*>& metadataA, unsigned probeSlotA, EngineList& enginesA,
                        MatchConfigData& configA, float& matchTimeA, float& selectTimeA) override;
  float verify(const wtidy::TemplateBlockImp* probeA, const wtidy::TemplateBlockImp* galleryA, EngineList& enginesA,
               const MatchConfigData& configA) const override;

  // Refuses normalisation without the four whitening parameters.
  static void checkParametersPresent(const MultipassConfig::Matchmode& stageA);

 protected:
  struct SmwParameters {
    std::unique_ptr<wtidy::Simmatwhitening> whitening;
    KQuint32 modelSize = 0;
    std::string referenceListFile;
    KQuint32 referenceCount = 0;
    KQuint32 innerSize = 0;
    KQuint32 appliedModelSize = 0;
    std::string appliedReferenceListFile;
    KQuint32 appliedReferenceCount = 0;
    KQuint32 appliedInnerSize = 0;
    bool referenceListGiven = false;
  };

  SmwParameters& setSmwParameters(const MatchConfigData& configA, unsigned slotA, EngineList& enginesA) const;

 private:
  void identifyNormalised(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, unsigned probeSlotA,
                          EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA);
  void whiten(SmwParameters& parametersA, const wtidy::TemplateBlockImp& probeA, unsigned dataSizeA,
              std::vector<NormalisationResultCplx>& candidatesA, unsigned countA, EngineList& enginesA) const;
  void whitenAndSelect(SmwParameters& parametersA, const wtidy::TemplateBlockImp& probeA, unsigned dataSizeA,
                       std::vector<NormalisationResultCplx>& compactedA, unsigned writtenA, unsigned lengthA,
                       KQint32 maskA, unsigned probeSlotA, KQuint32 scoreIndexA, EngineList& enginesA) const;

  mutable std::vector<SmwParameters> smwParametersM;
};

}  // namespace wtcva
