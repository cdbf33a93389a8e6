/*
 * Keeps a gallery of id records and runs searches and comparisons through a configured pipeline of
 * stages. init sets up one working slot per parallel probe and, given a storage id, opens or
 * recovers the gallery; addMatchingPipeline brings the stages, and either may come first.
 * Identification needs both, while verify needs only slots and a pipeline. A record lives in two
 * places, its templates in the template container and its key and query data in the metadata
 * container, and adding, deleting and recovering must keep the two in step.
 */
#include "framework/TemplateMatcherMultipass.h"

#include "FrameworkError.h"
#include "GalleryFolderLock.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/QueryLanguage.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockReader.h"
#include "framework/TemplateMatcherMultipass_Pipeline.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <iomanip>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned matcherErrorCodeC = static_cast<unsigned>(-1);
constexpr const char* matcherBlockC = "TEMPLATE_MATCHING_MULTIPASS";
constexpr const char* noPipelineC = "Cannot perform identification (no pipeline was added).";

using namespace wtcva;
using wtidy::Types;

// The comparison is strict: debugAbove(2) is true from level 3 on.
bool debugAbove(unsigned levelA) {
  return kqutl::CorvanaInformation::debugLevelS > levelA;
}

// A sample id as 32 hex digits, the high half first.
std::string matcherSampleIdText(const KQuint128& idA) {
  std::ostringstream text;
  // The width holds for one output only and is set again for the low half. Without padding, high 1
  // with low 23 and high 12 with low 3 would both print as 123.
  text << std::hex << std::setfill('0') << std::setw(16) << idA.high << std::setw(16) << idA.low;
  return text.str();
}

// Names the algorithm whose blocks a stage compares, which can differ from the one the stage runs:
// a rqfi stage, for example, asks the reference record for its rqf block.
wtidy::Algorithm blockAlgorithmForVerify(wtidy::Algorithm algorithmA) {
  // The RqF variants compare RqF blocks.
  if (algorithmA == wtidy::rqfi || algorithmA == wtidy::rqf360) return wtidy::rqf;
  if (algorithmA == wtidy::orlec2010) return wtidy::cldIrisHalvekSdk;
  return algorithmA;
}

std::string recordText(const wtidy::IdRecordImp& recordA) {
  return "record of person " + std::to_string(recordA.personId()) + ", transaction " +
         std::to_string(recordA.transactionId());
}

