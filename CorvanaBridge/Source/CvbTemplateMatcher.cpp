#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "IdRecordStruct.h"
#include "MultipassConfigStruct.h"
#include "PipelineRecordChecks.h"
#include "ProbeDescriptorStruct.h"
#include "ResultListStruct.h"
#include "TemplateMatcherStruct.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdentityMetadata.h"
#include "framework/QueryLanguage.h"
#include "framework/ResultTree.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/Types.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace cvb {

void reportInUse() {
  kqntc::error << "Error: same object used in different threads (Error Code : " << 16 << ")." << kqntc::notify;
}

namespace {

// Holds a matcher's in-use flag for one call; released on every way out.
class InUseGuard {
 public:
  explicit InUseGuard(BaseStruct& handleA) : handleM(handleA), ownedM(!handleA.inUseM.exchange(true)) {}
  ~InUseGuard() {
    if (ownedM) handleM.inUseM.store(false);
  }
  InUseGuard(const InUseGuard&) = delete;
  InUseGuard& operator=(const InUseGuard&) = delete;
  bool owned() const { return ownedM; }

 private:
  BaseStruct& handleM;
  bool ownedM;
};

enum class Modify { no, yes };

// The frame of a guarded matcher function: a busy matcher gets the in-use
// line and false with its error state untouched; otherwise reference copies
// are refused when the function modifies, then the matcher is reset and
// checked and workA runs on it. Failures are recorded and the outcome read
// while the flag is still held, so that the next caller never sees a
// half-written error state.
template <class Work>
bool runGuarded(const void* matcherA, Modify modifyA, Work&& workA) {
  bool busy = false;
  bool succeeded = false;
  runFrame<TemplateMatcherStruct>(matcherA, [&](TemplateMatcherStruct& handle) {
    InUseGuard guard(handle);
    if (!guard.owned()) {
      busy = true;
      return;
    }
    const bool initialised = handle.initialisedM;
    try {
      if (modifyA == Modify::yes) handle.modify();
      handle.resetErrorAndCheckConsistency();
      if constexpr (std::is_invocable_v<Work, TemplateMatcherStruct&>) {
        workA(handle);
      } else {
        workA(*handle.matcherPtrM);
      }
    } catch (const Refusal& refusalA) {
      handle.errorCodeM = refusalA.code;
      handle.errorTextM = refusalA.text;
    } catch (...) {
      recordCaughtException(handle);
    }
    // A matcher whose initialisation never succeeded says so before the
    // framework's text; a failing Init's own text is its cause alone.
    if (handle.errorCodeM != 0 && !initialised && !handle.initialisedM && handle.errorTextM != handle.initFailureM &&
        handle.errorTextM.rfind(handle.notInitialisedCause(), 0) != 0) {
      handle.errorTextM = handle.notInitialisedCause() + (handle.errorTextM.empty() ? "" : "\n" + handle.errorTextM);
    }
    succeeded = handle.errorCodeM == 0;
  });
  if (busy) reportInUse();
  return succeeded;
}

// An identification needs the gallery that cvbTemplateMatcherInit opens.
void requireInitialised(const TemplateMatcherStruct& handleA) {
  if (!handleA.initialisedM) refuse(200, handleA.notInitialisedCause());
}

// A guarded call on the gallery: refused (code 200) before an Init that
// succeeded, where the gallery's records and files do not exist.
template <class Work>
bool runOnGallery(const void* matcherA, Modify modifyA, Work&& workA) {
  return runGuarded(matcherA, modifyA, [&](TemplateMatcherStruct& handleA) {
    requireInitialised(handleA);
    workA(*handleA.matcherPtrM);
  });
}

// A lookup whose not-found answer is false with code 0.
template <class Work>
bool runLookup(const void* matcherA, Work&& workA) {
  bool found = true;
  const bool succeeded = runOnGallery(matcherA, Modify::no, [&](wtcva::TemplateMatcherMultipass& matcher) {
    found = workA(matcher);
  });
  return succeeded && found;
}

wtidy::IdRecordKey existingKey(wtcva::TemplateMatcherMultipass& matcherA, uint64_t transactionIdA) {
  int position = 0;
  return matcherA.getUniqueMetadataContainer()->getIdRecordKeyByTransactionId(transactionIdA, true, position);
}

// Without a pipeline an identification would compare nothing.
void requirePipeline(const wtcva::MultipassConfig& configA) {
  if (configA.getNumberOfStages() == 0)
    refuse(200, "Cannot perform identification (no pipeline was added): call cvbTemplateMatcherAddMatchingPipeline "
                "first.");
}

void requireProbeSlot(const wtcva::TemplateMatcherMultipass& matcherA, unsigned slotA) {
  const unsigned slots = matcherA.getMaxNumberOfParallelProbes();
  if (slotA < slots) return;
  refuse(3, "Parameter out of range: probe slot " + std::to_string(slotA) +
                " is not below maxNumberOfParallelProbes (" + std::to_string(slots) +
                ", block TEMPLATE_MATCHING_MULTIPASS of the framework configuration); slots are 0 to " +
                std::to_string(static_cast<long long>(slots) - 1) + ".");
}

bool holdsTemplates(const wtidy::IdRecordImp& recordA) {
  return !recordA.getTemplateKeys(wtidy::anyModality, wtidy::Instance(65535)).empty();
}

// The modalities of a record's templates, and their names.
std::set<wtidy::Modality> modalitiesOf(const wtidy::IdRecordImp& recordA) {
  std::set<wtidy::Modality> held;
  for (const auto& key : recordA.getTemplateKeys(wtidy::anyModality, wtidy::Instance(65535))) held.insert(key.modality);
  return held;
}

std::string modalityNames(const std::set<wtidy::Modality>& modalitiesA) {
  std::string text;
  for (wtidy::Modality modality : modalitiesA) text += (text.empty() ? "" : ", ") + wtidy::Types::modality2Text(modality);
  return text;
}

// A record none of whose templates the storage keeps would be counted as
// enrolled with nothing to match.
void requireStorageModality(const wtcva::TemplateMatcherMultipass& matcherA, const wtidy::IdRecordImp& recordA) {
  const wtcva::TemplateMatcherMultipass_TemplateContainer* container = matcherA.getTemplateContainer();
  if (container == nullptr) return;
  const std::set<wtidy::Modality> kept = container->modalities();
  if (kept.empty()) return;
  const std::set<wtidy::Modality> held = modalitiesOf(recordA);
  if (held.empty()) return;
  for (wtidy::Modality modality : held)
    if (kept.count(modality) != 0) return;
  refuse(1, "The record holds no templates the storage keeps: storage '" + matcherA.getConfigId() + "' keeps " +
                modalityNames(kept) + " templates, the record holds " + modalityNames(held) + " templates.");
}

bool addRecord(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle recordA, const uint32_t* attributesA,
               bool mergeA) {
  return runGuarded(matcherA, Modify::yes, [&](TemplateMatcherStruct& handleA) {
    wtcva::TemplateMatcherMultipass& matcher = *handleA.matcherPtrM;
    // Without a gallery the record would go nowhere.
    if (!handleA.initialisedM) refuse(200, "Template Matching Error: the record was not added.");
    auto& record = checkedArgument<IdRecordStruct>(recordA, "IdRecord");
    requireStorageModality(matcher, *record.idRecordPtrM);
    std::optional<wtidy::QueryLanguage> query;
    if (attributesA != nullptr) {
      query.emplace();
      query->setAttributes(record.idRecordPtrM->transactionId(), attributesA);
    }
    matcher.addIdRecord(record.idRecordPtrM.get(), query ? &*query : nullptr, mergeA);
  });
}

// The records a reopen took out of the gallery, for the text of a
// successful cvbTemplateMatcherInit (code 0); empty when there are none.
std::string skippedRecordsText(const std::vector<wtcva::TemplateMatcherMultipass::SkippedRecord>& skippedA) {
  if (skippedA.empty()) return {};
  std::string text = "Recovery removed " + std::to_string(skippedA.size()) +
                     (skippedA.size() == 1 ? " record" : " records") +
                     " from the gallery (not counted, not searched; enrol again to keep):";
  for (const auto& record : skippedA) {
    text += "\n   person " + std::to_string(record.key.personId()) + ", transaction " +
            std::to_string(record.key.transactionId()) + ", SID \"" + record.sid + "\": " + record.reason;
  }
  return text;
}

// Hands the descriptor's options to an identification, with the matcher's
// configuration under miss analysis when it brings none of its own.
wtidy::ProbeDescriptor* preparedDescriptor(CvbProbeDescriptorHandle descriptorA,
                                           const wtcva::TemplateMatcherMultipass& matcherA,
                                           const wtidy::IdRecordImp& probeA) {
  if (descriptorA == nullptr) return nullptr;
  auto& handle = argumentHandle<ProbeDescriptorStruct>(descriptorA, "probe descriptor");
  handle.resetError();
  wtidy::ProbeDescriptor& descriptor = handle.probeDescriptorM;
  if (descriptor.missAnalysis) {
    wtcva::MultipassConfig config =
        descriptor.config() != nullptr ? *descriptor.config() : matcherA.getMultipassConfig();
    config.missAnalysis = true;
    config.missAnalysisPersonId =
        descriptor.missAnalysisPersonId == ~KQuint64{0} ? probeA.personId() : descriptor.missAnalysisPersonId;
    descriptor.setConfig(&config);
  }
  return &descriptor;
}

// Empties an out variable that is to receive a new handle: a reference
// copy held there is refused (code 5), any other handle released.
void emptyOutVariable(void** variableA) {
  requireArgument(variableA, "handle variable");
  if (BaseStruct* held = findHandle(*variableA)) held->modify();
  releaseVariable(variableA);
}

// Writes a gallery dump into fileNameA, replacing its contents; a file that
// cannot be opened gets code 400 and nothing is dumped.
bool dumpToFile(CvbTemplateMatcherHandle matcherA, const char* fileNameA, std::ios::openmode modeA,
                const std::function<void(wtcva::TemplateMatcherMultipass&, std::ostream&)>& dumpA) {
  return runOnGallery(matcherA, Modify::no, [&](wtcva::TemplateMatcherMultipass& matcher) {
    requireArgument(fileNameA, "file name");
    std::ofstream out(fileNameA, modeA | std::ios::out | std::ios::trunc);
    if (!out) refuse(400, std::string("cvbTemplateMatcherDumpToFile: Cannot write to file (") + fileNameA + ").");
    dumpA(matcher, out);
    out.flush();
    if (!out) refuse(400, std::string("cvbTemplateMatcherDumpToFile: Cannot write to file (") + fileNameA + ").");
  });
}

}  // namespace
}  // namespace cvb

