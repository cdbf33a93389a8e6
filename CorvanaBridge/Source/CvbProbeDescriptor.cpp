/*
 * Builds the description of a probe for C callers: samples with their ids and finger limits, and
 * around them the probe with its query, id lists, configuration and miss analysis. The usual path
 * is to create a sample descriptor, set its fields, and add it to a probe descriptor. Adding a
 * sample or setting a configuration consumes that handle: on success it is released and must not
 * be used again. Changes to existing handles pass through runSetter.
 */
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "MultipassConfigStruct.h"
#include "ProbeDescriptorStruct.h"

#include "framework/MultipassConfig.h"

#include <vector>

namespace cvb {
namespace {

// Runs a setter: reference copies refused first, then the error reset.
template <class K, class Work>
bool runSetter(const void* handleA, Work&& workA) {
  // K selects the handle type that runFrame expects, so one template serves both sample and probe
  // descriptors.
  return runFrame<K>(handleA, [&](K& handle) {
    handle.modify();
    handle.resetError();
    workA(handle);
  });
}

// Replaces one id list of the descriptor and the list type both lists share.
bool setIdList(const void* probeA, std::vector<KQuint64> wtidy::ProbeDescriptor::*listA, int listTypeA,
               const uint64_t* idsA, int countA) {
  // The member pointer selects personIds or transactionIds, but listType exists once. Setting
  // persons with type 1 and then transactions with type 2 leaves type 2 in force for both lists.
  return runSetter<ProbeDescriptorStruct>(probeA, [&](ProbeDescriptorStruct& probe) {
    // The sign is checked before idsA + countA is formed, as a negative count would put the end of
    // the range before its start.
    if (countA < 0) refuse(1, "Invalid input parameter: id count " + std::to_string(countA) + " is negative.");
    if (countA > 0) requireArgument(idsA, "id list");
    // The old list is replaced, not extended. A count of 0 empties it, and idsA may then be null,
    // since null plus 0 is a valid empty range. Order and duplicates are kept as given.
    probe.probeDescriptorM.*listA = std::vector<KQuint64>(idsA, idsA + countA);
    probe.probeDescriptorM.listType = listTypeA;
  });
}

}  // namespace
}  // namespace cvb

using cvb::ProbeDescriptorStruct;
using cvb::ProbeSampleDescriptorStruct;
using cvb::runSetter;

