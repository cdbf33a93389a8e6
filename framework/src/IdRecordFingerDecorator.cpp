/*
 * Makes finger template blocks from the blocks of one id record, either by converting a template
 * to another form or by laying the first templates of several fingers side by side in one combined
 * block. The configuration names the fingers of a combined block and the slot size; definitions
 * and total sizes are cached for the whole process behind one mutex. createAssenbliedTemplateBlobs
 * fills the slots of one algorithm and createDecoratedTemplateBlock joins them with their masks.
 * New blocks belong to the caller, while the two collecting methods at the end only pass on
 * pointers the record gives them.
 */
#include "framework/IdRecordFingerDecorator.h"

#include "CvaFinger/CldFinger.h"
#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "framework/TemplateMetaDataFinger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* definitionBlockC = "MATCHING_DECORATOR_DEFINITION";
constexpr const char* sizeBlockC = "MATCHING_DECORATOR_SIZE";

using wtidy::Algorithm;
using wtidy::Instance;

std::map<Algorithm, std::vector<Instance>>& definitionCache() {
  static std::map<Algorithm, std::vector<Instance>> cache;
  return cache;
}

std::map<Algorithm, unsigned>& sizeCache() {
  static std::map<Algorithm, unsigned> cache;
  return cache;
}

// Both caches are filled by whichever thread first asks; stages and engines
// of several matchers may ask at once.
std::mutex& decoratorCacheLock() {
  static std::mutex lock;
  return lock;
}

// Gives the next multiple of 16: 33 becomes 48, while 32 and 0 stay as they are.
unsigned decoratorRoundUp16(unsigned valueA) { return (valueA + 15) / 16 * 16; }

// Stores the low byte first whatever the machine's byte order, so 0x0105 becomes 05 01.
void putMask(std::vector<unsigned char>& bytesA, std::size_t offsetA, KQuint16 maskA) {
  bytesA[offsetA] = static_cast<unsigned char>(maskA);
  bytesA[offsetA + 1] = static_cast<unsigned char>(maskA >> 8);
}

bool hasMetaData(const wtidy::TemplateBlockImp& blockA) {
  return blockA.metaDataPtr() != nullptr && blockA.metaDataSize() != 0;
}

// The block's finger metadata; the defaults when it has none.
wtidy::TemplateMetaDataFinger fingerMetaData(const wtidy::TemplateBlockImp& blockA) {
  wtidy::TemplateMetaDataFinger metadata;
  if (hasMetaData(blockA)) metadata.setData(blockA.metaDataPtr(), blockA.metaDataSize());
  return metadata;
}

void setFingerMetaData(wtidy::TemplateBlockImp& blockA, wtidy::TemplateMetaDataFinger& metadataA) {
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  metadataA.createData(bytes, size);
  // Deletes the array on return, and also when setMetaData throws.
  const std::unique_ptr<unsigned char[]> owned(bytes);
  blockA.setMetaData(bytes, size);
}

// The nine fields of finger metadata, one per line; the last line break is
// left out when lastA.
void writeMetaDataFields(std::ostream& outA, const wtidy::TemplateMetaDataFinger& metadataA,
                         const char* confidenceLabelA, bool lastA) {
  outA << "impression type           " << wtidy::Types::fingerImpressionType2Text(metadataA.impressionType()) << "\n"
       << "max minutia count         " << metadataA.maxMinutiaCount() << "\n"
       << "rotation angle            " << metadataA.rotationAngle() << "\n"
       << confidenceLabelA << static_cast<unsigned>(metadataA.rotationAngleConfidence()) << "\n"
       << "rotation tolerance        " << static_cast<unsigned>(metadataA.rotationTolerance()) << "\n"
       << "data source               " << metadataA.dataSource() << "\n"
       << "image width               " << metadataA.imageWidth() << "\n"
       << "image height              " << metadataA.imageHeight() << "\n"
       << "quality                   " << metadataA.quality();
  if (!lastA) outA << "\n";
}