using cvb::Modify;
using cvb::runGuarded;
using cvb::runLookup;
using cvb::TemplateMatcherStruct;
using Matcher = wtcva::TemplateMatcherMultipass;

extern "C" {

CvbTemplateMatcherHandle cvbCreateTemplateMatcher(void) {
  return cvb::toC<CvbTemplateMatcher>(cvb::createInFrame<TemplateMatcherStruct>([](TemplateMatcherStruct&) {}));
}

bool cvbDestroyTemplateMatcher(CvbTemplateMatcherHandle* variableA) {
  if (variableA == nullptr) return false;
  if (*variableA == nullptr) return true;
  auto* handle = cvb::liveHandleOrRefusal<TemplateMatcherStruct>(*variableA);
  if (handle == nullptr) return false;
  if (handle->inUseM.load()) {
    cvb::reportInUse();
    return false;
  }
  try {
    cvb::releaseReference(handle);
  } catch (...) {
    return false;
  }
  *variableA = nullptr;
  return true;
}

bool cvbTemplateMatcherInit(CvbTemplateMatcherHandle matcherA, const char* storageIdA, const char* folderA,
                            uint8_t recoverA) {
  return runGuarded(matcherA, Modify::yes, [&](cvb::TemplateMatcherStruct& handle) {
    Matcher& matcher = *handle.matcherPtrM;
    handle.initialisedM = false;
    try {
      cvb::requireArgument(storageIdA, "storage id");
      if (folderA != nullptr && folderA[0] != '\0') matcher.setTemplateDataFolder(folderA);
      if (recoverA == 0) {
        matcher.clear();
        matcher.clearTemplateDataFolder();
      }
      matcher.init(nullptr, storageIdA, 0, recoverA != 0);
    } catch (const cvb::Refusal& refusalA) {
      handle.initFailureM = refusalA.text;
      throw;
    } catch (...) {
      cvb::recordCaughtException(handle);
      handle.initFailureM = handle.errorTextM;
      throw;
    }
    handle.initialisedM = true;
    handle.initFailureM.clear();
    handle.errorTextM = cvb::skippedRecordsText(matcher.recordsSkippedAtRecovery());
  });
}

bool cvbTemplateMatcherAddMatchingPipeline(CvbTemplateMatcherHandle matcherA, const char* nameA) {
  return runGuarded(matcherA, Modify::yes, [&](Matcher& matcher) {
    if (nameA == nullptr) cvb::refuse(1, "");
    matcher.addMatchingPipeline(nameA);
  });
}

bool cvbTemplateMatcherGetQueryLanguageSize(CvbTemplateMatcherHandle matcherA, unsigned* sizeA) {
  return runGuarded(matcherA, Modify::no, [&](Matcher&) {
    cvb::requireArgument(sizeA, "size");
    *sizeA = wtidy::QueryLanguage::attributeSize();
  });
}

bool cvbTemplateMatcherGetQueryLanguageAttributes(CvbTemplateMatcherHandle matcherA, uint64_t transactionIdA,
                                                  const uint32_t** attributesA, unsigned* countA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(attributesA, "attributes");
    cvb::requireArgument(countA, "count");
    const wtidy::QueryLanguage* query = matcher.getQueryLanguageData(cvb::existingKey(matcher, transactionIdA));
    *attributesA = query != nullptr ? query->attributes() : nullptr;
    *countA = wtidy::QueryLanguage::attributeSize();
  });
}