bool hasPart(const unsigned char* dataA, unsigned sizeA) {
  return dataA != nullptr && sizeA != 0;
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass::TemplateMatcherMultipass(wtidy::UniqueMetadataContainer*) {}

TemplateMatcherMultipass::~TemplateMatcherMultipass() {
  if (debugAbove(2)) kqntc::log << "TemplateMatcherMultipass::~TemplateMatcherMultipass " << kqntc::notify;
  if (uniqueMetadataContainerPtrM) uniqueMetadataContainerPtrM->clear();
  pipelinePtrM.reset();
  // Goes before the metadata container, to which it was given a plain pointer in initInternal.
  templateContainerPtrM.reset();
  threadStructVecM.clear();
  // A container that belongs to someone else is let go without being deleted.
  if (!ownsMetadataM) (void)uniqueMetadataContainerPtrM.release();
  uniqueMetadataContainerPtrM.reset();
}

void TemplateMatcherMultipass::init(const char*, const char* storageIdA, unsigned, bool recoverA) {
  try {
    initInternal(storageIdA, recoverA);
  } catch (...) {
    // A matcher left without gallery keeps no folder from others.
    if (!templateContainerPtrM) folderLockM.reset();
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

// Drops the earlier gallery first, so a failure further down leaves the matcher without one. With
// no storage id it only prepares the slots, which is enough for verify once a pipeline is added.
void TemplateMatcherMultipass::initInternal(const char* storageIdA, bool recoverA) {
  skippedAtRecoveryM.clear();
  uniqueMetadataContainerPtrM.reset();
  templateContainerPtrM.reset();
  const int slots = kqutl::CorvanaInformation::getIntFromConfigFile(matcherBlockC, "maxNumberOfParallelProbes");
  // A negative setting counts as 0 and leaves no slots, which addIdRecord, verify and the identify
  // calls refuse. resize keeps the slots that already exist, together with their engines.
  threadStructVecM.resize(static_cast<std::size_t>(std::max(slots, 0)));
  for (std::size_t i = 0; i < threadStructVecM.size(); ++i) {
    ThreadStruct& slot = threadStructVecM[i];
    slot.index = static_cast<KQuint32>(i);
    slot.cldFinger.reset();
    slot.auxObject.reset();
    slot.resultParameter.readFromCorvanaIni();
  }
  if (kqutl::CorvanaInformation::debugLevelS >= 3) {
    if (storageIdA != nullptr) {
      kqntc::log << "  - TemplateMatcherMultipass::init storageId: = " << storageIdA << kqntc::notify;
    } else {
      kqntc::log << "  - TemplateMatcherMultipass::init no storage id given." << kqntc::notify;
    }
  }
  if (storageIdA == nullptr) {
    if (pipelinePtrM) registerPipelineStages();
    return;
  }
  configIdM = storageIdA;
  // Stays in a local until the folder is held and the cache is found. On a refusal
  // templateContainerPtrM is therefore still null, which tells init to give up the folder lock.
  auto container = std::make_unique<TemplateMatcherMultipass_TemplateContainer>(configIdM);
  if (!templateDataFolderM.empty()) container->setStorageFolder(templateDataFolderM);
  // Before any file of the folder is opened, made or removed. A folder that
  // another matcher holds is refused as such, with a gallery in it or not;
  // a recovery that finds no folder makes none.
  const std::string& folder = container->storageFolder();
  const bool cachePresent = container->templateCachePresent();
  if (container->writeToHarddisk() && (!recoverA || kqutl::FilePath::exists(folder.c_str()))) {
    holdGalleryFolder(folder);
  }
  if (recoverA && !cachePresent) {
    kqxcp::throwCodedError("Failed to recover gallery, no cache found.", revisionC, 515);
  }
  templateContainerPtrM = std::move(container);
  uniqueMetadataContainerPtrM = std::make_unique<wtidy::UniqueMetadataContainer>(templateContainerPtrM->modality());
  ownsMetadataM = true;
  templateContainerPtrM->init(static_cast<unsigned>(threadStructVecM.size()), recoverA,
                              uniqueMetadataContainerPtrM.get());
  uniqueMetadataContainerPtrM->setFidFileFolder(templateContainerPtrM->storageFolder(),
                                                templateContainerPtrM->writeToHarddisk());
  if (recoverA) {
    recoverGallery();
  } else if (templateContainerPtrM->writeToHarddisk()) {
    // A new gallery's committed files exist from the start, so that it can
    // be reopened with recovery before its first record.
    uniqueMetadataContainerPtrM->createFidFile();
  }
  templateContainerPtrM->reserveSpaceForUniqueMetaDataContainer();
  if (pipelinePtrM) registerPipelineStages();
}

// Keeps a lock it already has on the same folder, so that a second init there does not collide
// with its own lock. For another folder the old lock goes first; if the new one is refused, the
// matcher holds none.
void TemplateMatcherMultipass::holdGalleryFolder(const std::string& folderA) {
  if (folderLockM && folderLockM->guards(folderA)) return;
  folderLockM.reset();
  folderLockM = wtidy::GalleryFolderLock::acquire(folderA);
}

// The configuration file named in the matcher's block supplies the stages, and sectionA selects
// the pipeline in it. Several pipelines do not add up: a successful call replaces the one before.
void TemplateMatcherMultipass::addMatchingPipeline(const std::string& sectionA) {
  const std::string xmlFile = kqutl::CorvanaInformation::getStdStringFromConfigFile(matcherBlockC, "XmlFile");
  MultipassConfig config;
  try {
    config.read(xmlFile, sectionA);
  } catch (const kqxcp::Exception& exceptionA) {
    kqxcp::throwCodedError(std::string("kqxcp exc caught:") + (exceptionA.getMessage() ? exceptionA.getMessage() : ""),
                           revisionC, matcherErrorCodeC);
  }
  // Built and checked aside: a refused pipeline leaves the matcher's own as it was.
  std::unique_ptr<TemplateMatcherMultipass_Pipeline> pipeline = PipelineFactory::createPipeline(config, sectionA);
  pipeline->init(config);
  // The checks run on the pipeline's own configuration after its init, the one
  // registerPipelineStages uses, not on the one read from the file.
  const MultipassConfig& stages = pipeline->config();
  if (stages.stages.empty()) {
    kqxcp::throwCodedError("No passes are configured in section : " + sectionA + ".", revisionC, matcherErrorCodeC);
  }
  // The first stage sets the modality for the whole pipeline; the metadata container made below
  // takes just one.
  const wtidy::Modality first = stages.stages.front().modality;
  for (std::size_t i = 0; i < stages.stages.size(); ++i) {
    if (stages.stages[i].modality == first) continue;
    kqxcp::throwCodedError("Specify the same modality form all stages (section:" + sectionA + ")." +
                               "First modality is " + Types::modality2Text(first) + ". Current modality (" +
                               std::to_string(i) + ") is " + Types::modality2Text(stages.stages[i].modality),
                           revisionC, matcherErrorCodeC);
  }
  requireStageThreads(stages);
  requireStorageModality(sectionA, first);
  pipelinePtrM = std::move(pipeline);
  if (!uniqueMetadataContainerPtrM) {
    uniqueMetadataContainerPtrM = std::make_unique<wtidy::UniqueMetadataContainer>(first);
    ownsMetadataM = true;
  }
  if (kqutl::CorvanaInformation::debugLevelS >= 2) kqntc::log << "addMatchingPipeline : " << sectionA << "\n";
  registerPipelineStages();
}

// Every stage needs a matching thread; a count below 1 (or not a number) gets no engine.
void TemplateMatcherMultipass::requireStageThreads(const MultipassConfig& stagesA) {
  for (std::size_t j = 0; j < stagesA.stages.size(); ++j) {
    const MultipassConfig::Matchmode& stage = stagesA.stages[j];
    // Written as a negated >= so that NaN, which fails the comparison, is refused too. 0.5 is
    // refused; 1.5 passes and is cut to one engine in registerPipelineStages.
    if (!(stage.nThreads >= 1.0f) || stage.nThreads > 1024.0f) {
      kqxcp::throwCodedError(
          "Stage " + std::to_string(j) + " " + Types::bioTriple2Text(stage.triple()) + ": nThreads must be 1 to 1024",
          revisionC, matcherErrorCodeC);
    }
  }
}

// A pipeline of a modality the open gallery keeps no templates of would search nothing.
void TemplateMatcherMultipass::requireStorageModality(const std::string& sectionA, wtidy::Modality modalityA) const {
  // With no gallery open there is nothing to compare with, and any modality passes.
  if (!templateContainerPtrM) return;
  const std::set<wtidy::Modality> kept = templateContainerPtrM->modalities();
  if (kept.count(modalityA) != 0) return;
  std::string keptText;
  for (wtidy::Modality modality : kept) keptText += (keptText.empty() ? "" : ", ") + Types::modality2Text(modality);
  kqxcp::throwCodedError("Pipeline '" + sectionA + "' compares " + Types::modality2Text(modalityA) +
                             " templates; storage '" + configIdM + "' keeps " + keptText +
                             " templates. The pipeline was not added.",
                         revisionC, 1);
}

// The stages' triples go into the metadata container and their engines into
// every slot; init calls it again for a pipeline added before it, whose
// container and slots it replaced.
void TemplateMatcherMultipass::registerPipelineStages() {
  const MultipassConfig& stages = pipelinePtrM->config();
  if (!uniqueMetadataContainerPtrM && !stages.stages.empty()) {
    uniqueMetadataContainerPtrM = std::make_unique<wtidy::UniqueMetadataContainer>(stages.stages.front().modality);
    ownsMetadataM = true;
  }
  for (std::size_t j = 0; j < stages.stages.size(); ++j) {
    const MultipassConfig::Matchmode& stage = stages.stages[j];
    if (kqutl::CorvanaInformation::debugLevelS >= 2) {
      kqntc::log << " - stage " << j << "\t -> " << Types::bioTriple2Text(stage.triple()) << "\n";
    }
    uniqueMetadataContainerPtrM->initAddNewTripple(stage.modality, stage.instance, stage.algorithm,
                                                   static_cast<KQuint32>(j));
    createSharedMatchEngines(stage.modality, stage.instance, stage.algorithm, static_cast<unsigned>(stage.nThreads));
  }
  if (kqutl::CorvanaInformation::debugLevelS >= 2) kqntc::log << kqntc::notify;
}

// Brings each slot up to countA engines for the algorithm and makes none if it already has enough.
// Two stages of one algorithm with 2 and 4 threads share 4 engines, not 6. ownedEngines keeps the
// objects alive; the lists hold plain pointers to them, so an engine must not leave ownedEngines
// while a list still names it.
void TemplateMatcherMultipass::createSharedMatchEngines(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                                        wtidy::Algorithm algorithmA, unsigned countA) {
  for (ThreadStruct& slot : threadStructVecM) {
    EngineList& engines = slot.sharedEngines[algorithmA];
    while (engines.size() < countA) {
      slot.ownedEngines.push_back(wtidy::StageMatchEngine_Base::createStageEngine(modalityA, instanceA, algorithmA));
      engines.push_back(slot.ownedEngines.back().get());
    }
  }
}

// Uses find, since operator[] would add an empty list to the slot. An empty result means that no
// engines were made for this algorithm, and verify then skips its comparisons.
EngineList TemplateMatcherMultipass::getSharedMatchEngines(wtidy::Algorithm algorithmA, ThreadStruct& slotA) {
  const auto found = slotA.sharedEngines.find(algorithmA);
  return found != slotA.sharedEngines.end() ? found->second : EngineList();
}

KQuint64 TemplateMatcherMultipass::calculateHashKey(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                                    wtidy::Algorithm algorithmA) {
  return wtidy::UniqueMetadataContainer::calculateHashKey(modalityA, instanceA, algorithmA);
}

TemplateMatcherMultipass_Pipeline& TemplateMatcherMultipass::requirePipeline(const char* messageA,
                                                                             const char* functionA) const {
  if (!pipelinePtrM) kqxcp::throwCodedError(messageA, revisionC, matcherErrorCodeC, kqxcp::knownAs(functionA));
  return *pipelinePtrM;
}

// Takes effect at the next init with a storage id; null or an empty string leaves the container
// its own folder.
void TemplateMatcherMultipass::setTemplateDataFolder(const char* folderA) {
  templateDataFolderM = folderA != nullptr ? folderA : "";
}

// Gives the folder of the open gallery, which can differ from the one set for the next init.
std::string TemplateMatcherMultipass::getTemplateDataFolder() const {
  return templateContainerPtrM ? templateContainerPtrM->storageFolder() : std::string();
}

// Reaches only the slots that exist, so it belongs after init. Slot 2 gets the given name with _p2
// appended, which keeps the slots' logs apart, and its timing starts again from zero.
void TemplateMatcherMultipass::setPerflogFilename(std::string nameA) {
  for (ThreadStruct& slot : threadStructVecM) {
    for (PerfLogEntry& entry : slot.perfEntries) entry = PerfLogEntry();
    slot.perflogFileName = nameA + "_p" + std::to_string(slot.index);
    slot.perflogIdentifyCount = 0;
  }
}

void TemplateMatcherMultipass::setPerflogNumberOfMaxThreadsPerProbe(int valueA) {
  TemplateMatcherMultipass_Pipeline& pipeline =
      requirePipeline(noPipelineC, "wtcva::TemplateMatcherMultipass::setPerflogNumberOfMaxThreadsPerProbe");
  perflogMaxThreadsM = valueA;
  pipeline.setMaxThreadsPerProbe(static_cast<KQuint32>(valueA));
}

// The checks here come before the container is touched, so a record they refuse leaves nothing in
// the gallery. Enrolment works with slot 0.
void TemplateMatcherMultipass::addIdRecord(const wtidy::IdRecordImp* recordA, const wtidy::QueryLanguage* queryA,
                                           bool mergeA) {
  if (threadStructVecM.empty() || !templateContainerPtrM) {
    kqxcp::throwCodedError("failed to addIdRecord, not initialize", revisionC, matcherErrorCodeC);
  }
  // A null record skips this test and is refused by the next one, so nothing below dereferences
  // it.
  if (recordA != nullptr && !recordA->containsOnlyOneSamplePerInstance()) {
    kqxcp::throwCodedError("Failed to add IdRecord: IdRecords with multiple samples per instance are not supported.",
                           revisionC, 1);
  }
  if (recordA == nullptr || recordA->nBioRecords() == 0) {
    kqxcp::throwCodedError("Failed to add IdRecord: IdRecord is empty.", revisionC, 1);
  }
  // The gallery's SID field has a fixed width: a longer SID would come back cut.
  const std::size_t sidField = uniqueMetadataContainerPtrM ? uniqueMetadataContainerPtrM->sidSize() : 0;
  if (recordA->sIdSize() > sidField) {
    kqxcp::throwCodedError("Failed to add IdRecord: the " + recordText(*recordA) + " has a SID of " +
                               std::to_string(recordA->sIdSize()) + " bytes; the gallery keeps at most " +
                               std::to_string(sidField) +
                               " (StringIdentifierData of block MAX_TEMPLATE_SIZE). Nothing was added.",
                           revisionC, 1);
  }
  wtidy::requireReadableRecord(*recordA, wtidy::TemplatePart::gallery, recordText(*recordA));
  templateContainerPtrM->addIdRecord(recordA, queryA, this, threadStructVecM[0], mergeA);
}

bool TemplateMatcherMultipass::destroyIdRecords(KQuint64 personIdA) {
  return templateContainerPtrM && templateContainerPtrM->destroyIdRecords(personIdA);
}

// The templates go before the key: a removed key's metadata may be reused
// by the next enrolment, and no template may point at it then.
bool TemplateMatcherMultipass::destroyIdRecord(const wtidy::IdRecordKey& keyA) {
  // A removal is recorded while it runs; one cut short stays recorded and
  // recovery finishes it. A key not held starts nothing.
  const bool recorded = templateContainerPtrM && ownsMetadataM && uniqueMetadataContainerPtrM &&
                        uniqueMetadataContainerPtrM->getMetaDataByIdRecordKey(keyA) != nullptr;
  if (recorded) templateContainerPtrM->beginRemoval({keyA});
  bool removed = true;
  // If the templates cannot be removed the key stays too, since the branch that removes it is not
  // reached. Both failures go to the error channel and the return value instead of being thrown
  // here.
  if (!templateContainerPtrM || !templateContainerPtrM->destroyIdRecord(keyA)) {
    kqntc::error << "destroyIdRecord - failed to remove IdRecord"
                 << "\n"
                 << "   Person id " << keyA.personId() << "\n"
                 << "   Transaction id " << keyA.transactionId() << kqntc::notify;
    removed = false;
  } else if (ownsMetadataM && uniqueMetadataContainerPtrM && !uniqueMetadataContainerPtrM->removeIdRecordKey(keyA)) {
    kqntc::error << "destroyIdRecord - failed to remove IdRecordKey" << kqntc::notify;
    removed = false;
  }
  if (recorded) templateContainerPtrM->endRemoval({keyA}, removed);
  return removed;
}

// Throws without a gallery, while the counts and exists answer 0 or false.
wtidy::IdRecordImp* TemplateMatcherMultipass::getIdRecord(const wtidy::IdRecordKey& keyA, bool flagA) {
  if (!templateContainerPtrM) {
    kqxcp::throwCodedError("failed to getIdRecord, not initialize", revisionC, matcherErrorCodeC);
  }
  return templateContainerPtrM->getIdRecord(keyA, flagA);
}

unsigned TemplateMatcherMultipass::getMasterChecksum() {
  return templateContainerPtrM ? templateContainerPtrM->getMasterChecksum() : 0;
}

void TemplateMatcherMultipass::dump(std::ostream& outA) const {
  if (templateContainerPtrM) templateContainerPtrM->dump(outA);
}

// Collects the keys before removing anything, because destroyIdRecord changes the container being
// queried. The number returned is that of the matches; a removal that fails is reported by
// destroyIdRecord.
KQuint64 TemplateMatcherMultipass::destroyIdRecordsByQueryLanguage(const KQuint32* queryA) {
  if (!uniqueMetadataContainerPtrM) return 0;
  kqutl::PerfCount watch;
  watch.restart();
  std::vector<wtidy::IdRecordKey> keys;
  uniqueMetadataContainerPtrM->getIdsByQueryLanguage(0, queryA, keys);
  for (const wtidy::IdRecordKey& key : keys) destroyIdRecord(key);
  if (debugAbove(1)) {
    kqntc::log << "destroyIdRecords( queryPtrA ) time : " << watch.elapsedSec() << "s " << kqntc::notify;
  }
  return keys.size();
}

// Deletes the gallery's files and then empties memory. The status of the file removal is only
// printed, at debug level 3 and above; memory is emptied whatever it says.
void TemplateMatcherMultipass::clearTemplateDataFolder() {
  int status = 0;
  if (templateContainerPtrM && !templateContainerPtrM->storageFolder().empty()) {
    const std::string& folder = templateContainerPtrM->storageFolder();
    // A folder this matcher holds stays locked while its files go.
    status = folderLockM && folderLockM->guards(folder)
                 ? folderLockM->removeGalleryFiles()
                 : kqutl::FilePath::rmFolderHierarchyIncludingFiles(folder.c_str());
  }
  if (debugAbove(2)) std::cerr << "ClearTemplateDataFolder STATUS : " << status << std::endl;
  clear();
}

// The templates go before the metadata they point at.
void TemplateMatcherMultipass::clear() {
  if (templateContainerPtrM) templateContainerPtrM->clearStages();
  if (uniqueMetadataContainerPtrM) uniqueMetadataContainerPtrM->clear();
}

// Clears everything and opens an empty gallery again under the same storage id, with recovery off.
// Without an open gallery there is nothing to reopen, and only the clearing is left.
void TemplateMatcherMultipass::removeAllIdRecords() {
  if (!templateContainerPtrM) {
    clearTemplateDataFolder();
    return;
  }
  // A copy, not a reference: init destroys the container that owns the string.
  const std::string folder = templateContainerPtrM->storageFolder();
  const std::string configured = templateDataFolderM;
  clearTemplateDataFolder();
  // Lends the open gallery's folder to init, so that the new gallery appears where the old one was
  // even if another folder has been set since. The configured value comes back on success and on
  // failure.
  templateDataFolderM = folder;
  try {
    init(nullptr, configIdM.c_str(), 0, false);
  } catch (...) {
    templateDataFolderM = configured;
    throw;
  }
  templateDataFolderM = configured;
}

// Restores the metadata, then the templates, then finishes a removal that was cut short, and only
// then drops records that lack one half. The dropping looks keys up in the metadata, so it cannot
// come earlier. skippedAtRecoveryM lists what was dropped; the return value is the number the
// template container reported before that.
unsigned TemplateMatcherMultipass::recoverGallery() {
  skippedAtRecoveryM.clear();
  if (!templateContainerPtrM || !templateContainerPtrM->templateCachePresent()) return 0;
  // Called for its check only: it throws where no slots are configured, before the recovery with
  // index 0 starts.
  checkedSlot(0, "wtcva::TemplateMatcherMultipass::recoverGallery");
  if (ownsMetadataM) uniqueMetadataContainerPtrM->recoverData();
  const unsigned recovered = templateContainerPtrM->recoverGallery(0);
  templateContainerPtrM->finishInterruptedRemoval(ownsMetadataM);
  if (!ownsMetadataM) return recovered;
  removeUnloadedRecords();
  for (const wtidy::IdRecordKey& key : templateContainerPtrM->removeKeysWithoutStoredTemplates()) {
    skippedAtRecoveryM.push_back({key, "", "no stored entry"});
  }
  return recovered;
}

// A record that no stage took is taken out of the gallery as a delete
// takes it (its entries and its key), so that counts, lookups and searches
// agree; each is named on the error channel and kept for the caller.
void TemplateMatcherMultipass::removeUnloadedRecords() {
  for (const wtidy::IdRecordKey& key : templateContainerPtrM->takeUnloadedRecords()) {
    const wtidy::IdentityMetadata* metadata = uniqueMetadataContainerPtrM->getMetaDataByIdRecordKey(key);
    // A key without metadata is no longer in the gallery, so there is nothing to take out.
    if (metadata == nullptr) continue;
    // The SID is copied into a string before destroyIdRecord runs, which removes the key and its
    // metadata.
    SkippedRecord skipped{key, metadata->sId() != nullptr ? std::string(metadata->sId()) : std::string(),
                          "its stored entry cannot be loaded"};
    // Stops the recovery: going on would leave a key that counts and lookups still report though
    // no stage has its templates.
    if (!destroyIdRecord(key)) {
      kqxcp::throwCodedError("Failed to recover gallery: the record of person " + std::to_string(key.personId()) +
                                 ", transaction " + std::to_string(key.transactionId()) +
                                 ", whose stored entry cannot be loaded, cannot be removed",
                             revisionC, matcherErrorCodeC);
    }
    kqntc::error << "recoverGallery - the record of person " << key.personId() << ", transaction "
                 << key.transactionId() << " is removed from the gallery: its stored entry cannot be loaded"
                 << kqntc::notify;
    skippedAtRecoveryM.push_back(std::move(skipped));
  }
}

bool TemplateMatcherMultipass::exists(const wtidy::IdRecordKey& keyA) const {
  return uniqueMetadataContainerPtrM && uniqueMetadataContainerPtrM->getMetaDataByIdRecordKey(keyA) != nullptr;
}

// Walks the records one by one, as the direct lookup needs a transaction id too; the time grows
// with the gallery.
bool TemplateMatcherMultipass::exists(KQuint64 personIdA) const {
  if (!uniqueMetadataContainerPtrM) return false;
  for (const wtidy::IdentityMetadata* record : uniqueMetadataContainerPtrM->getInternalMetadataVector()) {
    if (record->key().personId() == personIdA) return true;
  }
  return false;
}

// The pointer leads into the gallery's own record and must not be used after that record is
// removed. Null means the key is unknown.
const wtidy::QueryLanguage* TemplateMatcherMultipass::getQueryLanguageData(const wtidy::IdRecordKey& keyA) const {
  wtidy::IdentityMetadata* record =
      uniqueMetadataContainerPtrM ? uniqueMetadataContainerPtrM->getMetaDataByIdRecordKey(keyA) : nullptr;
  return record != nullptr ? &record->queryLanguage() : nullptr;
}

KQuint32 TemplateMatcherMultipass::numberOfPersons() const {
  return uniqueMetadataContainerPtrM ? uniqueMetadataContainerPtrM->numberOfUniquePersons() : 0;
}

std::size_t TemplateMatcherMultipass::numberOfIdRecords() const {
  return uniqueMetadataContainerPtrM ? uniqueMetadataContainerPtrM->numberOfUniqueIdRecords() : 0;
}

unsigned TemplateMatcherMultipass::numberOfTemplates(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                                     wtidy::Algorithm algorithmA) const {
  return templateContainerPtrM ? templateContainerPtrM->numberOfTemplates({modalityA, instanceA, algorithmA}) : 0;
}

MultipassConfig TemplateMatcherMultipass::getMultipassConfig() const {
  return pipelinePtrM ? pipelinePtrM->config() : MultipassConfig();
}

// The error names the highest valid index: with four slots, index 4 gives (4/3). The signed
// conversion makes it (0/-1) when there are no slots, instead of a huge number.
ThreadStruct& TemplateMatcherMultipass::checkedSlot(unsigned slotA, const char* functionA) {
  if (slotA >= threadStructVecM.size()) {
    kqxcp::throwCodedError("Given thread index is greater than number of specified threads (given/max) = (" +
                               std::to_string(slotA) + "/" +
                               std::to_string(static_cast<long long>(threadStructVecM.size()) - 1) + ")",
                           revisionC, matcherErrorCodeC, kqxcp::knownAs(functionA));
  }
  return threadStructVecM[slotA];
}

// Checks the probe and the slot, then leaves the work to identifyTransactionPrivate, which indexes
// the slots without a check of its own.
void TemplateMatcherMultipass::identifyTransaction(const wtidy::IdRecordImp* probeA, unsigned slotA,
                                                   wtidy::ResultTreeList& resultsA,
                                                   wtidy::ProbeDescriptor* descriptorA) {
  constexpr const char* functionC = "wtcva::TemplateMatcherMultipass::identifyTransaction";
  if (probeA == nullptr) kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, matcherErrorCodeC);
  if (!probeA->containsOnlyOneSamplePerInstance()) {
    kqxcp::throwCodedError("Probe IdRecords with multiple samples per instance are not supported.", revisionC, 1);
  }
  checkedSlot(slotA, functionC);
  wtidy::requireReadableRecord(*probeA, wtidy::TemplatePart::probe, "probe record");
  identifyTransactionPrivate(probeA, slotA, resultsA, descriptorA);
}

void TemplateMatcherMultipass::identifyTransactionPrivate(const wtidy::IdRecordImp* probeA, unsigned slotA,
                                                          wtidy::ResultTreeList& resultsA,
                                                          wtidy::ProbeDescriptor* descriptorA) {
  constexpr const char* functionC = "wtcva::TemplateMatcherMultipass::identifyTransactionPrivate";
  TemplateMatcherMultipass_Pipeline& pipeline = requirePipeline(noPipelineC, functionC);
  if (!templateContainerPtrM)
    kqxcp::throwCodedError("failed to identify, no gallery (init without storage id)", revisionC, matcherErrorCodeC);
  try {
    pipeline.identifyTransactionPrivate(probeA, threadStructVecM[slotA], descriptorA, templateContainerPtrM.get(),
                                        uniqueMetadataContainerPtrM.get(), resultsA);
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "begin");
  }
}

// Checks the probes before matching starts, so one unreadable probe refuses the whole bundle.
// resultsA needs at least as many entries as there are probes.
void TemplateMatcherMultipass::identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>& probesA, unsigned slotA,
                                                   std::vector<wtidy::ResultTreeList*>& resultsA,
                                                   wtidy::ProbeDescriptor* descriptorA) {
  constexpr const char* functionC = "wtcva::TemplateMatcherMultipass::identifyProbeBundle";
  TemplateMatcherMultipass_Pipeline& pipeline = requirePipeline(noPipelineC, functionC);
  if (!templateContainerPtrM)
    kqxcp::throwCodedError("failed to identify, no gallery (init without storage id)", revisionC, matcherErrorCodeC);
  for (const wtidy::IdRecordImp* probe : probesA) {
    if (probe == nullptr) kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, matcherErrorCodeC);
    wtidy::requireReadableRecord(*probe, wtidy::TemplatePart::probe, "probe record");
  }
  if (resultsA.size() < probesA.size())
    kqxcp::throwCodedError("Unexpected bundle size!!", revisionC, matcherErrorCodeC);
  // at() throws std::out_of_range for an index beyond the slots, as checkedSlot is not used here.
  ThreadStruct& slot = threadStructVecM.at(slotA);
  pipeline.identifyProbeBundle(probesA, slot, descriptorA, templateContainerPtrM.get(),
                               uniqueMetadataContainerPtrM.get(), resultsA);
}

