/*
 * Rescores match candidates with a probe that is rebuilt as a weighted sum of similar templates,
 * the weights coming from a linear system of their pairwise similarities. The similar templates,
 * the cohort, come from a loaded reference list or, without one, from the best candidates
 * themselves. A run goes through setProbeLength, determineReferenceTemplateSet,
 * createSmwTransformedTemplate and then a scoring step, in that order. These steps pass data
 * through members (the similarity matrix, the excluded persons, the gallery bookkeeping), so calls
 * on one object must not overlap.
 */
#include "framework/Simmatwhitening.h"
#include "core/Notification.h"

#include "FrameworkError.h"
#include "ReferenceIdSkipper.h"
#include "StageMatchEngine_Face.h"
#include "ThresholdSearch.h"
#include "core/CPellicThreadPool.h"
#include "core/CorvanaInformation.h"
#include "core/PerfCount.h"
#include "framework/IdRecordImp.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"
#include "platform/ipp/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <iostream>
#include <map>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* whiteningBlockC = "TEMPLATE_MATCHING_MULTIPASS";
constexpr const char* referenceOnlyC = "This function is only available in reference list mode.";

using kqutl::CorvanaInformation;

// Orders by score, not normalisedScore, because the latter is rewritten during whitening.
bool byDescendingScore(const wtidy::SmwCandidate* aA, const wtidy::SmwCandidate* bA) { return aA->score > bA->score; }

// A signed nibble of a byte, high nibble first, times 16.
inline float nibbleValue(const unsigned char* templateA, unsigned featureA) {
  const unsigned byte = templateA[featureA / 2];
  int value = static_cast<int>(featureA % 2 == 0 ? byte >> 4 : byte & 0xFu);
  // Two's complement in four bits: byte 0x9C holds 9 and 12, which become -7 and -4 and are
  // returned as -112 and -64.
  if (value >= 8) value -= 16;
  return static_cast<float>(value * 16);
}

inline float floatAt(const unsigned char* templateA, unsigned featureA) {
  float value;
  // Copied bytewise, so the template needs no float alignment.
  std::memcpy(&value, templateA + 4 * featureA, 4);
  return value;
}

// An index past the end, a null entry and an engine of another class all end in the same error, so
// callers get a usable reference.
wtidy::StageMatchEngine_Face_HgmFloat& hgmFloatEngine(const wtidy::SmwEngineList& enginesA, size_t indexA,
                                                      const char* functionA) {
  auto* engine =
      indexA < enginesA.size() ? dynamic_cast<wtidy::StageMatchEngine_Face_HgmFloat*>(enginesA[indexA]) : nullptr;
  if (engine == nullptr)
    kqxcp::throwError("Expected Stage Engine is not 'StageMatchEngine_Face_HgmFloat'", revisionC,
                      kqxcp::knownAs(functionA));
  return *engine;
}

wtidy::StageMatchEngine_Base& firstEngine(const wtidy::SmwEngineList& enginesA, const char* functionA) {
  if (enginesA.empty() || enginesA.front() == nullptr)
    kqxcp::throwError("No stage match engine given", revisionC, kqxcp::knownAs(functionA));
  return *enginesA.front();
}

// Writes the row-major matrix as text, with tabs between columns and one line per row.
template <class T>
void writeMatrix(const T* matrixA, unsigned columnsA, unsigned rowsA, const std::string& fileA) {
  std::ofstream out(fileA);
  if (!out) {
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::writeMatrixToFile(..):\nOpening file " + fileA + " failed! ",
                      revisionC);
  }
  for (unsigned r = 0; r < rowsA; ++r) {
    for (unsigned c = 0; c < columnsA; ++c) out << (c == 0 ? "" : "\t") << matrixA[size_t(r) * columnsA + c];
    out << "\n";
  }
}
}  // namespace