bool cvbTemplateMatcherGetMaxTransactionID(CvbTemplateMatcherHandle matcherA, uint64_t* transactionIdA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(transactionIdA, "transaction id");
    *transactionIdA = matcher.getUniqueMetadataContainer()->searchMaxTransactionID();
  });
}

bool cvbTemplateMatcherGetTransactionID(CvbTemplateMatcherHandle matcherA, const uint32_t* queryA, void*,
                                        uint64_t* transactionIdA) {
  return runLookup(matcherA, [&](Matcher& matcher) {
    cvb::requireArgument(queryA, "query");
    cvb::requireArgument(transactionIdA, "transaction id");
    wtidy::IdRecordKey key;
    if (!matcher.getUniqueMetadataContainer()->searchTransactionIdByQueryLanguage(queryA, key)) return false;
    *transactionIdA = key.transactionId();
    return true;
  });
}

bool cvbTemplateMatcherGetTransactionIDByIndex(CvbTemplateMatcherHandle matcherA, unsigned indexA,
                                               uint64_t* transactionIdA) {
  return runLookup(matcherA, [&](Matcher& matcher) {
    cvb::requireArgument(transactionIdA, "transaction id");
    const wtidy::IdentityMetadata* entry = matcher.getUniqueMetadataContainer()->getMetaDataByIndex(indexA);
    if (entry == nullptr) return false;
    *transactionIdA = entry->key().transactionId();
    return true;
  });
}

