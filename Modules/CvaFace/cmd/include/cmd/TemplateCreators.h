// Compact templates from a registered float graph projected through subspace
// transforms. "createBitTemplate" keeps the sign of every projected value as
// one bit (the standard projection, the rearranged-features projection or
// both, one after the other); it projects the source graph in place.
// "createRearrangedTemplate" makes a bit, byte or float template holding
// both projections, made on copies of the source. Either registers the
// template under destGraphId. A failure is written to the error channel and
// thrown; nothing is registered then.
#pragma once

#include "Command/ProcessingCommand.h"

#include <string>

namespace kqcmd {

class CreateBitTemplate : public ProcessingCommand {
public:
  explicit CreateBitTemplate(CommandData* dataA) : ProcessingCommand(dataA, "CreateBitTemplate") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  void run();

  std::string srcGraphIdM;
  std::string destGraphIdM;
  std::string subspaceTrafoIdM;
  std::string rearrangeSubspaceTrafoIdM;
};

class CreateRearrangedTemplate : public ProcessingCommand {
public:
  enum Kind { bitC = 0, byteC = 1, floatC = 2 };

  explicit CreateRearrangedTemplate(CommandData* dataA) : ProcessingCommand(dataA, "CreateRearrangedTemplate") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;

private:
  void run();

  std::string srcGraphIdM;
  std::string destGraphIdM;
  std::string subspaceTrafoIdM;
  std::string rearrangeSubspaceTrafoIdM;
  std::string typeM;
  int kindM = bitC;
};

}  // namespace kqcmd
