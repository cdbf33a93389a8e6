// The stage identifier of the LFA face algorithms (lfa, lfaLowRes,
// lfaIlmSb). Without normalisation it is the common identifier. With it,
// every selected entry is scored and keeps the engine's per-patch scores;
// the per-patch mean and deviation over all candidates of the probe (each
// patch leaving out its largest score) are the cohort statistics against
// which every candidate's score is normalised before the candidate set is
// cut. Verification is the common identifier's.
// Not locked: the matcher runs one identification at a time; the engines
// handed in serve one worker each.
#pragma once

#include "framework/TemplateMatcherMultipass_Stage_Common.h"

namespace wtcva {

class TemplateMatcherMultipass_Stage_LFA_norm : public TemplateMatcherMultipass_Stage_Common {
 public:
  TemplateMatcherMultipass_Stage_LFA_norm(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                          wtidy::Algorithm algorithmA);
  ~TemplateMatcherMultipass_Stage_LFA_norm() override;

  // REQUIRES: with normalisation, every engine is an LFA engine.
  void identifyTemplate(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA,
                        std::vector<wtidy::IdentityMetadata*>& metadataA, unsigned probeSlotA, EngineList& enginesA,
                        MatchConfigData& configA, float& matchTimeA, float& selectTimeA) override;

 private:
  void identifyNormalised(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, unsigned probeSlotA,
                          EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA);
};

}  // namespace wtcva
