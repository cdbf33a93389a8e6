// "setMatchConstraint": fills a registered graph-matching constraint from
// the script. forFacialFeaturePoints lists pairs of a feature point name and
// the graph node it pulls on; the angles and tolerances are plain decimal
// texts. Each run replaces every field of the registered constraint and
// copies in the feature points under facialFeaturePointsId (none when that
// is empty). Lookups come first: a failed run leaves the constraint as it
// was. Failures go to the error channel and are thrown.
#pragma once

#include "FaceCommands/ProcessingCommand.h"
#include "EGM/EGMatchRecords.h"

#include <string>

namespace kqcmd {

class SetMatchConstraint : public ProcessingCommand {
public:
  explicit SetMatchConstraint(CommandData* dataA) : ProcessingCommand(dataA, "SetMatchConstraint") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readPointPairs(const std::string& textA);

  kqegm::EGMatchConstraint constraintM;
  std::string matchConstraintIdM;
  std::string facialFeaturePointsIdM;
};

}  // namespace kqcmd
