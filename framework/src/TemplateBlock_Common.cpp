/*
 * Holds one algorithm's template as three byte parts, gallery, probe and meta data, each stored
 * with its size and the sum of its bytes. Data enters through setData and setMetaData or from a
 * stream through read, and leaves through write and its variants, which share one layout. The
 * stored sum travels with its bytes: copies and streams carry it along, and the receiving side
 * recalculates it to find damage. Code that changes a part's bytes in place must therefore renew
 * its sum, or the next copy throws.
 */
#include "framework/TemplateBlock_Common.h"

#include "CrtRandom.h"
#include "DumpLines.h"
#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "framework/TemplateMetaDataFace.h"
#include "framework/TemplateMetaDataFinger.h"
#include "framework/TemplateMetaDataIris.h"

#include <cstring>
#include <sstream>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* constructorC = "wtidy::TemplateBlock_Common::TemplateBlock_Common";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* blockReadC = "wtidy::TemplateBlock_Common::read";
constexpr std::size_t blockDumpWidthC = 28;
constexpr KQuint16 olderVersionC = 3;

bool usesFingerQuality(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::rqf || algorithmA == wtidy::rqm || algorithmA == wtidy::rqf360 ||
         algorithmA == wtidy::rqfi;
}

// Wider than usesFingerQuality by rpv: such a block reports an impression type from its meta data
// but a quality of 0.
bool usesFingerImpression(wtidy::Algorithm algorithmA) {
  return usesFingerQuality(algorithmA) || algorithmA == wtidy::rpv;
}

std::string floatText(float valueA) {
  std::ostringstream out;
  out << valueA;
  return out.str();
}
}  // namespace

namespace wtidy {

const KQuint16 TemplateBlock_Common::currentVersionS = 4;
const KQint32 TemplateBlock_Common::RAND_RANGE_MAX = 255;
const KQint32 TemplateBlock_Common::RAND_RANGE_MIN = 0;

void TemplateBlock_Common::Part::clear() {
  data.reset();
  size = 0;
  checksum = 0;
}

void TemplateBlock_Common::Part::assign(const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr || sizeA == 0) {
    clear();
    return;
  }
  // Allocated before the old part goes, so a failure leaves the part as it was.
  auto copy = std::make_unique<unsigned char[]>(sizeA);
  std::memcpy(copy.get(), dataA, sizeA);
  data = std::move(copy);
  size = sizeA;
  checksum = calculateChecksum(data.get(), size);
}

// Takes the other part's stored checksum as it is instead of recalculating it. copyFieldsAndVerify
// depends on this: a sum made from the copied bytes would match even damaged ones.
void TemplateBlock_Common::Part::copyFrom(const Part& otherA) {
  data.reset();
  if (otherA.data != nullptr && otherA.size != 0) {
    data = std::make_unique<unsigned char[]>(otherA.size);
    std::memcpy(data.get(), otherA.data.get(), otherA.size);
  }
  size = otherA.data != nullptr ? otherA.size : 0;
  checksum = otherA.checksum;
}

// An empty part sums to 0, so it holds only while its stored checksum is 0 as well.
bool TemplateBlock_Common::Part::checksumHolds() const { return calculateChecksum(data.get(), size) == checksum; }

TemplateBlock_Common::TemplateBlock_Common(Algorithm algorithmA)
    : algorithmM(algorithmA), versionM(currentVersionS) {}

TemplateBlock_Common::TemplateBlock_Common(const TemplateBlock_Common& otherA)
    : TemplateBlockImp(otherA), algorithmM(otherA.algorithmM), versionM(otherA.versionM) {
  copyFieldsAndVerify(otherA, constructorC);
}

