// Converts the iris codes of one iris template block (algorithm 200) with
// the iris module's match engine: into the matcher's transformed form, back
// from it, and between the old and the new layout of transformed codes.
// The decorated block is not owned and must outlive the decorator. Not
// copyable (it owns its engine). Not safe for concurrent use.
#pragma once

#include "framework/TemplateBlockImp.h"

#include <memory>

namespace kqegm {
class IrisMatchEngine;
}

namespace wtidy {

class TemplateBlockIrisDecorator {
public:
  TemplateBlockIrisDecorator(const TemplateBlockImp* blockA, bool transformedA);
  TemplateBlockIrisDecorator(const TemplateBlockIrisDecorator&) = delete;
  TemplateBlockIrisDecorator& operator=(const TemplateBlockIrisDecorator&) = delete;
  virtual ~TemplateBlockIrisDecorator();

  // Stored iris codes are in plain order; the memory stage keeps them in
  // matcher order (the transform undone). A code of two halves is reordered
  // half by half.
  // A new block holding the transformed gallery and probe parts; the caller owns it.
  TemplateBlockImp* transformIrisCode();
  // A new block holding the block's parts with the transform undone (and
  // converted to the new layout first for algorithm version 1).
  static TemplateBlockImp* untransformIrisCode(const TemplateBlockImp* blockA);
  // Undoes the transform of one code of the new layout in place, as
  // untransformIrisCode does for a block of algorithm version 2.
  static void untransformInPlace(unsigned char* codeA, unsigned sizeA);
  // A new block holding the block's parts in plain order, the order the
  // engine loads probes from (converted to the new layout for algorithm
  // version 1, otherwise copied as they are); the caller owns it.
  static TemplateBlockImp* plainIrisCode(const TemplateBlockImp* blockA);
  void convertOldBlobToNew(KQuint8* dataA, int sizeA);
  void convertNewBlobToOld(KQuint8* dataA, int sizeA);

private:
  std::unique_ptr<kqegm::IrisMatchEngine> engineM;
  const TemplateBlockImp* blockM;
  bool transformedM;
};

}  // namespace wtidy