namespace wtidy {

// State of one run without a reference list. createSmwTransformedTemplate fills it,
// scoreGalleryCohort reads it, and determineReferenceTemplateSet resets it at the start of the
// next run.
struct Simmatwhitening::GalleryBookkeeping {
  // accepted[i] is item i + 1 of the similarity matrix, since item 0 is the probe.
  std::vector<SmwCandidate*> accepted;
  std::map<KQuint64, size_t> acceptedItem;                        // person id -> item position
  // The partner is null when the candidate repeats the probe itself.
  std::vector<std::pair<SmwCandidate*, SmwCandidate*>> rejected;  // with the accepted one it duplicates
  // Both minima start at the largest float, so the first score replaces them.
  float lowestRawScore = 3.4028235e38f;
  float lowestWhitenedScore = 3.4028235e38f;
  // Position in the sorted cohort of the last record examined, or -1; the records after it were
  // not rescored.
  long lastConsumed = -1;
  // Position in the caller's result array of the last candidate that belongs to the cohort.
  long lastCohort = -1;
};

// Memory from std::aligned_alloc has to go back through std::free, not delete.
void Simmatwhitening::AlignedFree::operator()(unsigned char* dataA) const { std::free(dataA); }

Simmatwhitening::Simmatwhitening(unsigned partitionSizeA, unsigned innerSizeA, const std::string& referenceListFileA,
                                 unsigned listCountA, Algorithm algorithmA, const SmwEngineList&)
    : partitionSizeM(partitionSizeA),
      innerSizeM(innerSizeA),
      algorithmM(algorithmA),
      listCountM(listCountA),
      galleryM(std::make_unique<GalleryBookkeeping>()) {
  // The kind decides how template bytes are decoded everywhere else. scaleM is set for the byte
  // and nibble kinds, where similarity divides by its square.
  switch (algorithmA) {
    case hgm:
    case hgmPyrBit: kindM = FeatureKind::bits; break;
    case hgmFloat: kindM = FeatureKind::floats; break;
    case hgmPyrByte: kindM = FeatureKind::bytes, scaleM = 1285.1163330078125; break;
    case l3Zud: kindM = FeatureKind::bytes, scaleM = 1403.9429931640625; break;
    case l1Zud:
    case l2Zud: kindM = FeatureKind::nibbles, scaleM = 89.0549545288086; break;
    default:
      kqxcp::throwError("Algorithm '" + Types::algorithm2Text(algorithmA) + "' not supported by SMW.", revisionC);
  }
  // Zero would make the limit partitionSizeM - 1 wrap around in reference list mode. The upper
  // bound keeps the matrix below at 4097 * 4097 doubles, about 134 MB.
  if (partitionSizeA == 0 || partitionSizeA > 4096) {
    kqxcp::throwError("Partition size " + std::to_string(partitionSizeA) + " outside 1 to 4096", revisionC);
  }
  // One row and column for the probe plus one for each of up to partitionSizeA accepted records.
  similarityM.assign(size_t(partitionSizeA + 1) * (partitionSizeA + 1), 0.0);
  sumScoresOfEqualPersonIdsM = CorvanaInformation::getBoolFromConfigFile(whiteningBlockC, "smwSumScoresOfEqualPersonIds");
  onlyBestTemplateOfEachPersonIdM =
      CorvanaInformation::getBoolFromConfigFile(whiteningBlockC, "smwOnGalUseOnlyBestTemplateOfEachPersonId");
  skipCountM = CorvanaInformation::getIntFromConfigFile(whiteningBlockC, "smwNumberOfReferenceIdsToSkip");
  doubleModeM = CorvanaInformation::getBoolFromConfigFile(whiteningBlockC, "smwOnRefDoubleMode");
  skipperIgnoresIdenticalM = CorvanaInformation::getBoolFromConfigFile(whiteningBlockC, "smwRefIdSkipperIgnoreIdenticalMatches");
  verifyModifiesBothM = CorvanaInformation::getBoolFromConfigFile(whiteningBlockC, "smwOnRefVerifyModifyBoth");
  if (!referenceListFileA.empty()) {
    // Without a positive skip count there is no skipper, and exclusions then come just from
    // accepted persons.
    if (skipCountM >= 1) {
      skipperM = std::make_unique<ReferenceIdSkipper>(static_cast<unsigned>(skipCountM), skipperIgnoresIdenticalM);
    }
    loadReferenceList(referenceListFileA, listCountA);
    // Set after loading, which throws unless the full list was read.
    referenceListModeM = true;
  }
}

Simmatwhitening::~Simmatwhitening() = default;

// Loads exactly listCountA reference templates into one aligned buffer. Further records in the
// file are ignored, while too few records, a record without a frontal face template or a differing
// template size raise an error.
void Simmatwhitening::loadReferenceList(const std::string& fileA, unsigned listCountA) {
  std::ifstream in(fileA, std::ios::binary);
  if (!in) kqxcp::throwError("Cannot open file '" + fileA + "'!", revisionC);
  unsigned slotSize = 0;
  unsigned read = 0;
  // Peeking for the end of the file first avoids starting a record that is not there.
  while (read < listCountA && in.peek() != std::char_traits<char>::eof()) {
    IdRecordImp record;
    record.read(in);
    const std::vector<TemplateKey> keys = record.getTemplateKeys(face, faceFrontal);
    if (keys.empty()) {
      kqxcp::throwError("Reference " + std::to_string(read) + " in " + fileA + " has no frontal face template",
                        revisionC);
    }
    const TemplateBlockImp* block = record.getTemplateBlock(keys.front(), algorithmM, true);
    const unsigned size = block->gallerySize();
    if (read == 0) {
      // The upper bound also keeps the rounding of the slot size from overflowing.
      if (size == 0 || size > 0x10000000u) {
        kqxcp::throwError("Reference template size " + std::to_string(size) + " in " + fileA + " is not usable",
                          revisionC);
      }
      templateLengthM = size;
      // Rounded up to a multiple of 32, so 100 bytes take a slot of 128. Each slot then starts on
      // a 32-byte boundary, and the total meets aligned_alloc's rule that the size be a multiple
      // of the alignment.
      slotSize = (size + 31u) / 32u * 32u;
      const size_t bytes = size_t(slotSize) * listCountA;
      referenceBufferM.reset(static_cast<unsigned char*>(std::aligned_alloc(32, bytes)));
      if (!referenceBufferM)
        kqxcp::throwError("Cannot allocate " + std::to_string(bytes) + " bytes of references", revisionC);
      // Gives the padding behind each template a defined value.
      std::memset(referenceBufferM.get(), 0, bytes);
      referencesM.reserve(listCountA);
    }
    if (size != templateLengthM) {
      kqxcp::throwError("Reference " + std::to_string(read) + " in " + fileA + " has " + std::to_string(size) +
                            " template bytes, expected " + std::to_string(templateLengthM),
                        revisionC);
    }
    unsigned char* slot = referenceBufferM.get() + size_t(slotSize) * read;
    std::memcpy(slot, block->galleryDataPtr(), size);
    // The entry points into the shared buffer, so the buffer must live as long as the list. The
    // scores are filled in for each probe later.
    referencesM.push_back({0.0f, slot, record.personId(), 0.0f});
    transactionIdsM.push_back(record.transactionId());
    ++read;
  }
  if (read < listCountA) {
    kqxcp::throwError("Not enough smw reference templates found in: " + fileA + ". " + std::to_string(listCountA) +
                          " reference templates expected, but only " + std::to_string(read) + " templates found.",
                      revisionC);
  }
}

// Has to run before the other steps, as they all rely on probeLengthM and featureCountM. A length
// of 100 bytes means 800 bits, 25 floats, 100 bytes or 200 nibbles, depending on the kind.
void Simmatwhitening::setProbeLength(unsigned lengthA) {
  if (referenceListModeM && lengthA != templateLengthM) {
    kqxcp::throwError("Probe length " + std::to_string(lengthA) + " differs from the reference templates' " +
                          std::to_string(templateLengthM),
                      revisionC);
  }
  probeLengthM = lengthA;
  switch (kindM) {
    case FeatureKind::bits: featureCountM = 8 * lengthA; break;
    case FeatureKind::floats: featureCountM = lengthA / 4; break;
    case FeatureKind::bytes: featureCountM = lengthA; break;
    case FeatureKind::nibbles: featureCountM = 2 * lengthA; break;
  }
  // Catches length zero and also a float template shorter than 4 bytes.
  if (featureCountM == 0)
    kqxcp::throwError("Template of " + std::to_string(lengthA) + " bytes has no features", revisionC);
}

float Simmatwhitening::calcSimFloatBit(const float* vectorA, const unsigned char* templateA, unsigned featuresA) {
  return facekernels::simFloatBit(vectorA, templateA, featuresA);
}

// Same kernel as calcSimFloatBit. The similarity method uses calcSimFloatBit for hgmPyrBit too,
// because both bit algorithms share one kind.
float Simmatwhitening::calcSimFloatPyrBit(const float* vectorA, const unsigned char* templateA, unsigned featuresA) {
  return facekernels::simFloatBit(vectorA, templateA, featuresA);
}

// Dot product with the template bytes read as signed, so 0xFF counts as -1. The divisor must not
// be zero.
float Simmatwhitening::calcSimFloatByte(const float* vectorA, const unsigned char* templateA, unsigned featuresA,
                                        float normaliserA) {
  float sum = 0.0f;
  for (unsigned f = 0; f < featuresA; ++f)
    sum += vectorA[f] * static_cast<float>(static_cast<signed char>(templateA[f]));
  return sum / normaliserA;
}

float Simmatwhitening::calcSimFloat4Bit(const float* vectorA, const unsigned char* templateA, unsigned featuresA,
                                        float normaliserA) {
  float sum = 0.0f;
  for (unsigned f = 0; f < featuresA; ++f) sum += vectorA[f] * nibbleValue(templateA, f);
  // featureValue and nibbleValue both carry a factor of 16, and 16 * 16 = 256 is taken out here:
  // nibbles 3 and 5 enter as 48 and 80, and 3840 / 256 = 15.
  return sum / 256.0f / normaliserA;
}

// Scales the vector in place to length 1, so (3, 4) becomes (0.6, 0.8). The squares are summed in
// double to keep precision over long vectors.
void Simmatwhitening::normalizeVector(float* vectorA, unsigned lengthA) {
  double squares = 0.0;
  for (unsigned i = 0; i < lengthA; ++i) squares += double(vectorA[i]) * vectorA[i];
  const auto norm = static_cast<float>(std::sqrt(squares));
  // Written as a negated comparison so that a NaN norm is refused as well as a zero one.
  if (!(norm > 0.00001f)) kqxcp::throwError("l2Norm is ZERO ", revisionC);
  for (unsigned i = 0; i < lengthA; ++i) vectorA[i] /= norm;
}

void Simmatwhitening::writeMatrixToFile(const double* matrixA, unsigned columnsA, unsigned rowsA,
                                        const std::string& fileA) {
  writeMatrix(matrixA, columnsA, rowsA, fileA);
}

void Simmatwhitening::writeMatrixToFile(const float* matrixA, unsigned columnsA, unsigned rowsA,
                                        const std::string& fileA) {
  writeMatrix(matrixA, columnsA, rowsA, fileA);
}

float Simmatwhitening::featureValue(const unsigned char* templateA, unsigned featureA) const {
  switch (kindM) {
    // Bits count as +1 or -1, most significant first: feature 10 is bit 5 of byte 1.
    case FeatureKind::bits: return (templateA[featureA / 8] >> (7 - featureA % 8)) & 1u ? 1.0f : -1.0f;
    case FeatureKind::floats: return floatAt(templateA, featureA);
    case FeatureKind::bytes: return static_cast<float>(static_cast<signed char>(templateA[featureA]));
    case FeatureKind::nibbles: return nibbleValue(templateA, featureA);
  }
  return 0.0f;
}

// s for the bit, byte and nibble kinds.
float Simmatwhitening::similarity(const float* vectorA, const unsigned char* templateA) const {
  // Needed for the byte and nibble kinds; the bit kernel takes no divisor.
  const auto normaliser = static_cast<float>(scaleM * scaleM);
  switch (kindM) {
    case FeatureKind::bits: return calcSimFloatBit(vectorA, templateA, featureCountM);
    case FeatureKind::bytes: return calcSimFloatByte(vectorA, templateA, featureCountM, normaliser);
    case FeatureKind::nibbles: return calcSimFloat4Bit(vectorA, templateA, featureCountM, normaliser);
    // Float templates are scored through their engine instead, in whitenedScore and
    // smwMatchThreadHgmFloat.
    case FeatureKind::floats: break;
  }
  return 0.0f;
}

// Scores one template against a transformed probe. For the kinds handled by similarity, s from -1
// to 1 maps to 0 to 1, so s = 0.5 gives 0.75. Float templates need a
// StageMatchEngine_Face_HgmFloat as the first engine, with the transformed vector set as its
// probe.
float Simmatwhitening::whitenedScore(const float* vectorA, const unsigned char* templateA,
                                     const SmwEngineList& enginesA) const {
  if (kindM != FeatureKind::floats) return 0.5f * similarity(vectorA, templateA) + 0.5f;
  auto& engine = hgmFloatEngine(enginesA, 0, "wtidy::Simmatwhitening::whitenedScore");
  engine.setProbeForIdentification(reinterpret_cast<const unsigned char*>(vectorA), probeLengthM);
  const float score = engine.identifyFloatProbeWoPMN(reinterpret_cast<const float*>(templateA), probeLengthM);
  engine.releaseProbe();
  return score;
}

// Picks the cohort and returns it sorted by falling score. With a reference list the stored
// references are scored against the probe and resultsA is not read; otherwise the cohort is the
// top of the caller's results, whose scores must already be filled in.
std::vector<SmwCandidate*> Simmatwhitening::determineReferenceTemplateSet(const unsigned char* probeA,
                                                                          SmwCandidate* resultsA, unsigned countA,
                                                                          const SmwEngineList& enginesA) {
  std::vector<SmwCandidate*> cohort;
  if (referenceListModeM) {
    StageMatchEngine_Base& engine = firstEngine(enginesA, "wtidy::Simmatwhitening::determineReferenceTemplateSet");
    engine.setProbeForIdentification(probeA, probeLengthM);
    for (SmwCandidate& reference : referencesM) {
      reference.score = reference.normalisedScore = engine.match(reference.data, probeLengthM);
    }
    engine.releaseProbe();
    // Double mode builds two transformed probes from one cohort, so it asks for twice as many
    // references.
    const auto wanted = static_cast<int>(doubleModeM ? 2 * innerSizeM : innerSizeM);
    const auto count = static_cast<int>(referencesM.size());
    // This default takes the whole list and stays in force when the wanted number is zero or not
    // below the list size.
    ThresholdCut cut{std::numeric_limits<float>::lowest(), 0, count, true};
    if (wanted > 0 && wanted < count) cut = searchThreshold(referencesM.data(), count, wanted);
    if (skipperM) skipperM->reset();
    int equalTaken = 0;
    // Ties at the threshold are taken only until the wanted number is reached. With 10 wanted and
    // 12 found, 4 of them equal to the threshold, 8 lie above it and 2 of the 4 ties are added.
    const int equalWanted = std::min(wanted, cut.total) - (cut.total - cut.equal);
    // Relies on searchThreshold leaving the chosen entries at the front of the list.
    for (int i = 0; i < cut.total; ++i) {
      SmwCandidate& reference = referencesM[i];
      const bool above = reference.score > cut.threshold;
      if (!above && equalTaken >= equalWanted) continue;
      if (!above) ++equalTaken;
      cohort.push_back(&reference);
      if (skipperM) skipperM->add(reference.personId, reference.score);
    }
    // Starts afresh for each probe; createSmwTransformedTemplate later adds the persons it
    // accepts.
    exclusionM.clear();
    if (skipperM) exclusionM = skipperM->select();
  } else {
    *galleryM = GalleryBookkeeping{};
    // A list no longer than innerSizeM is used whole. Otherwise the full total of the cut is
    // taken, including ties at the threshold, which are not trimmed here as they are with a
    // reference list.
    int total = static_cast<int>(countA);
    if (innerSizeM < countA) total = searchThreshold(resultsA, static_cast<int>(countA), int(innerSizeM)).total;
    for (int i = 0; i < total; ++i) cohort.push_back(&resultsA[i]);
    galleryM->lastCohort = total - 1;
  }
  // Sorts pointers, so the entries they point to stay in place, and equal scores keep their list
  // order.
  std::stable_sort(cohort.begin(), cohort.end(), byDescendingScore);
  return cohort;
}

// Consumes cohort records from positionA until enough are accepted, then solves for their weights
// and returns the weighted sum of the decoded templates. positionA is moved past the records used,
// so a second call carries on with the next ones. The result is empty when nothing could enter the
// system.
std::vector<float> Simmatwhitening::createSmwTransformedTemplate(const unsigned char* probeA,
                                                                 const std::vector<SmwCandidate*>& cohortA,
                                                                 const SmwEngineList& enginesA, size_t& positionA) {
  constexpr const char* functionC = "wtidy::Simmatwhitening::createSmwTransformedTemplate";
  // A length of 100 becomes 112, since aligned_alloc(16, ...) wants a multiple of 16. The probe is
  // copied because the caller's pointer may not be aligned.
  const unsigned padded = (probeLengthM + 15u) & ~15u;
  std::unique_ptr<unsigned char, AlignedFree> probe(static_cast<unsigned char*>(std::aligned_alloc(16, padded)));
  if (!probe) {
    kqxcp::throwError("Could not allocate aligned memory for probe \nalgorithm == " +
                          Types::algorithm2Text(algorithmM) + "\naligned data size == " + std::to_string(padded) + "\n",
                      revisionC);
  }
  std::memset(probe.get(), 0, padded);
  std::memcpy(probe.get(), probeA, probeLengthM);

  // The probe is item 0 and owns row 0 of the matrix; its similarity to itself is 1.
  std::vector<const unsigned char*> items{probe.get()};
  similarityM[0] = 1.0;
  // With a reference list the probe is part of the system and uses one place: a partition size of
  // 100 leaves 99 for references. Without one the probe is just the right-hand side and 100
  // records fit.
  const unsigned limit = referenceListModeM ? partitionSizeM - 1 : partitionSizeM;
  unsigned accepted = 0;
  StageMatchEngine_Base& engine = firstEngine(enginesA, functionC);
  size_t position = positionA;
  while (position < cohortA.size() && accepted < limit) {
    SmwCandidate* record = cohortA[position++];
    // Covers persons chosen by the skipper and those already accepted, so a person enters once,
    // even across the two calls of double mode.
    if (referenceListModeM && std::find(exclusionM.begin(), exclusionM.end(), record->personId) != exclusionM.end()) {
      continue;
    }
    long duplicateOf = -1;
    const auto known = galleryM->acceptedItem.find(record->personId);
    // When just the best template per person counts, a further one is a duplicate without any
    // matching. The cohort is sorted, so the one accepted first has the higher score.
    if (!referenceListModeM && onlyBestTemplateOfEachPersonIdM && known != galleryM->acceptedItem.end()) {
      duplicateOf = static_cast<long>(known->second);
    } else {
      duplicateOf = addSimilarityRow(engine, *record, items);
    }
    // Duplicates do not use up the limit.
    if (duplicateOf < 0) ++accepted;
    recordCohortItem(record, duplicateOf, items);
  }
  positionA = position;

  std::vector<unsigned> system;
  if (referenceListModeM) {
    for (unsigned i = 0; i < items.size(); ++i) system.push_back(i);
  } else {
    // In this mode each examined record is either accepted or rejected, so the two counts together
    // give the last position examined.
    galleryM->lastConsumed = static_cast<long>(galleryM->rejected.size() + galleryM->accepted.size()) - 1;
    for (unsigned i = 1; i < items.size(); ++i) system.push_back(i);
  }
  // Happens just without a reference list, when no record was accepted; otherwise the probe itself
  // is in the system.
  if (system.empty()) return {};
  const std::vector<double> coefficients = solveForCoefficients(system, 0);
  std::vector<float> modified(featureCountM);
  // Each feature is decoded to a number first, so the sum works alike for packed and plain
  // templates. The result is plain floats, one per feature.
  for (unsigned f = 0; f < featureCountM; ++f) {
    double sum = 0.0;
    for (size_t i = 0; i < system.size(); ++i) sum += coefficients[i] * featureValue(items[system[i]], f);
    modified[f] = static_cast<float>(sum);
  }
  return modified;
}

// The similarities of the record to the items so far, as the next row and
// column of the matrix; the index of an item it duplicates, or -1.
long Simmatwhitening::addSimilarityRow(StageMatchEngine_Base& engineA, const SmwCandidate& recordA,
                                       const std::vector<const unsigned char*>& itemsA) {
  // The stride is fixed by the partition size, so rows stay in place while items are added.
  const size_t stride = partitionSizeM + 1;
  const auto at = [&](size_t rA, size_t cA) -> double& { return similarityM[rA * stride + cA]; };
  long duplicateOf = -1;
  const size_t added = itemsA.size();
  // The record is set as the engine's probe once and then matched against the items so far.
  engineA.setProbeForIdentification(recordA.data, probeLengthM);
  for (size_t i = 0; i < itemsA.size(); ++i) {
    // Maps an engine score from 0 to 1 onto -1 to 1, so 0.75 becomes 0.5.
    const double v = 2.0 * engineA.match(itemsA[i], probeLengthM) - 1.0;
    // True for engine scores above 0.965 (and below 1.035). Two almost equal rows would make the
    // system nearly singular, so such a record is not added. The half-written row does no harm, as
    // the next record overwrites it.
    if (std::fabs(v - 1.0) < 0.07) {
      duplicateOf = static_cast<long>(i);
      break;
    }
    at(added, i) = at(i, added) = v;
  }
  at(added, added) = 1.0;
  engineA.releaseProbe();
  return duplicateOf;
}

// An accepted record becomes an item (and, with a reference list, an
// excluded person); a duplicate is kept with the accepted record it repeats.
void Simmatwhitening::recordCohortItem(SmwCandidate* recordA, long duplicateOfA,
                                       std::vector<const unsigned char*>& itemsA) {
  if (duplicateOfA < 0) {
    // Stores the pointer, not a copy, so the template data must outlive the run.
    itemsA.push_back(recordA->data);
    if (referenceListModeM) {
      exclusionM.push_back(recordA->personId);
    } else {
      galleryM->accepted.push_back(recordA);
      // Taken before whitening, while normalisedScore still holds the incoming value.
      galleryM->lowestRawScore = std::min(galleryM->lowestRawScore, recordA->normalisedScore);
      if (onlyBestTemplateOfEachPersonIdM) galleryM->acceptedItem[recordA->personId] = itemsA.size() - 1;
    }
  } else if (!referenceListModeM) {
    // Item numbers are one ahead of accepted because of the probe: a duplicate of item 3 belongs
    // to accepted[2].
    galleryM->rejected.emplace_back(recordA, duplicateOfA == 0 ? nullptr : galleryM->accepted[duplicateOfA - 1]);
  }
}

// c = sum over k of u_k (u_k . rhs) / w_k^2 for the usable singular values.
std::vector<double> Simmatwhitening::solveForCoefficients(const std::vector<unsigned>& systemItemsA,
                                                          unsigned rhsItemA) const {
  const int g = static_cast<int>(systemItemsA.size());
  const size_t stride = partitionSizeM + 1;
  std::vector<double> a(size_t(g) * g), u(size_t(g) * g), v(size_t(g) * g), w(g), rhs(g);
  for (int r = 0; r < g; ++r) {
    // The right-hand side is the row of rhsItemA, restricted to the items of the system.
    rhs[r] = similarityM[rhsItemA * stride + systemItemsA[r]];
    for (int c = 0; c < g; ++c) a[size_t(r) * g + c] = similarityM[systemItemsA[r] * stride + systemItemsA[c]];
  }
  const platform::ipp::IppStatus status =
      platform::ipp::Svd(platform::ipp::Dense<const double>(a.data(), g, g), platform::ipp::Dense(u.data(), g, g),
                         w.data(), platform::ipp::Dense(v.data(), g, g), 50);
  // Negative codes are errors; zero and positive ones go on.
  if (status < 0) {
    kqxcp::throwError(std::string("Simmatwhitening: ") + platform::ipp::StatusText(status), revisionC);
  }
  std::vector<double> c(g, 0.0);
  for (int k = 0; k < g; ++k) {
    // Tiny singular values are dropped, because dividing by their square would let noise dominate
    // the weights. A NaN fails the test as well.
    if (!(w[k] > 0.00001 && w[k] < 1e51)) continue;
    double projection = 0.0;
    for (int r = 0; r < g; ++r) projection += u[size_t(r) * g + k] * rhs[r];
    // For a symmetric matrix this applies the inverse twice. With a reference list the right-hand
    // side is itself the matrix's first row, so the result is the first column of the inverse: a
    // probe and one reference with similarity 0.5 get weights of about 1.333 and -0.667.
    const double weight = 1.0 / (w[k] * w[k]);
    for (int r = 0; r < g; ++r) c[r] += weight * u[size_t(r) * g + k] * projection;
  }
  return c;
}

std::vector<float> Simmatwhitening::featureVector(const unsigned char* dataA, const SmwEngineList& enginesA) {
  // The null result list is never read, because both public callers insist on reference list mode
  // first.
  std::vector<SmwCandidate*> cohort = determineReferenceTemplateSet(dataA, nullptr, 0, enginesA);
  size_t position = 0;
  std::vector<float> first = createSmwTransformedTemplate(dataA, cohort, enginesA, position);
  if (doubleModeM) {
    // Continues where the first call stopped. If no reference is left, the probe alone forms the
    // system with weight 1, and this half is simply its decoded features.
    const std::vector<float> second = createSmwTransformedTemplate(dataA, cohort, enginesA, position);
    first.insert(first.end(), second.begin(), second.end());
  }
  return first;
}

std::vector<float> Simmatwhitening::createSmwOnRefTransformedFeatureVec(const unsigned char* dataA, unsigned lengthA,
                                                                        const SmwEngineList& enginesA) {
  if (!referenceListModeM) kqxcp::throwError(referenceOnlyC, revisionC);
  setProbeLength(lengthA);
  return featureVector(dataA, enginesA);
}

// Compares two templates directly, which works just with a reference list, as there are no
// candidates to form a cohort from. Depending on the configuration either both sides are
// transformed or just the probe.
float Simmatwhitening::verify(const unsigned char* probeA, const unsigned char* galleryA, unsigned lengthA,
                              const SmwEngineList& enginesA) {
  if (!referenceListModeM) kqxcp::throwError(referenceOnlyC, revisionC);
  setProbeLength(lengthA);
  std::vector<float> probe = featureVector(probeA, enginesA);
  if (probe.empty()) return StageMatchEngine_Base::invalidScoreC;
  if (verifyModifiesBothM) {
    // Choosing the cohort anew also resets the exclusions, so persons used for the probe are
    // available again here.
    std::vector<float> gallery = featureVector(galleryA, enginesA);
    if (gallery.empty()) return StageMatchEngine_Base::invalidScoreC;
    normalizeVector(probe.data(), static_cast<unsigned>(probe.size()));
    normalizeVector(gallery.data(), static_cast<unsigned>(gallery.size()));
    const auto n = static_cast<unsigned>(std::min(probe.size(), gallery.size()));
    // With both vectors at length 1 the dot product is their cosine; 0.6 becomes a score of 0.8.
    return 0.5f * facekernels::floatDot(probe.data(), gallery.data(), n) + 0.5f;
  }
  return whitenedScore(probe.data(), galleryA, enginesA);
}

namespace {
// Work order for one worker: its own slice of the candidates and its own engine. The vectors and
// the function are borrowed and must outlive the threaded run.
struct SmwThreadRecord {
  wtidy::SmwCandidate* first;
  const float* modifiedProbe;
  const float* secondModifiedProbe;  // null without double mode
  unsigned count;
  unsigned probeLength;
  wtidy::StageMatchEngine_Base* engine;
  const std::function<float(const float*, const unsigned char*)>* similarity;
};

void smwMatchThread(kqutl::CPellicThreadPool::ThreadData& dataA) {
  // The thread index selects the record, so workers write to separate candidates and need no lock.
  const SmwThreadRecord& record = static_cast<const SmwThreadRecord*>(dataA.userData)[dataA.index];
  for (unsigned i = 0; i < record.count; ++i) {
    wtidy::SmwCandidate& candidate = record.first[i];
    float s = (*record.similarity)(record.modifiedProbe, candidate.data);
    // In double mode the better of the two transformed probes counts.
    if (record.secondModifiedProbe != nullptr)
      s = std::max(s, (*record.similarity)(record.secondModifiedProbe, candidate.data));
    candidate.normalisedScore = 0.5f * s + 0.5f;
  }
}

void smwMatchThreadHgmFloat(kqutl::CPellicThreadPool::ThreadData& dataA) {
  const SmwThreadRecord& record = static_cast<const SmwThreadRecord*>(dataA.userData)[dataA.index];
  auto* engine = dynamic_cast<wtidy::StageMatchEngine_Face_HgmFloat*>(record.engine);
  if (engine == nullptr) {
    kqxcp::throwError("Expected Stage Engine is not 'StageMatchEngine_Face_HgmFloat'", revisionC);
  }
  const auto* first = reinterpret_cast<const unsigned char*>(record.modifiedProbe);
  if (record.secondModifiedProbe == nullptr) {
    // With one vector the engine is prepared once for the whole slice.
    engine->setProbeForIdentification(first, record.probeLength);
    for (unsigned i = 0; i < record.count; ++i) {
      record.first[i].normalisedScore =
          engine->identifyFloatProbeWoPMN(reinterpret_cast<const float*>(record.first[i].data), record.probeLength);
    }
    engine->releaseProbe();
    return;
  }
  for (unsigned i = 0; i < record.count; ++i) {
    // With two vectors the roles are swapped: the candidate is set as the probe and both vectors
    // are matched against it, which takes one setup per candidate instead of two.
    engine->setProbeForIdentification(record.first[i].data, record.probeLength);
    record.first[i].normalisedScore =
        std::max(engine->identifyFloatProbeWoPMN(record.modifiedProbe, record.probeLength),
                 engine->identifyFloatProbeWoPMN(record.secondModifiedProbe, record.probeLength));
    engine->releaseProbe();
  }
}
}  // namespace

void Simmatwhitening::scoreReferenceList(const std::vector<float>& firstA, const std::vector<float>& secondA,
                                         SmwCandidate* resultsA, unsigned countA, const SmwEngineList& enginesA) {
  // Checked before any thread starts, as each worker uses its own engine.
  if (std::find(enginesA.begin(), enginesA.end(), nullptr) != enginesA.end()) {
    kqxcp::throwError("No stage match engine given", revisionC);
  }
  const auto workers = static_cast<unsigned>(enginesA.size());
  // Needs at least one engine, which identify has ensured through firstEngine. The last worker
  // takes the remainder: 10 candidates on 3 engines are split 3, 3 and 4.
  const unsigned share = countA / workers;
  // The records keep a pointer to this function object, so it has to stay alive until the pool has
  // finished.
  const std::function<float(const float*, const unsigned char*)> similarity =
      [this](const float* vectorA, const unsigned char* templateA) { return this->similarity(vectorA, templateA); };
  std::vector<SmwThreadRecord> records;
  for (unsigned w = 0; w < workers; ++w) {
    const unsigned count = w + 1 == workers ? countA - share * w : share;
    records.push_back({resultsA + size_t(share) * w, firstA.data(), secondA.empty() ? nullptr : secondA.data(), count,
                       probeLengthM, enginesA[w], &similarity});
  }
  // The pool gets a raw pointer to the records, so the vector must not grow from here on.
  kqutl::CPellicThreadPool pool(static_cast<int>(workers), records.data());
  const bool done = pool.DoThreadedWork(kindM == FeatureKind::floats ? smwMatchThreadHgmFloat : smwMatchThread);
  if (!done) kqxcp::throwError("Whitening workers failed", revisionC);
}

// Rescores the accepted candidates, passes their scores on to duplicates and then lowers the
// candidates that were not examined, so that old and new scores can be compared in one list.
void Simmatwhitening::scoreGalleryCohort(const std::vector<float>& probeA, SmwCandidate* resultsA, unsigned countA,
                                         const std::vector<SmwCandidate*>& cohortA, const SmwEngineList& enginesA) {
  GalleryBookkeeping& book = *galleryM;
  if (book.accepted.empty()) return;
  for (SmwCandidate* reference : book.accepted) {
    reference->normalisedScore = whitenedScore(probeA.data(), reference->data, enginesA);
    // Measured before any summing below, so the shift reflects single scores.
    book.lowestWhitenedScore = std::min(book.lowestWhitenedScore, reference->normalisedScore);
  }
  if (sumScoresOfEqualPersonIdsM) {
    std::map<KQuint64, std::vector<SmwCandidate*>> groups;
    for (SmwCandidate* reference : book.accepted) groups[reference->personId].push_back(reference);
    for (auto& [personId, members] : groups) {
      if (members.size() < 2) continue;
      float sum = 0.0f;
      // Scores are added on the -1 to 1 scale: 0.8 and 0.7 become 0.6 + 0.4 = 1.0, and both
      // members get 1.0. Larger groups can end above 1.
      for (const SmwCandidate* member : members) sum += 2.0f * member->normalisedScore - 1.0f;
      for (SmwCandidate* member : members) member->normalisedScore = 0.5f * sum + 0.5f;
    }
  }
  for (auto& [candidate, partner] : book.rejected) {
    // A duplicate of the probe has no partner and keeps the score it came with.
    if (partner != nullptr) candidate->normalisedScore = partner->normalisedScore;
  }
  // If the lowest accepted score fell from 0.7 to 0.55, the candidates behind it drop by 0.15 as
  // well and do not overtake through whitening alone. A rise gives a negative shift and changes
  // nothing.
  const float shift = book.lowestRawScore - book.lowestWhitenedScore;
  if (shift > 0.0f) {
    // The two ranges do not overlap: first the cohort records not examined, then the results
    // outside the cohort, so no candidate is shifted twice.
    for (size_t i = size_t(book.lastConsumed + 1); i < cohortA.size(); ++i) cohortA[i]->normalisedScore -= shift;
    for (size_t i = size_t(book.lastCohort + 1); i < countA; ++i) resultsA[i].normalisedScore -= shift;
  }
}

// Entry point for a candidate list; writes the new scores into normalisedScore of resultsA. With a
// reference list the whole list is rescored, otherwise the accepted top candidates are and the
// rest is adjusted to them.
void Simmatwhitening::identify(const unsigned char* probeA, unsigned lengthA, SmwCandidate* resultsA, unsigned countA,
                               const SmwEngineList& enginesA) {
  const bool timed = CorvanaInformation::debugLevelS >= 5;
  const kqutl::PerfCount watch;
  // Called for its check alone, so that an empty engine list fails before any state changes.
  firstEngine(enginesA, "wtidy::Simmatwhitening::identify");
  setProbeLength(lengthA);
  const std::vector<SmwCandidate*> cohort = determineReferenceTemplateSet(probeA, resultsA, countA, enginesA);
  // Shared by both calls below, so the second transformed probe is built from records the first
  // did not use.
  size_t position = 0;
  const std::vector<float> first = createSmwTransformedTemplate(probeA, cohort, enginesA, position);
  std::vector<float> second;
  if (referenceListModeM && doubleModeM) second = createSmwTransformedTemplate(probeA, cohort, enginesA, position);
  // No record was accepted, so the candidates keep the scores they came with.
  if (first.empty()) return;
  if (referenceListModeM) {
    scoreReferenceList(first, second, resultsA, countA, enginesA);
  } else {
    scoreGalleryCohort(first, resultsA, countA, cohort, enginesA);
  }
  if (timed) kqntc::debug << "Simmatwhitening::identify took: " << watch.elapsedSec() << " s." << kqntc::notify;
}

}  // namespace wtidy