// Empties this block before copying, so unlike read a failed assignment does not keep the old
// content.
TemplateBlock_Common& TemplateBlock_Common::operator=(const TemplateBlock_Common& otherA) {
  if (this == &otherA) return *this;
  try {
    reset();
    copyFieldsAndVerify(otherA, "wtidy::TemplateBlock_Common::operator=");
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return *this;
}

TemplateBlock_Common::~TemplateBlock_Common() = default;

// Checks only after all three parts are copied and reports the first mismatch found, probe before
// gallery before meta data. The block is emptied before the throw, so no damaged part stays
// behind.
void TemplateBlock_Common::copyFieldsAndVerify(const TemplateBlock_Common& otherA, const char* functionA) {
  algorithmM = otherA.algorithmM;
  symmetricM = otherA.symmetricM;
  versionM = otherA.versionM;
  algorithmVersionM = otherA.algorithmVersionM;
  galleryM.copyFrom(otherA.galleryM);
  probeM.copyFrom(otherA.probeM);
  metaDataM.copyFrom(otherA.metaDataM);
  const char* mismatch = !probeM.checksumHolds()      ? "probe checksum mismatch."
                         : !galleryM.checksumHolds()  ? "gallery checksum mismatch."
                         : !metaDataM.checksumHolds() ? "meta data checksum mismatch."
                                                      : nullptr;
  if (mismatch != nullptr) {
    reset();
    kqxcp::throwError(mismatch, revisionC, kqxcp::knownAs(functionA));
  }
}

// Moves the buffers, so otherA should only be destroyed or refilled afterwards. No checksum is
// tested here, as readLayout has just done that for each part.
void TemplateBlock_Common::takeOver(TemplateBlock_Common& otherA) {
  galleryM = std::move(otherA.galleryM);
  probeM = std::move(otherA.probeM);
  metaDataM = std::move(otherA.metaDataM);
  symmetricM = otherA.symmetricM;
  algorithmM = otherA.algorithmM;
  versionM = otherA.versionM;
  algorithmVersionM = otherA.algorithmVersionM;
}

// Adds the bytes up modulo 2^32; the bytes 200 and 100 give 300. Null data gives 0, the checksum
// of a cleared part. Streams store the result, so both paths below must produce the same number.
KQuint32 TemplateBlock_Common::calculateChecksum(const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr) return 0;
  KQuint32 sum = 0;
  unsigned i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, summed into two 64-bit lanes; modulo 2^32 the
  // total is the plain byte sum.
  __m128i sums = _mm_setzero_si128();
  // Ends once fewer than sixteen bytes are left, so nothing past the end is read: 35 bytes take
  // two steps, and the loop below adds the last three. The load is the unaligned kind because
  // dataA can start at any address.
  for (; i + 16 <= sizeA; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dataA + i));
    // The difference against zero is the byte itself, so each half of the register gets the sum of
    // its eight bytes, at most 2040 a step, far from filling a 64-bit lane.
    sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
  }
  sum = static_cast<KQuint32>(_mm_cvtsi128_si64(sums)) +
        static_cast<KQuint32>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < sizeA; ++i) sum += dataA[i];
  return sum;
}

// The algorithm and algorithmVersionM are left alone: an emptied block still belongs to its
// algorithm.
void TemplateBlock_Common::reset() {
  galleryM.clear();
  probeM.clear();
  metaDataM.clear();
  symmetricM = false;
  versionM = currentVersionS;
}

// Appends to outA, which lets TemplateImp collect several blocks in one string. The result depends
// on the three checksums only; sizes, quality and versions are printed but not judged.
bool TemplateBlock_Common::validate(std::string& outA) const {
  using detail::appendAttribute;
  using detail::boolText;
  bool galleryHolds = galleryM.checksumHolds();
  bool probeHolds = probeM.checksumHolds();
  bool metaDataHolds = metaDataM.checksumHolds();
  bool valid = galleryHolds && probeHolds && metaDataHolds;
  outA += "<TemplateBlock\n";
  appendAttribute(outA, "algorithm",
                  Types::algorithm2Text(algorithmM) + " (" + std::to_string(algorithmM) + ")", blockDumpWidthC);
  appendAttribute(outA, "algorithmVersionM", std::to_string(algorithmVersionM), blockDumpWidthC);
  appendAttribute(outA, "version", std::to_string(versionM), blockDumpWidthC);
  appendAttribute(outA, "quality", floatText(getQuality()), blockDumpWidthC);
  appendAttribute(outA, "isSymmetric", boolText(symmetricM), blockDumpWidthC);
  appendAttribute(outA, "gallerySize", std::to_string(galleryM.size), blockDumpWidthC);
  appendAttribute(outA, "probeSize", std::to_string(probeM.size), blockDumpWidthC);
  appendAttribute(outA, "metaDataSize", std::to_string(metaDataM.size), blockDumpWidthC);
  appendAttribute(outA, "storedGalleryChecksum", std::to_string(galleryM.checksum), blockDumpWidthC);
  appendAttribute(outA, "storedProbeChecksum", std::to_string(probeM.checksum), blockDumpWidthC);
  appendAttribute(outA, "storedMetaDataChecksum", std::to_string(metaDataM.checksum), blockDumpWidthC);
  appendAttribute(outA, "calculatedGalleryChecksum",
                  std::to_string(calculateChecksum(galleryM.data.get(), galleryM.size)), blockDumpWidthC);
  appendAttribute(outA, "galleryChecksumCheck", boolText(galleryHolds), blockDumpWidthC);
  appendAttribute(outA, "calculatedProbeChecksum",
                  std::to_string(calculateChecksum(probeM.data.get(), probeM.size)), blockDumpWidthC);
  appendAttribute(outA, "probeChecksumCheck", boolText(probeHolds), blockDumpWidthC);
  appendAttribute(outA, "calculatedMetaDataChecksum",
                  std::to_string(calculateChecksum(metaDataM.data.get(), metaDataM.size)), blockDumpWidthC);
  appendAttribute(outA, "metaDataChecksumCheck", boolText(metaDataHolds), blockDumpWidthC);
  detail::appendLastAttribute(outA, "validationSuccessful", boolText(valid), blockDumpWidthC, "    >\n");
  outA += "</TemplateBlock>\n";
  return valid;
}

