/*
 * Scores gallery templates against a stored probe for the face algorithms. Engines that work on
 * raw data run an integer, bit or float kernel over the base class's probe copy and map the sum to
 * a score. LFA, STA and HgmPyr instead decode the probe when it is set and decode each gallery
 * inside match. LFA and HgmPyr need setAlgorithm before the probe, because it builds the engine
 * they decode with. Section weights and the pyramid settings are read from the configuration once
 * and shared by the engines of the process.
 */
#include "StageMatchEngine_Face.h"

#include "FrameworkError.h"
#include "LfaScoreNormalizer.h"
#include "EGM/ByteMinimalGraph.h"
#include "FaceHGM/FaceHGM.h"
#include "FaceHGM/FaceHGMTemplate.h"
#include "framework/TemplateBlock_Common.h"
#include "platform/common/ByteOrder.h"
#include "core/CorvanaInformation.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "recognition/ProbeImage.h"
#include "sta/STAConfig.h"
#include "sta/STATemplates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* faceEngineBlockC = "TEMPLATE_MATCHING_MULTIPASS";

using kqutl::CorvanaInformation;

// memcpy reads the word from any address without alignment or aliasing trouble. Byte order does
// not matter to hammingDistance, which only counts differing bits.
inline KQuint64 load64(const unsigned char* bytesA) {
  KQuint64 word;
  std::memcpy(&word, bytesA, sizeof word);
  return word;
}

// Whole 16-byte gallery blocks the probe copy covers; 0 when it cannot.
unsigned coveredBlocks(const unsigned char* galleryA, unsigned gallerySizeA, unsigned probeBytesPerBlockA,
                       const wtidy::StageMatchEngine_Base& engineA) {
  // A tail of fewer than 16 bytes is dropped: a 40-byte gallery gives 2 blocks.
  const unsigned blocks = gallerySizeA / 16u;
  if (engineA.probeData() == nullptr || galleryA == nullptr || blocks == 0) return 0;
  // The product is formed in 64 bits so that a large gallery cannot wrap round and pass. For 2
  // blocks the probe must hold 32 bytes at 16 per block, or 128 bytes at the 64 per block that
  // L1Zud uses.
  if (static_cast<unsigned long long>(blocks) * probeBytesPerBlockA > engineA.probeDataSize()) return 0;
  return blocks;
}

// A 4-bit value of a little-endian word, index 0 being bits 12 to 15.
inline int nibble(unsigned wordA, int indexA) {
  // The shifts of 12, 8, 4 and 0 pick the digits from the top down, and 8 to 15 stand for -8 to
  // -1. The word 0x7F80 gives 7, -1, -8 and 0 for the indexes 0 to 3.
  const int value = static_cast<int>((wordA >> (12 - 4 * indexA)) & 0xFu);
  return value >= 8 ? value - 16 : value;
}

// dot / normaliser x 0.5 + 0.5, in single precision in that order.
template <float normaliserT>
float affine(KQint32 dotA) {
  // A dot product of 0 gives 0.5, one equal to the normaliser gives 1 and its negative gives 0.
  // Values beyond that range are not clamped.
  return static_cast<float>(dotA) / normaliserT * 0.5f + 0.5f;
}

// An integer dot-product kernel over the covered blocks, turned into a score.
template <class Score>
float dotScore(const wtidy::StageMatchEngine_Base& engineA, const unsigned char* galleryA, unsigned sizeA,
               KQint32 (*kernelA)(const unsigned char*, const unsigned char*, unsigned), Score scoreA) {
  // The 16 means one probe byte per gallery byte, so this helper suits only engines whose probe
  // copy keeps the gallery's layout.
  const unsigned blocks = coveredBlocks(galleryA, sizeA, 16, engineA);
  if (blocks == 0) return engineA.invalidScore();
  return scoreA(kernelA(engineA.probeData(), galleryA, blocks));
}

// It does not return, so callers can index the lists right after testing their lengths.
[[noreturn]] void invalidParameter(const std::string& keyA, const char* functionA) {
  kqxcp::throwError("Invalid parameter [TEMPLATE_MATCHING_MULTIPASS]-->" + keyA + "\n", revisionC,
                    kqxcp::knownAs(functionA));
}

// The node-weighted feature sections of hgmFloat templates, read once per process.
struct SectionSettings {
  // A run of equally long blocks. Each block takes one entry of nodeWeights and blockSize elements
  // of the template.
  struct Section {
    unsigned blocks;
    unsigned blockSize;
    float weight;
    float squaredL2Norm;
    // The sum over this section's own blocks, used as the divisor that turns its weighted sum into
    // a mean.
    float nodeWeightSum;
  };
  bool useNodeWeights = false;
  std::vector<Section> sections;
  // One weight per block, the sections one behind the other. The match loops walk through it with
  // a single running pointer, so the order of the sections must not change.
  std::vector<float> nodeWeights;
  float weightSum = 0.0f;
  unsigned featureCount = 0;  // floats the sections cover