void traceMetaDataCopy(bool fromRqMA, const wtidy::TemplateMetaDataFinger& fromA,
                       const wtidy::TemplateMetaDataFinger& toA) {
  // Leaves before any text is built, so tracing costs next to nothing below level 6.
  if (kqutl::CorvanaInformation::debugLevelS < 6) return;
  const char* confidence = fromRqMA ? "rotation angle confidence " : "rotation aggle confidence ";
  std::ostringstream text;
  text << "createRqFTemplateBlock copying metadata : \n" << (fromRqMA ? "from RqM : " : "from gallery RqF : ") << "\n";
  writeMetaDataFields(text, fromA, confidence, false);
  text << (fromRqMA ? "to RqF : " : "to probe RqF : ") << "\n";
  writeMetaDataFields(text, toA, confidence, true);
  kqntc::debug << text.str() << kqntc::notify;
}

// A new block of the algorithm whose probe part is the template's features.
wtidy::TemplateBlockImp* decoratorProbeBlock(wtidy::Algorithm algorithmA, const wtfpt::FingerprintTemplate& templateA) {
  // The unique_ptr frees the block if setData throws; after release it is the caller's.
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(algorithmA));
  const std::vector<std::uint8_t>& bytes = templateA.bytes();
  block->setData(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, 0, false);
  return block.release();
}

void checkConverted(bool convertedA, const wtfpt::FingerprintTemplate& templateA, const char* whatA) {
  // A conversion that reports success but leaves no bytes counts as failed too. The callers' catch
  // blocks turn this error into a kqxcp one.
  if (!convertedA || templateA.bytes().empty()) {
    throw std::runtime_error(std::string("The finger module could not convert the template ") + whatA);
  }
}

// The layout must already reach offsetA plus the size of the part, as nothing is resized here.
void copyInto(std::vector<unsigned char>& layoutA, std::size_t offsetA, const std::vector<unsigned char>& partA) {
  std::copy(partA.begin(), partA.end(), layoutA.begin() + static_cast<long>(offsetA));
}
}  // namespace

