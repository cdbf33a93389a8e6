// The per-probe options of an identification: query attributes, person or
// transaction id lists, a configuration to use instead of the pipeline's,
// the probe samples to search with, and miss analysis.
// Copies duplicate what the descriptor owns (query words, configuration,
// sample descriptors), so each copy frees only its own.
// Not locked: a descriptor belongs to the caller of one identification.
#pragma once

#include "framework/KQuint128.h"
#include "framework/Types.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace wtcva {
class MultipassConfig;
}

namespace wtidy {

struct ProbeSampleDescriptor {
  Modality modality = unknownModality;
  Instance instance = unknownInstance;
  KQuint128 sampleId;
  KQint32 fingerMaxRotation = 50;
  KQint32 fingerMaxDisplacement = 25;
};

using ProbeSampleKey = std::pair<Instance, KQuint128>;

class ProbeDescriptor {
 public:
  ProbeDescriptor();
  ProbeDescriptor(const ProbeDescriptor& otherA);
  ProbeDescriptor& operator=(const ProbeDescriptor& otherA);
  ~ProbeDescriptor();

  // Copies the query words, checked within the configured query budget
  // (throws for a malformed query). Null clears.
  void setQuery(const KQuint32* queryA);
  const KQuint32* query() const { return queryM.get(); }
  // Takes a copy; null clears.
  void setConfig(const wtcva::MultipassConfig* configA);
  const wtcva::MultipassConfig* config() const { return configM.get(); }
  // False when an entry with the same instance and sample id exists.
  bool addSampleDescriptor(const ProbeSampleDescriptor& descriptorA);
  const std::map<ProbeSampleKey, std::unique_ptr<ProbeSampleDescriptor>>& sampleDescriptors() const {
    return sampleDescriptorsM;
  }

  std::vector<KQuint64> personIds;
  std::vector<KQuint64> transactionIds;
  KQint32 listType = 0;
  bool missAnalysis = false;
  KQuint64 missAnalysisPersonId = ~KQuint64{0};

 private:
  std::unique_ptr<KQuint32[]> queryM;
  std::unique_ptr<wtcva::MultipassConfig> configM;
  std::map<ProbeSampleKey, std::unique_ptr<ProbeSampleDescriptor>> sampleDescriptorsM;
};

}  // namespace wtidy