  // hgmByte's projection-matrix normalisation values: read and kept, unused.
  bool useProMatNorm = false;
  float proMatNormStdDev = 0.0f;
  float proMatNormMu = 0.0f;

  static SectionSettings read(const std::string& prefixA, const char* functionC) {
    SectionSettings settings;
    settings.useNodeWeights = CorvanaInformation::getBoolFromConfigFile(faceEngineBlockC, prefixA + "useNodeWeights");
    const int count = CorvanaInformation::getIntFromConfigFile(faceEngineBlockC, prefixA + "nFeatureSections");
    const auto blocks = CorvanaInformation::getUintVectorFromConfigFile(faceEngineBlockC, prefixA + "nSectionBlocks");
    const auto sizes = CorvanaInformation::getUintVectorFromConfigFile(faceEngineBlockC, prefixA + "sectionBlockSizes");
    const auto weights = CorvanaInformation::getFloatVectorFromConfigFile(faceEngineBlockC, prefixA + "sectionWeights");
    const auto norms =
        CorvanaInformation::getFloatVectorFromConfigFile(faceEngineBlockC, prefixA + "sectionBlocksSquaredL2norms");
    settings.nodeWeights = CorvanaInformation::getFloatVectorFromConfigFile(faceEngineBlockC, prefixA + "node_weights");
    // A negative count has to be refused before the cast, which would turn it into a huge size.
    if (count < 0) invalidParameter(prefixA + "nFeatureSections", functionC);
    const auto sections = static_cast<size_t>(count);
    // The lists may be longer than the count; surplus entries are ignored.
    if (blocks.size() < sections) invalidParameter(prefixA + "nSectionBlocks", functionC);
    if (sizes.size() < sections) invalidParameter(prefixA + "sectionBlockSizes", functionC);
    if (weights.size() < sections) invalidParameter(prefixA + "sectionWeights", functionC);
    if (norms.size() < sections) invalidParameter(prefixA + "sectionBlocksSquaredL2norms", functionC);
    size_t node = 0;
    unsigned long long features = 0;
    for (size_t i = 0; i < sections; ++i) {
      Section section{blocks[i], sizes[i], weights[i], norms[i], 0.0f};
      // node does not pass the end of the list, so the subtraction cannot wrap. The match loops
      // read one weight per block without a test of their own and rely on this check.
      if (settings.useNodeWeights && settings.nodeWeights.size() - node < section.blocks) {
        invalidParameter(prefixA + "node_weights", functionC);
      }
      // When node weights are not in use the list may be short or even empty, and the second
      // condition then ends the loop early.
      for (unsigned b = 0; b < section.blocks && node < settings.nodeWeights.size(); ++b) {
        section.nodeWeightSum += settings.nodeWeights[node++];
      }
      // Widened to 64 bits and checked on each turn, because a carried value below 2 to the power
      // of 32 plus one product of two 32-bit numbers still fits. Three blocks of 40 elements add
      // 120.
      features += static_cast<unsigned long long>(section.blocks) * section.blockSize;
      if (features > 0xFFFFFFFFull) invalidParameter(prefixA + "sectionBlockSizes", functionC);
      settings.weightSum += section.weight;
      settings.sections.push_back(section);
    }
    settings.featureCount = static_cast<unsigned>(features);
    return settings;
  }
};

const SectionSettings& hgmFloatSections() {
  // Initialised by the first engine; a failed read is retried by the next.
  static const SectionSettings settings =
      SectionSettings::read("hgmFloat_", "wtidy::StageMatchEngine_Face_HgmFloat::StageMatchEngine_Face_HgmFloat");
  return settings;
}

const SectionSettings& hgmByteSections() {
  // The lambda makes the shared read and the three extra keys one initialisation, so a failure in
  // any of them leaves the static unset and the next engine tries again.
  static const SectionSettings settings = [] {
    SectionSettings read =
        SectionSettings::read("hgmByte_", "wtidy::StageMatchEngine_Face_HgmByte::StageMatchEngine_Face_HgmByte");
    read.useProMatNorm = CorvanaInformation::getBoolFromConfigFile(faceEngineBlockC, "hgmByte_useProMatNorm");
    read.proMatNormStdDev = CorvanaInformation::getFloatFromConfigFile(faceEngineBlockC, "hgmByte_proMatNormStdDev");
    read.proMatNormMu = CorvanaInformation::getFloatFromConfigFile(faceEngineBlockC, "hgmByte_proMatNormMu");
    return read;
  }();
  return settings;
}

struct HgmPyrSettings {
  bool useLda;
  std::string dataType;
};

std::string hgmPyrDataFolder() { return CorvanaInformation::corvanaConfigDir() + "/Face/HGMPyr/"; }

