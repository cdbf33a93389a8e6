// The in-memory gallery stage of one biometric triple: the gallery part of
// every template is copied into a fixed-size slot of large 16-byte-aligned
// chunks and its entry points there. The slot size is fixed at construction
// for sta, rqf and rqm, otherwise by the first template added. An rqm entry
// also holds the finger module's prepared form of its template, made when it
// is added and freed with it. Removal moves the last entry into the gap, so
// entry order is not kept.
// Not locked: adding, removing and clearing must not run while an
// identification reads the entries.
#pragma once

#include "framework/TemplateMatcherMultipass_Stage.h"

#include <memory>
#include <vector>

namespace kqegm {
class IrisMatchEngine;
}

namespace wtcva {

class StageMemoryChunks;

class TemplateMatcherMultipass_Stage_MemManager : public TemplateMatcherMultipass_Stage {
 public:
  TemplateMatcherMultipass_Stage_MemManager(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                            wtidy::Algorithm algorithmA, unsigned maxNumberOfTemplatesA);
  ~TemplateMatcherMultipass_Stage_MemManager() override;

  // Reads "maxMemoryChunkSize"; the arguments are not used.
  void init(const char* textA, const unsigned& countA) override;
  // Checks the template (size, symmetric flag) before it takes a slot.
  void add(const wtidy::TemplateBlockImp* blockA, const wtidy::IdentityMetadata* metadataA,
           KQuint128 sampleIdA) override;
  // Every part but iris codes of algorithm version 1, which need their block.
  bool takesStoredGallery(const wtidy::StoredGalleryPart& partA) const override;
  void addStoredGallery(const wtidy::StoredGalleryPart& partA, const wtidy::IdentityMetadata* metadataA,
                        KQuint128 sampleIdA) override;
  // The slots of the expected entries are made with the first of them and
  // their pages faulted in ahead on helper threads; the end releases what
  // the entries do not use.
  void beginBulkLoad(unsigned expectedA) override { bulkExpectedM = expectedA; }
  void endBulkLoad() override;
  // Keeps the first chunk for the next templates.
  void clear() override;
  // Stores sizeA bytes of dataA (at most the slot size) as a new entry.
  virtual void add(const unsigned char* dataA, unsigned sizeA, const wtidy::IdentityMetadata* metadataA,
                   KQuint128 sampleIdA);

  unsigned char* addToMemarray(const unsigned char* dataA, unsigned indexA, unsigned sizeA);
  unsigned chunkCount() const;
  unsigned slotSize() const { return dataSizeM; }
  bool symmetric() const { return symmetricM; }

 protected:
  // Each removed entry takes the last entry's bytes, metadata and sample id.
  bool destroyByIndices(const std::vector<GalleryEntry*>& entriesA) override;

 private:
  void validatedAdd(const wtidy::TemplateBlockImp* blockA, const wtidy::IdentityMetadata* metadataA,
                    KQuint128 sampleIdA);
  // The checks and the slot of one gallery part; an iris code of algorithm
  // version 2 has its transform undone in its slot (untransformA).
  void addGalleryPart(const unsigned char* dataA, unsigned sizeA, bool symmetricA, bool untransformA,
                      const wtidy::IdentityMetadata* metadataA, KQuint128 sampleIdA);
  // add, with the iris transform undone in the slot (untransformA).
  void addSlot(const unsigned char* dataA, unsigned sizeA, bool untransformA, const wtidy::IdentityMetadata* metadataA,
               KQuint128 sampleIdA);
  std::string tripleText(const char* separatorA) const;

  std::unique_ptr<StageMemoryChunks> memoryArrayVecM;
  std::unique_ptr<kqegm::IrisMatchEngine> irisMatchEngineM;
  unsigned bulkExpectedM = 0;  // entries of a bulk load not yet given room
};

}  // namespace wtcva