bool cvbTemplateMatcherGetTransactionIDFromSID(CvbTemplateMatcherHandle matcherA, const char* sidA, int lengthA,
                                               uint64_t* transactionIdA) {
  return runLookup(matcherA, [&](Matcher& matcher) {
    cvb::requireArgument(sidA, "SID");
    cvb::requireArgument(transactionIdA, "transaction id");
    if (lengthA < 0) cvb::refuse(1, "Invalid input parameter: SID length " + std::to_string(lengthA) + " is negative.");
    const wtidy::IdentityMetadata* entry = matcher.getUniqueMetadataContainer()->getMetaDataBySID(sidA, lengthA);
    if (entry == nullptr) return false;
    *transactionIdA = entry->key().transactionId();
    return true;
  });
}

bool cvbTemplateMatcherGetSIDSize(CvbTemplateMatcherHandle matcherA, int* sizeA) {
  return runGuarded(matcherA, Modify::no, [&](Matcher&) {
    cvb::requireArgument(sizeA, "size");
    *sizeA = kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "StringIdentifierData");
  });
}

bool cvbTemplateMatcherGetSIDFromTransactionID(CvbTemplateMatcherHandle matcherA, uint64_t transactionIdA,
                                               char* bufferA, int* sizeA) {
  return runLookup(matcherA, [&](Matcher& matcher) {
    cvb::requireArgument(bufferA, "SID buffer");
    cvb::requireArgument(sizeA, "size");
    auto* container = matcher.getUniqueMetadataContainer();
    const wtidy::IdentityMetadata* entry = container->getMetaDataByIdRecordKey(cvb::existingKey(matcher, transactionIdA));
    if (entry == nullptr || entry->sId() == nullptr) return false;
    const int sidSize = static_cast<int>(container->sidSize());
    if (*sizeA < sidSize) {
      cvb::refuse(1, "SID buffer of " + std::to_string(*sizeA) + " bytes is smaller than the SID size " +
                         std::to_string(sidSize) + ".");
    }
    std::memcpy(bufferA, entry->sId(), std::size_t(sidSize));
    *sizeA = sidSize;
    return true;
  });
}