namespace wtidy {

// Compares all three fields, so triples that differ in just one remain separate map keys.
bool TripleLess::operator()(const BioMetricTriple& aA, const BioMetricTriple& bA) const {
  if (aA.modality != bA.modality) return aA.modality < bA.modality;
  if (aA.instance != bA.instance) return aA.instance < bA.instance;
  return aA.algorithm < bA.algorithm;
}

// Reads a comma-separated list of fingers. Their order and any repeats are kept, because the
// position of a finger in the list later becomes its slot number and its mask bit.
void readMatchingDecoratorDefinition(const std::string& blockA, Algorithm algorithmA, std::vector<Instance>& outA) {
  outA.clear();
  const std::string key = Types::algorithm2Text(algorithmA);
  std::istringstream items(kqutl::CorvanaInformation::getStringFromConfigFile(blockA, key));
  for (std::string item; std::getline(items, item, ',');) {
    // An item of blanks gives npos here and is erased whole. In the next line npos + 1 is then 0,
    // which is valid for an empty string, and the item is skipped.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item.empty()) continue;
    const Instance instance = Types::text2Instance(item.c_str());
    // Accepts the values from the right thumb to the left little finger. On any other instance the
    // list is emptied before the throw, so the caller does not keep half of it.
    if (instance < fingerRightThumb || instance > fingerLeftLittle) {
      outA.clear();
      kqxcp::throwError("unsupported instance (" + item + ") in block [" + blockA + "] at key " + key + ".", revisionC);
    }
    outA.push_back(instance);
  }
}

// The reference stays valid after the lock is released, because the cache is filled once and not
// changed afterwards. An algorithm that is not one of the four read here gets the empty list.
const std::vector<Instance>& getMatchingDecoratorDefinition(Algorithm algorithmA) {
  static const std::vector<Instance> none;
  const std::lock_guard<std::mutex> guard(decoratorCacheLock());
  auto& cache = definitionCache();
  if (cache.empty()) {
    // Reading into a local map first matters when an entry throws: the cache stays empty and the
    // next call reads everything again, instead of taking a partly filled cache for complete.
    std::map<Algorithm, std::vector<Instance>> read;
    for (Algorithm algorithm : {rpb, rpv, rqv, fva}) {
      readMatchingDecoratorDefinition(definitionBlockC, algorithm, read[algorithm]);
    }
    cache = std::move(read);
  }
  const auto found = cache.find(algorithmA);
  return found == cache.end() ? none : found->second;
}

// The largest configured number counts: 100 and 120 give 120, and no entry gives 0.
unsigned getMatchingDecoratorSlotSize(Algorithm algorithmA) {
  const std::vector<unsigned> sizes =
      kqutl::CorvanaInformation::getUintVectorFromConfigFile(sizeBlockC, Types::algorithm2Text(algorithmA));
  return sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
}

unsigned getMatchingDecoratorSize(Algorithm algorithmA) {
  {
    // The lock is held only for the lookup, since getMatchingDecoratorDefinition below takes the
    // same mutex, which is not recursive, and would block forever.
    const std::lock_guard<std::mutex> guard(decoratorCacheLock());
    const auto found = sizeCache().find(algorithmA);
    if (found != sizeCache().end()) return found->second;
  }
  const unsigned slot = getMatchingDecoratorSlotSize(algorithmA);
  const std::size_t entries = getMatchingDecoratorDefinition(algorithmA).size();
  // Ten fingers with slots of 120 bytes give 1200; an algorithm without a finger list gets the
  // size of one slot.
  const unsigned size = entries == 0 ? slot : static_cast<unsigned>(entries) * slot;
  const std::lock_guard<std::mutex> guard(decoratorCacheLock());
  // Two threads may both have worked out the size in the meantime. emplace keeps the entry that
  // came first, and both return that one.
  return sizeCache().emplace(algorithmA, size).first->second;
}

const TemplateBlockImp* IdRecordFingerDecorator::firstBlock(Instance instanceA, Algorithm algorithmA) const {
  KQuint128 sample;
  // Only the finger's first sample is asked. When it has no block of the algorithm, later samples
  // are not tried.
  if (!recordM->getSampleIdByIndex(fingerprint, instanceA, 0, sample)) return nullptr;
  return recordM->getTemplateBlock(TemplateKey(fingerprint, instanceA, sample), algorithmA, false);
}

// Copies the gallery data of finger j of the list to slot j and sets bit j of maskA. A finger
// without a block keeps a slot of zeros and a clear bit, so the others do not move. With three
// fingers, slots of 100 bytes and the second finger missing, maskA is 5 and bytes 100 to 199 are
// zero.
void IdRecordFingerDecorator::createAssenbliedTemplateBlobs(const std::vector<Instance>& instancesA,
                                                           Algorithm algorithmA, KQuint16& maskA,
                                                           std::vector<unsigned char>& bufferA,
                                                           const TemplateBlockImp*& lastA) const {
  const unsigned slot = getMatchingDecoratorSlotSize(algorithmA);
  const bool missingRule =
      kqutl::CorvanaInformation::getBoolFromConfigFile(definitionBlockC, "useRpbClassifierAsMissingMask");
  const float minimumConfidence =
      kqutl::CorvanaInformation::getFloatFromConfigFile(definitionBlockC, "RpbClassifierAsMissingMaskConfidence");
  // Sized by the longer of the definition and the given list.
  bufferA.assign(std::max<std::size_t>(getMatchingDecoratorSize(algorithmA), instancesA.size() * slot), 0);
  maskA = 0;
  // The mask has 16 bits, so fingers beyond the sixteenth get neither a bit nor data.
  for (std::size_t j = 0; j < instancesA.size() && j < 16; ++j) {
    const TemplateBlockImp* block = firstBlock(instancesA[j], algorithmA);
    if (block == nullptr) continue;
    // Not touched when nothing is found, so over several calls it ends at the latest block found,
    // and stays null only if there was none at all.
    lastA = block;
    // The copy below takes exactly one slot: a shorter block would be read past its end and a
    // longer one cut off.
    if (block->gallerySize() != slot) {
      kqxcp::throwError("The data size of the given template (" + Types::algorithm2Text(algorithmA) +
                            ") is invalid. (exp, current) = (" + std::to_string(slot) + ", " +
                            std::to_string(block->gallerySize()) + ")",
                        revisionC);
    }
    std::memcpy(bufferA.data() + j * slot, block->galleryDataPtr(), slot);
    maskA = static_cast<KQuint16>(maskA | (1u << j));
  }
  // What follows can take rpv and rqv fingers out again by their rpb block; other algorithms are
  // finished here.
  if (!missingRule || (algorithmA != rpv && algorithmA != rqv)) return;
  const unsigned rpbSlot = getMatchingDecoratorSlotSize(rpb);
  for (std::size_t j = 0; j < instancesA.size() && j < 16; ++j) {
    // Thumbs keep their slot whatever their rpb block says.
    if (instancesA[j] == fingerRightThumb || instancesA[j] == fingerLeftThumb) continue;
    const TemplateBlockImp* classifier = firstBlock(instancesA[j], rpb);
    // Five bytes are needed because the float read below takes bytes 1 to 4. A finger without a
    // fitting rpb block stays in.
    if (classifier == nullptr || classifier->gallerySize() != rpbSlot || rpbSlot < 5) continue;
    float confidence = 0.0f;
    // Copied bytewise, since an address one byte into the block need not be aligned for a float.
    std::memcpy(&confidence, classifier->galleryDataPtr() + 1, sizeof confidence);
    // With a minimum of 0.5, a confidence of 0.3 removes the finger and 0.5 keeps it. A negative
    // value or a NaN fails the test and keeps it too. The slot is zeroed along with the bit, so it
    // looks just like that of a missing finger.
    if (confidence >= 0.0f && confidence < minimumConfidence) {
      maskA = static_cast<KQuint16>(maskA & ~(1u << j));
      std::fill_n(bufferA.begin() + static_cast<long>(j * slot), slot, 0);
    }
  }
}

// Returns null for algorithms other than the three combined ones, and when none of the fingers
// involved has a block. Otherwise the caller owns the new block, which has only a gallery part.
TemplateBlockImp* IdRecordFingerDecorator::createDecoratedTemplateBlock(Algorithm algorithmA) const {
  if (algorithmA != rpv && algorithmA != rqv && algorithmA != fva) return nullptr;
  const TemplateBlockImp* last = nullptr;
  std::vector<unsigned char> layout;
  if (algorithmA == rqv) {
    KQuint16 mask = 0;
    std::vector<unsigned char> rqvSlots;
    createAssenbliedTemplateBlobs(getMatchingDecoratorDefinition(rqv), rqv, mask, rqvSlots, last);
    // The mask takes the first two bytes and the slots start at byte 16. Slots of 1000 bytes in
    // all are rounded to 1008, which makes a layout of 1024.
    layout.assign(decoratorRoundUp16(static_cast<unsigned>(rqvSlots.size())) + 16, 0);
    putMask(layout, 0, mask);
    copyInto(layout, 16, rqvSlots);
  } else {
    const std::vector<Instance>& rpvList = getMatchingDecoratorDefinition(rpv);
    KQuint16 rpvMask = 0;
    KQuint16 rpbMask = 0;
    std::vector<unsigned char> rpvSlots;
    std::vector<unsigned char> rpbSlots;
    createAssenbliedTemplateBlobs(rpvList, rpv, rpvMask, rpvSlots, last);
    // For rpv the rpb slots follow the rpv list, so slot j of both parts belongs to the same
    // finger. For fva they follow the rpb definition.
    createAssenbliedTemplateBlobs(algorithmA == rpv ? rpvList : getMatchingDecoratorDefinition(rpb), rpb, rpbMask,
                                  rpbSlots, last);
    // p is where the rpv slots begin, after the two mask bytes and the rpb slots, and q is where
    // they end. With 50 bytes of rpb and 1000 of rpv slots, p is 64 and q is 1064. An rpv layout
    // is then 1072 bytes long.
    const unsigned p = decoratorRoundUp16(2 + static_cast<unsigned>(rpbSlots.size()));
    const unsigned q = p + static_cast<unsigned>(rpvSlots.size());
    KQuint16 rqvMask = 0;
    std::vector<unsigned char> rqvSlots;
    if (algorithmA == fva) createAssenbliedTemplateBlobs(getMatchingDecoratorDefinition(rqv), rqv, rqvMask, rqvSlots, last);
    // fva continues at q with the rqv mask and has the rqv slots from q + 16. With q at 1064 and
    // another 1000 bytes of rqv slots this makes 2080, already a multiple of 16.
    layout.assign(decoratorRoundUp16(algorithmA == fva ? q + 16 + static_cast<unsigned>(rqvSlots.size()) : q), 0);
    putMask(layout, 0, rpvMask);
    copyInto(layout, 2, rpbSlots);
    copyInto(layout, p, rpvSlots);
    if (algorithmA == fva) {
      putMask(layout, q, rqvMask);
      copyInto(layout, q + 16, rqvSlots);
    }
  }
  if (last == nullptr) return nullptr;
  std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(algorithmA));
  block->setData(nullptr, 0, layout.data(), static_cast<unsigned>(layout.size()), true);
  // The metadata comes from a single block, the latest one found: one of the last part filled if
  // that had any, else of a part before it. Only the data source is changed.
  if (hasMetaData(*last)) {
    TemplateMetaDataFinger metadata = fingerMetaData(*last);
    metadata.setDataSource(0);
    setFingerMetaData(*block, metadata);
  }
  return block.release();
}