// The pyramid data is trained data the station may lack: a configuration
// that does not name it means it is not there.
const HgmPyrSettings& hgmPyrSettings() {
  static const HgmPyrSettings settings = [] {
    try {
      return HgmPyrSettings{CorvanaInformation::getBoolFromConfigFile(faceEngineBlockC, "hgmPyr_useLDA"),
                            CorvanaInformation::getStringFromConfigFile(faceEngineBlockC, "hgmPyr_dataType")};
    } catch (const kqxcp::Exception& caught) {
      // The new message keeps the original text and adds the folder. A null message is replaced by
      // an empty one, since appending a null pointer to a string is undefined.
      kqxcp::throwError(
          "hgm pyramid data not available in " + hgmPyrDataFolder() +
              ": the configuration does not name it: " + (caught.getMessage() != nullptr ? caught.getMessage() : ""),
          revisionC);
    }
  }();
  return settings;
}

// The probe or gallery bytes of a common template block; other blocks throw
// naming the engine's function.
const unsigned char* commonBlockData(const wtidy::TemplateBlockImp* blockA, unsigned& sizeA, bool probeA,
                                     const char* functionA) {
  // Casting a null pointer gives null, so a missing block and a block of another kind end in the
  // same error, told apart by the name in its text.
  const auto* common = dynamic_cast<const wtidy::TemplateBlock_Common*>(blockA);
  if (common == nullptr) {
    // Cleared before the throw so that the caller is not left with an old size.
    sizeA = 0;
    const std::string incoming = blockA == nullptr ? "none" : wtidy::Types::algorithm2Text(blockA->algorithm());
    kqxcp::throwError("Bad dynamic cast could not extract template data Incoming Template is : (" + incoming + "))",
                      revisionC, kqxcp::knownAs(functionA));
  }
  sizeA = probeA ? common->probeSize() : common->gallerySize();
  return probeA ? common->probeDataPtr() : common->galleryDataPtr();
}

// Runs a face-module decoder; whatever it throws means the blob cannot be decoded.
template <class Decode>
auto decodeOrNull(Decode decodeA) -> decltype(decodeA()) {
  // Returning null requires a decoder that yields a raw or an owning pointer. A failed allocation
  // inside the decoder is swallowed here as well.
  try {
    return decodeA();
  } catch (...) {
    return nullptr;
  }
}

// A header count as the engine compares it: truncated, negatives and NaN huge.
unsigned headerCount(float valueA) {
  // Written as a negation because comparisons with NaN are false, so NaN takes this exit too.
  if (!(valueA >= 0.0f)) return 0xFFFFFFFFu;
  // In single precision this literal is 2 to the power of 32. Anything that passes is in range for
  // the cast, which would otherwise be undefined; 3.9 becomes 3.
  if (valueA >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<unsigned>(valueA);
}
}  // namespace

