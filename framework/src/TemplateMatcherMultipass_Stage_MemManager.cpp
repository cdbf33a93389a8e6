/*
 * Keeps the gallery templates of one modality, instance and algorithm in slots of equal size, with
 * an entry list that points into them. The checked add paths meet in addGalleryPart, which settles
 * slot size and symmetry, and go on to addSlot, which fills the slot, undoes the iris transform
 * there if asked and appends the entry. Slot i belongs to entry i, and removal keeps this by
 * moving the last entry into the gap. The entry list gets its full capacity before the first
 * entry, since the sorted id list holds pointers into it.
 */
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"

#include "FrameworkError.h"
#include "PagePopulator.h"
#include "StageMemoryChunks.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "CvaFinger/CldFinger.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/StoredGalleryPart.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateBlockReader.h"
#include "iris/IrisMatchEngine.h"

#include <algorithm>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* addC = "wtcva::TemplateMatcherMultipass_Stage_MemManager::add";

using kqutl::CorvanaInformation;

// Rounds up to a multiple of 16: 33 gives 48, and 48 stays 48.
unsigned memManagerRoundUp16(unsigned sizeA) { return (sizeA + 15u) & ~15u; }

// Runs an addition; any failure leaves as one exception of add.
template <class Adding>
void addReportingFailure(Adding addingA) {
  try {
    addingA();
  } catch (const wtidy::UnreadableTemplate&) {
    // Passed on unchanged, so that callers can tell a template that does not read from other
    // failures; the handlers below would turn it into a general exception.
    throw;
  } catch (const kqxcp::Exception& caught) {
    // The caught message goes into the new text, and a null message counts as empty.
    kqxcp::throwError(
        std::string("Catched kqxcp::Exception: ( ") + ")" + (caught.getMessage() ? caught.getMessage() : ""), revisionC,
        kqxcp::knownAs(addC));
  } catch (...) {
    kqxcp::throwError(std::string("Catched unknown exception ( ") + ")", revisionC, kqxcp::knownAs(addC));
  }
}

// The finger module's prepared form of an rqm template, so that matching
// does not decode it again; none when the module keeps none or cannot be
// made. A template the module refuses does not read: loading it stops.
std::shared_ptr<const wtfpt::PreparedRqMGallery> preparedRqM(const unsigned char* dataA, unsigned sizeA) {
  // Two try blocks keep the cases apart: a missing module costs just the prepared form, while a
  // refused template throws UnreadableTemplate, which addReportingFailure lets through.
  std::shared_ptr<wtfpt::FingerModule> module;
  try {
    module = wtfpt::registeredFingerModule();
  } catch (const std::exception& e) {
    if (CorvanaInformation::debugLevelS > 4) kqntc::debug << "rqm template kept unprepared: " << e.what() << kqntc::notify;
    return nullptr;
  }
  try {
    return module->prepareRqMGallery(dataA, sizeA);
  } catch (const std::exception& e) {
    throw wtidy::UnreadableTemplate("its rqm gallery part of " + std::to_string(sizeA) + " bytes does not read (" +
                                    e.what() + ")");
  }
}

// A result of 0 leaves the size open, and addGalleryPart then takes it from the first template.
// The algorithms named here have a fixed slot from the start, so a short first template does not
// limit the later ones.
unsigned initialSlotSize(wtidy::Algorithm algorithmA) {
  switch (algorithmA) {
    case wtidy::sta:
      return 4096;
    case wtidy::rqf:
    case wtidy::rqm:
      return memManagerRoundUp16(wtidy::getMatchingDecoratorSize(algorithmA));
    default:
      return 0;
  }
}
}  // namespace