bool cvbTemplateMatcherAdd(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle recordA, const uint32_t* attributesA) {
  return cvb::addRecord(matcherA, recordA, attributesA, false);
}

bool cvbTemplateMatcherAddMerge(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle recordA,
                                const uint32_t* attributesA) {
  return cvb::addRecord(matcherA, recordA, attributesA, true);
}

bool cvbTemplateMatcherIdentify(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle probeA,
                                CvbProbeDescriptorHandle descriptorA, CvbResultListHandle resultsA, unsigned slotA) {
  return runGuarded(matcherA, Modify::no, [&](TemplateMatcherStruct& handle) {
    cvb::requireInitialised(handle);
    Matcher& matcher = *handle.matcherPtrM;
    auto& probe = cvb::checkedArgument<cvb::IdRecordStruct>(probeA, "IdRecord");
    auto& results = cvb::checkedArgument<cvb::TemplateMatcherResultStruct>(resultsA, "result list");
    if (!cvb::holdsTemplates(*probe.idRecordPtrM)) cvb::refuse(1, "IdRecord contains no templates");
    cvb::requireProbeSlot(matcher, slotA);
    wtidy::ProbeDescriptor* descriptor = cvb::preparedDescriptor(descriptorA, matcher, *probe.idRecordPtrM);
    const wtcva::MultipassConfig config = descriptor != nullptr && descriptor->config() != nullptr
                                              ? *descriptor->config()
                                              : matcher.getMultipassConfig();
    cvb::requirePipeline(config);
    cvb::requireComparableRecord(config, *probe.idRecordPtrM, cvb::RecordRole::probe, "probe");
    results.resultListPtrM->clear();
    matcher.identifyTransaction(probe.idRecordPtrM.get(), slotA, *results.resultListPtrM, descriptor);
  });
}

