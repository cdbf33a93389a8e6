/*
 * Scores one fingerprint probe against a stream of galleries, with a separate engine for each
 * template layout. One group passes the bytes to matcher objects of the finger module. The other
 * group computes dot products with the shared face kernels and divides them by the number of
 * fingers that probe and gallery have in common. Constructors load configuration values, then a
 * probe is set, then match runs once per gallery; without a usable probe, match returns
 * invalidScore(). Tolerance, displacement, confidence and flavour settings live as parameters in
 * the base engine and are read from there when matching needs them.
 */
#include "StageMatchEngine_Finger.h"

#include "CvaFinger/CldFinger.h"
#include "FrameworkError.h"
#include "FylRqF7.h"
#include "platform/common/ByteOrder.h"
#include "FylRqF7Matcher.h"
#include "StageMatchEngine_Face.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/ScoreLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* fingerEngineBlockC = "TEMPLATE_MATCHING_MULTIPASS";

using kqutl::CorvanaInformation;
using namespace wtidy;

KQuint16 fingerEngineWordAt(const unsigned char* dataA, unsigned offsetA) {
  return platform::bytes::readU16(dataA + offsetA);
}

// The low bitsA bits of the two finger masks take part, and higher bits are ignored. With bitsA =
// 6, masks 0x47 and 0x43 share 0x43, the limit 0x3F leaves 0x03, and the result is 2. The shift
// needs bitsA below 32; callers divide by the result, so they must handle 0 first.
int commonFingers(KQuint16 aA, KQuint16 bA, unsigned bitsA) {
  return __builtin_popcount(static_cast<unsigned>(aA & bA) & ((1u << bitsA) - 1u));
}

// 32 stays 32 and 33 becomes 48. The sum is done in 64 bits so that it cannot wrap before the
// check; 0xFFFFFFF0 is the largest multiple of 16 that fits the 32-bit result.
unsigned fingerEngineRoundUp16(unsigned long long valueA) {
  const unsigned long long rounded = (valueA + 15u) / 16u * 16u;
  if (rounded > 0xFFFFFFF0ull) kqxcp::throwError("Decorated finger layout too large", revisionC);
  return static_cast<unsigned>(rounded);
}

// Start of the rpv part of rpv and fva blocks.
unsigned rpvPartOffset() { return fingerEngineRoundUp16(2ull + getMatchingDecoratorSize(rpb)); }

// Whole 16-byte blocks from offsetA of a gallery of sizeA bytes, provided the
// probe copy covers them too; -1 when the gallery ends before offsetA or the
// probe is shorter.
long long blocksFrom(const StageMatchEngine_Base& engineA, unsigned offsetA, unsigned sizeA) {
  // This test must come before the unsigned subtraction below, which would otherwise wrap to a
  // huge block count.
  if (sizeA < offsetA) return -1;
  // Trailing bytes that do not fill a block are not scored: offset 16 and size 50 give 34 / 16 = 2
  // blocks, so the probe must hold at least 48 bytes. A gallery ending exactly at the offset gives
  // 0 blocks, which is valid and distinct from -1.
  const unsigned long long blocks = (sizeA - offsetA) / 16u;
  if (offsetA + 16ull * blocks > engineA.probeDataSize()) return -1;
  return static_cast<long long>(blocks);
}

// Expands lengthA packed bytes for expandedNibbleDot. The input is first copied into a zero-filled
// buffer of whole blocks, because expandNibbles reads 16 bytes at a time and would run past an
// uneven end. 20 bytes become 2 blocks, 32 padded bytes and 128 expanded bytes.
std::vector<unsigned char> expanded(const unsigned char* bytesA, unsigned lengthA) {
  const unsigned blocks = fingerEngineRoundUp16(lengthA) / 16u;
  std::vector<unsigned char> padded(16ull * blocks, 0);
  if (lengthA != 0) std::memcpy(padded.data(), bytesA, lengthA);
  std::vector<unsigned char> out(64ull * blocks, 0);
  facekernels::expandNibbles(padded.data(), blocks, out.data());
  return out;
}

