/*
 * Holds one gallery in two forms, stages in memory and block files on disk, and keeps both in step
 * with the keys of the metadata container. The constructor reads which triples go where, and init
 * must follow it, as it creates the stages, the files and the reload stages of each thread slot.
 * Enrolment writes memory, then disk, then commits the key, and undoes its own changes if a step
 * fails. Removal notes its keys on disk first, so that an interrupted one can be finished later.
 * Triples kept only on disk are loaded on demand.
 */
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"

#include "CvaFinger/CldFinger.h"
#include "FrameworkError.h"
#include "LittleEndianWriter.h"
#include "ParsedBlocks.h"
#include "RemovalIntent.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/PerfCount.h"
#include "framework/DomXmlParser.h"
#include "framework/FileManager.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/QueryLanguage.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockReader.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <tuple>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

using namespace wtcva;
using kqutl::DomXmlParser;
using wtidy::Types;

std::string attributeText(const xercesc::DOMNode* nodeA, const char* nameA) {
  std::string ignored;
  return DomXmlParser::getAttribute(nameA, nodeA, ignored);
}

// The decimal prefix of a text; 0 when there is none.
unsigned decimalPrefix(const std::string& textA) {
  // Parsing stops at the first character that is no digit, so 4096kB gives 4096.
  return static_cast<unsigned>(std::strtoul(textA.c_str(), nullptr, 10));
}

// Splits at commas and keeps a 0 for a blank piece, so the positions hold: the text 1024, ,4096
// gives 1024, 0 and 4096. An empty text gives an empty list.
std::vector<unsigned> sizesList(const std::string& textA) {
  std::vector<unsigned> sizes;
  std::istringstream pieces(textA);
  for (std::string piece; std::getline(pieces, piece, ',');) {
    const auto first = piece.find_first_not_of(" \t");
    sizes.push_back(first == std::string::npos ? 0u : decimalPrefix(piece.substr(first)));
  }
  return sizes;
}

wtidy::BioMetricTriple tripleOf(const xercesc::DOMNode* nodeA) {
  return {Types::text2Modality(attributeText(nodeA, "modality").c_str()),
          Types::text2Instance(attributeText(nodeA, "instance").c_str()),
          Types::text2Algorithm(attributeText(nodeA, "algorithm").c_str())};
}

// Visits direct children only, so the levels of the storage XML need nested calls. The node type
// test passes over text and comments between the elements.
template <class Visit>
void forEachChildElement(const xercesc::DOMNode* nodeA, const char* nameA, Visit visitA) {
  for (const xercesc::DOMNode* child = nodeA->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && DomXmlParser::getNodeName(child) == nameA) {
      visitA(child);
    }
  }
}

// If the triple names no particular instance, blocks of these algorithms are made from the whole
// record by createDecoratedTemplateBlock. With a named instance they are looked up like the blocks
// of other algorithms.
bool isAssembled(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::rpb || algorithmA == wtidy::rpv || algorithmA == wtidy::rqv || algorithmA == wtidy::fva;
}

// Both values stand for no particular instance; the callers then search the record with
// anyInstance.
bool isUnnamedInstance(wtidy::Instance instanceA) {
  return instanceA == static_cast<wtidy::Instance>(0) || instanceA == wtidy::fingerUnknown;
}

std::string keyLines(const wtidy::IdRecordKey& keyA) {
  return "\n   Person id " + std::to_string(keyA.personId()) + "\n   Transaction id " +
         std::to_string(keyA.transactionId());
}

// Bytes 8 to 15 as a signed number, then bytes 0 to 7 as an unsigned one.
std::string containerSampleIdText(const KQuint128& idA) {
  // The halves are joined without separator or padding, so high 1 and low 5 read 15. The text
  // serves error messages, not lookups.
  return std::to_string(static_cast<long long>(idA.high)) + std::to_string(idA.low);
}

void writeBlock(wtidy::detail::LittleEndianWriter& writerA, std::ostream& outA, const wtidy::BioMetricTriple& tripleA,
                const KQuint128& sampleIdA, const wtidy::TemplateBlockImp& blockA) {
  // Three 32-bit and two 64-bit numbers make 28 bytes ahead of the block's own bytes. Stored
  // entries are read back by readTemplateBlocksFromFidFileBlock, so order and widths have to stay
  // in step with it.
  writerA.i32(tripleA.modality);
  writerA.i32(tripleA.instance);
  writerA.i32(tripleA.algorithm);
  writerA.u64(sampleIdA.low);
  writerA.u64(sampleIdA.high);
  blockA.writeGalleryTB(outA);
}

// The order in which force-4-fingers keeps fingerprint instances.
constexpr wtidy::Instance fingerPriorityC[] = {
    wtidy::fingerRightIndex,  wtidy::fingerLeftIndex, wtidy::fingerRightThumb, wtidy::fingerLeftThumb,
    wtidy::fingerRightMiddle, wtidy::fingerLeftMiddle, wtidy::fingerRightRing, wtidy::fingerLeftRing,
    wtidy::fingerRightLittle, wtidy::fingerLeftLittle};

std::unique_ptr<TemplateMatcherMultipass_Stage> newMemoryStage(const wtidy::BioMetricTriple& tripleA,
                                                               unsigned capacityA) {
  auto stage = std::make_unique<TemplateMatcherMultipass_Stage_MemManager>(tripleA.modality, tripleA.instance,
                                                                           tripleA.algorithm, capacityA);
  // The stage takes its chunk limit from the configuration in init and not in its constructor. It
  // ignores both arguments.
  stage->init(nullptr, 0);
  return stage;
}

}  // namespace

namespace wtcva {

// What one addIdRecord call changed, so that a failure takes back exactly that.
class TemplateMatcherMultipass_TemplateContainer::Enrolment {
 public:
  Enrolment(const wtidy::IdRecordKey& keyA) : key(keyA) {}

  // Logs a failure and collects its text. addIdRecord looks at the collected text after each step:
  // once it is not empty, the next steps are left out and the record is rolled back.
  void report(const std::string& textA) {
    kqntc::error << textA << kqntc::notify;
    failure += textA + "\n";
  }