// The algorithm picks the class that reads the meta data. 0 is returned for missing meta data and
// for algorithms without a branch here, so a caller cannot tell these from a real quality of 0.
float TemplateBlock_Common::getQuality() const {
  if (metaDataM.data == nullptr || metaDataM.size == 0) return 0.0f;
  if (algorithmM == hgm || algorithmM == hgmPyrBit || algorithmM == l1Zud) {
    TemplateMetaDataFace metaData;
    metaData.setData(metaDataM.data.get(), metaDataM.size);
    return metaData.quality();
  }
  if (usesFingerQuality(algorithmM)) {
    TemplateMetaDataFinger metaData;
    metaData.setData(metaDataM.data.get(), metaDataM.size);
    return metaData.quality();
  }
  if (algorithmM == cldIrisHalvekSdk) {
    TemplateMetaDataIris metaData;
    metaData.setData(metaDataM.data.get(), metaDataM.size);
    return metaData.quality();
  }
  return 0.0f;
}

FingerImpressionType TemplateBlock_Common::getImpressionType() const {
  if (metaDataM.data == nullptr || metaDataM.size == 0 || !usesFingerImpression(algorithmM))
    return latentImpression;
  TemplateMetaDataFinger metaData;
  metaData.setData(metaDataM.data.get(), metaDataM.size);
  return metaData.impressionType();
}

// Copies both buffers, so the caller keeps its own. Meta data is untouched on success, but a
// failure empties all three parts, so that new and old data are not mixed.
void TemplateBlock_Common::setData(const unsigned char* probeA, unsigned probeSizeA,
                                   const unsigned char* galleryA, unsigned gallerySizeA, bool symmetricA) {
  try {
    // New data gets version 2 for rqm and cldIrisHalvekSdk and 1 for the rest, whatever an earlier
    // read left here.
    algorithmVersionM = (algorithmM == rqm || algorithmM == cldIrisHalvekSdk) ? 2 : 1;
    symmetricM = symmetricA;
    probeM.assign(probeA, probeSizeA);
    galleryM.assign(galleryA, gallerySizeA);
  } catch (...) {
    reset();
    wtidy::detail::rethrowCaught(revisionC);
  }
}