// The rpv part's score: the truncated average over the common fingers,
// negative averages giving 0.
float rpvPartScore(KQint32 dotA, int fingersA) {
  // Integer division drops the fraction before scaling: a dot product of 100 over 3 fingers gives
  // 33, then 2.0625. fingersA must not be 0, which callers ensure by skipping the part when no
  // finger is shared.
  const KQint32 average = dotA / fingersA;
  return average < 0 ? 0.0f : static_cast<float>(average) * 0.0625f;
}

// Unlike the rpv part, this divides in floating point and keeps negative results: 100 over 3
// fingers gives about 2.083, and -32 over 2 gives -1.0. fingersA must not be 0 here either.
float rqvPartScore(KQint32 dotA, int fingersA) {
  return static_cast<float>(dotA) / static_cast<float>(fingersA) * 0.0625f;
}

// The finger module's objects throw standard exceptions when they cannot be
// created; engines report them as framework exceptions.
template <class Object>
std::unique_ptr<Object> newFingerObject(const char* functionA) {
  try {
    return std::make_unique<Object>();
  } catch (const std::exception& e) {
    kqxcp::throwError(std::string("Could not create the finger module object: ") + e.what(), revisionC,
                      kqxcp::knownAs(functionA));
  }
}

// Stores the configured values as engine parameters only. They reach the finger object when
// applyMatchParameters runs, so a caller can still override them through setParameter before that.
void setFingerParameters(StageMatchEngine_Base& engineA) {
  engineA.setParameter(defaultAngleToleranceKey, CorvanaInformation::getIntFromConfigFile(fingerEngineBlockC, "defaultAngleTolerance"));
  engineA.setParameter(fingerDisplacementKey,
                       CorvanaInformation::getIntFromConfigFile(fingerEngineBlockC, "fingerDisplaceMentSetting"));
  engineA.setParameter(angleConfidenceThresholdKey,
                       CorvanaInformation::getIntFromConfigFile(fingerEngineBlockC, "angleConfidenceThreshold"));
}

void applyMatchParameters(const StageMatchEngine_Base& engineA, wtfpt::CldFinger& fingerA) {
  fingerA.setMatchParameters(engineA.getParameter(defaultAngleToleranceKey),
                             engineA.getParameter(fingerDisplacementKey),
                             engineA.getParameter(angleConfidenceThresholdKey));
}

std::string quoted(const char* labelA, const std::string& valueA) {
  return std::string(labelA) + "\"" + valueA + "\" ";
}
}  // namespace