bool cvbTemplateMatcherIdentifyProbeBundle(CvbTemplateMatcherHandle matcherA, unsigned countA,
                                           CvbIdRecordHandle* probesA, void*, CvbResultListHandle* resultsA) {
  return runGuarded(matcherA, Modify::no, [&](TemplateMatcherStruct& handle) {
    cvb::requireInitialised(handle);
    Matcher& matcher = *handle.matcherPtrM;
    if (countA > 0) {
      cvb::requireArgument(probesA, "IdRecord bundle");
      cvb::requireArgument(resultsA, "resultList bundle");
    }
    std::vector<const wtidy::IdRecordImp*> probes;
    std::vector<wtidy::ResultTreeList*> results;
    for (unsigned i = 0; i < countA; ++i) {
      const std::string index = std::to_string(i);
      if (probesA[i] == nullptr) cvb::refuse(1, "Input pointer is NULL, IdRecord bundle : " + index);
      if (resultsA[i] == nullptr) cvb::refuse(1, "Input pointer is NULL, resultList bundle : " + index);
      auto& probe = cvb::checkedArgument<cvb::IdRecordStruct>(probesA[i], "IdRecord");
      auto& list = cvb::checkedArgument<cvb::TemplateMatcherResultStruct>(resultsA[i], "result list");
      list.resultListPtrM->clear();
      probes.push_back(probe.idRecordPtrM.get());
      results.push_back(list.resultListPtrM.get());
      if (!cvb::holdsTemplates(*probe.idRecordPtrM)) {
        cvb::refuse(1, "IdRecord contains no templates.\nIndex : " + index + ".\n");
      }
    }
    matcher.identifyProbeBundle(probes, 0, results, nullptr);
  });
}

bool cvbTemplateMatcherGetNumberOfIdRecords(CvbTemplateMatcherHandle matcherA, unsigned* countA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(countA, "count");
    *countA = static_cast<unsigned>(matcher.numberOfIdRecords());
  });
}

bool cvbTemplateMatcherGetNumberOfPersons(CvbTemplateMatcherHandle matcherA, unsigned* countA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(countA, "count");
    *countA = matcher.numberOfPersons();
  });
}

bool cvbTemplateMatcherGetConfiguration(CvbTemplateMatcherHandle matcherA,
                                        CvbTemplateMatcherConfigurationHandle* configA) {
  if (configA != nullptr) cvb::releaseVariable(reinterpret_cast<void**>(configA));
  return runGuarded(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(configA, "configuration variable");
    cvb::handOutConfigurationCopy(matcher.getMultipassConfig(), reinterpret_cast<void**>(configA));
  });
}

bool cvbTemplateMatcherGetIdRecord(CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle* recordA,
                                   uint64_t transactionIdA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::emptyOutVariable(reinterpret_cast<void**>(recordA));
    std::unique_ptr<wtidy::IdRecordImp> stored(matcher.getIdRecord(cvb::existingKey(matcher, transactionIdA), true));
    auto* handle = cvb::newHandle<cvb::IdRecordStruct>();
    handle->idRecordPtrM = std::move(stored);
    *recordA = cvb::toC<CvbIdRecord>(handle);
  });
}

bool cvbTemplateMatcherDeleteIdRecord(CvbTemplateMatcherHandle matcherA, uint64_t transactionIdA) {
  bool deleted = true;
  const bool succeeded = runOnGallery(matcherA, Modify::yes, [&](Matcher& matcher) {
    const wtidy::IdRecordKey key = cvb::existingKey(matcher, transactionIdA);
    deleted = matcher.destroyIdRecord(key);
    if (!deleted) {
      kqntc::error << "destoryIdRecord failed " << kqntc::notify;
      kqntc::error << "   Person id " << key.personId() << kqntc::notify;
      kqntc::error << "   Transaction id " << key.transactionId() << kqntc::notify;
    }
  });
  return succeeded && deleted;
}