  const wtidy::IdRecordKey key;
  // Set before the first template is added; rollback dereferences it when it restores an older
  // entry.
  wtidy::IdentityMetadata* metadata = nullptr;
  // True only if this call brought the key in, so that undoing a merge leaves the older key in
  // place.
  bool keyCreated = false;
  // Raised after each successful add, because rollback removes exactly that many entries from the
  // end of the stage.
  std::map<TemplateMatcherMultipass_Stage*, std::size_t> stageAdds;
  // Storages written, each with the entry it held before (empty: none).
  std::vector<std::pair<wtidy::MultipassFileIO*, std::string>> storagesWritten;
  std::string failure;
};

// Reads the settings and the storage definition but creates no stage and no file. An id that
// yields neither memory nor disk triples throws, so an object that was constructed has something
// to work on.
TemplateMatcherMultipass_TemplateContainer::TemplateMatcherMultipass_TemplateContainer(const std::string& storageIdA) {
  using kqutl::CorvanaInformation;
  constexpr const char* blockC = "TEMPLATE_MATCHING_MULTIPASS";
  modalityM = wtidy::unknownModality;
  const std::string file = CorvanaInformation::getStdStringFromConfigFile(blockC, "TemplateStorageXml");
  enableCachingForSelectedCases =
      CorvanaInformation::getBoolFromConfigFile("FID_DATA_CACHING", "enableCachingForSelectedCases");
  RqfMaxMinutiaCountForGallery =
      CorvanaInformation::getIntFromConfigFile("MATCHING_DECORATOR_DEFINITION", "RqfMaxMinutiaCountForGallery");
  force4FingersToWatchlist = CorvanaInformation::getBoolFromConfigFile(blockC, "force4FingersToWatchlist");
  readStorageConfiguration(storageIdA, file);
  if (memoryTripleMapM.empty() && diskTripleMapM.empty()) {
    // The caller named a storage the configuration does not define: an input fault.
    kqxcp::throwCodedError("Unknown storage id '" + storageIdA + "': " + file + " defines no storage of that id with " +
                               "templates. Failed to initialize storage with id = '" + storageIdA + "', check " + file,
                           revisionC, 1);
  }
  writeConfigurationLines(storageIdA);
  // Turns the map from triple to storage around, so that enrolment can write all triples of one
  // storage as a single entry.
  for (const auto& [triple, storageId] : diskTripleMapM) storageTripleMapM[storageId].push_back(triple);
}

void TemplateMatcherMultipass_TemplateContainer::readStorageConfiguration(const std::string& storageIdA,
                                                                          const std::string& fileA) {
  DomXmlParser parser(fileA);
  // The first triple with a known modality sets the container's modality; later ones leave it as
  // it is.
  const auto noteModality = [&](const wtidy::BioMetricTriple& tripleA) {
    if (modalityM == wtidy::unknownModality) modalityM = tripleA.modality;
  };
  xercesc::DOMNodeList* roots = parser.getRootNodeList();
  for (XMLSize_t i = 0; i < roots->getLength(); ++i) {
    forEachChildElement(roots->item(i), "storage", [&](const xercesc::DOMNode* storageA) {
      // Storages with other ids are skipped before their attributes are read, so they leave
      // nothing in the members.
      if (attributeText(storageA, "id") != storageIdA) return;
      reserveNumberOfTemplates = decimalPrefix(attributeText(storageA, "reserveNumberOfTemplates"));
      reserveNumberOfReloadedTemplates = decimalPrefix(attributeText(storageA, "reserveNumberOfReloadedTemplates"));
      storageFolderM = attributeText(storageA, "folder");
      forEachChildElement(storageA, "memory", [&](const xercesc::DOMNode* memoryA) {
        const wtidy::BioMetricTriple triple = tripleOf(memoryA);
        noteModality(triple);
        // Only the key matters here. The map has the same type as the disk map, which lets
        // modalities walk both in one loop.
        memoryTripleMapM[triple] = "";
      });
      forEachChildElement(storageA, "harddisk", [&](const xercesc::DOMNode* diskA) {
        const std::string id = attributeText(diskA, "id");
        storageSizesMapM[id] = sizesList(attributeText(diskA, "sizes"));
        forEachChildElement(diskA, "disk", [&](const xercesc::DOMNode* tripleA) {
          const wtidy::BioMetricTriple triple = tripleOf(tripleA);
          noteModality(triple);
          // A triple has one storage on disk: if two harddisk elements list it, the one read last
          // wins.
          diskTripleMapM[triple] = id;
        });
      });
    });
  }
  if (storageFolderM.empty()) storageFolderM = "c:\\temp";
}

void TemplateMatcherMultipass_TemplateContainer::writeConfigurationLines(const std::string&) const {
  if (kqutl::CorvanaInformation::debugLevelS >= 1) {
    kqntc::debug << " ****** Memory ****** \n reserved for : " << reserveNumberOfTemplates << "\n";
    for (const auto& [triple, ignored] : memoryTripleMapM) kqntc::debug << " - " << Types::bioTriple2Text(triple) << "\n";
    kqntc::debug << " ****** Harddisk ****** : \n reserved for : " << reserveNumberOfReloadedTemplates << "\n";
    for (const auto& [triple, id] : diskTripleMapM) {
      kqntc::debug << " - " << id << " -> " << Types::bioTriple2Text(triple) << "\n";
    }
  }
  kqntc::debug << " ****** storageLocation : " << storageFolderM << " ****** \n";
}

TemplateMatcherMultipass_TemplateContainer::~TemplateMatcherMultipass_TemplateContainer() {
  const bool trace = kqutl::CorvanaInformation::debugLevelS >= 3;
  const std::string name = "TemplateMatcherMultipass::~TemplateMatcherMultipass_TemplateContainer";
  if (trace) kqntc::log << name << kqntc::notify;
  for (ContainerThreadStruct& slot : containerThreadStructsM) destroyPreloadedStages(slot);
  if (trace) kqntc::log << name << " Post destroyPreloadedStages" << kqntc::notify;
  stageMapM.clear();
  if (trace) kqntc::log << name << " Post delete mem stages" << kqntc::notify;
  multipassFileIOPtrMapM.clear();
  if (trace) kqntc::log << name << " Post delete disk objects" << kqntc::notify;
}

// Builds what the constructor only planned, so it has to run before records are added, read or
// recovered. The metadata container is borrowed: its pointer is kept and not deleted, so it must
// outlive its use here.
void TemplateMatcherMultipass_TemplateContainer::init(unsigned slotsA, bool recoverA,
                                                      wtidy::UniqueMetadataContainer* metadataA) {
  metadataContainerM = metadataA;
  kqntc::debug << " ****** Init Stages ****** \n";
  for (const auto& [triple, ignored] : memoryTripleMapM) {
    kqntc::debug << " - " << Types::bioTriple2Text(triple) << "\n";
    stageMapM[triple] = newMemoryStage(triple, reserveNumberOfTemplates);
  }
  for (const auto& [triple, storageId] : diskTripleMapM) {
    // Several triples may share a storage; its file object is made at the first of them.
    if (multipassFileIOPtrMapM.count(storageId) != 0) continue;
    const auto sizes = storageSizesMapM.find(storageId);
    auto storage = std::make_unique<wtidy::MultipassFileIO>(
        storageFolderM, reserveNumberOfTemplates, storageId,
        sizes != storageSizesMapM.end() ? sizes->second : std::vector<unsigned>());
    // Left out on recovery, where recoverGallery reads what the files already hold.
    if (!recoverA) storage->create(0, 0);
    if (metadataA != nullptr) storage->linkMetadata(*metadataA);
    // The rqm stages read their templates themselves as they prepare them.
    storage->setPartCheck([](wtidy::Algorithm algorithmA, const wtidy::StoredGalleryPart& partA) {
      if (algorithmA == wtidy::rqm) return std::string();
      return wtidy::unreadableTemplate(algorithmA, partA.algorithmVersion, wtidy::TemplatePart::gallery, partA.data,
                                       partA.size);
    });
    multipassFileIOPtrMapM[storageId] = std::move(storage);
  }
  // Every slot gets its own reload stage for each disk triple, so that searches in different slots
  // can load different persons without sharing entries. The stages start empty and marked as not
  // loaded.
  containerThreadStructsM.resize(slotsA);
  for (unsigned i = 0; i < slotsA; ++i) {
    ContainerThreadStruct& slot = containerThreadStructsM[i];
    slot.threadIndex = i;
    for (const auto& [triple, ignored] : diskTripleMapM) {
      ReloadStagesStruct& entry = slot.reloadStagesM[triple];
      entry.reloadStage = newMemoryStage(triple, reserveNumberOfReloadedTemplates);
      entry.loaded = false;
    }
  }
}

// Enrolment.

void TemplateMatcherMultipass_TemplateContainer::addIdRecord(const wtidy::IdRecordImp* recordA,
                                                             const wtidy::QueryLanguage* queryA,
                                                             TemplateMatcherMultipass*, ThreadStruct&, bool mergeA) {
  if (recordA == nullptr) kqxcp::throwError("TemplateMatcherMultipass::addIdRecord: the id record is null", revisionC);
  // Runs before the key is added, so a refusal at this point leaves nothing to undo.
  requireRoom(*recordA);
  Enrolment enrolment(recordA->idRecordKey());
  try {
    metadataContainerM->createFidFile();
    // Asked before addIdRecordKey, after which the key would be known in any case. A merge into an
    // enrolled key leaves keyCreated false.
    enrolment.keyCreated = metadataContainerM->getMetaDataByIdRecordKey(enrolment.key) == nullptr;
    enrolment.metadata =
        metadataContainerM->addIdRecordKey(enrolment.key, queryA != nullptr ? queryA->attributes() + 1 : nullptr,
                                           recordA->sIdDataPtr(), recordA->sIdSize(), mergeA);
    if (enrolment.metadata == nullptr) kqxcp::throwError("Failed to add IdRecordKey (memory)", revisionC);
  } catch (...) {
    // Nothing was added: a key already enrolled stays as it is.
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "TemplateMatcherMultipass::addIdRecord: ");
  }
  try {
    // Owns the changed copy, if one is made, until the stages and storages have read from it.
    std::unique_ptr<wtidy::IdRecordImp> owned;
    const wtidy::IdRecordImp* record = trimmedRecord(recordA, owned);
    addToMemoryStages(*record, enrolment);
    // Each step runs only if the earlier ones reported nothing. The commit comes last, with the
    // templates already in place, and a result of 0xFFFFFFFF counts as its failure.
    if (enrolment.failure.empty()) addToStorages(*record, enrolment);
    if (enrolment.failure.empty() && metadataContainerM->commitIdRecordKey(enrolment.metadata) == 0xFFFFFFFFu) {
      enrolment.report("addIdRecord - unabled to commit IdRecordKey");
    }
    if (!enrolment.failure.empty()) kqxcp::throwError(enrolment.failure, revisionC);
  } catch (...) {
    // Reported failures arrive here too, through the throw just above, so both kinds share one way
    // back: undo first, then rethrow with the method's name in front.
    rollback(enrolment);
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "TemplateMatcherMultipass::addIdRecord: ");
  }
}

