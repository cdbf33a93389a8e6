// Similarity whitening of HGM-family face scores: for a probe it picks a
// cohort of references that resemble it, solves the matrix of mutual
// similarities of probe and cohort in the least-squares sense, and forms a
// modified probe, one float per template feature; scores against the
// modified probe replace the raw scores.
// Reference-list mode takes the cohort from a list of identity records read
// at construction; gallery mode (no list file) from the best candidates of
// the search itself.
// Not safe for concurrent calls: every operation uses the object's scratch
// storage and per-probe state. identify runs one worker per engine.
#pragma once

#include "framework/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace wtidy {

class StageMatchEngine_Base;
class ReferenceIdSkipper;

// One candidate to whiten: its raw score, its template bytes and person id,
// and the whitened score that identify writes.
struct SmwCandidate {
  float score = 0.0f;
  const unsigned char* data = nullptr;
  KQuint64 personId = 0;
  float normalisedScore = 0.0f;
};

using SmwEngineList = std::vector<StageMatchEngine_Base*>;

class Simmatwhitening {
public:
  // Reads the six "smw..." keys of block "TEMPLATE_MATCHING_MULTIPASS" and,
  // when referenceListFileA is not empty, listCountA references from it.
  // Throws for an algorithm without whitening and for a short or unreadable list.
  Simmatwhitening(unsigned partitionSizeA, unsigned innerSizeA, const std::string& referenceListFileA,
                  unsigned listCountA, Algorithm algorithmA, const SmwEngineList& enginesA);
  Simmatwhitening(const Simmatwhitening&) = delete;
  Simmatwhitening& operator=(const Simmatwhitening&) = delete;
  ~Simmatwhitening();

  // Writes the normalised score of every candidate. REQUIRES: each template
  // holds lengthA bytes; enginesA has one engine per worker (at least one),
  // all of the object's algorithm.
  void identify(const unsigned char* probeA, unsigned lengthA, SmwCandidate* resultsA, unsigned countA,
                const SmwEngineList& enginesA);
  // Reference-list mode only.
  float verify(const unsigned char* probeA, const unsigned char* galleryA, unsigned lengthA,
               const SmwEngineList& enginesA);
  // The whitened feature vector of a template (twice the features in double
  // mode when the second batch yields one); empty when no reference was
  // accepted. Reference-list mode only.
  std::vector<float> createSmwOnRefTransformedFeatureVec(const unsigned char* dataA, unsigned lengthA,
                                                         const SmwEngineList& enginesA);
  void reset() {}

  bool referenceListMode() const { return referenceListModeM; }
  unsigned referenceCount() const { return static_cast<unsigned>(referencesM.size()); }

  static float calcSimFloatBit(const float* vectorA, const unsigned char* templateA, unsigned featuresA);
  static float calcSimFloatPyrBit(const float* vectorA, const unsigned char* templateA, unsigned featuresA);
  static float calcSimFloatByte(const float* vectorA, const unsigned char* templateA, unsigned featuresA,
                                float normaliserA);
  static float calcSimFloat4Bit(const float* vectorA, const unsigned char* templateA, unsigned featuresA,
                                float normaliserA);
  // Divides by the Euclidean norm; throws "l2Norm is ZERO " for a norm of 0.00001 or less.
  static void normalizeVector(float* vectorA, unsigned lengthA);
  // Rows of columnsA values separated by tabs, each ended by a line end.
  static void writeMatrixToFile(const double* matrixA, unsigned columnsA, unsigned rowsA, const std::string& fileA);
  static void writeMatrixToFile(const float* matrixA, unsigned columnsA, unsigned rowsA, const std::string& fileA);

private:
  enum class FeatureKind { bits, floats, bytes, nibbles };
  struct GalleryBookkeeping;

  void loadReferenceList(const std::string& fileA, unsigned listCountA);
  void setProbeLength(unsigned lengthA);
  std::vector<SmwCandidate*> determineReferenceTemplateSet(const unsigned char* probeA, SmwCandidate* resultsA,
                                                           unsigned countA, const SmwEngineList& enginesA);
  // The modified probe from the cohort, starting at positionA (advanced past
  // the records consumed); empty when no item is left to solve for.
  std::vector<float> createSmwTransformedTemplate(const unsigned char* probeA,
                                                  const std::vector<SmwCandidate*>& cohortA,
                                                  const SmwEngineList& enginesA, size_t& positionA);
  // The coefficients of the system over the items' similarities, against
  // the similarities of item rhsItemA.
  long addSimilarityRow(StageMatchEngine_Base& engineA, const SmwCandidate& recordA,
                        const std::vector<const unsigned char*>& itemsA);
  void recordCohortItem(SmwCandidate* recordA, long duplicateOfA, std::vector<const unsigned char*>& itemsA);
  std::vector<double> solveForCoefficients(const std::vector<unsigned>& systemItemsA, unsigned rhsItemA) const;
  float similarity(const float* vectorA, const unsigned char* templateA) const;
  float featureValue(const unsigned char* templateA, unsigned featureA) const;
  float whitenedScore(const float* vectorA, const unsigned char* templateA, const SmwEngineList& enginesA) const;
  std::vector<float> featureVector(const unsigned char* dataA, const SmwEngineList& enginesA);
  void scoreReferenceList(const std::vector<float>& firstA, const std::vector<float>& secondA, SmwCandidate* resultsA,
                          unsigned countA, const SmwEngineList& enginesA);
  void scoreGalleryCohort(const std::vector<float>& probeA, SmwCandidate* resultsA, unsigned countA,
                          const std::vector<SmwCandidate*>& cohortA, const SmwEngineList& enginesA);

  unsigned partitionSizeM;
  unsigned innerSizeM;
  Algorithm algorithmM;
  FeatureKind kindM = FeatureKind::bits;
  double scaleM = 0.0;
  bool referenceListModeM = false;
  unsigned listCountM;
  unsigned probeLengthM = 0;
  unsigned featureCountM = 0;

  // (N + 1) x (N + 1): row and column 0 belong to the probe.
  std::vector<double> similarityM;

  unsigned templateLengthM = 0;
  struct AlignedFree {
    void operator()(unsigned char* dataA) const;
  };
  std::unique_ptr<unsigned char, AlignedFree> referenceBufferM;
  std::vector<SmwCandidate> referencesM;
  std::vector<KQuint64> transactionIdsM;

  bool sumScoresOfEqualPersonIdsM;
  bool onlyBestTemplateOfEachPersonIdM;
  int skipCountM;
  bool doubleModeM;
  bool skipperIgnoresIdenticalM;
  bool verifyModifiesBothM;
  std::unique_ptr<ReferenceIdSkipper> skipperM;
  std::vector<KQuint64> exclusionM;
  std::unique_ptr<GalleryBookkeeping> galleryM;
};

}  // namespace wtidy