// Makes an RqF probe block for one template key. An rqm block is preferred; without it the gallery
// data of an rqf block is brought into probe form, and with neither the result is null.
TemplateBlockImp* IdRecordFingerDecorator::createRqFTemplateBlock(const TemplateKey& keyA, wtfpt::CldFinger* fingerA,
                                                                  int flavourA, int maxMinutiaeA) const {
  try {
    if (fingerA == nullptr) throw std::runtime_error("No finger object given");
    fingerA->initRqf();
    wtfpt::FingerprintTemplate converted;
    if (const TemplateBlockImp* rqmBlock = recordM->getTemplateBlock(keyA, rqm, false)) {
      wtfpt::RqMAngleInfo angle;
      fingerA->getAngleAndToleranceInfoFromRqMTemplate(rqmBlock->galleryDataPtr(), rqmBlock->gallerySize(), angle);
      const TemplateMetaDataFinger source = fingerMetaData(*rqmBlock);
      // A limit below 1 means that the one in the rqm metadata applies: 0 with a stored count of
      // 200 converts with 200, while 80 converts with 80.
      const int maxMinutiae = maxMinutiaeA >= 1 ? maxMinutiaeA : source.maxMinutiaCount();
      checkConverted(fingerA->convertRqMTemplateToRqF(rqmBlock->galleryDataPtr(), rqmBlock->gallerySize(), converted,
                                                      true, source.imageWidth(), source.imageHeight(), maxMinutiae,
                                                      flavourA),
                     converted, "from RqM to RqF");
      std::unique_ptr<TemplateBlockImp> block(decoratorProbeBlock(rqf, converted));
      TemplateMetaDataFinger metadata = source;
      // The angle, its confidence and the tolerance read from the template data replace those of
      // the metadata; the other fields are taken over.
      metadata.setRotationAngle(static_cast<KQint16>(angle.angle));
      metadata.setRotationAngleConfidence(static_cast<KQuint8>(angle.angleConfidence));
      metadata.setRotationTolerance(static_cast<KQuint8>(angle.rotationTolerance));
      setFingerMetaData(*block, metadata);
      traceMetaDataCopy(true, source, metadata);
      return block.release();
    }
    const TemplateBlockImp* rqfBlock = recordM->getTemplateBlock(keyA, rqf, false);
    if (rqfBlock == nullptr) return nullptr;
    // An rqf block can have a probe part alone, like the ones made here, and then there is nothing
    // to convert from.
    if (rqfBlock->galleryDataPtr() == nullptr) {
      kqxcp::throwError("Cannot extract rqf data from this template. Gallery pointer is null.", revisionC);
    }
    checkConverted(fingerA->convertRqFGalleryToRqFProbe(rqfBlock->galleryDataPtr(), rqfBlock->gallerySize(),
                                                        converted, flavourA),
                   converted, "from RqF gallery to probe form");
    std::unique_ptr<TemplateBlockImp> block(decoratorProbeBlock(rqf, converted));
    const TemplateMetaDataFinger source = fingerMetaData(*rqfBlock);
    TemplateMetaDataFinger metadata = source;
    // This route works out no angle from the data, so the three angle fields get fixed values in
    // place of the gallery's. source stays unchanged so that the trace can show both.
    metadata.setRotationAngle(0);
    metadata.setRotationAngleConfidence(0);
    metadata.setRotationTolerance(181);
    setFingerMetaData(*block, metadata);
    traceMetaDataCopy(false, source, metadata);
    return block.release();
  } catch (...) {
    // Errors thrown in this method pass through here as well, so a missing finger object is
    // reported as "std exc caught: No finger object given".
    wtidy::detail::rethrowCaught(revisionC);
  }
}

