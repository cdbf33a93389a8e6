// Compact templates from a registered float graph projected through subspace
// transforms. "createBitTemplate" keeps the sign of every projected value as
// one bit (the standard projection, the rearranged-features projection or
// both, one after the other); it projects the source graph in place.
// "createRearrangedTemplate" makes a bit, byte or float template holding
// both projections, made on copies of the source. Either registers the
// template under destGraphId. A failure is written to the error channel and
// thrown; nothing is registered then.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// The ids both template commands read (srcGraphId, destGraphId,
// subspaceTrafoId, rearrangeSubspaceTrafoId: the first rows of their tables).
class ProjectedTemplateCommand : public ProcessingCommand {
protected:
  using ProcessingCommand::ProcessingCommand;

  std::string srcGraphIdM;
  std::string destGraphIdM;
  std::string subspaceTrafoIdM;
  std::string rearrangeSubspaceTrafoIdM;
};

class CreateBitTemplate : public TableCommand<CreateBitTemplate, ProjectedTemplateCommand> {
public:
  static std::span<const Attribute<CreateBitTemplate>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit CreateBitTemplate(CommandData* dataA) : TableCommand(dataA, "CreateBitTemplate") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  void run();
};

class CreateRearrangedTemplate : public TableCommand<CreateRearrangedTemplate, ProjectedTemplateCommand> {
public:
  enum Kind { bitC = 0, byteC = 1, floatC = 2 };

  static std::span<const Attribute<CreateRearrangedTemplate>> attributes();
  explicit CreateRearrangedTemplate(CommandData* dataA) : TableCommand(dataA, "CreateRearrangedTemplate") {}
  float execute() override;

protected:
  void checkAttributes() override;

private:
  void run();

  std::string typeM;
  int kindM = bitC;
};

}  // namespace kqcmd