// Compares two records directly, without a stored gallery, and so works after an init without a
// storage id. In each stage every probe sample meets every gallery sample of that modality and
// instance, 2 and 3 giving 6 pairs, and only the best score enters the result. Engines and result
// settings are borrowed from slot 0.
wtidy::ResultIdRecord TemplateMatcherMultipass::verify(const wtidy::IdRecordImp* probeA,
                                                       const wtidy::IdRecordImp* galleryA, const MultipassConfig*) {
  constexpr const char* functionC = "wtcva::TemplateMatcherMultipass::verify";
  if (threadStructVecM.empty())
    kqxcp::throwCodedError("failed to verify, not initialized", revisionC, matcherErrorCodeC);
  if (probeA == nullptr || galleryA == nullptr)
    kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, matcherErrorCodeC);
  TemplateMatcherMultipass_Pipeline& pipeline = requirePipeline("failed to verify, not initialized", functionC);
  wtidy::requireReadableRecord(*probeA, wtidy::TemplatePart::probe, "probe record");
  wtidy::requireReadableRecord(*galleryA, wtidy::TemplatePart::gallery, "reference " + recordText(*galleryA));
  if (debugAbove(7)) {
    std::string probeText;
    std::string galleryText;
    probeA->validate(probeText);
    galleryA->validate(galleryText);
    kqntc::debug << "Validate Probe IdRecord : \n"
                 << probeText << "Validate Gallery IdRecord : \n"
                 << galleryText << kqntc::notify;
  }
  wtidy::ResultIdRecord result(galleryA->personId(), galleryA->transactionId());
  const MultipassConfig config = pipeline.config();
  ThreadStruct& slot = threadStructVecM[0];
  for (const MultipassConfig::Matchmode& stage : config.stages) {
    const std::vector<wtidy::TemplateKey> probeKeys = probeA->getTemplateKeys(stage.modality, stage.instance);
    const std::vector<wtidy::TemplateKey> galleryKeys = galleryA->getTemplateKeys(stage.modality, stage.instance);
    // A stage for which one side has no sample adds nothing, neither a score nor an error.
    if (probeKeys.empty() || galleryKeys.empty()) continue;
    const wtidy::Algorithm blockAlgorithm = blockAlgorithmForVerify(stage.algorithm);
    TemplateMatcherMultipass_Stage_Common* identifier = pipeline.stage(stage.triple());
    if (identifier == nullptr) {
      kqxcp::throwCodedError("The current algorithm was not specified in storage file. !", revisionC,
                             matcherErrorCodeC);
    }
    EngineList engines = getSharedMatchEngines(identifier->algorithm(), slot);
    // The lowest finite float, so that an ordinary score replaces it even when negative; min()
    // would be a small positive number and hide such scores.
    float best = -std::numeric_limits<float>::max();
    KQuint128 bestSample;
    bool scored = false;
    for (const wtidy::TemplateKey& probeKey : probeKeys) {
      for (const wtidy::TemplateKey& galleryKey : galleryKeys) {
        // Owns a block that the pipeline makes for the probe. probeBlock may point at it, so it
        // has to live until the comparison has returned.
        std::unique_ptr<wtidy::TemplateBlockImp> made;
        const wtidy::TemplateBlockImp* probeBlock =
            pipeline.verificationProbeBlock(*probeA, probeKey, stage.algorithm, blockAlgorithm, slot, made);
        const wtidy::TemplateBlockImp* galleryBlock = galleryA->getTemplateBlock(galleryKey, blockAlgorithm, false);
        if (probeBlock == nullptr || galleryBlock == nullptr || engines.empty()) continue;
        // A rqfi stage also takes a probe that carries only a gallery part; other stages need a
        // probe part. The reference must have its gallery part in any case.
        const bool probeUsable =
            hasPart(probeBlock->probeDataPtr(), probeBlock->probeSize()) ||
            (stage.algorithm == wtidy::rqfi && hasPart(probeBlock->galleryDataPtr(), probeBlock->gallerySize()));
        if (!probeUsable || !hasPart(galleryBlock->galleryDataPtr(), galleryBlock->gallerySize())) continue;
        MatchConfigData matchConfig(&stage, nullptr, false, ~KQuint64{0}, nullptr, processingFiltering, false, false);
        const float score = identifier->verify(probeBlock, galleryBlock, engines, matchConfig);
        scored = true;
        // With >= the later of equal scores wins: 0.4, 0.9, 0.9 names the sample of the third
        // pair.
        if (score >= best) {
          best = score;
          bestSample = galleryKey.sampleId;
        }
        if (debugAbove(3)) {
          kqntc::log << "   - score     : (" << matcherSampleIdText(probeKey.sampleId) << "/"
                     << matcherSampleIdText(galleryKey.sampleId) << ") :" << score << "\n" << kqntc::notify;
        }
      }
    }
    // Without this test a stage whose pairs were all skipped would report the starting value of
    // best as its score.
    if (scored) {
      result.addScore(identifier->algorithm(), bestSample, identifier->modality(), identifier->instance(), best, true,
                      false, stage.globalWeight, slot.resultParameter);
    }
  }
  return result;
}