namespace wtcva {

TemplateMatcherMultipass_Stage_MemManager::TemplateMatcherMultipass_Stage_MemManager(wtidy::Modality modalityA,
                                                                                     wtidy::Instance instanceA,
                                                                                     wtidy::Algorithm algorithmA,
                                                                                     unsigned maxNumberOfTemplatesA)
    : TemplateMatcherMultipass_Stage(modalityA, instanceA, algorithmA, maxNumberOfTemplatesA),
      memoryArrayVecM(std::make_unique<StageMemoryChunks>()) {
  dataSizeM = initialSlotSize(algorithmA);
  memoryArrayVecM->setSlotSize(dataSizeM);
  // The engine is made and initialised once per stage, and only for this algorithm; in other
  // stages the pointer stays null.
  if (algorithmA == wtidy::cldIrisHalvekSdk) {
    irisMatchEngineM = std::make_unique<kqegm::IrisMatchEngine>();
    irisMatchEngineM->init();
  }
}

TemplateMatcherMultipass_Stage_MemManager::~TemplateMatcherMultipass_Stage_MemManager() {
  // The qualified name ties the call to this class's clear, which is also where a virtual call
  // would end during destruction.
  TemplateMatcherMultipass_Stage_MemManager::clear();
}

// Both parameters are ignored; the call just takes the chunk limit from the configuration. The
// constructor does not do this, so whoever creates a stage has to call init for the limit to
// apply.
void TemplateMatcherMultipass_Stage_MemManager::init(const char*, const unsigned&) {
  memoryArrayVecM->setMaxChunkSize(static_cast<unsigned>(
      CorvanaInformation::getIntFromConfigFile("TEMPLATE_MATCHING_MULTIPASS", "maxMemoryChunkSize")));
}

std::string TemplateMatcherMultipass_Stage_MemManager::tripleText(const char* separatorA) const {
  return wtidy::Types::modality2Text(modalityM) + separatorA + wtidy::Types::instance2Text(instanceM) + separatorA +
         wtidy::Types::algorithm2Text(algorithmM);
}

void TemplateMatcherMultipass_Stage_MemManager::add(const wtidy::TemplateBlockImp* blockA,
                                                    const wtidy::IdentityMetadata* metadataA, KQuint128 sampleIdA) {
  addReportingFailure([&] { validatedAdd(blockA, metadataA, sampleIdA); });
}

// An iris code of algorithm version 1 is untransformed as a whole block in validatedAdd. A stored
// part comes without its block, so such a part is turned down. Callers can ask beforehand;
// addStoredGallery asks again and throws.
bool TemplateMatcherMultipass_Stage_MemManager::takesStoredGallery(const wtidy::StoredGalleryPart& partA) const {
  return algorithmM != wtidy::cldIrisHalvekSdk || partA.algorithmVersion != 1;
}

void TemplateMatcherMultipass_Stage_MemManager::addStoredGallery(const wtidy::StoredGalleryPart& partA,
                                                                 const wtidy::IdentityMetadata* metadataA,
                                                                 KQuint128 sampleIdA) {
  // Takes the same route as a block, but from stored bytes: after its own checks it joins
  // validatedAdd's path in addGalleryPart.
  addReportingFailure([&] {
    const int debugLevel = CorvanaInformation::debugLevelS;
    if (debugLevel > 4) kqntc::debug << "add " << " /" << tripleText(" / ") << kqntc::notify;
    if (metadataA == nullptr) {
      kqntc::error << "add - invalid input parameter(s)" << kqntc::notify;
      kqxcp::throwError("add - invalid input parameter(s)", revisionC, kqxcp::knownAs(addC));
    }
    if (!takesStoredGallery(partA))
      kqxcp::throwError("an iris code of algorithm version 1 needs its block", revisionC, kqxcp::knownAs(addC));
    if (debugLevel > 6) kqntc::debug << "stageMatchEngineVecA.at(0)->extractRawData " << kqntc::notify;
    addGalleryPart(partA.data, partA.size, partA.symmetric, algorithmM == wtidy::cldIrisHalvekSdk, metadataA,
                   sampleIdA);
  });
}

// Checks the pointers and settles how the template is untransformed: an iris code of version 1 as
// a block before it is stored, other iris versions in the slot afterwards, other algorithms not at
// all.
void TemplateMatcherMultipass_Stage_MemManager::validatedAdd(const wtidy::TemplateBlockImp* blockA,
                                                             const wtidy::IdentityMetadata* metadataA,
                                                             KQuint128 sampleIdA) {
  const int debugLevel = CorvanaInformation::debugLevelS;
  if (debugLevel > 4) kqntc::debug << "add " << " /" << tripleText(" / ") << kqntc::notify;
  if (blockA == nullptr) {
    kqntc::warning << "add input pointer is null > templateBlockPtrA" << " ( " << tripleText(" / ") << " ) "
                   << kqntc::notify;
  }
  if (blockA == nullptr || metadataA == nullptr) {
    kqntc::error << "add - invalid input parameter(s)" << kqntc::notify;
    kqxcp::throwError("add - invalid input parameter(s)", revisionC, kqxcp::knownAs(addC));
  }
  if (debugLevel > 6) kqntc::debug << "stageMatchEngineVecA.at(0)->extractRawData " << kqntc::notify;
  if (algorithmM == wtidy::cldIrisHalvekSdk && blockA->algorithmVersion() == 1) {
    // The untransformed block is a temporary owned here and has to live until addGalleryPart
    // returns. The false passed along keeps the slot from being untransformed a second time.
    std::unique_ptr<const wtidy::TemplateBlockImp> untransformed(
        wtidy::TemplateBlockIrisDecorator::untransformIrisCode(blockA));
    addGalleryPart(untransformed->galleryDataPtr(), untransformed->gallerySize(), untransformed->isSymmetric(), false,
                   metadataA, sampleIdA);
    return;
  }
  addGalleryPart(blockA->galleryDataPtr(), blockA->gallerySize(), blockA->isSymmetric(),
                 algorithmM == wtidy::cldIrisHalvekSdk, metadataA, sampleIdA);
}

// Checks one gallery part against what the stage already holds and then stores it. The first part
// sets the terms for the later ones: its symmetry flag and, if the slot size is still open, its
// size.
void TemplateMatcherMultipass_Stage_MemManager::addGalleryPart(const unsigned char* dataA, unsigned sizeA,
                                                               bool symmetricA, bool untransformA,
                                                               const wtidy::IdentityMetadata* metadataA,
                                                               KQuint128 sampleIdA) {
  const int debugLevel = CorvanaInformation::debugLevelS;
  const unsigned char* data = dataA;
  unsigned size = sizeA;
  bool symmetric = symmetricA;
  // The transform is undone in the slot (it cannot fail); the untransformed
  // code would not be symmetric.
  if (untransformA) symmetric = false;
  if (size == 0 || data == nullptr)
    kqxcp::throwError("template has no gallery data ( " + tripleText("/") + ")", revisionC, kqxcp::knownAs(addC));
  if (debugLevel > 5) {
    kqntc::debug << "stageMatchEngineVecA.at(0)->extractRawData done \n" << kqntc::notify;
    kqntc::debug << "dataSizeL / dataSizeM : ( " << size << " / " << dataSizeM << " ) " << kqntc::notify;
  }
  if (dataSizeM == 0) {
    // A first template of 1050 bytes gives slots of 1056, so a later one of 1056 bytes fits and
    // one of 1060 is refused below.
    dataSizeM = memManagerRoundUp16(size);
    memoryArrayVecM->setSlotSize(dataSizeM);
  }
  // The flag is kept once for the stage and not per entry, so templates with different flags
  // cannot share a stage.
  if (!galleryVecM.empty() && symmetric != symmetricM) {
    kqxcp::throwError("Symmetric flag inconsistent for " + wtidy::Types::algorithm2Text(algorithmM) + ":\t\"" +
                          std::to_string(int(symmetric)) + "\" (expected:" + std::to_string(int(symmetricM)) + ").",
                      revisionC, kqxcp::knownAs(addC));
  }
  if (galleryVecM.empty()) symmetricM = symmetric;
  if (size > dataSizeM) {
    if (debugLevel > 2) {
      kqntc::debug << "WARNING dataSizeL > dataSizeM : ( " << size << " > " << dataSizeM << " ) " << " /"
                   << tripleText(" / ") << kqntc::notify;
    }
    kqxcp::throwError("The data size of your template is too large. (exp, current) = (" + std::to_string(dataSizeM) +
                          ", " + std::to_string(size) + ")" + " /" + tripleText(" / "),
                      revisionC, kqxcp::knownAs(addC));
  }
  if (debugLevel > 4) kqntc::debug << "TemplateMatcherMultipass_Stage_MemManager::add " << kqntc::notify;
  addSlot(data, size, untransformA, metadataA, sampleIdA);
  if (debugLevel > 4) kqntc::debug << "TemplateMatcherMultipass_Stage_MemManager::add done" << kqntc::notify;
}

// Takes raw bytes directly to addSlot. Slot size, symmetry and the size limit are not looked at on
// this path, so the caller has to have matched them to the stage. Exceptions leave without the
// wrapping of addReportingFailure.
void TemplateMatcherMultipass_Stage_MemManager::add(const unsigned char* dataA, unsigned sizeA,
                                                    const wtidy::IdentityMetadata* metadataA, KQuint128 sampleIdA) {
  addSlot(dataA, sizeA, false, metadataA, sampleIdA);
}

// Fills the slot numbered by the current entry count and then appends the entry. Until the
// push_back no entry refers to that slot, so a throw before it leaves the entry list as it was,
// and the next add uses the same slot number again.
void TemplateMatcherMultipass_Stage_MemManager::addSlot(const unsigned char* dataA, unsigned sizeA, bool untransformA,
                                                        const wtidy::IdentityMetadata* metadataA,
                                                        KQuint128 sampleIdA) {
  const auto count = static_cast<unsigned>(galleryVecM.size());
  // Growing past the reserved capacity would move the entries and leave the pointers in idVectorM
  // dangling.
  if (count == maxNumberOfTemplatesM) {
    kqxcp::throwError("Cannot add to gallery, because number of reserved templates reached.", revisionC,
                      kqxcp::knownAs(addC));
  }
  // Null data is accepted only together with size 0, so an entry without template bytes can be
  // added.
  if (metadataA == nullptr || (dataA == nullptr && sizeA != 0)) {
    kqxcp::throwError("add - invalid input parameter(s)", revisionC, kqxcp::knownAs(addC));
  }
  if (bulkExpectedM != 0) {
    // An announced bulk load is reserved once, at its first add. The sum is formed in 64 bits so
    // that it cannot wrap and is then cut to the capacity: with a maximum of 1000, 200 entries
    // held and 900 expected, slots up to 1000 are reserved.
    memoryArrayVecM->reserveSlots(
        count, static_cast<unsigned>(std::min<unsigned long long>(maxNumberOfTemplatesM, 0ull + count + bulkExpectedM)));
    bulkExpectedM = 0;
  }
  unsigned char* slot = addToMemarray(dataA, count, sizeA);
  // Done on the slot, as the caller's bytes are const.
  if (untransformA) wtidy::TemplateBlockIrisDecorator::untransformInPlace(slot, sizeA);
  if (galleryVecM.empty()) {
    galleryVecM.reserve(maxNumberOfTemplatesM);
    idVectorM.reserve(maxNumberOfTemplatesM);
    // The advice needs the final addresses, so it follows the reserve calls.
    adviseHugePages(galleryVecM.data(), galleryVecM.capacity() * sizeof(GalleryEntry));
    adviseHugePages(idVectorM.data(), idVectorM.capacity() * sizeof(GalleryEntry*));
  }
  populateAheadOfGrowth(galleryVecM);
  populateAheadOfGrowth(idVectorM);
  // Prepared from the slot's bytes and not from dataA, which belongs to the caller and need not
  // last beyond this call.
  std::shared_ptr<const wtfpt::PreparedRqMGallery> prepared =
      algorithmM == wtidy::rqm && sizeA != 0 ? preparedRqM(slot, sizeA) : nullptr;
  galleryVecM.push_back(
      GalleryEntry{slot, const_cast<wtidy::IdentityMetadata*>(metadataA), sampleIdA, std::move(prepared)});
  try {
    // The id list points at the entry just appended. If inserting fails, the entry is taken out
    // again, so the gallery has no entry that the id list does not know.
    addToSortedIdVector(&galleryVecM.back());
  } catch (...) {
    galleryVecM.pop_back();
    throw;
  }
}

unsigned char* TemplateMatcherMultipass_Stage_MemManager::addToMemarray(const unsigned char* dataA, unsigned indexA,
                                                                        unsigned sizeA) {
  return memoryArrayVecM->addToMemarray(dataA, indexA, sizeA);
}

// Drops an expectation that no add has used yet and closes the reservation at the number of
// entries really held.
void TemplateMatcherMultipass_Stage_MemManager::endBulkLoad() {
  bulkExpectedM = 0;
  memoryArrayVecM->endReservation(static_cast<unsigned>(galleryVecM.size()));
}

unsigned TemplateMatcherMultipass_Stage_MemManager::chunkCount() const { return memoryArrayVecM->chunkCount(); }

// The entries go first, since they point into the chunks.
void TemplateMatcherMultipass_Stage_MemManager::clear() {
  TemplateMatcherMultipass_Stage::clear();
  memoryArrayVecM->keepFirstChunkOnly();
}

// Fills each gap with the last entry instead of shifting, so the gallery's order changes. The
// entries have to come from the highest address down. Removing D and then B from A, B, C, D pops D
// and moves C into B's place, leaving A, C. With B first, D would move into B's place, and D's old
// address would then lie outside the list and throw.
bool TemplateMatcherMultipass_Stage_MemManager::destroyByIndices(const std::vector<GalleryEntry*>& entriesA) {
  for (GalleryEntry* entry : entriesA) {
    if (galleryVecM.empty() || entry < galleryVecM.data() || entry >= galleryVecM.data() + galleryVecM.size()) {
      kqxcp::throwError("Entry to remove is not held by the stage ( " + tripleText("/") + ")", revisionC);
    }
    const GalleryEntry& last = galleryVecM.back();
    if (entry != &last) {
      // The bytes move into the entry's own slot and dataPtr stays as it is, so slot and entry
      // index still match. The remaining fields follow one by one.
      memoryArrayVecM->copySlot(last.dataPtr, const_cast<unsigned char*>(entry->dataPtr));
      entry->metadataPtr = last.metadataPtr;
      entry->sampleId = last.sampleId;
      entry->prepared = last.prepared;
    }
    galleryVecM.pop_back();
  }
  // Released once after the loop, because copySlot may still read from the trailing chunks during
  // it.
  memoryArrayVecM->releaseTrailingChunks(static_cast<unsigned>(galleryVecM.size()));
  return true;
}

}  // namespace wtcva
