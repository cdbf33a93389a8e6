// Plain working records of the multipass matcher: the performance sums of
// one step of an identification (PerfLogEntry), the parameters of one stage
// call (MatchConfigData) and the working state of one probe slot
// (ThreadStruct). Not locked: a slot belongs to the identification that
// names it; a MatchConfigData to the thread that makes the stage call.
#pragma once

#include "framework/MultipassConfig.h"
#include "framework/ResultParameter.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/Types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wtidy {
class IdentityMetadata;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva {

struct PerfLogEntry {
  double sumReloadTime = 0.0;
  double sumIdentifyTime = 0.0;
  double sumNormalizationTime = 0.0;
  double sumOverheadTime = 0.0;
  double sumStageTime = 0.0;
  std::string modality;
  std::string instance;
  std::string algorithm;
  KQuint32 sumBundleCount = 0;
  KQuint32 sumReloadSize = 0;
  KQuint64 sumGallerySize = 0;
  KQuint32 probeCount = 0;
  KQuint32 threads = 0;
};

struct MatchConfigData {
  MatchConfigData(const MultipassConfig::Matchmode* stageA, const wtidy::ProbeSampleDescriptor* sampleDescriptorA,
                  bool doMissAnalysisA, KQuint64 missAnalysisPersonIdA, wtidy::UniqueMetadataContainer* containerA,
                  KQint32 processingModeA, bool singleAlgorithmStageA, bool lastAlgorithmStageA)
      : container(containerA),
        missAnalysisPersonId(missAnalysisPersonIdA),
        doMissAnalysis(doMissAnalysisA),
        sampleDescriptor(sampleDescriptorA),
        stage(stageA),
        processingMode(processingModeA),
        singleAlgorithmStage(singleAlgorithmStageA),
        lastAlgorithmStage(lastAlgorithmStageA) {}

  wtidy::UniqueMetadataContainer* container;
  KQuint64 missAnalysisPersonId;
  std::string missAnalysisResult;
  bool doMissAnalysis;
  const wtidy::ProbeSampleDescriptor* sampleDescriptor;
  const MultipassConfig::Matchmode* stage;
  KQint32 processingMode;
  bool singleAlgorithmStage;
  bool lastAlgorithmStage;
};

// A working object a pipeline keeps in a probe slot.
class SlotWorkingObject {
 public:
  virtual ~SlotWorkingObject();
};

using EngineList = std::vector<wtidy::StageMatchEngine_Base*>;

struct ThreadStruct {
  std::unique_ptr<SlotWorkingObject> cldFinger;
  std::unique_ptr<SlotWorkingObject> auxObject;
  std::vector<wtidy::IdentityMetadata*> workingLists[5];
  std::vector<wtidy::IdentityMetadata*> candidateMetadata;
  std::vector<PerfLogEntry> perfEntries;
  KQuint32 perflogIdentifyCount = 0;
  std::string perflogFileName;
  // Engines per algorithm; ownedEngines holds them all.
  std::map<wtidy::Algorithm, EngineList> sharedEngines;
  std::vector<std::unique_ptr<wtidy::StageMatchEngine_Base>> ownedEngines;
  std::map<wtidy::Algorithm, KQuint32> probeTemplatesPerAlgorithm;
  std::map<wtidy::Algorithm, KQuint32> performedStagesPerAlgorithm;
  KQuint32 resultLengthListIndex = 0;
  std::map<wtidy::Algorithm, std::vector<unsigned>> stageIndicesPerAlgorithm;
  wtidy::ResultParameter resultParameter;
  KQuint32 index = 0;

  void clearWorkingLists() {
    for (auto& list : workingLists) list.clear();
    candidateMetadata.clear();
  }
};

}  // namespace wtcva