namespace wtidy {

StageMatchEngine_FP_RqF::StageMatchEngine_FP_RqF()
    : StageMatchEngine_FP_RqF("RqF_logFarScoreMappingFile", "rqf score mapping error: ", RqF_7::rqfAlignedMMX) {}

// Derived engines reuse this constructor with their own mapping key, error prefix and flavour. The
// key must be stored before initScoreMapFile runs, since that call looks up the mapping file with
// it.
StageMatchEngine_FP_RqF::StageMatchEngine_FP_RqF(const char* mappingKeyA, const char* mappingErrorA, int flavourA)
    : mappingKeyM(mappingKeyA), mappingErrorM(mappingErrorA) {
  matcherM = newFingerObject<RqF_7::CRqFMatcher>("wtidy::StageMatchEngine_FP_RqF::StageMatchEngine_FP_RqF");
  initScoreMapFile();
  useAngleEstimationM = CorvanaInformation::getBoolFromConfigFile(fingerEngineBlockC, "rqfUseAngleEstimation");
  // The configured tolerance and threshold are narrowed to one byte, so only values from 0 to 255
  // arrive unchanged. They go straight to the matcher and are not kept as engine parameters,
  // unlike in the RqM and RqFi engines.
  matcherM->SetDefaultRotationTolerance(
      static_cast<unsigned char>(CorvanaInformation::getIntFromConfigFile(fingerEngineBlockC, "defaultAngleTolerance")));
  matcherM->SetAngleOffsetConfidenceThreshold(
      static_cast<unsigned char>(CorvanaInformation::getIntFromConfigFile(fingerEngineBlockC, "angleConfidenceThreshold")));
  setParameter(matcherFlavourKey, flavourA);
}

StageMatchEngine_FP_RqF::~StageMatchEngine_FP_RqF() {
  if (scoreMapperM != nullptr) scoreMapDestroy(scoreMapperM);
}

// Loads the table that turns raw matcher scores into final ones. Opening the file first lets a bad
// path be reported separately from a file whose content the score library rejects.
void StageMatchEngine_FP_RqF::initScoreMapFile() {
  const std::string path = CorvanaInformation::getStdStringFromConfigFile(fingerEngineBlockC, mappingKeyM);
  if (!std::ifstream(path)) kqxcp::throwError("Could not open logFar score mapping file: " + path, revisionC);
  void* mapper = nullptr;
  const int code = scoreMapCreateFromFile(&mapper, path.c_str());
  if (code != scoreLibNoError) {
    // A file that opens but does not read still yields a mapper.
    if (mapper != nullptr) scoreMapDestroy(mapper);
    kqxcp::throwError("Could not create logFar score mapper with: " + path + "( error : " + std::to_string(code) + ")",
                      revisionC);
  }
  // Ownership passes to the engine only after success; the destructor then frees the mapper.
  scoreMapperM = mapper;
}

// Missing data or a gallery shorter than the header gives invalidScore(), while a template that
// contradicts its own size, a matcher failure or a mapping failure gives 0.
float StageMatchEngine_FP_RqF::match(const unsigned char* galleryA, unsigned sizeA) {
  if (probeData() == nullptr || galleryA == nullptr || sizeA < headerSizeC) return invalidScore();
  const int flavour = getParameter(matcherFlavourKey);
  // MatchTemplates receives pointers without lengths, so both templates must be shown to hold what
  // their headers state before the call.
  if (!holdsStatedSize(probeData(), probeDataSize(), flavour, true) || !holdsStatedSize(galleryA, sizeA, flavour, false))
    return 0.0f;
  float raw = 0.0f;
  const int rc = matcherM->MatchTemplates(probeData(), galleryA, static_cast<RqF_7::RqF_FLAVOR>(flavour), raw,
                                          useAngleEstimationM ? -1 : 0, 2550, nullptr, nullptr);
  if (rc != RqF_7::rqfMatchOk) return 0.0f;
  float mapped = 0.0f;
  // The mapper takes the raw score divided by 100, so a raw 1234 is looked up as 12.34.
  const int code = scoreMapApply(scoreMapperM, raw / 100.0f, &mapped);
  if (code != scoreLibNoError) {
    // A mapping failure is logged with the engine's own prefix and scored 0, so one bad comparison
    // does not stop the run.
    kqntc::error << mappingErrorM << code << kqntc::notify;
    return 0.0f;
  }
  return adjustMapped(mapped);
}

// Example with 40 minutiae and a pad of 4: the records take 12 * 40 + 4 = 484 bytes, so a gallery
// needs 528 bytes and a single-sample probe 1264. A flavour with 8 pre-rotated samples needs 8 *
// (796 + 480) = 10208.
bool StageMatchEngine_FP_RqF::holdsStatedSize(const unsigned char* dataA, unsigned sizeA, int flavourA, bool probeA) {
  // Gallery: 36 header bytes, 4 + 8 per minutia, the pad at byte 31 and an
  // 8-byte tail. Probe: a 772-byte sample header, the same records and tail;
  // pre-rotated probes hold every sample at a stride of 796 + 12 per minutia.
  constexpr unsigned padAtC = 31;
  // The minimum size is checked before the count at byte 2 and the pad at byte 31 are read.
  if (dataA == nullptr || sizeA < (probeA ? 780u : 44u)) return false;
  const unsigned count = fingerEngineWordAt(dataA, 2);
  const unsigned records = 12u * count + dataA[padAtC];
  int narrow = 0, wide = 0, samples = 0;
  // The flavour decides how many samples a probe holds; one that the matcher does not recognise
  // fails the check, so match scores 0.
  if (RqF_7::AngThresholdsAndPreRotSamplesFromFlavor(flavourA, narrow, wide, samples) < 0) return false;
  if (!probeA) return 44u + records <= sizeA;
  if (samples <= 1) return 780u + records <= sizeA;
  // The count is 16 bits wide, so the record sums fit 32 bits; the product with the sample count
  // is widened to 64 bits to avoid wrapping.
  return static_cast<KQuint64>(samples) * (796u + 12u * count) <= sizeA;
}

std::string StageMatchEngine_FP_RqF::templateInfo(const unsigned char* dataA, unsigned sizeA, bool probeA) {
  if (dataA == nullptr || sizeA < headerSizeC) return {};
  // The orientation byte is signed: 0xF6 is reported as -10.
  const int orientation = static_cast<signed char>(dataA[5]);
  return quoted(probeA ? "probeMinutiaCount = " : "galleryMinutiaCount = ", std::to_string(fingerEngineWordAt(dataA, 2))) +
         quoted(probeA ? "probeOrientation = " : "galleryOrientation = ", std::to_string(orientation));
}

KQuint16 StageMatchEngine_FP_RqF::minutiaCount(const unsigned char* dataA, unsigned sizeA, bool) {
  if (dataA == nullptr || sizeA < headerSizeC) return 0;
  return fingerEngineWordAt(dataA, 2);
}

StageMatchEngine_FP_RqF360::StageMatchEngine_FP_RqF360()
    : StageMatchEngine_FP_RqF("RqF360_logFarScoreMappingFile", "rqf360 score mapping error: ",
                              RqF_7::rqf360MMXFast) {}

StageMatchEngine_FP_RqM::StageMatchEngine_FP_RqM()
    : fingerM(newFingerObject<wtfpt::CldFinger>("wtidy::StageMatchEngine_FP_RqM::StageMatchEngine_FP_RqM")) {
  setFingerParameters(*this);
}

StageMatchEngine_FP_RqM::~StageMatchEngine_FP_RqM() = default;

// Resetting the counter makes the next match start a new identification. The finger object does
// not see the new probe until then.
void StageMatchEngine_FP_RqM::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  matchCountM = 0;
  StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
}