namespace wtidy {

namespace facekernels {

// A block is two 64-bit words. The exclusive or leaves a one wherever the inputs differ, so a byte
// pair of 0xF0 and 0xFF adds 4 to the distance.
KQuint64 hammingDistance(const unsigned char* aA, const unsigned char* bA, unsigned blocksA) {
  KQuint64 distance = 0;
  for (unsigned i = 0; i < 2u * blocksA; ++i) {
    distance += static_cast<KQuint64>(__builtin_popcountll(load64(aA + 8 * i) ^ load64(bA + 8 * i)));
  }
  return distance;
}

// The bytes are taken as signed: 0xFF times 0x02 adds -2.
KQint32 signedByteDot(const unsigned char* aA, const unsigned char* bA, unsigned blocksA) {
  KQint32 sum = 0;
  const unsigned bytes = 16u * blocksA;
  for (unsigned i = 0; i < bytes; ++i) {
    sum += static_cast<KQint32>(static_cast<signed char>(aA[i])) * static_cast<signed char>(bA[i]);
  }
  return sum;
}

// Spreads each 16-byte block over 64 bytes, as four groups of eight 16-bit values; group v holds
// digit v of the block's eight words. Digit 1 of word 3 in block 0 lands at byte 16 + 6 = 22.
// expandedNibbleDot repeats this formula, so the two must change together.
void expandNibbles(const unsigned char* bytesA, unsigned blocksA, unsigned char* outA) {
  for (unsigned b = 0; b < blocksA; ++b) {
    for (int v = 0; v < 4; ++v) {
      for (unsigned w = 0; w < 8; ++w) {
        const unsigned char* word = &bytesA[16 * b + 2 * w];
        const auto value = static_cast<KQint16>(nibble(platform::bytes::readU16(word), v));
        std::memcpy(&outA[64 * b + 16 * v + 2 * w], &value, 2);
      }
    }
  }
}

// Yields the same sum as nibbleDot would on the packed probe, but the probe's digits are already
// separated. It reads 64 bytes per block from the first buffer and 16 from the second.
KQint32 expandedNibbleDot(const unsigned char* expandedA, const unsigned char* bytesA, unsigned blocksA) {
  KQint32 sum = 0;
  for (unsigned b = 0; b < blocksA; ++b) {
    for (unsigned w = 0; w < 8; ++w) {
      const unsigned word = platform::bytes::readU16(&bytesA[16 * b + 2 * w]);
      for (int v = 0; v < 4; ++v) {
        KQint16 value;
        std::memcpy(&value, expandedA + 64 * b + 16 * v + 2 * w, 2);
        sum += value * nibble(word, v);
      }
    }
  }
  return sum;
}

// Both inputs stay packed. A product lies between -56 and 64, so the 32 products of a block add at
// most 2048.
KQint32 nibbleDot(const unsigned char* aA, const unsigned char* bA, unsigned blocksA) {
  KQint32 sum = 0;
  for (unsigned w = 0; w < 8u * blocksA; ++w) {
    const unsigned a = platform::bytes::readU16(aA + 2 * w);
    const unsigned b = platform::bytes::readU16(bA + 2 * w);
    for (int v = 0; v < 4; ++v) sum += nibble(a, v) * nibble(b, v);
  }
  return sum;
}

// Adds strictly from first to last. Single-precision rounding depends on the order, so a
// rearranged loop can shift the last digits of a score.
float floatDot(const float* aA, const float* bA, unsigned nA) {
  float sum = 0.0f;
  for (unsigned i = 0; i < nA; ++i) sum += aA[i] * bA[i];
  return sum;
}

float simFloatBit(const float* probeA, const unsigned char* bitsA, unsigned featuresA) {
  float sum = 0.0f;
  for (unsigned f = 0; f < featuresA; ++f) {
    // Bits count from the top of each byte: feature 0 is bit 7 of byte 0, and feature 9 is bit 6
    // of byte 1. A set bit acts as +1 and a clear one as -1.
    const bool set = (bitsA[f / 8] >> (7 - f % 8)) & 1u;
    sum += set ? probeA[f] : -probeA[f];
  }
  // The count must not be zero; the calling match turns away an empty gallery first.
  return sum / static_cast<float>(featuresA);
}

}  // namespace facekernels

float StageMatchEngine_Face_HGM::match(const unsigned char* galleryA, unsigned sizeA) {
  const unsigned blocks = coveredBlocks(galleryA, sizeA, 16, *this);
  if (blocks == 0) return invalidScore();
  // The score is the share of equal bits: 16 bytes are 128 bits, and 32 differing ones give 96 /
  // 128 = 0.75. The 64-bit product keeps large sizes from wrapping.
  const auto bits = static_cast<float>(8ull * sizeA);
  const auto distance = static_cast<float>(facekernels::hammingDistance(probeData(), galleryA, blocks));
  return (bits - distance) / bits;
}

float StageMatchEngine_Face_VFA::match(const unsigned char* galleryA, unsigned sizeA) {
  // Negative dot products are cut to 0 here, while the affine engines map them below 0.5. There is
  // no upper limit.
  return dotScore(*this, galleryA, sizeA, facekernels::signedByteDot,
                  [](KQint32 dotA) { return dotA < 0 ? 0.0f : static_cast<float>(dotA) / normaliserC; });
}

float StageMatchEngine_Face_L3Zud::match(const unsigned char* galleryA, unsigned sizeA) {
  return dotScore(*this, galleryA, sizeA, facekernels::signedByteDot, affine<1971055.875f>);
}

float StageMatchEngine_Face_HgmPyrByte::match(const unsigned char* galleryA, unsigned sizeA) {
  return dotScore(*this, galleryA, sizeA, facekernels::signedByteDot, affine<1651524.0f>);
}

// The probe stays packed and its digits are separated during the match. L1Zud uses the same
// normaliser on an expanded probe, so a change to one constant needs the same change in the other.
float StageMatchEngine_Face_L2Zud::match(const unsigned char* galleryA, unsigned sizeA) {
  return dotScore(*this, galleryA, sizeA, facekernels::nibbleDot, affine<7930.78515625f>);
}

void StageMatchEngine_Face_L1Zud::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  // Expansion multiplies the size by four, and four times this limit is 0xFFFFFFC0, which still
  // fits in an unsigned.
  if (sizeA > 0x3FFFFFF0u) {
    kqxcp::throwError("Probe template too large: " + std::to_string(sizeA) + " bytes", revisionC);
  }
  // The base class accepts null only with size 0 and throws otherwise. Leaving it to decide keeps
  // the copy below from reading a null pointer.
  if (dataA == nullptr) {
    StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
    return;
  }
  const unsigned blocks = paddedSize(sizeA) / 16u;
  // expandNibbles reads whole blocks, so the probe is first extended with zeros, which add nothing
  // to the dot product.
  std::vector<unsigned char> padded(16u * blocks, 0);
  std::memcpy(padded.data(), dataA, sizeA);
  std::vector<unsigned char> expanded(64u * blocks);
  facekernels::expandNibbles(padded.data(), blocks, expanded.data());
  // The base class now holds the expanded form, so probeDataSize is four times the packed size: 2
  // blocks take 128 bytes instead of 32.
  StageMatchEngine_Base::setProbeForIdentification(expanded.data(), static_cast<unsigned>(expanded.size()));
}

float StageMatchEngine_Face_L1Zud::match(const unsigned char* galleryA, unsigned sizeA) {
  const unsigned blocks = coveredBlocks(galleryA, sizeA, 64, *this);
  if (blocks == 0) return invalidScore();
  const KQint32 sum = facekernels::expandedNibbleDot(probeData(), galleryA, blocks);
  return affine<7930.78515625f>(sum);
}