// A full memory stage would refuse the record part way: say so before anything changes.
void TemplateMatcherMultipass_TemplateContainer::requireRoom(const wtidy::IdRecordImp& recordA) const {
  for (const auto& [triple, stage] : stageMapM) {
    // Catches stages that are already full. A record with several templates can still fill a stage
    // part way; that add then throws, and rollback takes the record back.
    if (stage->numberOfTemplates() < stage->maxNumberOfTemplates()) continue;
    const wtidy::Instance instance = isUnnamedInstance(triple.instance) ? wtidy::anyInstance : triple.instance;
    // A full stage is no obstacle to a record that has nothing for its modality and instance.
    if (recordA.getTemplateKeys(triple.modality, instance).empty()) continue;
    kqxcp::throwCodedError("The gallery is full: its " + Types::bioTriple2Text(triple) + " stage holds " +
                               std::to_string(stage->numberOfTemplates()) +
                               " templates, the storage's reserve (reserveNumberOfTemplates of the storage in the "
                               "storage configuration, TemplateStorageXml of block TEMPLATE_MATCHING_MULTIPASS); "
                               "the record of person " +
                               std::to_string(recordA.personId()) + ", transaction " +
                               std::to_string(recordA.transactionId()) + " was not added.",
                           revisionC, 200);
  }
}

// Returns the record to store: recordA itself, or a changed copy held by ownedA. The caller must
// keep ownedA alive for as long as it uses the result.
const wtidy::IdRecordImp* TemplateMatcherMultipass_TemplateContainer::trimmedRecord(
    const wtidy::IdRecordImp* recordA, std::unique_ptr<wtidy::IdRecordImp>& ownedA) {
  const wtidy::IdRecordImp* record = recordA;
  if (force4FingersToWatchlist) {
    // The caller's record is const and stays whole, so fingers are deleted from a copy.
    ownedA = std::make_unique<wtidy::IdRecordImp>(*recordA);
    unsigned kept = 0;
    // Keeps the first four fingers present in priority order. With both index fingers, the right
    // thumb and both middle fingers present, the left middle finger comes fifth and is deleted.
    // Instances that fingerPriorityC does not list are left alone.
    for (wtidy::Instance finger : fingerPriorityC) {
      if (ownedA->getBioRecord(wtidy::fingerprint, finger, false) == nullptr) continue;
      if (kept < 4) {
        ++kept;
      } else {
        ownedA->deleteBioRecord(wtidy::fingerprint, finger);
      }
    }
    record = ownedA.get();
  }
  // Trimming is skipped for a limit of 250 and for one that is not above 0.
  const bool trim = RqfMaxMinutiaCountForGallery > 0 && RqfMaxMinutiaCountForGallery != 250;
  if (!trim || !record->hasTemplateBlock({wtidy::fingerprint, wtidy::anyInstance, wtidy::rqf})) return record;
  // Created at the first record that needs trimming and then kept for later ones.
  if (!cldFingerM) cldFingerM = std::make_unique<wtfpt::CldFinger>();
  const wtidy::IdRecordImp* trimmed =
      wtidy::IdRecordFingerDecorator(record).trimRqFTemplates(cldFingerM.get(), 0, RqfMaxMinutiaCountForGallery);
  if (trimmed == nullptr) kqxcp::throwError("Failed to trim RqF templates in IdRecord", revisionC);
  // The decorator may hand back the record it was given, and then ownership stays as it was. A new
  // record replaces the earlier copy in ownedA, which is freed only now, after the trimming has
  // read it.
  if (trimmed != record) ownedA.reset(const_cast<wtidy::IdRecordImp*>(trimmed));
  return trimmed;
}

// Walks the configured memory triples and not the record, so templates without such a triple are
// passed over. Stops at the first failure and leaves the undoing to rollback.
void TemplateMatcherMultipass_TemplateContainer::addToMemoryStages(const wtidy::IdRecordImp& recordA,
                                                                   Enrolment& enrolmentA) {
  for (const auto& [triple, ignored] : memoryTripleMapM) {
    const wtidy::Instance instance = isUnnamedInstance(triple.instance) ? wtidy::anyInstance : triple.instance;
    const std::vector<wtidy::TemplateKey> keys = recordA.getTemplateKeys(triple.modality, instance);
    if (keys.empty()) continue;
    TemplateMatcherMultipass_Stage* stage = getStage(stageMapM, triple);
    const bool assembled = isAssembled(triple.algorithm) && instance == wtidy::anyInstance;
    // Each pair is an optional owner and the block to add. An assembled block is owned by its
    // pair; a block from the record has a null owner and remains the record's.
    std::vector<std::pair<std::unique_ptr<wtidy::TemplateBlockImp>, const wtidy::TemplateBlockImp*>> blocks;
    std::vector<KQuint128> sampleIds;
    if (assembled) {
      std::unique_ptr<wtidy::TemplateBlockImp> block(
          wtidy::IdRecordFingerDecorator(&recordA).createDecoratedTemplateBlock(triple.algorithm));
      if (!block) continue;
      // Read before the move, after which block is null.
      const wtidy::TemplateBlockImp* view = block.get();
      blocks.emplace_back(std::move(block), view);
      // One assembled block covers the whole record, so it goes under the sample id of the first
      // key.
      sampleIds.push_back(keys.front().sampleId);
    } else {
      for (const wtidy::TemplateKey& key : keys) {
        const wtidy::TemplateBlockImp* block = recordA.getTemplateBlock(key, triple.algorithm, false);
        if (block == nullptr) continue;
        blocks.emplace_back(nullptr, block);
        sampleIds.push_back(key.sampleId);
      }
    }
    if (blocks.empty()) continue;
    // Tested after the blocks were collected, so a missing stage matters only to a record that has
    // something for it.
    if (stage == nullptr) {
      enrolmentA.report("addIdRecord - unable to find the stage class for the biometric triple " +
                        Types::bioTriple2Text(triple));
      return;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::string context = std::string("addIdRecord - add to memory stage failed ") +
                                  (assembled ? "(assembled templates)" : "") + "\n   Sample id " +
                                  containerSampleIdText(sampleIds[i]) + "\n";
      try {
        stage->add(blocks[i].second, enrolmentA.metadata, sampleIds[i]);
        ++enrolmentA.stageAdds[stage];
      } catch (const kqxcp::Exception& e) {
        enrolmentA.report(context + (e.getMessage() ? e.getMessage() : "") + "\n");
        return;
      } catch (...) {
        enrolmentA.report(context);
        return;
      }
    }
  }
}