// Starts the identification lazily on the first valid comparison of a probe. Parameters changed
// between setting the probe and that first match therefore still count, while later changes wait
// for the next probe or a verify call.
void StageMatchEngine_FP_RqM::countMatch() {
  if (matchCountM == 0) {
    applyMatchParameters(*this, *fingerM);
    resetMaxScore();
    fingerM->identifyStart(probeData(), probeDataSize());
  }
  // Counting comes after the start, so if identifyStart throws, the next match tries it again.
  ++matchCountM;
}

float StageMatchEngine_FP_RqM::match(const unsigned char* galleryA, unsigned sizeA) {
  if (probeData() == nullptr || galleryA == nullptr) return invalidScore();
  countMatch();
  return fingerM->identifyNext(galleryA, sizeA);
}

// Uses a gallery prepared in advance when the finger object accepts it, and otherwise falls back
// to the raw bytes. Both paths go through countMatch, so they can be mixed for the same probe. The
// prepared path does not read galleryA but still requires it to be non-null.
float StageMatchEngine_FP_RqM::matchWithPrepared(const unsigned char* galleryA, unsigned sizeA,
                                                 const wtfpt::PreparedRqMGallery* preparedA) {
  if (preparedA == nullptr || !fingerM->canMatch(*preparedA)) return match(galleryA, sizeA);
  if (probeData() == nullptr || galleryA == nullptr) return invalidScore();
  countMatch();
  return fingerM->identifyNext(*preparedA);
}