float StageMatchEngine_Face_HgmPyrFloat::match(const unsigned char* galleryA, unsigned sizeA) {
  // Bytes short of a whole float are dropped. The probe copy is aligned to 16 bytes, whereas float
  // alignment of the gallery is up to the caller.
  const unsigned n = sizeA / 4u;
  if (probeData() == nullptr || galleryA == nullptr || n == 0 || 4ull * n > probeDataSize()) return invalidScore();
  // Adding 1 maps dot products from -1 to 1 onto 0 to 2, a wider range than the affine engines
  // give.
  return facekernels::floatDot(reinterpret_cast<const float*>(probeData()), reinterpret_cast<const float*>(galleryA),
                               n) +
         1.0f;
}

StageMatchEngine_Face_HgmPyrBit::StageMatchEngine_Face_HgmPyrBit() {
  // The name callers and logs know for the operation its helpers throw for.
  constexpr const char* functionC = "StageMatchEngine_Face_HgmPyrBit::StageMatchEngine_Face_HgmPyrBit";
  const int count = CorvanaInformation::getIntFromConfigFile(faceEngineBlockC, "hgmPyrBit_nScales");
  const auto sizes = CorvanaInformation::getUintVectorFromConfigFile(faceEngineBlockC, "hgmPyrBit_scaleSizesBit");
  const auto weights = CorvanaInformation::getFloatVectorFromConfigFile(faceEngineBlockC, "hgmPyrBit_weights");
  // The list lengths must equal the count here, unlike the section lists, where surplus entries
  // pass.
  if (count < 0 || sizes.size() != static_cast<size_t>(count)) invalidParameter("hgmPyrBit_scaleSizesBit", functionC);
  if (weights.size() != static_cast<size_t>(count)) invalidParameter("hgmPyrBit_weights", functionC);
  unsigned long long totalBytes = 0;
  for (int i = 0; i < count; ++i) {
    scalesM.push_back({sizes[i], sizes[i] / 8u, weights[i]});
    // An identical pair reaches exactly this sum in match, so dividing by it gives 1.
    weightedBitsM += weights[i] * static_cast<float>(sizes[i]);
    totalBytes += sizes[i] / 8u;
  }
  if (totalBytes > 0xFFFFFFFFull) invalidParameter("hgmPyrBit_scaleSizesBit", functionC);
  totalBytesM = static_cast<unsigned>(totalBytes);
}

float StageMatchEngine_Face_HgmPyrBit::match(const unsigned char* galleryA, unsigned sizeA) {
  // The total over all scales is tested once, so the loop can advance both pointers without
  // further checks.
  if (probeData() == nullptr || galleryA == nullptr || totalBytesM > sizeA || totalBytesM > probeDataSize()) return invalidScore();
  const unsigned char* probe = probeData();
  float weighted = 0.0f;
  // The scales lie one behind the other in both templates, in configured order. For 128 and 256
  // bits with weights 1 and 2, distances of 32 and 64 give (96 + 384) / (128 + 512) = 0.75.
  for (const Scale& scale : scalesM) {
    const auto distance = static_cast<float>(facekernels::hammingDistance(probe, galleryA, scale.bytes / 16u));
    weighted += scale.weight * (static_cast<float>(scale.bits) - distance);
    probe += scale.bytes;
    galleryA += scale.bytes;
  }
  return weighted / weightedBitsM;
}

float StageMatchEngine_Face_HgmPyrBit_SmwSb::match(const unsigned char* galleryA, unsigned sizeA) {
  // The probe holds one float for each gallery bit, so 16 gallery bytes need 128 floats, or 512
  // probe bytes. The size test also bounds the feature count, so the later cast to unsigned loses
  // nothing.
  const unsigned long long features = 8ull * sizeA;
  if (probeData() == nullptr || galleryA == nullptr || sizeA == 0 || 4ull * features > probeDataSize()) return invalidScore();
  return facekernels::simFloatBit(reinterpret_cast<const float*>(probeData()), galleryA,
                                  static_cast<unsigned>(features)) *
             0.5f +
         0.5f;
}

StageMatchEngine_Face_HgmFloat::StageMatchEngine_Face_HgmFloat()
    : useProMatNormM(CorvanaInformation::getBoolFromConfigFile(faceEngineBlockC, "hgmFloat_useProMatNorm")),
      proMatNormStdDevM(CorvanaInformation::getFloatFromConfigFile(faceEngineBlockC, "hgmFloat_proMatNormStdDev")),
      proMatNormMuM(CorvanaInformation::getFloatFromConfigFile(faceEngineBlockC, "hgmFloat_proMatNormMu")) {
  // Called for its effect: faulty section settings throw when the engine is created and not during
  // the first match.
  hgmFloatSections();
}

float StageMatchEngine_Face_HgmFloat::match(const unsigned char* galleryA, unsigned sizeA) {
  // The probe's padded size decides how much is read from both sides. The gallery buffer must
  // therefore be readable up to its own padded size, as the copy made by verify is.
  if (probeData() == nullptr || galleryA == nullptr || paddedSize(sizeA) < probeDataSize()) return invalidScore();
  return calculateSim(reinterpret_cast<const float*>(probeData()), reinterpret_cast<const float*>(galleryA),
                      probeDataSize() / 4u);
}