// Takes the rqm block first and the rqf block second, as createRqFTemplateBlock does, and gives
// null without either. probeFormA and flavourA matter only on the rqf route, where they go to the
// converter; the result is stored as the probe part in both cases.
TemplateBlockImp* IdRecordFingerDecorator::createRqFiTemplateBlock(const TemplateKey& keyA, wtfpt::FingerRqFi* fingerA,
                                                                   bool probeFormA, int flavourA) const {
  try {
    if (fingerA == nullptr) throw std::runtime_error("No finger object given");
    wtfpt::FingerprintTemplate converted;
    if (const TemplateBlockImp* rqmBlock = recordM->getTemplateBlock(keyA, rqm, false)) {
      checkConverted(fingerA->convertRqMTemplateToFG5(rqmBlock->galleryDataPtr(), rqmBlock->gallerySize(), converted),
                     converted, "from RqM to FG5");
      std::unique_ptr<TemplateBlockImp> block(decoratorProbeBlock(rqfi, converted));
      // The metadata is passed on as raw bytes because no field changes. The rqf route below sets
      // none on its block.
      if (hasMetaData(*rqmBlock)) block->setMetaData(rqmBlock->metaDataPtr(), rqmBlock->metaDataSize());
      return block.release();
    }
    const TemplateBlockImp* rqfBlock = recordM->getTemplateBlock(keyA, rqf, false);
    if (rqfBlock == nullptr) return nullptr;
    checkConverted(fingerA->convertRqFTemplateToFG5(rqfBlock->galleryDataPtr(), rqfBlock->gallerySize(), converted,
                                                    probeFormA, flavourA),
                   converted, "from RqF to FG5");
    return decoratorProbeBlock(rqfi, converted);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

// Returns the record itself when it has no rqf block, else a trimmed copy that the caller owns. A
// caller must therefore compare the result with the record before deleting it. Without a record or
// a finger object the result is null.
const IdRecordImp* IdRecordFingerDecorator::trimRqFTemplates(wtfpt::CldFinger* fingerA, int flavourA,
                                                            int maxMinutiaeA) const {
  try {
    if (recordM == nullptr || fingerA == nullptr) return nullptr;
    // The keys are gathered before anything is copied, so a record with nothing to trim costs no
    // copy and no set-up of the finger module.
    std::vector<TemplateKey> keys;
    for (unsigned i = 0; i < recordM->nBioRecords(); ++i) {
      const BioRecordImp* bio = recordM->getBioRecord(i);
      if (bio == nullptr || bio->modality() != fingerprint) continue;
      for (const TemplateKey& key : recordM->getTemplateKeys(fingerprint, bio->instance())) {
        if (recordM->getTemplateBlock(key, rqf, false) != nullptr) keys.push_back(key);
      }
    }
    if (keys.empty()) return recordM;
    fingerA->initRqf();
    // Trimming changes only this copy. If one template fails, the copy is freed as a whole, so no
    // partly trimmed record gets out.
    auto copy = std::make_unique<IdRecordImp>(*recordM);
    for (const TemplateKey& key : keys) {
      TemplateImp* templ = copy->getTemplateByKey(key);
      // A separate copy of the block is changed, because the template's own one is deleted before
      // the new one goes in.
      std::unique_ptr<TemplateBlockImp> block(templ->getTemplateBlock(rqf)->copy());
      wtfpt::FingerprintTemplate trimmed;
      const bool done = fingerA->trimRqFTemplate(block->galleryDataPtr(), block->gallerySize(), trimmed, maxMinutiaeA,
                                                 flavourA, false);
      if (!done || trimmed.bytes().empty()) {
        kqxcp::throwError("Failed to trim an RqF tempalte in the IdRecord", revisionC);
      }
      // Must come after the trimming, which reads the part removed here.
      block->removeGalleryTemplatePart();
      block->setData(nullptr, 0, trimmed.bytes().data(), static_cast<unsigned>(trimmed.bytes().size()), false);
      if (hasMetaData(*block)) {
        // Read before the old metadata part is removed. The new limit is entered so that the
        // metadata fits the trimmed template; a block without metadata gets none.
        TemplateMetaDataFinger metadata = fingerMetaData(*block);
        metadata.setMaxMinutiaCount(static_cast<KQuint16>(maxMinutiaeA));
        block->removeMetaDataTemplatePart();
        setFingerMetaData(*block, metadata);
      }
      templ->deleteTemplateBlock(rqf);
      templ->addTemplateBlock(block.release());
    }
    return copy.release();
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

// Appends to three lists that run in step: entry i of each belongs to the same block. Triples
// without a block are left out, so positions differ from triplesA: if the second of three has
// none, output entry 1 is the third triple. Only the first sample of each instance is looked at.
void IdRecordFingerDecorator::getFirstTemplateBlocks(const std::vector<BioMetricTriple>& triplesA,
                                                     std::vector<BioMetricTriple>& outTriplesA,
                                                     std::vector<const TemplateBlockImp*>& blocksA,
                                                     std::vector<KQuint128>& sampleIdsA) const {
  // With room for the longest result made up front, no allocation can fail between the three
  // push_backs and leave the lists uneven.
  outTriplesA.reserve(outTriplesA.size() + triplesA.size());
  blocksA.reserve(blocksA.size() + triplesA.size());
  sampleIdsA.reserve(sampleIdsA.size() + triplesA.size());
  for (const BioMetricTriple& triple : triplesA) {
    KQuint128 sample;
    if (!recordM->getSampleIdByIndex(triple.modality, triple.instance, 0, sample)) continue;
    const TemplateBlockImp* block =
        recordM->getTemplateBlock(TemplateKey(triple.modality, triple.instance, sample), triple.algorithm, false);
    if (block == nullptr) continue;
    outTriplesA.push_back(triple);
    blocksA.push_back(block);
    sampleIdsA.push_back(sample);
  }
}

// Collects the blocks of all samples, not just the first. With clearA false they are added to what
// outA already holds, so asking for the same triple twice lists its blocks twice.
void IdRecordFingerDecorator::getAllTemplateBlocks(
    const std::vector<BioMetricTriple>& triplesA,
    std::map<BioMetricTriple, std::vector<std::pair<const TemplateBlockImp*, KQuint128>>, TripleLess>& outA,
    bool clearA) const {
  if (clearA) outA.clear();
  for (const BioMetricTriple& triple : triplesA) {
    for (const TemplateKey& key : recordM->getTemplateKeys(triple.modality, triple.instance)) {
      const TemplateBlockImp* block = recordM->getTemplateBlock(key, triple.algorithm, false);
      // The map entry is made only for a block that was found, so a triple without blocks does not
      // appear as a key with an empty list.
      if (block != nullptr) outA[triple].emplace_back(block, key.sampleId);
    }
  }
}

}  // namespace wtidy
