// The common part of the per-modality template generators: the algorithm
// map (which algorithms a generator makes, each with the creation type it
// may produce), set operations on such maps, and the one road by which the
// blocks generated for a sample enter an identity record.
#pragma once

#include "framework/Types.h"

#include <vector>

namespace wtidy {
class IdRecordImp;
class TemplateBlockImp;
class TemplateImp;
}  // namespace wtidy

namespace wtcva {

class BioDescriptor;

class TemplateGenerator_Base {
public:
  TemplateGenerator_Base() = default;
  TemplateGenerator_Base(const TemplateGenerator_Base&) = default;
  TemplateGenerator_Base& operator=(const TemplateGenerator_Base&) = default;
  virtual ~TemplateGenerator_Base();

  const wtidy::AlgorithmMap& algorithmMap() const { return algorithmMapM; }
  // The modality is not looked at: one generator serves one modality.
  bool hasEnabled(wtidy::Modality modalityA, wtidy::Algorithm algorithmA) const;

protected:
  static bool algorithmMapContains(const wtidy::AlgorithmMap& mapA, wtidy::Algorithm algorithmA);
  // True when the map holds the algorithm and its stored type covers the
  // requested one (GalleryAndProbe covers all three; the others only themselves).
  static bool algorithmMapContains(const wtidy::AlgorithmMap& mapA, wtidy::Algorithm algorithmA,
                                   TemplateCreationType requestedA);
  // True with the common part in outA when the two types share one; outA
  // is left alone otherwise. Values outside 1..3 share nothing.
  static bool createTemplateCreationTypeIntersection(TemplateCreationType firstA, TemplateCreationType secondA,
                                                     TemplateCreationType& outA);
  // The algorithms of both maps whose types share a part, with that part.
  static wtidy::AlgorithmMap createAlgorithmMapIntersection(const wtidy::AlgorithmMap& firstA,
                                                            const wtidy::AlgorithmMap& secondA);
  // Adds the blocks of one sample to targetA as one template, merging into
  // a template of the same sample id. Takes the blocks over whatever
  // happens; targetA changes only when everything succeeds. Throws a
  // framework exception "Failed to add 'TemplateBlock' to IDRecord. ...".
  static void addGeneratedTemplateBlock(wtidy::IdRecordImp& targetA,
                                        const std::vector<wtidy::TemplateBlockImp*>& blocksA,
                                        const BioDescriptor& descriptorA, const unsigned char* metaDataA,
                                        unsigned metaDataSizeA);

  // The template written in the older record layout (write_8_5_3) into a
  // new[] buffer of sizeA bytes; the caller deletes it with delete[].
  static void writeOlderLayout(const wtidy::TemplateImp& templateA, unsigned char*& bufferA, int& sizeA);

  wtidy::AlgorithmMap algorithmMapM;
};

}  // namespace wtcva