float StageMatchEngine_Face_HgmFloat::calculateSim(const float* probeA, const float* galleryA, unsigned nA) const {
  constexpr const char* functionC = "StageMatchEngine_Face_HgmFloat::calculateSim";
  const float* a = probeA;
  const float* b = galleryA;
  unsigned n = nA;
  unsigned count = 0;
  // With normalisation on, a template begins with its matrix count, its own index, count means and
  // count second moments. For a count of 3 the header is 8 floats: means at 2 to 4, second moments
  // at 5 to 7, features from 8 on.
  if (useProMatNormM) {
    if (n < 2) return invalidScore();
    const unsigned probeCount = headerCount(a[0]);
    count = headerCount(b[0]);
    if (probeCount != count) {
      kqxcp::throwError("Unexpected number of projection matrices inconsistent probe != gallery : " +
                            std::to_string(static_cast<int>(probeCount)) + "/" +
                            std::to_string(static_cast<int>(count)),
                        revisionC, kqxcp::knownAs(functionC));
    }
    // Must come before the header length is computed: headerCount can return 0xFFFFFFFF, for which
    // 2 * count + 2 would wrap.
    if (count > 100)
      kqxcp::throwError("Number of projection matrices (>100) : " + std::to_string(count), revisionC,
                        kqxcp::knownAs(functionC));
    const unsigned header = 2 * count + 2;
    if (header > n) return invalidScore();
    a += header;
    b += header;
    n -= header;
  }
  const SectionSettings& settings = hgmFloatSections();
  float sim = 0.0f;
  if (settings.useNodeWeights) {
    // One test covers all sections, so the loops need none. Floats beyond the sections are
    // ignored.
    if (settings.featureCount > n) return invalidScore();
    const float* weight = settings.nodeWeights.data();
    float total = 0.0f;
    for (const SectionSettings::Section& section : settings.sections) {
      float accumulated = 0.0f;
      for (unsigned k = 0; k < section.blocks; ++k) {
        accumulated += *weight++ * facekernels::floatDot(a, b, section.blockSize);
        a += section.blockSize;
        b += section.blockSize;
      }
      // Weights 1 and 3 with block products 2 and 4 accumulate 14; divided by the weight sum 4 and
      // a squared norm of 4, the section yields 0.875 before its own weight.
      total += section.weight * (accumulated / section.nodeWeightSum / section.squaredL2Norm);
    }
    sim = total / settings.weightSum;
  } else {
    // This runs over everything behind the header, including the zero tail of the probe copy.
    sim = facekernels::floatDot(a, b, n);
  }
  float score = sim * 0.5f + 0.5f;
  if (useProMatNormM) {
    const unsigned probeIndex = headerCount(probeA[1]);
    const unsigned galleryIndex = headerCount(galleryA[1]);
    // Each index selects an entry in the other template's tables, so both must lie below the
    // count. A count of 0 ends here as well.
    if (probeIndex >= count || galleryIndex >= count) return invalidScore();
    // The probe's table is read at the gallery's index and the gallery's at the probe's. Averaging
    // the two keeps the result the same when the templates swap roles.
    const float mean = (probeA[2 + galleryIndex] + galleryA[2 + probeIndex]) * 0.5f;
    const float second = (probeA[2 + count + galleryIndex] + galleryA[2 + count + probeIndex]) * 0.5f;
    // The second moment less the squared mean is the variance. A mean of 0.5, a second moment of
    // 0.26 and a score of 0.7 give 0.2 / 0.1 = 2 deviations, which are then scaled and shifted by
    // the configured values.
    score = (score - mean) / std::sqrt(second - mean * mean) * proMatNormStdDevM + proMatNormMuM;
  }
  return score;
}

// Gives the plain dot product mapped to dot * 0.5 + 0.5. Neither the matrix statistics nor the
// section weights enter the score; the normalisation setting only decides whether a gallery header
// is skipped.
float StageMatchEngine_Face_HgmFloat::identifyFloatProbeWoPMN(const float* galleryA, unsigned gallerySizeA) const {
  if (probeData() == nullptr || galleryA == nullptr) return invalidScore();
  unsigned n = probeDataSize() / 4u;
  unsigned galleryFloats = paddedSize(gallerySizeA) / 4u;
  const float* gallery = galleryA;
  if (useProMatNormM) {
    if (galleryFloats == 0) return invalidScore();
    const unsigned count = headerCount(galleryA[0]);
    if (count > 100) {
      kqxcp::throwError("Number of projection matrices (>100) : " + std::to_string(count), revisionC,
                        kqxcp::knownAs("StageMatchEngine_Face_HgmFloat::identifyFloatProbeWoPMN"));
    }
    const unsigned header = 2 * count + 2;
    // Tested before the subtractions, which are unsigned and would wrap.
    if (header > n || header > galleryFloats) return invalidScore();
    gallery += header;
    galleryFloats -= header;
    n -= header;
  }
  if (n > galleryFloats) return invalidScore();
  return facekernels::floatDot(reinterpret_cast<const float*>(probeData()), gallery, n) * 0.5f + 0.5f;
}