// Each storage gets the record's blocks for all its triples in one writeStorage call. The first
// refusal is reported and ends the loop; storages written before it are already noted for
// rollback.
void TemplateMatcherMultipass_TemplateContainer::addToStorages(const wtidy::IdRecordImp& recordA,
                                                               Enrolment& enrolmentA) {
  for (const auto& [storageId, triples] : storageTripleMapM) {
    if (!writeStorage(storageId, triples, recordA, enrolmentA)) {
      const wtidy::MultipassFileIO* storage = getFidFileById(storageId);
      std::string blocks;
      for (const wtidy::BioMetricTriple& triple : triples) blocks += " " + Types::bioTriple2Text(triple);
      enrolmentA.report("addIdRecord - unabled to add template blocks to disk: storage '" + storageId + "'" +
                        (storage != nullptr ? " (largest slot " + std::to_string(storage->getDataSize()) + " bytes)"
                                            : std::string()) +
                        " took no entry of the blocks" + blocks +
                        "; an entry longer than the largest slot needs a larger size in the storage's sizes");
      return;
    }
  }
}

namespace {

// A finger record's blocks in triple order: an assembled algorithm of an
// unnamed instance as one block made from the record's fingers (kept in
// assembledA), every other triple's blocks as the record holds them.
void collectFingerBlocks(const std::vector<wtidy::BioMetricTriple>& triplesA, const wtidy::IdRecordImp& recordA,
                         wtidy::IdRecordFingerDecorator& decoratorA, std::vector<wtidy::BioMetricTriple>& triplesOutA,
                         std::vector<const wtidy::TemplateBlockImp*>& blocksA, std::vector<KQuint128>& sampleIdsA,
                         std::vector<std::unique_ptr<wtidy::TemplateBlockImp>>& assembledA) {
  using BlockList = TemplateMatcherMultipass_TemplateContainer::BlockList;
  // A copy, because triples settled by assembling are taken out of it and the rest goes to the
  // decorator in one call.
  std::vector<wtidy::BioMetricTriple> remaining = triplesA;
  TemplateMatcherMultipass_TemplateContainer::BlockMap byTriple;
  for (auto triple = remaining.begin(); triple != remaining.end();) {
    if (!isAssembled(triple->algorithm) || !isUnnamedInstance(triple->instance)) {
      ++triple;
      continue;
    }
    const std::vector<wtidy::TemplateKey> keys = recordA.getTemplateKeys(triple->modality, wtidy::anyInstance);
    // Without a template of this modality the triple stays in the list, and the decorator is asked
    // for it instead.
    if (keys.empty()) {
      ++triple;
      continue;
    }
    std::unique_ptr<wtidy::TemplateBlockImp> block(decoratorA.createDecoratedTemplateBlock(triple->algorithm));
    if (!block) {
      kqntc::warning << "assembled block pointer is null > assembledBlockPtrL ( "
                     << Types::modality2Text(triple->modality) << " / " << Types::instance2Text(triple->instance)
                     << " / " << Types::algorithm2Text(triple->algorithm) << " ) " << kqntc::notify;
    } else {
      // The map holds bare pointers. The block itself goes to assembledA, which has to outlive the
      // lists filled here.
      byTriple[*triple].emplace_back(block.get(), keys.front().sampleId);
      assembledA.push_back(std::move(block));
    }
    // Erased even if assembling gave nothing, so the decorator is not asked for this triple as
    // well.
    triple = remaining.erase(triple);
  }
  std::map<wtidy::BioMetricTriple, BlockList, wtidy::TripleLess> others;
  decoratorA.getAllTemplateBlocks(remaining, others, true);
  for (auto& [triple, list] : others) byTriple[triple] = std::move(list);
  // Flattens the map into three lists with a common index: element i of the triples, blocks and
  // sample ids belong together.
  for (const auto& [triple, list] : byTriple) {
    for (const auto& [block, sampleId] : list) {
      triplesOutA.push_back(triple);
      blocksA.push_back(block);
      sampleIdsA.push_back(sampleId);
    }
  }
}

}  // namespace

// Writes a new entry for the record, or merges into the one the storage already has. Having
// nothing to write counts as success; false means that the storage is missing or refused the
// entry.
bool TemplateMatcherMultipass_TemplateContainer::writeStorage(const std::string& storageIdA,
                                                              const std::vector<wtidy::BioMetricTriple>& triplesA,
                                                              const wtidy::IdRecordImp& recordA,
                                                              Enrolment& enrolmentA) {
  wtidy::MultipassFileIO* storage = getFidFileById(storageIdA);
  if (storage == nullptr || triplesA.empty()) return storage != nullptr;
  // A merge rewrites the record's entry with its stored blocks first.
  std::string previous;
  wtidy::detail::ParsedBlocks parsed;
  if (!enrolmentA.keyCreated) {
    // As large as the largest slot, which an entry cannot exceed because writeEntry checks it.
    std::string buffer(storage->getDataSize(), '\0');
    if (storage->read(enrolmentA.key, buffer.data(), true)) {
      std::istringstream stream(buffer);
      wtidy::MultipassFileIO::readTemplateBlocksFromFidFileBlock(stream, parsed.triples, parsed.blocks,
                                                                 parsed.sampleIds);
      // The stream position after parsing is the length of the entry, so the unused rest of the
      // buffer is cut off. rollback writes these bytes back unchanged.
      previous = buffer.substr(0, static_cast<std::size_t>(stream.tellg()));
    }
  }
  wtidy::IdRecordFingerDecorator decorator(&recordA);
  std::vector<wtidy::BioMetricTriple> triples;
  std::vector<const wtidy::TemplateBlockImp*> blocks;
  std::vector<KQuint128> sampleIds;
  std::vector<std::unique_ptr<wtidy::TemplateBlockImp>> assembled;
  // The first triple decides for the whole storage: face and iris take the decorator's first
  // blocks, all other modalities go through collectFingerBlocks.
  const wtidy::Modality modality = triplesA.front().modality;
  if (modality == wtidy::face || modality == wtidy::iris) {
    decorator.getFirstTemplateBlocks(triplesA, triples, blocks, sampleIds);
  } else {
    collectFingerBlocks(triplesA, recordA, decorator, triples, blocks, sampleIds, assembled);
  }
  if (!previous.empty()) {
    // Returns before the clear, so a merge that brings nothing for this storage leaves the stored
    // entry untouched.
    if (triples.empty()) return true;
    // The stored blocks come first, then the ones this call adds.
    std::vector<const wtidy::TemplateBlockImp*> merged(parsed.blocks.begin(), parsed.blocks.end());
    merged.insert(merged.end(), blocks.begin(), blocks.end());
    parsed.triples.insert(parsed.triples.end(), triples.begin(), triples.end());
    parsed.sampleIds.insert(parsed.sampleIds.end(), sampleIds.begin(), sampleIds.end());
    // Noted before the clear, because from there on a failure would lose the old entry; rollback
    // then has its bytes. A new entry, further down, is noted only once it is written, as until
    // then there is nothing to take back.
    enrolmentA.storagesWritten.emplace_back(storage, previous);
    if (!storage->clear(enrolmentA.key)) return false;
    return addTemplateBlocksToDisk(storageIdA, *enrolmentA.metadata, parsed.triples, merged, parsed.sampleIds, false,
                                   nullptr);
  }
  if (triples.empty()) return true;
  if (!addTemplateBlocksToDisk(storageIdA, *enrolmentA.metadata, triples, blocks, sampleIds, false, nullptr)) {
    return false;
  }
  enrolmentA.storagesWritten.emplace_back(storage, std::string());
  return true;
}