// Makes sure of two timing entries, of which query filtering uses the first. The error names the
// number of slots, not the last index: with four slots, index 4 gives (4/4).
ThreadStruct& TemplateMatcherMultipass::filteringSlot(unsigned slotA) {
  if (slotA >= threadStructVecM.size()) {
    kqxcp::throwCodedError("Given thread index > than number of specified threads (given/max) = (" +
                               std::to_string(slotA) + "/" + std::to_string(threadStructVecM.size()) + ")",
                           revisionC, matcherErrorCodeC);
  }
  if (!uniqueMetadataContainerPtrM)
    kqxcp::throwCodedError("failed to filter, no gallery", revisionC, matcherErrorCodeC);
  ThreadStruct& slot = threadStructVecM[slotA];
  if (slot.perfEntries.size() < 2) slot.perfEntries.resize(2);
  return slot;
}

// Gallery size, seconds and probeCount add up from call to call, while the labels are simply set
// again; a reader of the entry has to divide by probeCount to get averages.
void TemplateMatcherMultipass::timeQueryFiltering(ThreadStruct& slotA, double secondsA) {
  if (slotA.perfEntries.size() < 2) slotA.perfEntries.resize(2);
  PerfLogEntry& entry = slotA.perfEntries[0];
  entry.sumGallerySize += uniqueMetadataContainerPtrM ? uniqueMetadataContainerPtrM->size() : 0;
  entry.sumIdentifyTime += secondsA;
  entry.sumNormalizationTime = 0.0;
  entry.sumOverheadTime = 0.0;
  entry.threads = 1;
  entry.modality = "All";
  entry.instance = "-";
  entry.algorithm = "QueryFiltering";
  entry.probeCount += 1;
}