StageMatchEngine_Face_HgmByte::StageMatchEngine_Face_HgmByte() { hgmByteSections(); }

float StageMatchEngine_Face_HgmByte::match(const unsigned char* galleryA, unsigned sizeA) {
  const unsigned probeBlocks = probeDataSize() / 16u;
  // The padded gallery must be at least as long as the probe, because the probe's length drives
  // the loops.
  if (probeData() == nullptr || galleryA == nullptr || probeBlocks == 0 || paddedSize(sizeA) < probeDataSize()) {
    return invalidScore();
  }
  const float s = kqegm::ByteMinimalGraph::scale();
  const float s2 = s * s;
  const SectionSettings& settings = hgmByteSections();
  if (!settings.useNodeWeights) {
    return static_cast<float>(facekernels::signedByteDot(probeData(), galleryA, probeBlocks)) / s2 * 0.5f + 0.5f;
  }
  // Features are single bytes in this engine, so the section total compares directly with the byte
  // size.
  if (settings.featureCount > probeDataSize()) return invalidScore();
  const auto* p = reinterpret_cast<const signed char*>(probeData());
  const auto* q = reinterpret_cast<const signed char*>(galleryA);
  const float* weight = settings.nodeWeights.data();
  float total = 0.0f;
  for (const SectionSettings::Section& section : settings.sections) {
    float a = 0.0f;
    float b = 0.0f;
    for (unsigned k = 0; k < section.blocks; ++k) {
      // The raw product and the raw sum are gathered as integers in one pass; scale and offset are
      // applied per section afterwards.
      KQint32 dot = 0;
      KQint32 sum = 0;
      for (unsigned e = 0; e < section.blockSize; ++e) {
        dot += static_cast<KQint32>(p[e]) * q[e];
        sum += static_cast<KQint32>(p[e]) + q[e];
      }
      a += *weight * static_cast<float>(dot);
      b += *weight * static_cast<float>(sum);
      ++weight;
      p += section.blockSize;
      q += section.blockSize;
    }
    const float len = static_cast<float>(section.blockSize);
    // A byte p stands for p / s - 1, and multiplying out two such values gives pq / s2 - (p + q) /
    // s + 1. With s = 50, bytes 100 and 75 give 3 - 3.5 + 1 = 0.5, the same as 1 * 0.5. The
    // weighted ones add up to nodeWeightSum * len.
    total += section.weight *
             ((a / s2 - b / s + section.nodeWeightSum * len) / section.nodeWeightSum / section.squaredL2Norm);
  }
  return total / settings.weightSum * 0.5f + 0.5f;
}

// The probe was created by the LFA engine and goes back through its deleteClass instead of a plain
// delete.
void StageMatchEngine_Face_LFA::ProbeDeleter::operator()(RD::CProbeImage* probeA) const {
  kqegm::LFAEngine::deleteClass(probeA);
}

StageMatchEngine_Face_LFA::StageMatchEngine_Face_LFA() = default;
StageMatchEngine_Face_LFA::~StageMatchEngine_Face_LFA() = default;

void StageMatchEngine_Face_LFA::setAlgorithm(Algorithm algorithmA) {
  StageMatchEngine_Base::setAlgorithm(algorithmA);
  // Dropped first, since it was decoded by the engine that the next line replaces.
  probeM.reset();
  engineM = std::make_unique<kqegm::LFAEngine>(static_cast<KQint32>(algorithmA));
  normalizerM = std::make_unique<wtcva::LfaScoreNormalizer>(3);
}

void StageMatchEngine_Face_LFA::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  // Cleared before the base class call, which can throw, so that a failed call leaves no earlier
  // decoded probe for match to use.
  probeM.reset();
  probeStatisticsM.clear();
  StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
  // Before setAlgorithm there is nothing to decode with; the bytes are stored, but match returns
  // 0.
  if (!engineM || dataA == nullptr) return;
  RD::BVector<float> a;
  RD::BVector<float> b;
  probeM.reset(decodeOrNull([&] { return engineM->readProbeFromBlob(dataA, sizeA, algorithm(), a, b); }));
  // A probe without feature sets is treated like one that cannot be decoded.
  if (probeM && probeM->featureSets.empty()) probeM.reset();
  if (!probeM) return;
  // The statistics are joined as a followed by b, and match joins the gallery's in the same order
  // for the normaliser.
  const RD::BVector<float> joined = a.append(b);
  probeStatisticsM.assign(joined.data(), joined.data() + joined.length());
}

const unsigned char* StageMatchEngine_Face_LFA::extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA,
                                                                bool probeA) {
  return commonBlockData(blockA, sizeA, probeA, "wtidy::StageMatchEngine_Face_LFA::extractRawData");
}