// New, merged and restored entries pass through here on their way to disk. An entry longer than
// getDataSize is logged and refused, one of exactly that size goes on to the storage.
// firstAlgorithmA serves only the message, and only if tooLongA is null.
bool TemplateMatcherMultipass_TemplateContainer::writeEntry(wtidy::MultipassFileIO& storageA,
                                                            const wtidy::IdentityMetadata& metadataA,
                                                            const std::string& entryA, const char* tooLongA,
                                                            wtidy::Algorithm firstAlgorithmA) {
  if (entryA.size() > storageA.getDataSize()) {
    const std::string what = tooLongA != nullptr ? std::string(tooLongA)
                                                 : "Data size of Algorithm '" + Types::algorithm2Text(firstAlgorithmA) +
                                                       "' is greater than MAX_TEMPLATE_SIZE";
    kqntc::error << what << " : (max/dataSize) = (" << storageA.getDataSize() << "/" << entryA.size() << ")"
                 << kqntc::notify;
    return false;
  }
  return storageA.add(metadataA, entryA.data(), static_cast<unsigned>(entryA.size()));
}

// Builds the entry as a block count followed by the blocks. Two blocks that take 100 and 200 bytes
// themselves give 4 + 28 + 100 + 28 + 200 = 360 bytes. The three lists share one index, so lists
// of different length are refused before anything is written.
bool TemplateMatcherMultipass_TemplateContainer::addTemplateBlocksToDisk(
    const std::string& storageIdA, const wtidy::IdentityMetadata& metadataA,
    const std::vector<wtidy::BioMetricTriple>& triplesA, const std::vector<const wtidy::TemplateBlockImp*>& blocksA,
    const std::vector<KQuint128>& sampleIdsA, bool, ThreadStruct*) {
  if (triplesA.size() != blocksA.size() || triplesA.size() != sampleIdsA.size()) {
    kqntc::error << "addTemplateBlocksToDisk - internal size error." << kqntc::notify;
    return false;
  }
  if (triplesA.empty()) return true;
  wtidy::MultipassFileIO* storage = getFidFileById(storageIdA);
  if (storage == nullptr) {
    kqntc::error << "addIdRecord - internal multipassFileIOPtrL was not created." << kqntc::notify;
    return false;
  }
  std::ostringstream entry;
  wtidy::detail::LittleEndianWriter writer(entry);
  writer.u32(static_cast<KQuint32>(triplesA.size()));
  for (std::size_t i = 0; i < triplesA.size(); ++i) writeBlock(writer, entry, triplesA[i], sampleIdsA[i], *blocksA[i]);
  return writeEntry(*storage, metadataA, entry.str(), nullptr, triplesA.front().algorithm);
}

// Spreads the blocks over the storages their triples are configured for; a triple without a disk
// storage is left out without an error. If one storage refuses its entry, those written before it
// are cleared again and the result is false.
bool TemplateMatcherMultipass_TemplateContainer::addTemplateBlocksToDisk(const wtidy::IdentityMetadata& metadataA,
                                                                         const BlockMap& blocksA, bool,
                                                                         ThreadStruct*) {
  if (blocksA.empty()) return true;
  // The groups point into blocksA, which is not changed during the call.
  std::map<std::string, std::vector<const BlockMap::value_type*>> groups;
  for (const auto& item : blocksA) {
    const auto found = diskTripleMapM.find(item.first);
    if (found != diskTripleMapM.end() && getFidFileById(found->second) != nullptr) groups[found->second].push_back(&item);
  }
  std::vector<wtidy::MultipassFileIO*> written;
  bool failed = false;
  for (const auto& [storageId, items] : groups) {
    wtidy::MultipassFileIO& storage = *getFidFileById(storageId);
    std::ostringstream entry;
    wtidy::detail::LittleEndianWriter writer(entry);
    KQuint32 count = 0;
    // Counts blocks, not triples: a triple with two blocks and another with one give 3. A reader
    // needs this number to know how many blocks follow.
    for (const auto* item : items) count += static_cast<KQuint32>(item->second.size());
    writer.u32(count);
    for (const auto* item : items) {
      for (const auto& [block, sampleId] : item->second) writeBlock(writer, entry, item->first, sampleId, *block);
    }
    if (!writeEntry(storage, metadataA, entry.str(), "Data size of combined templates is greater than MAX_TEMPLATE_SIZE",
                    items.front()->first.algorithm)) {
      failed = true;
      break;
    }
    written.push_back(&storage);
  }
  if (!failed) return true;
  for (wtidy::MultipassFileIO* storage : written) {
    if (!storage->clear(metadataA.key())) {
      kqntc::error << "MultipassFileIO::clear failed for a record with " << keyLines(metadataA.key()) << kqntc::notify;
    }
  }
  return false;
}

// Takes back what the enrolment noted: the memory entries, then the storages from the last written
// to the first, then the key. The key goes last because restoring an old entry still needs its
// metadata. A step that returns false is logged and the next ones still run.
void TemplateMatcherMultipass_TemplateContainer::rollback(Enrolment& enrolmentA) {
  // Removes from the end of the stage, which hits this record's entries only if nothing else was
  // added to the stage in between.
  for (auto& [stage, count] : enrolmentA.stageAdds) stage->destroyLastEntries(count);
  for (auto written = enrolmentA.storagesWritten.rbegin(); written != enrolmentA.storagesWritten.rend(); ++written) {
    wtidy::MultipassFileIO& storage = *written->first;
    bool restored = storage.clear(enrolmentA.key);
    // An empty text means that the storage held no entry for the key before, so clearing is
    // enough.
    if (restored && !written->second.empty()) {
      restored = writeEntry(storage, *enrolmentA.metadata, written->second, nullptr, wtidy::unknownAlgorithm);
    }
    if (!restored) kqntc::error << "addIdRecord - unabled to rollback addIdRecord" << kqntc::notify;
  }
  if (enrolmentA.keyCreated && !metadataContainerM->removeIdRecordKey(enrolmentA.key)) {
    kqntc::error << "addIdRecord - unabled to rollback addIdRecordKey" << kqntc::notify;
  }
}

// Removal.

bool TemplateMatcherMultipass_TemplateContainer::destroyIdRecord(const wtidy::IdRecordKey& keyA) {
  // Goes on after a failure, so that as much as possible is removed. The result is true only if
  // every stage and every storage succeeded.
  bool removed = true;
  for (auto& [triple, stage] : stageMapM) {
    if (stage->destroyIdRecord(keyA)) continue;
    removed = false;
    kqntc::error << "destroyIdRecord - failed to destroy IdRecord from a memory stage" << keyLines(keyA) << "\n"
                 << kqntc::notify;
  }
  for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
    if (storage->clear(keyA)) continue;
    removed = false;
    kqntc::error << "destroyIdRecord - failed to clear IdRecord from a FID file" << keyLines(keyA) << "\n"
                 << kqntc::notify;
  }
  return removed;
}