void TemplateBlock_Common::setMetaData(const unsigned char* dataA, unsigned sizeA) {
  try {
    metaDataM.assign(dataA, sizeA);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

// With symmetricM set the gallery part serves as the probe and a stored probe part is ignored.
// probeSize makes the same choice, so pointer and length belong together.
const unsigned char* TemplateBlock_Common::probeDataPtr() const {
  return symmetricM ? galleryM.data.get() : probeM.data.get();
}

unsigned TemplateBlock_Common::probeSize() const { return symmetricM ? galleryM.size : probeM.size; }

void TemplateBlock_Common::removeProbeTemplatePart() { probeM.clear(); }
// On a symmetric block this takes the probe away as well, since the probe accessors read the
// gallery part.
void TemplateBlock_Common::removeGalleryTemplatePart() { galleryM.clear(); }
void TemplateBlock_Common::removeMetaDataTemplatePart() { metaDataM.clear(); }

// Adds the stored sums without recalculating them, wrapping at 2^32.
KQuint32 TemplateBlock_Common::checkSum() const { return galleryM.checksum + probeM.checksum + metaDataM.checksum; }

TemplateBlockImp* TemplateBlock_Common::copy() const { return new TemplateBlock_Common(*this); }

void TemplateBlock_Common::randomizeFeatureData(unsigned char* dataA, unsigned sizeA) {
  for (unsigned i = 0; i < sizeA; ++i) {
    // A draw of 16384 gives about 127.5 and is cut to 127; among draws up to 32767 only the
    // highest gives 255.
    double value = detail::crtRand() / 32767.0 * RAND_RANGE_MAX + RAND_RANGE_MIN;
    dataA[i] = static_cast<unsigned char>(static_cast<int>(value));
  }
}

// Overwrites gallery and probe but leaves the meta data, so quality and impression type survive.
void TemplateBlock_Common::randomizeFeatures() {
  if (galleryM.size != 0 && galleryM.data != nullptr) {
    randomizeFeatureData(galleryM.data.get(), galleryM.size);
    galleryM.checksum = calculateChecksum(galleryM.data.get(), galleryM.size);
  }
  if (probeM.size != 0 && probeM.data != nullptr) {
    randomizeFeatureData(probeM.data.get(), probeM.size);
    probeM.checksum = calculateChecksum(probeM.data.get(), probeM.size);
  }
}

// For cldIrisHalvekSdk a missing part is made from the other: a probe of 1000 bytes yields its
// first 500 as gallery, and a gallery of 500 bytes is doubled into a probe of 1000. With both or
// neither present nothing changes.
void TemplateBlock_Common::convertToGalleryAndProbe() {
  if (algorithmM != cldIrisHalvekSdk) return;
  if (probeM.holds() && !galleryM.holds()) {
    galleryM.assign(probeM.data.get(), probeM.size / 2);
  } else if (galleryM.holds() && !probeM.holds()) {
    std::vector<unsigned char> twice(galleryM.data.get(), galleryM.data.get() + galleryM.size);
    twice.insert(twice.end(), galleryM.data.get(), galleryM.data.get() + galleryM.size);
    probeM.assign(twice.data(), static_cast<unsigned>(twice.size()));
  }
}

// Writes the parts in the order gallery, meta data, probe, which readLayout depends on; a field
// added or moved here has to change there too.
std::ostream& TemplateBlock_Common::writeLayout(std::ostream& outA, KQuint16 versionA, bool withProbeA) const {
  detail::LittleEndianWriter out(outA);
  out.text("TB");
  out.u16(versionA);
  out.u16(static_cast<KQuint16>(algorithmM));
  // Version 3 has no such field, so writing a block in that version drops the value and a later
  // read sets 1.
  if (versionA > olderVersionC) out.u16(algorithmVersionM);
  out.u8(symmetricM ? 1 : 0);
  auto writeBlob = [&out](const Part& partA) {
    out.u32(partA.checksum);
    out.u32(partA.data != nullptr ? partA.size : 0);
    if (partA.data != nullptr) out.bytes(partA.data.get(), partA.size);
  };
  writeBlob(galleryM);
  writeBlob(metaDataM);
  if (withProbeA) {
    writeBlob(probeM);
  } else {
    // A zero checksum and a zero size read back as an empty probe part, so readLayout needs no
    // separate case.
    out.u32(0);
    out.u32(0);
  }
  return outA;
}

std::ostream& TemplateBlock_Common::write(std::ostream& outA) const {
  try {
    return writeLayout(outA, versionM, true);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

std::ostream& TemplateBlock_Common::write_8_5_3(std::ostream& outA) const {
  try {
    return writeLayout(outA, olderVersionC, true);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

std::ostream& TemplateBlock_Common::writeGalleryTB(std::ostream& outA) const {
  try {
    return writeLayout(outA, versionM, false);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

void TemplateBlock_Common::readLayout(std::istream& inA) {
  detail::LittleEndianReader in(inA);
  std::string magic = in.magic();
  if (magic != "TB")
    kqxcp::throwError("Invalid templateBlock magic number: '" + magic + "'.", revisionC, kqxcp::knownAs(blockReadC));
  KQuint16 version = in.u16();
  algorithmM = static_cast<Algorithm>(in.u16());
  if (version == olderVersionC) {
    algorithmVersionM = 1;
  } else if (version == currentVersionS) {
    algorithmVersionM = in.u16();
  } else {
    kqxcp::throwError("Invalid templateBlock version: '" + std::to_string(version) + "'.", revisionC,
                      kqxcp::knownAs(blockReadC));
  }
  // Keeps the version that was read, so a block from a version 3 stream is written as version 3
  // again.
  versionM = version;
  // The byte is taken as signed, so 1 to 127 mean true, while 200 becomes -56 and means false.
  symmetricM = static_cast<KQint8>(in.u8()) > 0;
  auto readBlob = [&in](Part& partA, const char* checksumErrorA) {
    partA.checksum = in.u32();
    partA.size = in.u32();
    partA.data = in.block(partA.size);
    if (calculateChecksum(partA.data.get(), partA.size) != partA.checksum)
      kqxcp::throwError(checksumErrorA, revisionC, kqxcp::knownAs(blockReadC));
  };
  readBlob(galleryM, "Checksum error reading gallery data.");
  readBlob(metaDataM, "Checksum error reading meta data.");
  readBlob(probeM, "Checksum error reading probe data.");
}

// On success the block takes on the algorithm found in the stream, whatever it was constructed
// with. On failure the bytes already taken from the stream are not put back.
std::istream& TemplateBlock_Common::read(std::istream& inA) {
  try {
    // Read into a fresh block so that a failure leaves this one as it was.
    TemplateBlock_Common fresh(algorithmM);
    fresh.algorithmVersionM = algorithmVersionM;
    fresh.readLayout(inA);
    takeOver(fresh);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return inA;
}

}  // namespace wtidy