// Compares two templates given directly, without using the stored probe or the match counter.
// Parameters are applied on every call.
float StageMatchEngine_FP_RqM::verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                                      unsigned gallerySizeA) {
  applyMatchParameters(*this, *fingerM);
  return fingerM->verify(probeA, probeSizeA, galleryA, gallerySizeA);
}

std::string StageMatchEngine_FP_RqM::templateInfo(const unsigned char* dataA, unsigned sizeA, bool probeA) {
  wtfpt::RqMQuality quality;
  fingerM->getQualityFromRqMTemplate(dataA, sizeA, quality);
  const auto impression = static_cast<FingerImpressionType>(quality.impressionType);
  return quoted(probeA ? "probeQuality = " : "galleryQuality = ", std::to_string(quality.quality)) +
         quoted(probeA ? "probeMinutiaCount = " : "galleryMinutiaCount = ", std::to_string(quality.minutiaCount)) +
         quoted(probeA ? "probeImpressionType = " : "galleryImpressionType = ",
                Types::fingerImpressionType2Text(impression));
}

StageMatchEngine_FP_RqFi::StageMatchEngine_FP_RqFi()
    : fingerM(newFingerObject<wtfpt::FingerRqFi>("wtidy::StageMatchEngine_FP_RqFi::StageMatchEngine_FP_RqFi")) {
  setFingerParameters(*this);
  setParameter(matcherFlavourKey, RqF_7::rqfAlignedMMX);
}

StageMatchEngine_FP_RqFi::~StageMatchEngine_FP_RqFi() = default;

// The base call must come first, because the conversion reads the engine's own copy through
// probeData(). The outcome is kept in probeConvertedM, and a failed conversion makes every later
// match return invalidScore(). Match parameters are applied here, not at the first match as in
// RqM, so set them before the probe.
void StageMatchEngine_FP_RqFi::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  StageMatchEngine_Base::setProbeForIdentification(dataA, sizeA);
  wtfpt::FingerprintTemplate probe;
  probeConvertedM = fingerM->convertRqFTemplateToFG5(probeData(), sizeA, probe, !isProbeSet(),
                                                     getParameter(matcherFlavourKey));
  applyMatchParameters(*this, *fingerM);
  fingerM->identifyStart(probe);
}

// Each gallery is converted afresh with the flavour current at that moment, so changing the
// flavour after setting the probe affects the galleries but not the converted probe.
float StageMatchEngine_FP_RqFi::match(const unsigned char* galleryA, unsigned sizeA) {
  if (!probeConvertedM || probeData() == nullptr || galleryA == nullptr) return invalidScore();
  wtfpt::FingerprintTemplate gallery;
  if (!fingerM->convertRqFTemplateToFG5(galleryA, sizeA, gallery, false, getParameter(matcherFlavourKey))) {
    return invalidScore();
  }
  return fingerM->identifyNext(gallery);
}

// The finger mask sits at byte 0 and the signed-byte values start at 16. Passing blocksFrom also
// proves that both templates are long enough for the mask to be read.
float StageMatchEngine_FP_RqV::match(const unsigned char* galleryA, unsigned sizeA) {
  if (probeData() == nullptr || galleryA == nullptr) return invalidScore();
  const long long blocks = blocksFrom(*this, 16, sizeA);
  if (blocks < 0) return invalidScore();
  const int fingers = commonFingers(fingerEngineWordAt(probeData(), 0), fingerEngineWordAt(galleryA, 0), 6);
  // Returning here also keeps the division below from dividing by zero.
  if (fingers == 0) return noCommonFingerC;
  const KQint32 dot =
      facekernels::signedByteDot(probeData() + 16, galleryA + 16, static_cast<unsigned>(blocks));
  // The average is truncated towards zero but, unlike in rpvPartScore, a negative one is kept: -50
  // over 3 fingers gives -16, then -1.0.
  return static_cast<float>(dot / fingers) * 0.0625f;
}

