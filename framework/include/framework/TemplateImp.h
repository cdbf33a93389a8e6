// One sample of an identity record: its sample id, the sample's metadata
// bytes (opaque here) and at most one template block per algorithm, ordered
// by algorithm code. Serialized as the "TP" level of the binary record
// format. Owns its blocks. Not safe for concurrent use of one template.
#pragma once

#include "framework/KQuint128.h"
#include "framework/TemplateBlockImp.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace wtidy {

class TemplateImp {
public:
  using BlockMap = std::map<Algorithm, std::unique_ptr<TemplateBlockImp>>;

  TemplateImp() = default;
  // Deep copies; blocks are copied with their checksums verified.
  TemplateImp(const TemplateImp& otherA);
  TemplateImp& operator=(const TemplateImp& otherA);
  virtual ~TemplateImp();

  void reset();
  void setSampleId(KQuint128 sampleIdA) { sampleIdM = sampleIdA; }
  KQuint128 sampleId() const { return sampleIdM; }
  // Stores a copy of sizeA bytes; even 0 bytes count as metadata present.
  void setMetaData(const unsigned char* dataA, unsigned sizeA);
  const unsigned char* metaDataPtr() const { return metaDataM.get(); }
  unsigned metaDataSize() const { return metaDataSizeM; }

  unsigned numberOfTemplateBlocks() const { return static_cast<unsigned>(blocksM.size()); }
  const BlockMap& templateBlockMap() const { return blocksM; }
  // Takes ownership; a refused block (null, algorithm 255, algorithm already
  // present) stays with the caller.
  void addTemplateBlock(TemplateBlockImp* blockA);
  // Throws when there is no block of the algorithm.
  const TemplateBlockImp* getTemplateBlock(Algorithm algorithmA) const;
  bool checkExistence(Algorithm algorithmA) const { return blocksM.count(algorithmA) != 0; }
  void deleteTemplateBlock(Algorithm algorithmA) { blocksM.erase(algorithmA); }

  KQuint32 checksum() const;
  float getQuality() const;
  FingerImpressionType getImpressionType() const;
  // Appends the Template dump (blocks included) to outA; false when a block
  // is invalid.
  virtual bool validate(std::string& outA) const;
  void info(std::ostream& outA) const;
  virtual std::istream& read(std::istream& inA);
  virtual std::ostream& write(std::ostream& outA) const;
  // The template with every block in the older block layout.
  virtual std::ostream& write_8_5_3(std::ostream& outA) const;
  virtual void randomizeFeatures();
  virtual void convertToGalleryAndProbe();
  virtual bool isGalleryTemplate() const;
  virtual bool isProbeTemplate() const;

private:
  void copyFrom(const TemplateImp& otherA);
  void readLayout(std::istream& inA);
  std::ostream& writeLayout(std::ostream& outA, bool olderBlocksA) const;

  unsigned metaDataSizeM = 0;
  std::unique_ptr<unsigned char[]> metaDataM;
  KQuint128 sampleIdM;
  BlockMap blocksM;
};

}  // namespace wtidy
