// The description of one matching pipeline: its stages ("passes") in
// document order, each naming one biometric triple with its result-length
// limits, weight and thread count, plus the processing mode common to all
// stages. Read from a section of the multipass XML file.
// A plain value: copies copy everything (the sample-descriptor pointers are
// borrowed, not copied). Not locked.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/KQuint128.h"
#include "framework/ProbeDescriptor.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace wtcva {

enum ProcessingMode : KQint32 { processingParallel = 0, processingSequential = 1, processingFiltering = 2 };

class MultipassConfig {
 public:
  struct Matchmode {
    wtidy::Modality modality = wtidy::unknownModality;
    wtidy::Instance instance = wtidy::unknownInstance;
    wtidy::Algorithm algorithm = wtidy::unknownAlgorithm;
    float globalWeight = 1.0f;
    bool useNormalization = true;
    bool isRequired = true;
    float nThreads = 1.0f;
    KQuint32 resultLengthMax = 1000;
    std::vector<KQuint32> resultLengthMaxList;
    KQuint32 resultLengthMin = 1000;
    std::vector<KQuint32> resultLengthMinList;
    float resultLengthLocalPercent = 100.0f;
    std::vector<float> resultLengthLocalPercentList;
    float resultLengthGlobalPercent = 100.0f;
    std::vector<float> resultLengthGlobalPercentList;
    bool filterScore = true;
    std::string additionalParameters;

    wtidy::BioMetricTriple triple() const { return {modality, instance, algorithm}; }
  };

  enum ParametersToChange : KQint32 {
    changeResultLengthMin = 0,
    changeResultLengthMax = 1,
    changeResultLengthLocalPercent = 2,
    changeResultLengthGlobalPercent = 3,
    changeUseNormalization = 4,
  };

  // Replaces the stages by those of every "multipass" element whose id is
  // sectionA. Throws kqxcp::Exception (code -1) for an unreadable file or a
  // stage or common element with missing or invalid attributes.
  void read(const std::string& xmlFileA, const std::string& sectionA);

  unsigned getNumberOfStages() const { return static_cast<unsigned>(stages.size()); }
  // The first stage of exactly this triple; a default stage when none.
  Matchmode getConfig(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA) const;

  bool getData(unsigned stageA, ParametersToChange parameterA, float& valueA) const;
  bool setData(unsigned stageA, ParametersToChange parameterA, float valueA);
  // anyModality, anyInstance and unknownAlgorithm match every stage.
  bool getData(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
               ParametersToChange parameterA, float& valueA) const;
  bool setData(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
               ParametersToChange parameterA, float valueA);
  bool setDataToAllStages(ParametersToChange parameterA, float valueA);

  // One line per differing triple field of the stages of otherA; empty when
  // compatible. A stage otherA has beyond this configuration's is reported
  // as different in all three fields against unknown values.
  std::string isCompatibe(const MultipassConfig& otherA) const;
  std::ostream& info(std::ostream& outA) const;

  std::map<wtidy::BioMetricTriple, bool> configuredTriples;
  std::vector<Matchmode> stages;
  std::map<wtidy::ProbeSampleKey, const wtidy::ProbeSampleDescriptor*> sampleDescriptors;
  bool missAnalysis = false;
  KQuint64 missAnalysisPersonId = ~KQuint64{0};
  KQint32 processing = processingSequential;
  std::string id;

 private:
  bool stageMatches(const Matchmode& stageA, wtidy::Modality modalityA, wtidy::Instance instanceA,
                    wtidy::Algorithm algorithmA) const;
};

}  // namespace wtcva