extern "C" {

// ---- Probe sample descriptors ----

CvbProbeSampleDescriptorHandle cvbCreateProbeSampleDescriptor(void) {
  return cvb::toC<CvbProbeSampleDescriptor>(
      cvb::createInFrame<ProbeSampleDescriptorStruct>([](ProbeSampleDescriptorStruct&) {}));
}

bool cvbProbeSampleDescriptorSetSampleId(CvbProbeSampleDescriptorHandle sampleA, int modalityA, int instanceA,
                                         uint64_t sampleIdA) {
  return runSetter<ProbeSampleDescriptorStruct>(sampleA, [&](ProbeSampleDescriptorStruct& sample) {
    sample.descriptorM.modality = wtidy::Modality(modalityA);
    sample.descriptorM.instance = wtidy::Instance(instanceA);
    // The 64-bit id fills the second half of the 128-bit one; the first half is 0. Together with
    // modality and instance it forms the combination that must be unique within a probe.
    sample.descriptorM.sampleId = KQuint128(0, sampleIdA);
  });
}

bool cvbProbeSampleDescriptorSetFingerMaxRotation(CvbProbeSampleDescriptorHandle sampleA, int rotationA) {
  return runSetter<ProbeSampleDescriptorStruct>(
      sampleA, [&](ProbeSampleDescriptorStruct& sample) { sample.descriptorM.fingerMaxRotation = rotationA; });
}

bool cvbProbeSampleDescriptorSetFingerPalmMaxRotation(CvbProbeSampleDescriptorHandle sampleA, int rotationA) {
  // Writes the same field as the finger variant, so whichever of the two is called last decides
  // the value.
  return cvbProbeSampleDescriptorSetFingerMaxRotation(sampleA, rotationA);
}

bool cvbProbeSampleDescriptorSetFingerMaxDisplacement(CvbProbeSampleDescriptorHandle sampleA, int displacementA) {
  return runSetter<ProbeSampleDescriptorStruct>(sampleA, [&](ProbeSampleDescriptorStruct& sample) {
    sample.descriptorM.fingerMaxDisplacement = displacementA;
  });
}

bool cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(CvbProbeSampleDescriptorHandle sampleA,
                                                          int displacementA) {
  // Shares fingerMaxDisplacement with the finger variant in the same way: the last call wins.
  return cvbProbeSampleDescriptorSetFingerMaxDisplacement(sampleA, displacementA);
}

// ---- Probe descriptors ----

CvbProbeDescriptorHandle cvbCreateProbeDescriptor(void) {
  return cvb::toC<CvbProbeDescriptor>(cvb::createInFrame<ProbeDescriptorStruct>([](ProbeDescriptorStruct&) {}));
}

bool cvbProbeDescriptorSetQueryLanguage(CvbProbeDescriptorHandle probeA, const uint32_t* queryA) {
  return runSetter<ProbeDescriptorStruct>(probeA, [&](ProbeDescriptorStruct& probe) {
    // The old query is dropped before the argument is tested, so a call with null is refused and
    // still leaves the probe without its earlier query.
    probe.probeDescriptorM.setQuery(nullptr);
    if (queryA == nullptr) cvb::refuse(1, "QueryLanguage attribute pointer is 0.");
    probe.probeDescriptorM.setQuery(queryA);
  });
}

bool cvbProbeDescriptorSetPersonList(CvbProbeDescriptorHandle probeA, int listTypeA, const uint64_t* idsA,
                                     int countA) {
  return cvb::setIdList(probeA, &wtidy::ProbeDescriptor::personIds, listTypeA, idsA, countA);
}

bool cvbProbeDescriptorSetTransactionList(CvbProbeDescriptorHandle probeA, int listTypeA, const uint64_t* idsA,
                                          int countA) {
  return cvb::setIdList(probeA, &wtidy::ProbeDescriptor::transactionIds, listTypeA, idsA, countA);
}

bool cvbProbeDescriptorSetConfiguration(CvbProbeDescriptorHandle probeA,
                                        CvbTemplateMatcherConfigurationHandle* configA) {
  return runSetter<ProbeDescriptorStruct>(probeA, [&](ProbeDescriptorStruct& probe) {
    cvb::requireArgument(configA, "configuration variable");
    auto& config = cvb::argumentHandle<cvb::MultipassConfigStruct>(*configA, "configuration");
    // The configuration goes through its own checks before anything is handed over. If one of them
    // refuses, the caller still has the handle and the probe keeps its setting.
    config.modify();
    config.resetErrorAndCheckConsistency();
    // setConfig must come before the reset, after which get() would return null. The last step
    // then releases the emptied handle through the caller's variable.
    probe.probeDescriptorM.setConfig(config.configPtrM.get());
    config.configPtrM.reset();
    cvb::releaseVariable(reinterpret_cast<void**>(configA));
  });
}

bool cvbProbeDescriptorAddSampleDesctiptor(CvbProbeDescriptorHandle probeA, CvbProbeSampleDescriptorHandle* sampleA) {
  return runSetter<ProbeDescriptorStruct>(probeA, [&](ProbeDescriptorStruct& probe) {
    cvb::requireArgument(sampleA, "sample descriptor variable");
    auto& sample = cvb::argumentHandle<ProbeSampleDescriptorStruct>(*sampleA, "sample descriptor");
    sample.modify();
    sample.resetError();
    // A second sample with the same modality, instance and sample id is refused. The release below
    // is then skipped, so the caller keeps the handle, can give it another id with
    // cvbProbeSampleDescriptorSetSampleId and add it again.
    if (!probe.probeDescriptorM.addSampleDescriptor(sample.descriptorM)) {
      cvb::refuse(1,
                  "Probe sample descriptor of this modality/instance/sampleId combination already exists in this "
                  "probe descriptor.");
    }
    cvb::releaseVariable(reinterpret_cast<void**>(sampleA));
  });
}

bool cvbProbeDescriptorEnableMissanalysis(CvbProbeDescriptorHandle probeA, bool enableA) {
  return runSetter<ProbeDescriptorStruct>(
      probeA, [&](ProbeDescriptorStruct& probe) { probe.probeDescriptorM.missAnalysis = enableA; });
}

bool cvbProbeDescriptorSetIdForMissanalysis(CvbProbeDescriptorHandle probeA, uint64_t personIdA) {
  // Stores only the id. It does not switch miss analysis on; that takes
  // cvbProbeDescriptorEnableMissanalysis, and the two may be called in either order.
  return runSetter<ProbeDescriptorStruct>(
      probeA, [&](ProbeDescriptorStruct& probe) { probe.probeDescriptorM.missAnalysisPersonId = personIdA; });
}

}  // extern "C"
