#include "framework/ProbeDescriptor.h"

#include "framework/MultipassConfig.h"
#include "framework/QueryLanguage.h"

#include <algorithm>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

ProbeDescriptor::ProbeDescriptor() = default;
ProbeDescriptor::~ProbeDescriptor() = default;

ProbeDescriptor::ProbeDescriptor(const ProbeDescriptor& otherA)
    : personIds(otherA.personIds),
      transactionIds(otherA.transactionIds),
      listType(otherA.listType),
      missAnalysis(otherA.missAnalysis),
      missAnalysisPersonId(otherA.missAnalysisPersonId) {
  setQuery(otherA.query());
  setConfig(otherA.config());
  for (const auto& [key, descriptor] : otherA.sampleDescriptorsM) {
    sampleDescriptorsM.emplace(key, std::make_unique<ProbeSampleDescriptor>(*descriptor));
  }
}

ProbeDescriptor& ProbeDescriptor::operator=(const ProbeDescriptor& otherA) {
  if (this != &otherA) {
    ProbeDescriptor copy(otherA);
    personIds = std::move(copy.personIds);
    transactionIds = std::move(copy.transactionIds);
    listType = copy.listType;
    missAnalysis = copy.missAnalysis;
    missAnalysisPersonId = copy.missAnalysisPersonId;
    queryM = std::move(copy.queryM);
    configM = std::move(copy.configM);
    sampleDescriptorsM = std::move(copy.sampleDescriptorsM);
  }
  return *this;
}

void ProbeDescriptor::setQuery(const KQuint32* queryA) {
  queryM.reset();
  if (queryA == nullptr) return;
  const KQuint32 count = QueryLanguage::validProbeQuerySize(queryA, QueryLanguage::maxProbeQueryWords());
  queryM = std::make_unique<KQuint32[]>(count);
  std::copy(queryA, queryA + count, queryM.get());
}

void ProbeDescriptor::setConfig(const wtcva::MultipassConfig* configA) {
  configM = configA != nullptr ? std::make_unique<wtcva::MultipassConfig>(*configA) : nullptr;
}

bool ProbeDescriptor::addSampleDescriptor(const ProbeSampleDescriptor& descriptorA) {
  return sampleDescriptorsM
      .emplace(ProbeSampleKey{descriptorA.instance, descriptorA.sampleId},
               std::make_unique<ProbeSampleDescriptor>(descriptorA))
      .second;
}

}  // namespace wtidy
