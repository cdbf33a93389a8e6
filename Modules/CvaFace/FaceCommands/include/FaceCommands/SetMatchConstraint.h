// "setMatchConstraint": fills a registered graph-matching constraint from
// the script. forFacialFeaturePoints lists pairs of a feature point name and
// the graph node it pulls on; the angles and tolerances are plain decimal
// texts. Each run replaces every field of the registered constraint and
// copies in the feature points under facialFeaturePointsId (none when that
// is empty). Lookups come first: a failed run leaves the constraint as it
// was. Failures go to the error channel and are thrown.
#pragma once

#include "EGM/EGMatchRecords.h"
#include "FaceCommands/AttributeTable.h"

#include <string>

namespace kqcmd {

class SetMatchConstraint : public TableCommand<SetMatchConstraint> {
public:
  static std::span<const Attribute<SetMatchConstraint>> attributes();
  explicit SetMatchConstraint(CommandData* dataA) : TableCommand(dataA, "SetMatchConstraint") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readPointPairs(const char* textA);
  // An angle or tolerance of the constraint; givenA, when there is one, marks it set.
  template <float kqegm::EGMatchConstraint::*angleA, bool kqegm::EGMatchConstraint::*givenA = nullptr>
  void readAngle(const char* valueA);

  kqegm::EGMatchConstraint constraintM;
  std::string matchConstraintIdM;
  std::string facialFeaturePointsIdM;
};

}  // namespace kqcmd