float StageMatchEngine_FP_RqV::verify(const unsigned char*, unsigned, const unsigned char*, unsigned) {
  kqxcp::throwError("RpV currently not implemented", revisionC);
}

StageMatchEngine_FP_RpV::StageMatchEngine_FP_RpV()
    : classifyThresholdM(CorvanaInformation::getFloatFromConfigFile("TEMPLATE_MATCHING", "FingerRpbClassifyThreshold")),
      rpvOffsetM(rpvPartOffset()),
      rpvFingersM(static_cast<unsigned>(getMatchingDecoratorDefinition(rpv).size())) {}

// Works like the RqV match, but takes 8 mask bits, finds the values behind the rounded-up
// decorator, and scores 0 when no finger is shared or the average is negative.
float StageMatchEngine_FP_RpV::match(const unsigned char* galleryA, unsigned sizeA) {
  if (probeData() == nullptr || galleryA == nullptr || sizeA < 2) return invalidScore();
  const long long blocks = blocksFrom(*this, rpvOffsetM, sizeA);
  if (blocks < 0) return invalidScore();
  const int fingers = commonFingers(fingerEngineWordAt(probeData(), 0), fingerEngineWordAt(galleryA, 0), 8);
  if (fingers == 0) return 0.0f;
  const KQint32 dot =
      facekernels::signedByteDot(probeData() + rpvOffsetM, galleryA + rpvOffsetM, static_cast<unsigned>(blocks));
  return rpvPartScore(dot, fingers);
}

// The layout is a mask at byte 0, the rpv values at rpvOffsetM, a second mask at rqvMaskOffsetM,
// and the rqv values 16 bytes after that. The second offset is computed from the first, so
// rpvOffsetM must stay declared before it in the class. The weight is clamped to 0 to 1.
StageMatchEngine_FP_FVA_old::StageMatchEngine_FP_FVA_old()
    : weightM(std::clamp(CorvanaInformation::getFloatFromConfigFile(fingerEngineBlockC, "rpvTorqvWeight"), 0.0f, 1.0f)),
      rpvOffsetM(rpvPartOffset()),
      rqvMaskOffsetM(rpvOffsetM + getMatchingDecoratorSize(rpv)),
      rpvFingersM(static_cast<unsigned>(getMatchingDecoratorDefinition(rpv).size())) {
  // An unsigned sum that wrapped would come out smaller than the offset it started from.
  if (rqvMaskOffsetM < rpvOffsetM) kqxcp::throwError("Decorated finger layout too large", revisionC);
}

float StageMatchEngine_FP_FVA_old::match(const unsigned char* galleryA, unsigned sizeA) {
  const unsigned q = rqvMaskOffsetM;
  if (probeData() == nullptr || galleryA == nullptr || sizeA < q + 16ull) return invalidScore();
  // A probe that covers the rqv blocks also covers everything in front of them, so this one check
  // serves both parts.
  const long long rqvBlocks = blocksFrom(*this, q + 16, sizeA);
  if (rqvBlocks < 0) return invalidScore();
  const unsigned char* probe = probeData();
  float rpvScore = 0.0f;
  // Each part has its own mask and finger count. A part without a shared finger keeps the score 0
  // and still enters combine.
  if (const int fingers = commonFingers(fingerEngineWordAt(probe, 0), fingerEngineWordAt(galleryA, 0), 10); fingers != 0) {
    rpvScore = rpvPartScore(
        facekernels::nibbleDot(probe + rpvOffsetM, galleryA + rpvOffsetM, (q - rpvOffsetM) / 16u), fingers);
  }
  float rqvScore = 0.0f;
  if (const int fingers = commonFingers(fingerEngineWordAt(probe, q), fingerEngineWordAt(galleryA, q), 10); fingers != 0) {
    rqvScore = rqvPartScore(
        facekernels::nibbleDot(probe + q + 16, galleryA + q + 16, static_cast<unsigned>(rqvBlocks)), fingers);
  }
  return combine(rpvScore, rqvScore);
}

StageMatchEngine_FP_FVA::StageMatchEngine_FP_FVA() = default;