void TemplateMatcherMultipass::processQueryLanguage(unsigned slotA, const KQuint32* queryA, wtidy::QueryFilterMode) {
  std::cerr << "processQueryLanguage" << std::endl;
  kqutl::PerfCount watch;
  watch.restart();
  ThreadStruct& slot = filteringSlot(slotA);
  // The first stage's thread count serves for filtering too, with its fraction cut off: 2.7 gives
  // 2. Without a pipeline one thread does the work.
  const unsigned threads = pipelinePtrM && !pipelinePtrM->config().stages.empty()
                               ? static_cast<unsigned>(pipelinePtrM->config().stages[0].nThreads)
                               : 1;
  uniqueMetadataContainerPtrM->processQueryLanguage(slotA, queryA, std::max(threads, 1u), 0);
  timeQueryFiltering(slot, watch.elapsedSec());
}

// Its time goes into the same QueryFiltering entry, so a filter call followed by a reset raises
// probeCount by two.
void TemplateMatcherMultipass::resetQueryLanguageAndIdentityResult(unsigned slotA, bool resetA) {
  kqutl::PerfCount watch;
  watch.restart();
  ThreadStruct& slot = filteringSlot(slotA);
  uniqueMetadataContainerPtrM->resetQueryLanguageAndIdentityResult(slotA, resetA);
  timeQueryFiltering(slot, watch.elapsedSec());
}

}  // namespace wtcva
