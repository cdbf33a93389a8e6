#include "framework/IdRecordImp.h"

#include "DumpLines.h"
#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"

#include <cstring>
#include <fstream>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* idRecordReadC = "wtidy::IdRecordImp::read";
constexpr std::size_t idRecordDumpWidthC = 24;
constexpr KQuint16 idRecordVersionC = 5;

// Runs addA, which may create the BioRecord of the modality and instance;
// a BioRecord that did not exist before goes again when addA fails.
template <class Add>
void removeNewBioRecordOnFailure(wtidy::IdRecordImp& recordA, wtidy::Modality modalityA, wtidy::Instance instanceA,
                                 Add addA) {
  const bool existed = recordA.getBioRecord(modalityA, instanceA, false) != nullptr;
  try {
    addA();
  } catch (...) {
    if (!existed) recordA.deleteBioRecord(modalityA, instanceA);
    throw;
  }
}

std::string bioRecordNotFound(wtidy::Modality modalityA, wtidy::Instance instanceA) {
  return "BioRecord not found: modality='" + wtidy::Types::modality2Text(modalityA) + "', instance='" +
         wtidy::Types::instance2Text(instanceA) + "'.";
}
}  // namespace

namespace wtidy {

IdRecordImp::IdRecordImp(const IdRecordImp& otherA) { copyFrom(otherA); }

IdRecordImp& IdRecordImp::operator=(const IdRecordImp& otherA) {
  if (this == &otherA) return *this;
  reset();
  copyFrom(otherA);
  return *this;
}

IdRecordImp::~IdRecordImp() = default;

void IdRecordImp::copyFrom(const IdRecordImp& otherA) {
  keyM = otherA.keyM;
  sIdM = otherA.sIdM;
  for (const auto& entry : otherA.bioRecordsM) {
    auto copy = std::make_unique<BioRecordImp>(*entry.second);
    addBioRecord(copy.get());
    copy.release();
  }
}

void IdRecordImp::reset() {
  keyM = IdRecordKey();
  sIdM.clear();
  bioRecordsM.clear();
}

void IdRecordImp::setSId(const char* dataA, unsigned short sizeA) {
  sIdM.assign(dataA != nullptr ? dataA : "", dataA != nullptr ? sizeA : 0);
}

const BioRecordImp* IdRecordImp::getBioRecord(unsigned indexA) const {
  if (indexA >= bioRecordsM.size()) {
    kqxcp::throwError("BioRecord not found: given index is too large:" + std::to_string(indexA) + ".", revisionC);
  }
  return std::next(bioRecordsM.begin(), indexA)->second.get();
}

const BioRecordImp* IdRecordImp::getBioRecord(Modality modalityA, Instance instanceA, bool mustExistA) const {
  return const_cast<IdRecordImp*>(this)->getBioRecord(modalityA, instanceA, mustExistA);
}

BioRecordImp* IdRecordImp::getBioRecord(Modality modalityA, Instance instanceA, bool mustExistA) {
  auto found = bioRecordsM.find(BioRecordImp::calculateHashKey(modalityA, instanceA));
  if (found != bioRecordsM.end()) return found->second.get();
  if (mustExistA) kqxcp::throwError(bioRecordNotFound(modalityA, instanceA), revisionC);
  return nullptr;
}

void IdRecordImp::addBioRecord(BioRecordImp* bioRecordA) {
  if (bioRecordA == nullptr) kqxcp::throwError("Null pointer", revisionC);
  if (bioRecordsM.count(bioRecordA->hashKey()) != 0) {
    kqxcp::throwError("A BioRecord with this instance and modality already exists.", revisionC);
  }
  bioRecordsM.emplace(bioRecordA->hashKey(), std::unique_ptr<BioRecordImp>(bioRecordA));
}

BioRecordImp& IdRecordImp::findOrCreateBioRecord(Modality modalityA, Instance instanceA) {
  BioRecordImp* found = getBioRecord(modalityA, instanceA, false);
  if (found != nullptr) return *found;
  auto created = std::make_unique<BioRecordImp>(modalityA, instanceA);
  BioRecordImp& result = *created;
  addBioRecord(created.release());
  return result;
}

void IdRecordImp::addTemplate(const TemplateImp* templateA, Modality modalityA, Instance instanceA) {
  if (templateA == nullptr) kqxcp::throwError("Invalid Template (Null Pointer)", revisionC);
  // The first block tells the template's modality; a template without one
  // cannot be placed.
  if (templateA->numberOfTemplateBlocks() == 0) kqxcp::throwError("Template without template blocks.", revisionC);
  Algorithm first = templateA->templateBlockMap().begin()->first;
  if (Types::modalityFromAlgorithm(first) != modalityA) {
    kqxcp::throwError("Algorithm " + Types::algorithm2Text(first) + " from incoming sample does not fit to modality " +
                          Types::modality2Text(modalityA) + ".",
                      revisionC);
  }
  if (Types::modalityFromInstance(instanceA) != modalityA) {
    kqxcp::throwError("Instance " + Types::instance2Text(instanceA) + " does not fit to modality " +
                          Types::modality2Text(modalityA) + ".",
                      revisionC);
  }
  removeNewBioRecordOnFailure(*this, modalityA, instanceA, [&] {
    BioRecordImp& bioRecord = findOrCreateBioRecord(modalityA, instanceA);
    auto copy = std::make_unique<TemplateImp>(*templateA);
    TemplateImp* raw = copy.get();
    bioRecord.addTemplate(raw, modalityA, instanceA);
    if (raw == nullptr) copy.release();
  });
}

void IdRecordImp::addTemplateBlock(TemplateBlockImp* blockA, Modality modalityA, Instance instanceA,
                                   KQuint128 sampleIdA) {
  std::unique_ptr<TemplateBlockImp> block(blockA);
  removeNewBioRecordOnFailure(*this, modalityA, instanceA, [&] {
    BioRecordImp& bioRecord = findOrCreateBioRecord(modalityA, instanceA);
    if (bioRecord.hasTemplateWithId(sampleIdA)) {
      bioRecord.getTemplateById(sampleIdA)->addTemplateBlock(block.get());
      block.release();
      return;
    }
    auto created = std::make_unique<TemplateImp>();
    created->setSampleId(sampleIdA);
    created->addTemplateBlock(block.get());
    block.release();
    TemplateImp* raw = created.get();
    bioRecord.addTemplate(raw, modalityA, instanceA);
    if (raw == nullptr) created.release();
  });
}

void IdRecordImp::merge(IdRecordImp*& otherA) {
  if (otherA == nullptr || otherA == this) return;
  for (const auto& [key, theirs] : otherA->bioRecordsM) {
    auto found = bioRecordsM.find(key);
    if (found == bioRecordsM.end()) {
      auto copy = std::make_unique<BioRecordImp>(*theirs);
      addBioRecord(copy.release());
      continue;
    }
    for (unsigned i = 0; i < theirs->nTemplates(); ++i) {
      auto copy = std::make_unique<TemplateImp>(*theirs->getTemplateByIndex(i, true));
      TemplateImp* raw = copy.get();
      found->second->addTemplate(raw, theirs->modality(), theirs->instance());
      if (raw == nullptr) copy.release();
    }
  }
  delete otherA;
  otherA = nullptr;
}

void IdRecordImp::merge(std::unique_ptr<IdRecordImp> otherA) {
  IdRecordImp* other = otherA.release();
  try {
    merge(other);
  } catch (...) {
    delete other;
    throw;
  }
}

void IdRecordImp::deleteBioRecord(Modality modalityA, Instance instanceA) {
  bioRecordsM.erase(BioRecordImp::calculateHashKey(modalityA, instanceA));
}

bool IdRecordImp::deleteTemplates(Modality modalityA, Instance instanceA) {
  try {
    if (instanceA == anyInstance && modalityA == anyModality) {
      reset();
      return true;
    }
    if (instanceA == anyInstance) {
      bool removed = false;
      for (auto it = bioRecordsM.begin(); it != bioRecordsM.end();) {
        if (it->second->modality() == modalityA) {
          it = bioRecordsM.erase(it);
          removed = true;
        } else {
          ++it;
        }
      }
      return removed;
    }
    if (modalityA == unknownModality) return false;
    return bioRecordsM.erase(BioRecordImp::calculateHashKey(modalityA, instanceA)) != 0;
  } catch (...) {
    return false;
  }
}

bool IdRecordImp::deleteTemplate(const TemplateKey& keyA) {
  BioRecordImp* bioRecord = getBioRecord(keyA.modality, keyA.instance, false);
  if (bioRecord == nullptr) return true;
  return bioRecord->deleteTemplate(keyA.sampleId);
}

bool IdRecordImp::getSampleIdByIndex(Modality modalityA, Instance instanceA, unsigned indexA,
                                     KQuint128& idA) const {
  const BioRecordImp* bioRecord = getBioRecord(modalityA, instanceA, false);
  if (bioRecord == nullptr) return false;
  const TemplateImp* found = bioRecord->getTemplateByIndex(indexA, false);
  if (found == nullptr) return false;
  idA = found->sampleId();
  return true;
}

void IdRecordImp::setSampleIdByIndex(Modality modalityA, Instance instanceA, unsigned indexA, KQuint128 idA) {
  getBioRecord(modalityA, instanceA, true)->getTemplateByIndex(indexA, true)->setSampleId(idA);
}

const BioRecordImp& IdRecordImp::bioRecordForKey(const TemplateKey& keyA, const char* functionA) const {
  if (keyA.modality == anyModality || keyA.instance == anyInstance)
    kqxcp::throwError("modality=any or instance=any is not allowed here.", revisionC, kqxcp::knownAs(functionA));
  const BioRecordImp* bioRecord = getBioRecord(keyA.modality, keyA.instance, false);
  if (bioRecord == nullptr) {
    kqxcp::throwError("A BioRecord with modality='" + Types::modality2Text(keyA.modality) + "' and instance='" +
                          Types::instance2Text(keyA.instance) + "' does not exist in this IdRecord.",
                      revisionC, kqxcp::knownAs(functionA));
  }
  return *bioRecord;
}

const TemplateImp* IdRecordImp::getTemplateByKey(const TemplateKey& keyA) const {
  return bioRecordForKey(keyA, "wtidy::IdRecordImp::getTemplateByKey").getTemplateById(keyA.sampleId);
}

TemplateImp* IdRecordImp::getTemplateByKey(const TemplateKey& keyA) {
  auto& bioRecord = const_cast<BioRecordImp&>(bioRecordForKey(keyA, "wtidy::IdRecordImp::getTemplateByKey"));
  return bioRecord.getTemplateById(keyA.sampleId);
}

const TemplateBlockImp* IdRecordImp::getTemplateBlock(const TemplateKey& keyA, Algorithm algorithmA,
                                                      bool mustExistA) const {
  const TemplateImp* found = getTemplateByKey(keyA);
  if (found->checkExistence(algorithmA)) return found->getTemplateBlock(algorithmA);
  if (mustExistA) {
    kqxcp::throwError("The requested template block does not exist in this IdRecord.", revisionC);
  }
  return nullptr;
}

std::vector<TemplateKey> IdRecordImp::getTemplateKeys(Modality modalityA, Instance instanceA) const {
  if (modalityA == anyModality && instanceA != anyInstance) {
    kqxcp::throwError("(modality: any) and (instance:  specified) is an invalid call.", revisionC);
  }
  std::vector<TemplateKey> keys;
  for (const auto& [key, bioRecord] : bioRecordsM) {
    bool modalityFits = modalityA == anyModality || bioRecord->modality() == modalityA;
    bool instanceFits = instanceA == anyInstance || bioRecord->instance() == instanceA;
    if (!modalityFits || !instanceFits) continue;
    for (const KQuint128& id : bioRecord->getSampleIds())
      keys.emplace_back(bioRecord->modality(), bioRecord->instance(), id);
  }
  return keys;
}

bool IdRecordImp::hasTemplateBlock(const BioMetricTriple& tripleA) const {
  for (const TemplateKey& key : getTemplateKeys(tripleA.modality, tripleA.instance)) {
    const BioRecordImp* bioRecord = getBioRecord(key.modality, key.instance, false);
    if (bioRecord != nullptr && bioRecord->getTemplateById(key.sampleId)->checkExistence(tripleA.algorithm))
      return true;
  }
  return false;
}

KQuint32 IdRecordImp::checksum() const {
  KQuint32 sum = 0;
  for (const auto& entry : bioRecordsM) sum += entry.second->checksum();
  return sum;
}

bool IdRecordImp::validate(std::string& outA) const {
  std::string bioRecords;
  bool valid = !bioRecordsM.empty();
  for (const auto& entry : bioRecordsM) valid = entry.second->validate(bioRecords) && valid;
  // The string id is shown up to its first zero byte.
  const std::string_view sId(sIdM.c_str(), std::strlen(sIdM.c_str()));
  outA += "<IdRecord\n";
  detail::appendAttribute(outA, "personId", std::to_string(keyM.personId()), idRecordDumpWidthC);
  detail::appendAttribute(outA, "transactionId", std::to_string(keyM.transactionId()), idRecordDumpWidthC);
  if (detail::isXmlText(sId)) {
    detail::appendAttribute(outA, "sId", detail::xmlAttributeValue(sId), idRecordDumpWidthC);
  } else {
    // Bytes that XML cannot carry: the id goes out as hex.
    detail::appendAttribute(outA, "sId", "", idRecordDumpWidthC);
    detail::appendAttribute(outA, "sIdHex", detail::hexText(sId), idRecordDumpWidthC);
  }
  detail::appendAttribute(outA, "sIdSize", std::to_string(sIdM.size()), idRecordDumpWidthC);
  detail::appendAttribute(outA, "checksum", std::to_string(checksum()), idRecordDumpWidthC);
  detail::appendAttribute(outA, "nBioRecords", std::to_string(bioRecordsM.size()), idRecordDumpWidthC);
  detail::appendLastAttribute(outA, "validationSuccessful", detail::boolText(valid), idRecordDumpWidthC, "    >\n");
  outA += bioRecords;
  outA += "</IdRecord>\n";
  return valid;
}

void IdRecordImp::info(std::ostream& outA) const {
  outA << "<idRecord" << std::endl;
  outA << "\tpersonId\t= \"" << keyM.personId() << "\"" << std::endl;
  outA << "\ttransactionId\t= \"" << keyM.transactionId() << "\"" << std::endl;
  outA << "\tsIdSize\t\t= \"" << sIdM.size() << "\"" << std::endl;
  outA << "\t>" << std::endl;
  for (const auto& entry : bioRecordsM) entry.second->info(outA);
  outA << "</idRecord>" << std::endl;
}

void IdRecordImp::randomizeFeatures() {
  for (const auto& entry : bioRecordsM) entry.second->randomizeFeatures();
}

void IdRecordImp::convertToGalleryAndProbe() {
  for (const auto& entry : bioRecordsM) entry.second->convertToGalleryAndProbe();
}

bool IdRecordImp::containsOnlyOneSamplePerInstance() const {
  for (const auto& entry : bioRecordsM) {
    if (entry.second->nTemplates() > 1) return false;
  }
  return true;
}

std::ostream& IdRecordImp::write(std::ostream& outA) const {
  try {
    detail::LittleEndianWriter out(outA);
    out.text("QX");
    out.u16(idRecordVersionC);
    out.u32(checksum());
    out.u64(keyM.personId());
    out.u64(keyM.transactionId());
    out.u16(static_cast<KQuint16>(sIdM.size()));
    out.bytes(sIdM.data(), sIdM.size());
    out.u16(static_cast<KQuint16>(bioRecordsM.size()));
    for (const auto& entry : bioRecordsM) entry.second->write(outA);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return outA;
}

void IdRecordImp::readLayout(std::istream& inA) {
  detail::LittleEndianReader in(inA);
  std::string magic = in.magic();
  if (magic != "QX")
    kqxcp::throwError("Invalid IdRecord magic number: '" + magic + "'.", revisionC, kqxcp::knownAs(idRecordReadC));
  KQuint16 version = in.u16();
  if (version != idRecordVersionC)
    kqxcp::throwError("Invalid IdRecord version: '" + std::to_string(version) + "'.", revisionC,
                      kqxcp::knownAs(idRecordReadC));
  in.u32();  // the record checksum is covered by the BioRecords' own
  keyM.setPersonId(in.u64());
  keyM.setTransactionId(in.u64());
  KQuint16 sIdSize = in.u16();
  auto sId = in.block(sIdSize);
  sIdM.assign(reinterpret_cast<const char*>(sId.get()), sId != nullptr ? sIdSize : 0);
  KQuint16 count = in.u16();
  for (KQuint16 i = 0; i < count; ++i) {
    auto bioRecord = std::make_unique<BioRecordImp>();
    bioRecord->read(inA);
    // A second BioRecord of one key makes the stream ambiguous: refused.
    addBioRecord(bioRecord.get());
    bioRecord.release();
  }
}

std::istream& IdRecordImp::read(std::istream& inA) {
  try {
    IdRecordImp fresh;
    fresh.readLayout(inA);
    std::swap(bioRecordsM, fresh.bioRecordsM);
    std::swap(keyM, fresh.keyM);
    std::swap(sIdM, fresh.sIdM);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return inA;
}

void IdRecordImp::read(const std::string& fileNameA) {
  std::ifstream in(fileNameA, std::ios::binary);
  if (!in.is_open()) kqxcp::throwError("Cannot open file : " + fileNameA, revisionC);
  read(in);
}

void IdRecordImp::write(const std::string& fileNameA) const {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) kqxcp::throwError("Cannot open file : " + fileNameA, revisionC);
  write(out);
}

}  // namespace wtidy