bool cvbTemplateMatcherDeleteIdRecordByQueryLanguage(CvbTemplateMatcherHandle matcherA, const uint32_t* queryA,
                                                     uint64_t* countA) {
  if (countA != nullptr) *countA = 0;
  return runOnGallery(matcherA, Modify::yes, [&](Matcher& matcher) {
    cvb::requireArgument(queryA, "query");
    cvb::requireArgument(countA, "count");
    *countA = matcher.destroyIdRecordsByQueryLanguage(queryA);
  });
}

bool cvbTemplateMatcherDeleteAllIdRecords(CvbTemplateMatcherHandle matcherA) {
  return runOnGallery(matcherA, Modify::yes, [&](Matcher& matcher) { matcher.removeAllIdRecords(); });
}

bool cvbTemplateMatcherSetPerflogFilename(CvbTemplateMatcherHandle matcherA, const char* fileNameA) {
  return runGuarded(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(fileNameA, "file name");
    matcher.setPerflogFilename(fileNameA);
  });
}

bool cvbTemplateMatcherSetFreqImageFilename(CvbTemplateMatcherHandle matcherA, const char*) {
  auto* handle = cvb::liveHandleOrRefusal<TemplateMatcherStruct>(matcherA);
  if (handle == nullptr) return false;
  cvb::InUseGuard guard(*handle);
  if (!guard.owned()) {
    cvb::reportInUse();
    return false;
  }
  return handle->errorCodeM == 0;
}

bool cvbTemplateMatcherSetMaxThreadsPerProbe(CvbTemplateMatcherHandle matcherA, int threadsA) {
  auto* handle = cvb::liveHandleOrRefusal<TemplateMatcherStruct>(matcherA);
  if (handle == nullptr) return false;
  if (threadsA < 0) {
    handle->resetError();
    handle->errorCodeM = 1;
    handle->errorTextM = "Invalid input parameter: maximum threads per probe " + std::to_string(threadsA) +
                         " is negative.";
    return false;
  }
  try {
    handle->modify();
    handle->matcherPtrM->setPerflogNumberOfMaxThreadsPerProbe(threadsA);
  } catch (...) {
    return false;
  }
  return true;
}

bool cvbTemplateMatcherDumpToFile(CvbTemplateMatcherHandle matcherA, const char* fileNameA) {
  return cvb::dumpToFile(matcherA, fileNameA, std::ios::openmode{}, [](Matcher& matcher, std::ostream& out) {
    matcher.getUniqueMetadataContainer()->dump(out);
  });
}

bool cvbTemplateMatcherDumpBinaryToFile(CvbTemplateMatcherHandle matcherA, const char* fileNameA) {
  return cvb::dumpToFile(matcherA, fileNameA, std::ios::binary,
                         [](Matcher& matcher, std::ostream& out) { matcher.dumpBinary(out); });
}

bool cvbTemplateMatcherDumpShortBinaryToFile(CvbTemplateMatcherHandle matcherA, const char* fileNameA) {
  return cvb::dumpToFile(matcherA, fileNameA, std::ios::binary,
                         [](Matcher& matcher, std::ostream& out) { matcher.dumpShortBinary(out); });
}

bool cvbTemplateMatcherGetMasterChecksum(CvbTemplateMatcherHandle matcherA, uint64_t* checksumA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    cvb::requireArgument(checksumA, "checksum");
    *checksumA = matcher.getMasterChecksum();
  });
}

bool cvbTemplateMatcherValidateIdRecord(CvbTemplateMatcherHandle matcherA) {
  return runOnGallery(matcherA, Modify::no, [](Matcher&) {});
}

bool cvbTemplateMatcherGenerateMatcherStatus(CvbTemplateMatcherHandle matcherA, int intensityA,
                                             CvbBlobHandle* reportA) {
  return runOnGallery(matcherA, Modify::no, [&](Matcher& matcher) {
    auto** variable = reinterpret_cast<void**>(reportA);
    cvb::emptyOutVariable(variable);
    std::string report;
    const bool valid = matcher.galleryStatus(intensityA, report);
    cvb::putNewBlob(report, variable);
    if (!valid) cvb::refuse(401, std::move(report));
  });
}

}  // extern "C"