// Returns true if at least one record of the person went completely. With three keys of which the
// second fails, the result is true, while endRemoval is told that the removal is not complete.
bool TemplateMatcherMultipass_TemplateContainer::destroyIdRecords(KQuint64 personIdA) {
  const std::vector<wtidy::IdRecordKey> keys = metadataContainerM->getIdRecordKeysByPid(personIdA);
  if (keys.empty()) return false;
  // Recorded before the first template goes, so that a stop half way leaves a list to finish from.
  beginRemoval(keys);
  bool any = false;
  bool all = true;
  for (const wtidy::IdRecordKey& key : keys) {
    // The key goes only after its templates did.
    const bool removed = destroyIdRecord(key) && metadataContainerM->removeIdRecordKey(key);
    any = removed || any;
    all = removed && all;
  }
  endRemoval(keys, all);
  return any;
}

void TemplateMatcherMultipass_TemplateContainer::beginRemoval(const std::vector<wtidy::IdRecordKey>& keysA) {
  if (!writeToHarddisk()) return;
  // Earlier removals that are still open are written along with the new keys, so they do not drop
  // out of the record.
  std::vector<wtidy::IdRecordKey> recorded = unfinishedRemovalsM;
  recorded.insert(recorded.end(), keysA.begin(), keysA.end());
  RemovalIntent(storageFolderM).record(recorded);
}

void TemplateMatcherMultipass_TemplateContainer::endRemoval(const std::vector<wtidy::IdRecordKey>& keysA,
                                                            bool completedA) {
  if (!writeToHarddisk()) return;
  if (!completedA) {
    // The record on disk stays as beginRemoval wrote it. All keys of the call are remembered, also
    // those that did go, since finishInterruptedRemoval copes with keys that are no longer there.
    unfinishedRemovalsM.insert(unfinishedRemovalsM.end(), keysA.begin(), keysA.end());
    return;
  }
  const RemovalIntent intent(storageFolderM);
  if (unfinishedRemovalsM.empty()) {
    intent.clear();
  } else {
    // Narrows the record to the older removals that are still open.
    intent.record(unfinishedRemovalsM);
  }
}

// Repeats each recorded removal from its start. The record is cleared only after the last key, so
// an exception on the way leaves it in place for the next attempt.
void TemplateMatcherMultipass_TemplateContainer::finishInterruptedRemoval(bool removeKeysA) {
  const RemovalIntent intent(storageFolderM);
  const std::optional<std::vector<wtidy::IdRecordKey>> keys = intent.pending();
  // No value means that the record is unreadable, which is different from an empty one. Taking it
  // for empty would forget a half finished removal.
  if (!keys) kqxcp::throwError("The removal record " + intent.path() + " cannot be read", revisionC);
  if (keys->empty()) return;
  for (const wtidy::IdRecordKey& key : *keys) {
    // Stages and storages without the key count as done.
    for (auto& [triple, stage] : stageMapM) std::ignore = stage->destroyIdRecord(key);
    for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
      if (!storage->clear(key))
        kqxcp::throwError("Cannot finish an interrupted removal in storage " + storageId, revisionC);
    }
    // The key may have gone before the interruption, so it is looked up first and its absence is
    // no error.
    if (removeKeysA && metadataContainerM->getMetaDataByIdRecordKey(key) != nullptr &&
        !metadataContainerM->removeIdRecordKey(key)) {
      kqxcp::throwError("Cannot finish an interrupted removal of a metadata key", revisionC);
    }
  }
  intent.clear();
  unfinishedRemovalsM.clear();
}

std::vector<wtidy::IdRecordKey> TemplateMatcherMultipass_TemplateContainer::removeKeysWithoutStoredTemplates() {
  // Without storages every key would look unstored and be removed.
  if (multipassFileIOPtrMapM.empty()) return {};
  std::vector<wtidy::IdRecordKey> keys;
  for (const wtidy::IdentityMetadata* metadata : metadataContainerM->getInternalMetadataVector()) {
    bool stored = false;
    for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
      // One storage that holds the key is enough; once one is found, the others are not asked.
      stored = stored || storage->holds(metadata->key());
    }
    if (!stored) keys.push_back(metadata->key());
  }
  // Removal has its own loop, since taking keys out of the container while walking its vector
  // would disturb the walk.
  for (const wtidy::IdRecordKey& key : keys) {
    for (auto& [triple, stage] : stageMapM) std::ignore = stage->destroyIdRecord(key);
    if (!metadataContainerM->removeIdRecordKey(key)) {
      kqxcp::throwError("Cannot remove the metadata key of person " + std::to_string(key.personId()) +
                            ", transaction " + std::to_string(key.transactionId()) +
                            ", which has no template in any storage",
                        revisionC);
    }
  }
  return keys;
}

// Looks for templates in memory or an entry on disk that can be read, and only reports the keys
// that have neither; it removes nothing.
std::vector<wtidy::IdRecordKey> TemplateMatcherMultipass_TemplateContainer::keysWithoutTemplates() {
  std::vector<wtidy::IdRecordKey> keys;
  for (const wtidy::IdentityMetadata* metadata : metadataContainerM->getInternalMetadataVector()) {
    bool found = false;
    for (const auto& [triple, stage] : stageMapM) {
      // getTemplates hands out copies that the caller owns, so each one is deleted here.
      for (wtidy::TemplateImp* copy : stage->getTemplates(metadata->key())) {
        found = true;
        delete copy;
      }
    }
    for (const auto& [storageId, storage] : multipassFileIOPtrMapM) {
      wtidy::detail::ParsedBlocks parsed;
      // Once something was found the storage is not read, which saves loading and parsing the
      // entry.
      found = found || readTemplateBlocks(metadata->key(), *storage, parsed.triples, parsed.blocks, parsed.sampleIds);
    }
    if (!found) keys.push_back(metadata->key());
  }
  return keys;
}

// Reading records back.

wtidy::IdRecordImp* TemplateMatcherMultipass_TemplateContainer::getIdRecord(const wtidy::IdRecordKey& keyA, bool) {
  // Collects blocks from the storages first and then from the memory stages. A triple the result
  // already has is not taken again, so what lies on disk wins over memory. Blocks of fva are left
  // out on both ways.
  std::unique_ptr<wtidy::IdRecordImp> result;
  // Takes over partA: the first part becomes the result, later ones are merged into it and
  // deleted.
  const auto mergeIn = [&](wtidy::IdRecordImp* partA) {
    if (!result) {
      result.reset(partA);
    } else {
      result->merge(partA);
      delete partA;
    }
  };
  for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
    wtidy::detail::ParsedBlocks parsed;
    if (!readTemplateBlocks(keyA, *storage, parsed.triples, parsed.blocks, parsed.sampleIds)) continue;
    for (std::size_t i = 0; i < parsed.blocks.size(); ++i) {
      const wtidy::BioMetricTriple& triple = parsed.triples[i];
      if (parsed.blocks[i] == nullptr || triple.algorithm == wtidy::fva) continue;
      if (result && result->hasTemplateBlock(triple)) continue;
      auto part = std::make_unique<wtidy::IdRecordImp>();
      part->addTemplateBlock(parsed.blocks[i], triple.modality, triple.instance, parsed.sampleIds[i]);
      // The new part holds the block now, so the pointer is taken out of the parsed list to leave
      // it with one owner.
      parsed.blocks[i] = nullptr;
      mergeIn(part.release());
    }
  }
  for (auto& [triple, stage] : stageMapM) {
    if (triple.algorithm == wtidy::fva || (result && result->hasTemplateBlock(triple))) continue;
    const std::vector<wtidy::TemplateImp*> templates = stage->getTemplates(keyA);
    if (templates.empty()) continue;
    auto part = std::make_unique<wtidy::IdRecordImp>();
    for (wtidy::TemplateImp* created : templates) {
      part->addTemplate(created, triple.modality, triple.instance);
      delete created;
    }
    mergeIn(part.release());
  }
  // The caller gets a record to own even if no template was found; it then carries the key and, if
  // the metadata has one, the sId.
  if (!result) result = std::make_unique<wtidy::IdRecordImp>();
  result->setIdRecordKey(keyA);
  const wtidy::IdentityMetadata* metadata =
      metadataContainerM != nullptr ? metadataContainerM->getMetaDataByIdRecordKey(keyA) : nullptr;
  if (metadata != nullptr && metadata->sId() != nullptr) {
    result->setSId(metadata->sId(), static_cast<unsigned short>(metadataContainerM->sidSize()));
  }
  return result.release();
}

