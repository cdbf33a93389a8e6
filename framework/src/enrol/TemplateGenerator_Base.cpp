/*
 * Merges the template blocks made from one sample into an ID record, and answers which algorithms
 * are enabled for gallery, probe or both. A merge wraps the blocks in a template, a bio record and
 * an ID record of their own, checks the target for clashes and only then changes it. The blocks
 * belong to the call from its start, whether it succeeds or throws. The map functions treat
 * creation types as bit sets, so that two maps can be reduced to what both allow. A last helper
 * writes a template in an older layout to a buffer the caller takes over.
 */
#include "framework/TemplateGenerator_Base.h"
#include "core/Notification.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/BioDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr const char* addFailedC = "Failed to add 'TemplateBlock' to IDRecord. \n Details:";

// Gallery is 1, probe 2 and both together 3, so the range test refuses 0 and anything above 3.
bool isCreationType(wtcva::TemplateCreationType typeA) {
  return typeA >= wtcva::TemplateCreationTypeGallery && typeA <= wtcva::TemplateCreationTypeGalleryAndProbe;
}

// Owns the blocks not yet handed to a template.
struct PendingBlocks {
  explicit PendingBlocks(const std::vector<wtidy::TemplateBlockImp*>& blocksA) : blocksM(blocksA) {}
  ~PendingBlocks() {
    // Starts at nextM, since the blocks before it have been handed out; deleting a null entry does
    // nothing.
    for (std::size_t i = nextM; i < blocksM.size(); ++i) delete blocksM[i];
  }
  std::unique_ptr<wtidy::TemplateBlockImp> takeNext() {
    // Moving nextM on is what ends this object's ownership of the block. The index is not checked,
    // so callers test empty() first.
    return std::unique_ptr<wtidy::TemplateBlockImp>(blocksM[nextM++]);
  }
  bool empty() const { return nextM >= blocksM.size(); }

  const std::vector<wtidy::TemplateBlockImp*>& blocksM;
  std::size_t nextM = 0;
};

std::unique_ptr<wtidy::IdRecordImp> recordOfOneSample(PendingBlocks& blocksA, const wtcva::BioDescriptor& descriptorA,
                                                      const unsigned char* metaDataA, unsigned metaDataSizeA) {
  const wtidy::Modality modality = descriptorA.modality();
  const wtidy::Instance instance = descriptorA.instance();
  auto templ = std::make_unique<wtidy::TemplateImp>();
  templ->setSampleId(descriptorA.sampleId());
  auto record = std::make_unique<wtidy::IdRecordImp>();
  record->setIdRecordKey(descriptorA.idRecordKey());
  if (blocksA.empty()) kqxcp::throwError("All template blocks are null.", revisionC);
  while (!blocksA.empty()) {
    std::unique_ptr<wtidy::TemplateBlockImp> block = blocksA.takeNext();
    if (kqutl::CorvanaInformation::debugLevelS > 8 && block != nullptr && block->algorithm() == wtidy::rqm)
      kqntc::debug << "addGeneratedTemplateBlock : instance " << wtidy::Types::instance2Text(instance) << ", quality "
                << descriptorA.qualityValue() << kqntc::notify;
    templ->addTemplateBlock(block.get());
    // Released only after the template has accepted the block: if addTemplateBlock throws, this
    // pointer deletes the block and PendingBlocks the ones not yet taken.
    block.release();
  }
  if (metaDataA != nullptr) templ->setMetaData(metaDataA, metaDataSizeA);
  auto bioRecord = std::make_unique<wtidy::BioRecordImp>(modality, instance);
  wtidy::TemplateImp* handedOver = templ.release();
  bioRecord->addTemplate(handedOver, modality, instance);
  delete handedOver;  // null unless the bio record refused it
  record->addBioRecord(bioRecord.release());
  return record;
}

// The merge stops at the first block of an algorithm the target's template
// of the same sample already holds, keeping the blocks before it; checking
// first leaves the target untouched.
void refuseAlgorithmsTheTargetHolds(const wtidy::IdRecordImp& targetA, const wtidy::IdRecordImp& sampleRecordA,
                                    const wtcva::BioDescriptor& descriptorA) {
  const wtidy::BioRecordImp* bioRecord = targetA.getBioRecord(descriptorA.modality(), descriptorA.instance(), false);
  if (bioRecord == nullptr || !bioRecord->hasTemplateWithId(descriptorA.sampleId())) return;
  const wtidy::TemplateImp* existing = bioRecord->getTemplateById(descriptorA.sampleId());
  // Looked up under the modality, instance and sample id that recordOfOneSample has just used to
  // build the record, hence no null test.
  const wtidy::TemplateImp* added = sampleRecordA.getTemplateByKey(
      wtidy::TemplateKey(descriptorA.modality(), descriptorA.instance(), descriptorA.sampleId()));
  for (const auto& entry : added->templateBlockMap())
    if (existing->checkExistence(entry.first)) kqxcp::throwError("Algorithm already in map", revisionC);
}

}  // namespace