float StageMatchEngine_Face_LFA::match(const unsigned char* galleryA, unsigned sizeA) {
  // Emptied before the early returns, so that a failed match does not leave the scores of the
  // previous one.
  patchScoresM.clear();
  // Failures give 0 here and not invalidScore, so callers cannot tell them from a real score of 0.
  if (!engineM || !probeM || galleryA == nullptr) return 0.0f;
  RD::BVector<float> a;
  RD::BVector<float> b;
  const std::unique_ptr<RD::CFeatureSet> gallery(
      decodeOrNull([&] { return engineM->readGalleryFromBlob(galleryA, sizeA, algorithm(), a, b); }));
  if (!gallery) return 0.0f;
  const float raw = probeM->compare(*gallery, patchScoresM);
  // Of the algorithms sharing this class only lfaIlmSb is normalised, from the patch scores and
  // both sides' statistics; the others return the raw comparison.
  if (algorithm() != lfaIlmSb) return raw;
  RD::BVector<float> components(patchScoresM);
  const RD::BVector<float> probeStatistics(probeStatisticsM);
  return normalizerM->normalizeData(components, probeStatistics, a.append(b));
}

StageMatchEngine_Face_STA::StageMatchEngine_Face_STA() : configsM(std::make_unique<RD::STAConfigList>()) {}
StageMatchEngine_Face_STA::~StageMatchEngine_Face_STA() = default;

void StageMatchEngine_Face_STA::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  // Comes first so that null data with a size throws before the decoded probe is touched.
  StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
  // Verifications of one probe against several galleries read it once: the
  // decoded probe stays with the bytes it was read from.
  if (dataA != nullptr && probeM && probeBlobM.size() == sizeA && std::equal(dataA, dataA + sizeA, probeBlobM.begin()))
    return;
  // Both are cleared together, because probeBlobM must describe the bytes of the current probeM
  // for the comparison above to hold.
  probeM.reset();
  probeBlobM.clear();
  if (dataA == nullptr) return;
  probeM = decodeOrNull([&] {
    auto probe = std::make_unique<RD::STAProbeTemplate>();
    probe->read(dataA, sizeA, *configsM);
    return probe;
  });
  // Recorded only after a successful decode, so bytes that failed are tried again on the next
  // call.
  if (probeM) probeBlobM.assign(dataA, dataA + sizeA);
}

const unsigned char* StageMatchEngine_Face_STA::extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA,
                                                                bool probeA) {
  return commonBlockData(blockA, sizeA, probeA, "wtidy::StageMatchEngine_Face_STA::extractRawData");
}

float StageMatchEngine_Face_STA::match(const unsigned char* galleryA, unsigned sizeA) {
  // Only the decoded probe counts here; the base class's byte copy is not read. Failures give
  // invalidScore, unlike in the LFA and HgmPyr engines.
  if (!probeM || galleryA == nullptr) return invalidScore();
  const auto gallery = decodeOrNull([&] {
    auto decoded = std::make_unique<RD::STAGalleryTemplate>();
    decoded->read(galleryA, sizeA, *configsM);
    return decoded;
  });
  if (!gallery) return invalidScore();
  return probeM->compare(*gallery);
}

// The settings are read here so that missing pyramid configuration is reported on creation.
StageMatchEngine_Face_HgmPyr::StageMatchEngine_Face_HgmPyr() { hgmPyrSettings(); }
StageMatchEngine_Face_HgmPyr::~StageMatchEngine_Face_HgmPyr() = default;

void StageMatchEngine_Face_HgmPyr::setAlgorithm(Algorithm algorithmA) {
  StageMatchEngine_Base::setAlgorithm(algorithmA);
  // The probe was built with a pointer to the current engine, so it goes before that engine is
  // replaced.
  probeM.reset();
  const HgmPyrSettings& settings = hgmPyrSettings();
  // Only errors thrown as plain text are given the folder name; exceptions of other types pass
  // through unchanged.
  try {
    engineM = std::make_unique<RD::FaceHGM>(hgmPyrDataFolder(), "none", "", "", settings.useLda, settings.dataType);
  } catch (const char* text) {
    kqxcp::throwError("hgm pyramid data not available in " + hgmPyrDataFolder() + ": " + text, revisionC);
  }
}

void StageMatchEngine_Face_HgmPyr::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  probeM.reset();
  StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
  // Without an engine or data no decoded probe exists, and match answers 0.
  if (!engineM || dataA == nullptr) return;
  probeM = decodeOrNull([&] { return std::make_unique<RD::FaceHGMTemplate>(dataA, sizeA, engineM.get()); });
}

float StageMatchEngine_Face_HgmPyr::match(const unsigned char* galleryA, unsigned sizeA) {
  if (!engineM || !probeM || galleryA == nullptr) return 0.0f;
  const auto gallery =
      decodeOrNull([&] { return std::make_unique<RD::FaceHGMTemplate>(galleryA, sizeA, engineM.get()); });
  if (!gallery) return 0.0f;
  // The gallery goes in first and the probe second, the reverse of the compare calls of the LFA
  // and STA engines.
  return engineM->match(*gallery, *probeM);
}

}  // namespace wtidy