// Adds the checksums of the storages to that of the metadata file. After each storage the sum is
// brought back to 16 bits; without storages the metadata checksum is returned as it is.
unsigned TemplateMatcherMultipass_TemplateContainer::getMasterChecksum() {
  unsigned sum = metadataContainerM != nullptr ? metadataContainerM->getMetaDataFileChecksum() : 0;
  for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
    // Pending writes have to reach the files before a checksum over them is asked for.
    storage->writeCacheToDisk();
    const unsigned value = storage->getMultiFileChecksum();
    // Both halves of the value are added, and the carry is then folded back in. A sum of 0xFFF0
    // and a value of 0x00010020 give 0xFFF0 + 0x0020 + 0x0001 = 0x10011, which folds to 0x0012.
    sum += (value & 0xFFFFu) + (value >> 16);
    while (sum > 0xFFFFu) sum = (sum & 0xFFFFu) + (sum >> 16);
  }
  return sum;
}

void TemplateMatcherMultipass_TemplateContainer::dump(std::ostream& outA) const {
  outA << "****** Memory ****** " << '\n' << " - reserved for : " << reserveNumberOfTemplates << '\n';
  for (const auto& [triple, stage] : stageMapM) {
    outA << "   - " << Types::bioTriple2Text(triple) << '\n';
    stage->dump(outA);
  }
}

// Reload stages.

GalleryEntryData TemplateMatcherMultipass_TemplateContainer::getGalleryTemplates(
    const wtidy::BioMetricTriple& tripleA, unsigned slotA, std::map<wtidy::Algorithm, EngineList>& enginesA, bool) {
  // The at call throws for a slot that init did not create. For a disk triple this step may load
  // from disk first.
  TemplateMatcherMultipass_Stage* stage =
      getTemplateMatcherStage(tripleA, containerThreadStructsM.at(slotA), enginesA, false);
  if (stage == nullptr) {
    kqxcp::throwCodedError("No storage specified for " + Types::bioTriple2Text(tripleA), revisionC,
                           static_cast<unsigned>(-1));
  }
  return stage->getGalleryEntries();
}

// Finds the stage for a triple: memory first, then the slot's reload stage, which is filled at its
// first use unless noReloadA is set. Null means that there is no stage for the triple.
TemplateMatcherMultipass_Stage* TemplateMatcherMultipass_TemplateContainer::getTemplateMatcherStage(
    wtidy::BioMetricTriple tripleA, ContainerThreadStruct& slotA, std::map<wtidy::Algorithm, EngineList>& enginesA,
    bool noReloadA) {
  // Both variants are searched against the rqf templates. The triple is taken by value, so this
  // change stays inside the call.
  if (tripleA.modality == wtidy::fingerprint && (tripleA.algorithm == wtidy::rqf360 || tripleA.algorithm == wtidy::rqfi)) {
    tripleA.algorithm = wtidy::rqf;
  }
  if (memoryTripleMapM.count(tripleA) != 0) return getStage(stageMapM, tripleA);
  if (diskTripleMapM.count(tripleA) == 0) return nullptr;
  ReloadStagesStruct* entry = getStage(slotA.reloadStagesM, tripleA);
  if (entry == nullptr) return nullptr;
  // A reload goes through whole entries and fills the stage of each triple found in them, so a
  // sibling triple of the same storage may already be loaded when it is asked for.
  if (!entry->loaded && !noReloadA) reloadAndAddToGallery(tripleA, slotA, enginesA);
  return entry->reloadStage.get();
}

// Loads templates from the storage of tripleA into the slot's reload stages. The person mask
// decides how much: at -1 or below the storage loads without a selection, otherwise only persons
// picked for this slot are read, one entry at a time. The selective way returns the number of
// templates added.
int TemplateMatcherMultipass_TemplateContainer::reloadAndAddToGallery(const wtidy::BioMetricTriple& tripleA,
                                                                      ContainerThreadStruct& slotA,
                                                                      std::map<wtidy::Algorithm, EngineList>&) {
  wtidy::MultipassFileIO* storage = getFidFileByBioTriple(tripleA);
  if (storage == nullptr) {
    kqntc::error << "Templates are not on disk. (multipassFileIOPtrMapM empty)" << Types::bioTriple2Text(tripleA)
                 << kqntc::notify;
    return 0;
  }
  const int selectivity = metadataContainerM->usePersonMask(slotA.threadIndex);
  if (selectivity <= -1) return storage->recoverDataAndAddEx(slotA.reloadStagesM);
  const bool useFilter = metadataContainerM->useFilterScores(slotA.threadIndex);
  storage->writeCacheToDisk();
  // Unless the configuration allows it, caching is off while selected persons are read. Each way
  // out from here, the two handlers included, turns it on again, so a new exit has to do the same.
  if (!enableCachingForSelectedCases) storage->enableCachingForDataFidFiles(false);
  int added = 0;
  try {
    for (const wtidy::IdentityMetadata* metadata : metadataContainerM->getInternalMetadataVector()) {
      // With filter scores in use a person is taken by its filter result at the given selectivity,
      // otherwise by its selected flag for the slot.
      const bool taken = useFilter ? metadata->getFilterSelectedAsResult(slotA.threadIndex, 0, selectivity)
                                   : metadata->selected(slotA.threadIndex);
      if (!taken) continue;
      wtidy::detail::ParsedBlocks parsed;
      if (!readTemplateBlocks(metadata->key(), *storage, parsed.triples, parsed.blocks, parsed.sampleIds)) continue;
      for (std::size_t i = 0; i < parsed.blocks.size(); ++i) {
        ReloadStagesStruct* entry = getStage(slotA.reloadStagesM, parsed.triples[i]);
        // An entry can hold triples for which the slot has no reload stage; those blocks are
        // passed over.
        if (parsed.blocks[i] == nullptr || entry == nullptr || !entry->reloadStage) continue;
        entry->loaded = true;
        entry->reloadStage->add(parsed.blocks[i], metadata, parsed.sampleIds[i]);
        ++added;
      }
    }
  } catch (const kqxcp::Exception& e) {
    storage->enableCachingForDataFidFiles(true);
    kqxcp::throwCodedError("kqxcp at reload templates. Number of templates added: " + std::to_string(added) + ": " +
                               (e.getMessage() ? e.getMessage() : ""),
                           revisionC, static_cast<unsigned>(-1));
  } catch (...) {
    storage->enableCachingForDataFidFiles(true);
    kqxcp::throwCodedError("unknown exc at reload templates", revisionC, static_cast<unsigned>(-1));
  }
  storage->enableCachingForDataFidFiles(true);
  return added;
}

// Reads one record's entry and parses it into three lists with a common index. The blocks are
// created by the parsing, and the callers here keep them in a ParsedBlocks. On false nothing was
// parsed.
bool TemplateMatcherMultipass_TemplateContainer::readTemplateBlocks(const wtidy::IdRecordKey& keyA,
                                                                    wtidy::MultipassFileIO& storageA,
                                                                    std::vector<wtidy::BioMetricTriple>& triplesA,
                                                                    std::vector<wtidy::TemplateBlockImp*>& blocksA,
                                                                    std::vector<KQuint128>& sampleIdsA) {
  std::string buffer(storageA.getDataSize(), '\0');
  if (!storageA.read(keyA, buffer.data(), false)) {
    if (kqutl::CorvanaInformation::debugLevelS >= 5) {
      kqntc::warning << "Read from fid file failed. Returns false." << "Line:" << __LINE__ << kqntc::notify;
    }
    return false;
  }
  std::istringstream stream(buffer);
  wtidy::MultipassFileIO::readTemplateBlocksFromFidFileBlock(stream, triplesA, blocksA, sampleIdsA);
  return true;
}