namespace wtcva {

TemplateGenerator_Base::~TemplateGenerator_Base() = default;

// The modality plays no part in the answer; only the algorithm is looked up.
bool TemplateGenerator_Base::hasEnabled(wtidy::Modality, wtidy::Algorithm algorithmA) const {
  return algorithmMapContains(algorithmMapM, algorithmA);
}

bool TemplateGenerator_Base::algorithmMapContains(const wtidy::AlgorithmMap& mapA, wtidy::Algorithm algorithmA) {
  return mapA.find(algorithmA) != mapA.end();
}

bool TemplateGenerator_Base::algorithmMapContains(const wtidy::AlgorithmMap& mapA, wtidy::Algorithm algorithmA,
                                                  TemplateCreationType requestedA) {
  const auto found = mapA.find(algorithmA);
  if (found == mapA.end()) return false;
  // An entry for both serves any valid request, while an entry for one side serves only that side:
  // an entry of 3 covers a request for gallery (1), but a gallery entry fails a request for 3.
  if (found->second == TemplateCreationTypeGalleryAndProbe) return isCreationType(requestedA);
  return isCreationType(found->second) && found->second == requestedA;
}

bool TemplateGenerator_Base::createTemplateCreationTypeIntersection(TemplateCreationType firstA,
                                                                    TemplateCreationType secondA,
                                                                    TemplateCreationType& outA) {
  if (!isCreationType(firstA) || !isCreationType(secondA)) return false;
  // Gallery is bit 1, probe bit 2: the common part is the bits both hold.
  const int common = static_cast<int>(firstA) & static_cast<int>(secondA);
  // Both with gallery gives 3 & 1 = 1, gallery; gallery with probe gives 1 & 2 = 0, nothing in
  // common. On false outA is left as it was.
  if (common == 0) return false;
  outA = static_cast<TemplateCreationType>(common);
  return true;
}

wtidy::AlgorithmMap TemplateGenerator_Base::createAlgorithmMapIntersection(const wtidy::AlgorithmMap& firstA,
                                                                           const wtidy::AlgorithmMap& secondA) {
  wtidy::AlgorithmMap result;
  for (const auto& [algorithm, type] : firstA) {
    const auto other = secondA.find(algorithm);
    if (other == secondA.end()) continue;
    TemplateCreationType common{};
    // An algorithm whose types share nothing is left out, not stored with an empty type: {cca: 3,
    // sta: 1} and {cca: 2, sta: 2} give {cca: 2}.
    if (createTemplateCreationTypeIntersection(type, other->second, common)) result[algorithm] = common;
  }
  return result;
}

void TemplateGenerator_Base::addGeneratedTemplateBlock(wtidy::IdRecordImp& targetA,
                                                       const std::vector<wtidy::TemplateBlockImp*>& blocksA,
                                                       const wtcva::BioDescriptor& descriptorA,
                                                       const unsigned char* metaDataA, unsigned metaDataSizeA) {
  // Takes ownership before anything else can throw, so the caller must not delete or reuse the
  // block pointers afterwards, even on failure. The vector itself stays the caller's.
  PendingBlocks pending(blocksA);
  try {
    std::unique_ptr<wtidy::IdRecordImp> sampleRecord =
        recordOfOneSample(pending, descriptorA, metaDataA, metaDataSizeA);
    refuseAlgorithmsTheTargetHolds(targetA, *sampleRecord, descriptorA);
    wtidy::IdRecordImp* consumed = sampleRecord.get();
    targetA.merge(consumed);
    // A null pointer after the merge means the target has taken the record over, so it must not be
    // deleted here; otherwise sampleRecord still owns it and deletes it.
    if (consumed == nullptr) sampleRecord.release();
  } catch (const kqxcp::Exception& caughtA) {
    const char* text = caughtA.getMessage();
    kqxcp::throwError(std::string(addFailedC) + (text != nullptr ? text : ""), revisionC);
  } catch (...) {
    kqxcp::throwError(std::string(addFailedC) + " unkown exc caught.", revisionC);
  }
}

void TemplateGenerator_Base::writeOlderLayout(const wtidy::TemplateImp& templateA, unsigned char*& bufferA,
                                              int& sizeA) {
  std::ostringstream out;
  templateA.write_8_5_3(out);
  const std::string bytes = out.str();
  // The caller receives this array and has to free it with delete[]; the previous value of bufferA
  // is overwritten, not freed. Both outputs are set after the last step that can throw, so on
  // failure they keep their old values.
  auto buffer = std::make_unique<unsigned char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  sizeA = static_cast<int>(bytes.size());
  bufferA = buffer.release();
}

}  // namespace wtcva
