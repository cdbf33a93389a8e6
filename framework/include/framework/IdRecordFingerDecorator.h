// Decorated finger blocks of an identity record, without changing the
// record: rpv, rqv and fva blocks that concatenate one fixed-size slot per
// finger of a configured finger order ("MATCHING_DECORATOR_DEFINITION"),
// with a bit mask of the fingers present; slot sizes come from
// "MATCHING_DECORATOR_SIZE". Also collects a record's blocks per triple.
// The definitions and sizes are read once per process; fill them before
// threads use them. One decorator serves one thread at a time.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/KQuint128.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wtfpt {
class CldFinger;
class FingerRqFi;
}  // namespace wtfpt

namespace wtidy {

class IdRecordImp;
class TemplateBlockImp;
class TemplateKey;

struct TripleLess {
  bool operator()(const BioMetricTriple& aA, const BioMetricTriple& bA) const;
};

class IdRecordFingerDecorator {
public:
  explicit IdRecordFingerDecorator(const IdRecordImp* recordA) : recordM(recordA) {}

  // A new RqF probe block (the caller owns it) from the RqM block of the
  // template, else from its RqF gallery part; null when it has neither.
  // maxMinutiaeA overrides the metadata's maximum minutia count when >= 1.
  TemplateBlockImp* createRqFTemplateBlock(const TemplateKey& keyA, wtfpt::CldFinger* fingerA, int flavourA,
                                           int maxMinutiaeA) const;
  // A new RqFi probe block in the FG5 form from the RqM or RqF block; null
  // when the template has neither. The last two arguments go to the RqF
  // conversion.
  TemplateBlockImp* createRqFiTemplateBlock(const TemplateKey& keyA, wtfpt::FingerRqFi* fingerA, bool probeFormA,
                                            int flavourA) const;
  // A copy of the record (the caller owns it) whose RqF gallery parts are
  // trimmed to maxMinutiaeA; the record itself when it has no RqF block;
  // null for a null record or finger.
  const IdRecordImp* trimRqFTemplates(wtfpt::CldFinger* fingerA, int flavourA, int maxMinutiaeA) const;
  // A new block of rpv, rqv or fva (the caller owns it); null for other
  // algorithms or when the record has none of the source blocks.
  TemplateBlockImp* createDecoratedTemplateBlock(Algorithm algorithmA) const;
  // For each triple whose first sample has a block of the algorithm.
  void getFirstTemplateBlocks(const std::vector<BioMetricTriple>& triplesA, std::vector<BioMetricTriple>& outTriplesA,
                              std::vector<const TemplateBlockImp*>& blocksA, std::vector<KQuint128>& sampleIdsA) const;
  // For each triple, every sample's block of the algorithm.
  void getAllTemplateBlocks(
      const std::vector<BioMetricTriple>& triplesA,
      std::map<BioMetricTriple, std::vector<std::pair<const TemplateBlockImp*, KQuint128>>, TripleLess>& outA,
      bool clearA) const;
  // The slots of the listed fingers (mask bit j for entry j); lastA is the
  // last source block found (null for none).
  void createAssenbliedTemplateBlobs(const std::vector<Instance>& instancesA, Algorithm algorithmA, KQuint16& maskA,
                                     std::vector<unsigned char>& bufferA, const TemplateBlockImp*& lastA) const;

private:
  const TemplateBlockImp* firstBlock(Instance instanceA, Algorithm algorithmA) const;

  const IdRecordImp* recordM;
};

void readMatchingDecoratorDefinition(const std::string& blockA, Algorithm algorithmA, std::vector<Instance>& outA);
// The finger order of rpb, rpv, rqv or fva (empty for other algorithms).
const std::vector<Instance>& getMatchingDecoratorDefinition(Algorithm algorithmA);
// Entries of the definition times the slot size (the slot size alone for
// an empty definition).
unsigned getMatchingDecoratorSize(Algorithm algorithmA);
// The largest "MATCHING_DECORATOR_SIZE" value of the algorithm.
unsigned getMatchingDecoratorSlotSize(Algorithm algorithmA);

}  // namespace wtidy