// Empties the memory stages and the reload stages of every slot; files and keys are not touched.
void TemplateMatcherMultipass_TemplateContainer::clearStages() {
  for (auto& [triple, stage] : stageMapM) stage->clear();
  for (ContainerThreadStruct& slot : containerThreadStructsM) clearPreloadedStages(slot);
}

void TemplateMatcherMultipass_TemplateContainer::clearPreloadedStages(unsigned slotA) {
  // A slot number out of range is ignored, unlike in getGalleryTemplates, where it throws.
  if (slotA < containerThreadStructsM.size()) clearPreloadedStages(containerThreadStructsM[slotA]);
}

void TemplateMatcherMultipass_TemplateContainer::clearPreloadedStages(ContainerThreadStruct& slotA) {
  for (auto& [triple, entry] : slotA.reloadStagesM) {
    if (entry.reloadStage) entry.reloadStage->clear();
    // Without this reset the emptied stage would pass for a loaded one, and the next search would
    // find no templates instead of reading them again.
    entry.loaded = false;
  }
}

void TemplateMatcherMultipass_TemplateContainer::destroyPreloadedStages(unsigned slotA) {
  if (slotA < containerThreadStructsM.size()) destroyPreloadedStages(containerThreadStructsM[slotA]);
}

void TemplateMatcherMultipass_TemplateContainer::destroyPreloadedStages(ContainerThreadStruct& slotA) {
  // Frees the stages but keeps their map entries, which is why clearPreloadedStages and
  // reloadAndAddToGallery test reloadStage for null.
  for (auto& [triple, entry] : slotA.reloadStagesM) entry.reloadStage.reset();
}

// Null stands for an unknown triple. The lookup by find adds nothing to the map, as operator[]
// would.
ReloadStagesStruct* TemplateMatcherMultipass_TemplateContainer::getStage(ReloadStageMap& reloadA,
                                                                         const wtidy::BioMetricTriple& tripleA) {
  const auto found = reloadA.find(tripleA);
  return found != reloadA.end() ? &found->second : nullptr;
}

TemplateMatcherMultipass_Stage* TemplateMatcherMultipass_TemplateContainer::getStage(
    const StageMap& stagesA, const wtidy::BioMetricTriple& tripleA) {
  const auto found = stagesA.find(tripleA);
  return found != stagesA.end() ? found->second.get() : nullptr;
}

// Recovery.

unsigned TemplateMatcherMultipass_TemplateContainer::recoverGallery(unsigned) {
  kqutl::PerfCount watch;
  watch.restart();
  // The order within a storage matters: the key offsets are read first, then records without
  // metadata are dropped, and only then are templates loaded, so that none is loaded for a person
  // the metadata does not know.
  for (auto& [storageId, storage] : multipassFileIOPtrMapM) {
    storage->readIdRecKeyToBlobOffsetMap("", *metadataContainerM);
    storage->removeRecordsUnknownToMetadata();
    if (kqutl::CorvanaInformation::debugLevelS >= 1) {
      kqntc::debug << "read ids from (" << storageId << ") time:" << watch.elapsedSec() << kqntc::notify;
      watch.restart();
    }
    std::map<wtidy::BioMetricTriple, TemplateMatcherMultipass_Stage*> stages;
    const wtidy::BioMetricTriple* firstInMemory = nullptr;
    for (const wtidy::BioMetricTriple& triple : storageTripleMapM[storageId]) {
      // One triple with a memory stage is enough to load the storage; without one its templates
      // stay on disk until a search reloads them. The pointer leads into the vector held by
      // storageTripleMapM, which does not change here, and also names the triple in the log line.
      if (getStage(stageMapM, triple) != nullptr && firstInMemory == nullptr) firstInMemory = &triple;
    }
    if (firstInMemory == nullptr) continue;
    // All memory stages are offered, not just those configured for this storage.
    for (const auto& [triple, stage] : stageMapM) stages[triple] = stage.get();
    storage->recoverDataAndAdd(stages);
    // A record whose entry is damaged or holds a block that does not read is
    // compared by no stage: it is kept for the matcher to take out of the
    // gallery, so that the count is what a search compares.
    for (const wtidy::IdRecordKey& key : storage->takeUnreadableRecords()) {
      // A record that fails in two storages is listed once.
      if (std::find(unloadedRecordsM.begin(), unloadedRecordsM.end(), key) == unloadedRecordsM.end())
        unloadedRecordsM.push_back(key);
    }
    if (kqutl::CorvanaInformation::debugLevelS >= 1) {
      kqntc::debug << " - Push templates to memory ( file:" << storageId
                   << ", biometric: " << Types::bioTriple2Text(*firstInMemory) << " ) time : " << watch.elapsedSec()
                   << " s " << kqntc::notify;
      watch.restart();
    }
  }
  // The result is 0 in all cases; records that did not load are kept in unloadedRecordsM.
  return 0;
}

bool TemplateMatcherMultipass_TemplateContainer::templateCachePresent() const {
  // Looks for the metadata file alone; whether template files exist is not tested.
  return FileManager::exists((storageFolderM + "/metaData.dat").c_str());
}

// Lookups.

unsigned TemplateMatcherMultipass_TemplateContainer::numberOfTemplates(const wtidy::BioMetricTriple& tripleA) const {
  // Counts memory stages only, so a triple kept just on disk gives 0.
  const TemplateMatcherMultipass_Stage* stage = getStage(stageMapM, tripleA);
  return stage != nullptr ? stage->numberOfTemplates() : 0;
}

std::set<wtidy::Modality> TemplateMatcherMultipass_TemplateContainer::modalities() const {
  std::set<wtidy::Modality> kept;
  // Memory and disk triples are taken together, and a modality named in both appears once.
  for (const auto* triples : {&memoryTripleMapM, &diskTripleMapM})
    for (const auto& entry : *triples) kept.insert(entry.first.modality);
  return kept;
}

void TemplateMatcherMultipass_TemplateContainer::reserveSpaceForUniqueMetaDataContainer() {
  // Does nothing while no metadata container is linked.
  if (metadataContainerM != nullptr) metadataContainerM->reserve(reserveNumberOfTemplates);
}

// Returns null for an id without a file object. The map keeps the ownership, so callers must not
// delete the result.
wtidy::MultipassFileIO* TemplateMatcherMultipass_TemplateContainer::getFidFileById(const std::string& storageIdA) const {
  const auto found = multipassFileIOPtrMapM.find(storageIdA);
  return found != multipassFileIOPtrMapM.end() ? found->second.get() : nullptr;
}

wtidy::MultipassFileIO* TemplateMatcherMultipass_TemplateContainer::getFidFileByBioTriple(
    const wtidy::BioMetricTriple& tripleA) const {
  // Goes from the triple to the storage id and from there to the file object; null if either is
  // missing.
  const auto found = diskTripleMapM.find(tripleA);
  return found != diskTripleMapM.end() ? getFidFileById(found->second) : nullptr;
}

bool TemplateMatcherMultipass_TemplateContainer::hasBioMetricTriple(
    const std::map<wtidy::BioMetricTriple, std::string>& mapA, const wtidy::BioMetricTriple& tripleA) {
  return mapA.count(tripleA) != 0;
}

}  // namespace wtcva
