// The stage identifier of the fingerprint algorithms. A finger probe holds
// several fingers and a configuration several passes per algorithm, so the
// stage gathers scores per gallery record in the probe slot's result
// containers: a single-instance pass keeps its best candidates itself, a
// filter pass sums scores into each record's filter score, a real pass
// records them in the records' identity results. A per-algorithm limit
// caps how many scores of the algorithm a record may already hold to be
// compared again.
// Not locked: the matcher runs one identification at a time.
#pragma once

#include "framework/TemplateMatcherMultipass_Stage_Common.h"

namespace kqutl {
class PerfCount;
}
namespace wtidy {
class UniqueMetadataContainer;
}

namespace wtcva {

class TemplateMatcherMultipass_Stage_Finger : public TemplateMatcherMultipass_Stage_Common {
public:
  enum WorkFunction {
    fingerUsePersonMask,
    finger2SingleInstance,
    finger2FilterScores,
    finger2RealScores,
    finger2SingleInstancePMF,
    finger2SingleInstancePM,
    finger2FilterScoresPMF,
    finger2RealScoresPMF,
    finger2RealScoresPM,
  };

  // Reads "maxRqfMatchCount", "maxRqf360MatchCount", "maxRqfiMatchCount"
  // and "maxRqmMatchCount" of block "TEMPLATE_MATCHING_MULTIPASS".
  TemplateMatcherMultipass_Stage_Finger(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                        wtidy::Algorithm algorithmA);
  ~TemplateMatcherMultipass_Stage_Finger() override;

  void identifyTemplate(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA,
                        std::vector<wtidy::IdentityMetadata*>& metadataA, unsigned probeSlotA, EngineList& enginesA,
                        MatchConfigData& configA, float& matchTimeA, float& selectTimeA) override;
  // An rqfi stage compares rqf blocks and takes a probe block with only a
  // gallery part in gallery form.
  float verify(const wtidy::TemplateBlockImp* probeA, const wtidy::TemplateBlockImp* galleryA, EngineList& enginesA,
               const MatchConfigData& configA) const override;

  // The work function of a pass from the slot's person mask and filter
  // flag, the stage's filter flag and the call's single-instance flag.
  static WorkFunction chooseWorkFunction(bool missAnalysisA, KQint32 personMaskA, bool useFilterScoresA,
                                         bool filterScoreStageA, bool singleAlgorithmStageA);
  static const char* workFunctionName(WorkFunction functionA);
  // The limit of this stage's algorithm.
  int matchLimit() const;

private:
  void identifyInternal(const wtidy::TemplateBlockImp* probeA, GalleryEntryData galleryA, unsigned probeSlotA,
                        EngineList& enginesA, MatchConfigData& configA, float& matchTimeA, float& selectTimeA,
                        const char*& stepA);
  // The probe's raw data from the first engine; null, reported, when the
  // probe or its data is missing.
  const unsigned char* rawProbeData(const wtidy::TemplateBlockImp* probeA, EngineList& enginesA,
                                    unsigned& sizeA) const;
  // Post-processing of a single-instance pass: the best lengthA candidates
  // are kept (as filter selections in a filter pass), the rest deselected.
  // searchTimeA gets the phase watch's time once the threshold is known.
  void keepSingleInstanceCandidates(std::vector<NormalisationResult>& candidatesA, unsigned lengthA,
                                    unsigned probeSlotA, KQuint32 scoreIndexA, bool useFilterA, bool filterStageA,
                                    wtidy::UniqueMetadataContainer& containerA, const kqutl::PerfCount& phaseA,
                                    double& searchTimeA) const;
  // At debug level 6: the calls of this triple so far and the phase times.
  void reportTiming(const double (&phasesA)[4]) const;

  int maxRqfMatchCountM;
  int maxRqf360MatchCountM;
  int maxRqfiMatchCountM;
  int maxRqmMatchCountM;
};

}  // namespace wtcva
