#include "framework/BioRecordImp.h"

#include "DumpLines.h"
#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "core/Notification.h"

#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* bioRecordReadC = "wtidy::BioRecordImp::read";
constexpr std::size_t bioRecordDumpWidthC = 24;
constexpr KQuint16 bioRecordVersionC = 1;

std::string codeText(const std::string& textA, KQint32 codeA) { return textA + " (" + std::to_string(codeA) + ")"; }
}  // namespace

namespace wtidy {

BioRecordImp::BioRecordImp(const BioRecordImp& otherA) : modalityM(otherA.modalityM), instanceM(otherA.instanceM) {
  copyFrom(otherA);
}

BioRecordImp& BioRecordImp::operator=(const BioRecordImp& otherA) {
  if (this == &otherA) return *this;
  reset();
  modalityM = otherA.modalityM;
  instanceM = otherA.instanceM;
  copyFrom(otherA);
  return *this;
}

BioRecordImp::~BioRecordImp() = default;

void BioRecordImp::copyFrom(const BioRecordImp& otherA) {
  for (const auto& held : otherA.templatesM) {
    auto copy = std::make_unique<TemplateImp>(*held);
    TemplateImp* raw = copy.get();
    addTemplate(raw, otherA.modalityM, otherA.instanceM);
    if (raw == nullptr) copy.release();
  }
}

KQuint32 BioRecordImp::calculateHashKey(Modality modalityA, Instance instanceA) {
  return static_cast<KQuint32>(modalityA) + (static_cast<KQuint32>(instanceA) << 16);
}

void BioRecordImp::decryptHashKey(KQuint32 keyA, Modality& modalityA, Instance& instanceA) {
  modalityA = static_cast<Modality>(keyA & 0xFFFF);
  instanceA = static_cast<Instance>(keyA >> 16);
}

bool BioRecordImp::hasTemplateWithId(KQuint128 idA) const {
  for (const auto& held : templatesM) {
    if (held->sampleId() == idA) return true;
  }
  return false;
}

const TemplateImp* BioRecordImp::getTemplateById(KQuint128 idA) const {
  for (const auto& held : templatesM) {
    if (held->sampleId() == idA) return held.get();
  }
  kqxcp::throwError("Id invalid (" + Types::modality2Text(modalityM) + "/" + Types::instance2Text(instanceM) + "/" +
                        std::to_string(idA.low) + "," + std::to_string(idA.high) + ")",
                    revisionC);
}

TemplateImp* BioRecordImp::getTemplateById(KQuint128 idA) {
  for (const auto& held : templatesM) {
    if (held->sampleId() == idA) return held.get();
  }
  kqxcp::throwError("Id invalid", revisionC);
}

const TemplateImp* BioRecordImp::getTemplateByIndex(unsigned indexA, bool mustExistA) const {
  return const_cast<BioRecordImp*>(this)->getTemplateByIndex(indexA, mustExistA);
}

TemplateImp* BioRecordImp::getTemplateByIndex(unsigned indexA, bool mustExistA) {
  if (indexA < templatesM.size()) return templatesM[indexA].get();
  if (mustExistA) kqxcp::throwError("Index invalid", revisionC);
  return nullptr;
}

std::vector<KQuint128> BioRecordImp::getSampleIds() const {
  std::vector<KQuint128> ids;
  for (const auto& held : templatesM) ids.push_back(held->sampleId());
  return ids;
}

KQuint32 BioRecordImp::checksum() const {
  KQuint32 sum = 0;
  for (const auto& held : templatesM) sum += held->checksum();
  return sum;
}

bool BioRecordImp::mergeInto(TemplateImp& heldA, const TemplateImp& newA) {
  bool merged = false;
  for (const auto& [algorithm, block] : newA.templateBlockMap()) {
    if (heldA.checkExistence(algorithm)) {
      kqxcp::throwError(
          "The Template with the given id and templateBlocks of the same algorithm, exist in this BioRecord.",
          revisionC);
    }
    std::unique_ptr<TemplateBlockImp> copy(block->copy());
    heldA.addTemplateBlock(copy.get());
    copy.release();
    merged = true;
  }
  if (newA.metaDataPtr() != nullptr) {
    if (heldA.metaDataPtr() != nullptr) {
      kqntc::warning << "Merging of template meta data not possible. Meta data information of second template "
                        "will be lost."
                     << kqntc::notify;
    } else {
      heldA.setMetaData(newA.metaDataPtr(), newA.metaDataSize());
    }
  }
  return merged;
}

void BioRecordImp::addTemplate(TemplateImp*& templateA, Modality modalityA, Instance instanceA) {
  if (templateA == nullptr) kqxcp::throwError("Invalid Template (Null Pointer)", revisionC);
  if (modalityM != unknownModality && modalityM != modalityA)
    kqxcp::throwError("Invalid Template (modality invalid)", revisionC);
  if (modalityA == unknownModality) kqxcp::throwError("Invalid Template (modality unknown)", revisionC);
  if (instanceM != unknownInstance && instanceM != instanceA)
    kqxcp::throwError("Invalid Template (instance invalid)", revisionC);
  modalityM = modalityA;
  instanceM = instanceA;
  bool merged = false;
  for (const auto& held : templatesM) {
    if (held->sampleId() == templateA->sampleId()) merged = mergeInto(*held, *templateA) || merged;
  }
  if (merged) {
    delete templateA;
  } else {
    templatesM.emplace_back(templateA);
  }
  templateA = nullptr;
}

bool BioRecordImp::deleteTemplate(KQuint128 idA) {
  for (auto it = templatesM.begin(); it != templatesM.end(); ++it) {
    if ((*it)->sampleId() == idA) {
      templatesM.erase(it);
      return true;
    }
  }
  return false;
}

unsigned BioRecordImp::deleteAllTemplates() {
  unsigned count = nTemplates();
  templatesM.clear();
  return count;
}

bool BioRecordImp::validate(std::string& outA) const {
  std::string templates;
  bool valid = true;
  for (const auto& held : templatesM) valid = held->validate(templates) && valid;
  outA += "<BioRecord\n";
  detail::appendAttribute(outA, "modality", codeText(Types::modality2Text(modalityM), modalityM), bioRecordDumpWidthC);
  detail::appendAttribute(outA, "instance", codeText(Types::instance2Text(instanceM), instanceM), bioRecordDumpWidthC);
  detail::appendAttribute(outA, "checksum", std::to_string(checksum()), bioRecordDumpWidthC);
  detail::appendAttribute(outA, "nTemplates", std::to_string(templatesM.size()), bioRecordDumpWidthC);
  detail::appendLastAttribute(outA, "validationSuccessful", detail::boolText(valid), bioRecordDumpWidthC, "\t>\n");
  outA += templates;
  outA += "</BioRecord>\n";
  return valid;
}

void BioRecordImp::info(std::ostream& outA) const {
  outA << "\t<bioRecord" << std::endl;
  outA << "\t\tmodality\t= \"" << Types::modality2Text(modalityM) << "\"" << std::endl;
  outA << "\t\tinstance\t= \"" << Types::instance2Text(instanceM) << "\"" << std::endl;
  outA << "\t\t>" << std::endl;
  for (const auto& held : templatesM) held->info(outA);
  outA << "\t</bioRecord>" << std::endl;
}

void BioRecordImp::randomizeFeatures() {
  for (const auto& held : templatesM) held->randomizeFeatures();
}

void BioRecordImp::convertToGalleryAndProbe() {
  for (const auto& held : templatesM) held->convertToGalleryAndProbe();
}

std::ostream& BioRecordImp::write(std::ostream& outA) const {
  try {
    detail::LittleEndianWriter out(outA);
    out.text("BR");
    out.u16(bioRecordVersionC);
    out.u16(static_cast<KQuint16>(modalityM));
    out.u16(static_cast<KQuint16>(instanceM));
    out.u32(checksum());
    out.u16(static_cast<KQuint16>(templatesM.size()));
    for (const auto& held : templatesM) held->write(outA);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return outA;
}

void BioRecordImp::readLayout(std::istream& inA) {
  detail::LittleEndianReader in(inA);
  std::string magic = in.magic();
  if (magic != "BR")
    kqxcp::throwError("Invalid BioRecord magic number: '" + magic + "'.", revisionC, kqxcp::knownAs(bioRecordReadC));
  KQuint16 version = in.u16();
  if (version != bioRecordVersionC)
    kqxcp::throwError("Invalid BioRecord version: '" + std::to_string(version) + "'.", revisionC,
                      kqxcp::knownAs(bioRecordReadC));
  modalityM = static_cast<Modality>(in.u16());
  instanceM = static_cast<Instance>(in.u16());
  KQuint32 storedChecksum = in.u32();
  KQuint16 count = in.u16();
  // What addTemplate refuses or merges is refused here, so that a record
  // read can always be copied.
  if (count > 0 && modalityM == unknownModality) {
    kqxcp::throwError("Invalid BioRecord modality: '" + std::to_string(modalityM) + "'.", revisionC,
                      kqxcp::knownAs(bioRecordReadC));
  }
  for (KQuint16 i = 0; i < count; ++i) {
    auto held = std::make_unique<TemplateImp>();
    held->read(inA);
    const KQuint128 id = held->sampleId();
    if (hasTemplateWithId(id)) {
      kqxcp::throwError(
          "Sample id (" + std::to_string(id.low) + "," + std::to_string(id.high) + ") appears twice in one BioRecord.",
          revisionC, kqxcp::knownAs(bioRecordReadC));
    }
    templatesM.push_back(std::move(held));
  }
  if (checksum() != storedChecksum) kqxcp::throwError("Checksum error.", revisionC, kqxcp::knownAs(bioRecordReadC));
}

std::istream& BioRecordImp::read(std::istream& inA) {
  try {
    BioRecordImp fresh;
    fresh.readLayout(inA);
    std::swap(templatesM, fresh.templatesM);
    modalityM = fresh.modalityM;
    instanceM = fresh.instanceM;
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return inA;
}

}  // namespace wtidy
