/*
 * Gathers blocks of different algorithms, with a sample id and meta data, into one template whose
 * map holds one block per algorithm. Copying and reading both bring blocks in through
 * addTemplateBlock, and the map owns them from then on. Checksum, quality, validity and the
 * gallery or probe role are worked out by asking the blocks. A stream is read into a fresh
 * template, which is swapped in only once it has passed its checks.
 */
#include "framework/TemplateImp.h"

#include "DumpLines.h"
#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "framework/TemplateBlock_Common.h"

#include <cstring>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* templateReadC = "wtidy::TemplateImp::read";
constexpr std::size_t templateDumpWidthC = 24;
constexpr KQuint16 templateVersionC = 5;

// Blocks whose features must keep their structure when randomized.
bool keepsFeatures(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::sta || algorithmA == wtidy::lfa || algorithmA == wtidy::lfaLowRes ||
         algorithmA == wtidy::lfaIlmSb || algorithmA == wtidy::rqf || algorithmA == wtidy::rqm;
}
}  // namespace

namespace wtidy {

TemplateImp::TemplateImp(const TemplateImp& otherA) {
  try {
    copyFrom(otherA);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

TemplateImp& TemplateImp::operator=(const TemplateImp& otherA) {
  if (this == &otherA) return *this;
  try {
    reset();
    copyFrom(otherA);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return *this;
}

TemplateImp::~TemplateImp() = default;

// Expects an empty template: a block already present for one of the algorithms would make
// addTemplateBlock throw.
void TemplateImp::copyFrom(const TemplateImp& otherA) {
  sampleIdM = otherA.sampleIdM;
  if (otherA.metaDataM != nullptr) setMetaData(otherA.metaDataM.get(), otherA.metaDataSizeM);
  for (const auto& [algorithm, block] : otherA.blocksM) {
    std::unique_ptr<TemplateBlockImp> copy(block->copy());
    addTemplateBlock(copy.get());
    // The unique_ptr lets go only after the map has taken the block, so a block that the checks in
    // addTemplateBlock refuse is still freed here.
    copy.release();
  }
}

void TemplateImp::reset() {
  sampleIdM = KQuint128();
  metaDataM.reset();
  metaDataSizeM = 0;
  blocksM.clear();
}

// The copy is made before the old buffer is dropped, so a failed allocation changes nothing.
void TemplateImp::setMetaData(const unsigned char* dataA, unsigned sizeA) {
  auto data = std::make_unique<unsigned char[]>(sizeA);
  if (sizeA != 0) std::memcpy(data.get(), dataA, sizeA);
  metaDataM = std::move(data);
  metaDataSizeM = sizeA;
}

// Takes ownership of blockA once the three checks have passed; a refused block stays with the
// caller. Null is tested first because the other checks call into the block.
void TemplateImp::addTemplateBlock(TemplateBlockImp* blockA) {
  if (blockA == nullptr) kqxcp::throwError("Null pointer", revisionC);
  if (blockA->algorithm() == unknownAlgorithm) kqxcp::throwError("unknownAlgorithm", revisionC);
  if (checkExistence(blockA->algorithm())) kqxcp::throwError("Algorithm already in map", revisionC);
  blocksM.emplace(blockA->algorithm(), std::unique_ptr<TemplateBlockImp>(blockA));
}

// Throws for a missing algorithm instead of returning null. The template keeps ownership, so the
// pointer is valid only as long as the block stays in the map.
const TemplateBlockImp* TemplateImp::getTemplateBlock(Algorithm algorithmA) const {
  auto found = blocksM.find(algorithmA);
  if (found == blocksM.end()) {
    kqxcp::throwError("TemplateBlock of algorithm " + Types::algorithm2Text(algorithmA) + " not found.", revisionC);
  }
  return found->second.get();
}

// Covers the blocks only and wraps at 2^32: block sums of 300 and 500 give 800. Sample id and meta
// data do not enter.
KQuint32 TemplateImp::checksum() const {
  KQuint32 sum = 0;
  for (const auto& entry : blocksM) sum += entry.second->checkSum();
  return sum;
}

// The first algorithm of this list that is present decides: with rqf and hgm blocks the rqf
// quality is returned, even if it is 0. Only when none is present does the map's first block
// answer.
float TemplateImp::getQuality() const {
  for (Algorithm algorithm : {cldIrisHalvekSdk, rqm, rqf, l1Zud, hgmPyrBit, hgm}) {
    auto found = blocksM.find(algorithm);
    if (found != blocksM.end()) return found->second->getQuality();
  }
  return blocksM.empty() ? 0.0f : blocksM.begin()->second->getQuality();
}

FingerImpressionType TemplateImp::getImpressionType() const {
  for (Algorithm algorithm : {rqm, rqf, rpv}) {
    auto found = blocksM.find(algorithm);
    if (found != blocksM.end()) return found->second->getImpressionType();
  }
  return latentImpression;
}

bool TemplateImp::validate(std::string& outA) const {
  // Collected apart because the opening tag already carries the overall result, which is known
  // only after the blocks have run.
  std::string blocks;
  bool valid = true;
  // The call stands left of && so that one failed block does not keep later ones out of the dump.
  for (const auto& entry : blocksM) valid = entry.second->validate(blocks) && valid;
  outA += "<Template\n";
  detail::appendAttribute(outA, "sampleIdLow", std::to_string(sampleIdM.low), templateDumpWidthC);
  detail::appendAttribute(outA, "sampleIdHigh", std::to_string(sampleIdM.high), templateDumpWidthC);
  detail::appendAttribute(outA, "metaDataSize", std::to_string(metaDataSizeM), templateDumpWidthC);
  detail::appendAttribute(outA, "checksum", std::to_string(checksum()), templateDumpWidthC);
  detail::appendAttribute(outA, "nTemplateBlocks", std::to_string(blocksM.size()), templateDumpWidthC);
  detail::appendLastAttribute(outA, "validationSuccessful", detail::boolText(valid), templateDumpWidthC, "    >\n");
  outA += blocks;
  outA += "</Template>\n";
  return valid;
}

void TemplateImp::info(std::ostream& outA) const {
  std::string dump;
  validate(dump);
  outA << dump << std::flush;
}

void TemplateImp::randomizeFeatures() {
  for (auto& [algorithm, block] : blocksM) {
    if (!keepsFeatures(algorithm)) block->randomizeFeatures();
  }
}

void TemplateImp::convertToGalleryAndProbe() {
  for (auto& entry : blocksM) entry.second->convertToGalleryAndProbe();
}

// An empty template is neither gallery nor probe; otherwise a single block without the part is
// enough to say no.
bool TemplateImp::isGalleryTemplate() const {
  if (blocksM.empty()) return false;
  for (const auto& entry : blocksM) {
    if (entry.second->gallerySize() == 0) return false;
  }
  return true;
}

bool TemplateImp::isProbeTemplate() const {
  if (blocksM.empty()) return false;
  for (const auto& entry : blocksM) {
    if (entry.second->probeSize() == 0) return false;
  }
  return true;
}

// olderBlocksA changes only the blocks; the template's own header has version 5 in both forms.
std::ostream& TemplateImp::writeLayout(std::ostream& outA, bool olderBlocksA) const {
  detail::LittleEndianWriter out(outA);
  out.text("TP");
  out.u16(templateVersionC);
  out.u32(checksum());
  out.u64(sampleIdM.low);
  out.u64(sampleIdM.high);
  out.u32(metaDataSizeM);
  if (metaDataM != nullptr) out.bytes(metaDataM.get(), metaDataSizeM);
  out.u16(static_cast<KQuint16>(blocksM.size()));
  for (const auto& entry : blocksM) {
    if (olderBlocksA) {
      entry.second->write_8_5_3(outA);
    } else {
      entry.second->write(outA);
    }
  }
  return outA;
}

std::ostream& TemplateImp::write(std::ostream& outA) const {
  try {
    return writeLayout(outA, false);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

std::ostream& TemplateImp::write_8_5_3(std::ostream& outA) const {
  try {
    return writeLayout(outA, true);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

void TemplateImp::readLayout(std::istream& inA) {
  detail::LittleEndianReader in(inA);
  std::string magic = in.magic();
  if (magic != "TP")
    kqxcp::throwError("Invalid template magic number: '" + magic + "'.", revisionC, kqxcp::knownAs(templateReadC));
  KQuint16 version = in.u16();
  if (version != templateVersionC)
    kqxcp::throwError("Invalid template version: '" + std::to_string(version) + "'.", revisionC,
                      kqxcp::knownAs(templateReadC));
  KQuint32 storedChecksum = in.u32();
  sampleIdM.low = in.u64();
  sampleIdM.high = in.u64();
  KQuint32 metaDataSize = in.u32();
  if (metaDataSize != 0) {
    metaDataM = in.block(metaDataSize);
    metaDataSizeM = metaDataSize;
  }
  KQuint16 count = in.u16();
  for (KQuint16 i = 0; i < count; ++i) {
    // Starts with unknownAlgorithm and gets its real algorithm from the stream, so it must be read
    // before it is added: addTemplateBlock refuses unknownAlgorithm.
    auto block = std::make_unique<TemplateBlock_Common>(unknownAlgorithm);
    block->read(inA);
    addTemplateBlock(block.get());
    block.release();
  }
  // The blocks have checked their own parts by now; this compares their total with the one
  // written.
  if (checksum() != storedChecksum)
    kqxcp::throwError("Checksum error reading template.", revisionC, kqxcp::knownAs(templateReadC));
}

std::istream& TemplateImp::read(std::istream& inA) {
  try {
    TemplateImp fresh;
    fresh.readLayout(inA);
    // Reached only after readLayout has succeeded, so bad input leaves the old content in place.
    reset();
    std::swap(metaDataSizeM, fresh.metaDataSizeM);
    std::swap(metaDataM, fresh.metaDataM);
    std::swap(sampleIdM, fresh.sampleIdM);
    std::swap(blocksM, fresh.blocksM);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return inA;
}

}  // namespace wtidy