StageMatchEngine_FP_FVA::~StageMatchEngine_FP_FVA() = default;

// Unpacks the probe once so that each match only has to read gallery nibbles. The old probe is
// released first, so a failure leaves the engine with no probe instead of a stale one.
void StageMatchEngine_FP_FVA::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  releaseProbe();
  const unsigned p = rpvOffset();
  const unsigned q = rqvMaskOffset();
  if (dataA == nullptr || sizeA < q + 16ull) {
    kqxcp::throwError("Probe template of " + std::to_string(dataA == nullptr ? 0 : sizeA) +
                          " bytes is shorter than the fva layout of " + std::to_string(q + 16ull) + " bytes",
                      revisionC);
  }
  // Cannot wrap, since the size check above guarantees at least q + 16 bytes.
  const unsigned rqvLength = sizeA - q - 16;
  const std::vector<unsigned char> rpvValues = expanded(dataA + p, q - p);
  const std::vector<unsigned char> rqvValues = expanded(dataA + q + 16, rqvLength);
  AlignedBytes rpvCopy = alignedCopy(rpvValues.data(), static_cast<unsigned>(rpvValues.size()));
  AlignedBytes rqvCopy = alignedCopy(rqvValues.data(), static_cast<unsigned>(rqvValues.size()));
  if (!rpvCopy || !rqvCopy) {
    std::ostringstream text;
    text << "Could not allocate aligned memory for probe \nalgorithm == " << Types::algorithm2Text(algorithm())
         << "\naligned data size == " << sizeA << "\n";
    kqxcp::throwError(text.str(), revisionC);
  }
  // Members change only after both copies exist, so a non-null rpvExpandedM tells match that the
  // whole probe is ready.
  rpvExpandedM = std::move(rpvCopy);
  rqvExpandedM = std::move(rqvCopy);
  rpvLengthM = q - p;
  rqvLengthM = rqvLength;
  // The masks are saved because match works from the expanded copies and does not go back to the
  // raw probe.
  rpvMaskM = fingerEngineWordAt(dataA, 0);
  rqvMaskM = fingerEngineWordAt(dataA, q);
}

void StageMatchEngine_FP_FVA::releaseProbe() {
  rpvExpandedM.reset();
  rqvExpandedM.reset();
  rpvLengthM = rqvLengthM = 0;
  rpvMaskM = rqvMaskM = 0;
  StageMatchEngine_FP_FVA_old::releaseProbe();
}

// Here the probe fixes the number of rqv blocks, while the old engine takes it from the gallery. A
// probe with 100 rqv bytes gives 6 blocks, so a gallery needs q + 16 + 96 bytes; a longer one is
// scored on those 6 blocks and a shorter one is invalid.
float StageMatchEngine_FP_FVA::match(const unsigned char* galleryA, unsigned sizeA) {
  const unsigned p = rpvOffset();
  const unsigned q = rqvMaskOffset();
  const unsigned rqvBlocks = rqvLengthM / 16u;
  if (!rpvExpandedM || galleryA == nullptr || sizeA < q + 16ull + 16ull * rqvBlocks) return invalidScore();
  float rpvScore = 0.0f;
  // All 16 mask bits count here, against the low 10 in the old engine.
  if (const int fingers = commonFingers(rpvMaskM, fingerEngineWordAt(galleryA, 0), 16); fingers != 0) {
    rpvScore = rpvPartScore(facekernels::expandedNibbleDot(rpvExpandedM.get(), galleryA + p, rpvLengthM / 16u), fingers);
  }
  float rqvScore = 0.0f;
  if (const int fingers = commonFingers(rqvMaskM, fingerEngineWordAt(galleryA, q), 16); fingers != 0) {
    rqvScore = rqvPartScore(facekernels::expandedNibbleDot(rqvExpandedM.get(), galleryA + q + 16, rqvBlocks), fingers);
  }
  return combine(rpvScore, rqvScore);
}

}  // namespace wtidy
