// Compact templates from a registered float graph projected through subspace
// transforms. "createBitTemplate" keeps the sign of every projected value as
// one bit (the standard projection, the rearranged-features projection or
// both, one after the other); it projects the source graph in place.
// "createRearrangedTemplate" makes a bit, byte or float template holding
// both projections, made on copies of the source. Either registers the
// template under destGraphId. A failure is written to the error channel and
// thrown; nothing is registered then.
#pragma once

#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// The ids both template commands read.
class ProjectedTemplateCommand : public ProcessingCommand {
protected:
  using ProcessingCommand::ProcessingCommand;
  // Takes srcGraphId, destGraphId, subspaceTrafoId or rearrangeSubspaceTrafoId.
  [[nodiscard]] bool readId(const std::string& nameA, const char* valueA);

  std::string srcGraphIdM;
  std::string destGraphIdM;
  std::string subspaceTrafoIdM;
  std::string rearrangeSubspaceTrafoIdM;
};

class CreateBitTemplate : public ProjectedTemplateCommand {
public:
  explicit CreateBitTemplate(CommandData* dataA) : ProjectedTemplateCommand(dataA, "CreateBitTemplate") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  void run();
};

class CreateRearrangedTemplate : public ProjectedTemplateCommand {
public:
  enum Kind { bitC = 0, byteC = 1, floatC = 2 };

  explicit CreateRearrangedTemplate(CommandData* dataA)
      : ProjectedTemplateCommand(dataA, "CreateRearrangedTemplate") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  void run();

  std::string typeM;
  int kindM = bitC;
};

}  // namespace kqcmd
