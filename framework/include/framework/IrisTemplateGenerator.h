// Turns a located iris (an iris descriptor) into a template block of the
// iris algorithm with the iris metadata, adds it to an identity record, and
// writes stored iris templates in the layout of the older framework
// version. Keeps no state of its own: its algorithm map stays empty. One
// caller at a time.
#pragma once

#include "core/KQtypes.h"
#include "framework/TemplateCreationMode.h"
#include "framework/TemplateGenerator_Base.h"

namespace wtidy {
class TemplateImp;
}

namespace wtcva {

class IrisDescriptor;

class IrisTemplateGenerator : public TemplateGenerator_Base {
public:
  IrisTemplateGenerator() = default;
  IrisTemplateGenerator(const IrisTemplateGenerator&) = default;
  IrisTemplateGenerator& operator=(const IrisTemplateGenerator&) = default;
  ~IrisTemplateGenerator() override;

  // Needs no set-up: every argument is accepted and none is looked at.
  void init(KQuint64 engineIdA, TemplateCreationMode modeA, const wtidy::Algorithm* algorithmsA, unsigned countA);

  // Adds one iris block holding the descriptor's probe and gallery data to
  // recordA, under the descriptor's sample id and instance. Throws
  // kqxcp::Exception "invalid iris descriptor" for a descriptor that is not
  // valid; recordA is unchanged on any failure.
  void createTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA);
  // As createTemplate with a block without data.
  static void createDummyTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA);

  // The template in the layout of framework version 8.5.3, with the codes
  // of algorithm version 2 blocks converted to the old code layout, in a new
  // array (delete[]) of lengthA bytes. Only version 1 and iris blocks are
  // supported; failures throw kqxcp::Exception.
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& lengthA);

private:
  static void addIrisBlock(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA, bool withDataA);
};

}  // namespace wtcva
