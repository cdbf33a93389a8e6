#include "FaceCommands/SetMatchConstraint.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "Command/NumberText.h"

#include "CvaImage/Geometry.h"
#include "core/StringUtils.h"

#include <vector>

namespace kqcmd {

// The report carries the creating command's name, as the scripts' readers expect.
std::string SetMatchConstraint::initHeader() const {
  return "CreateMatchConstraint::init(...)\n\terror message    :\n";
}

void SetMatchConstraint::readPointPairs(const char* textA) {
  const std::vector<std::string> pieces = kqutl::separateString(textA, ",");
  if (pieces.size() % 2 != 0) {
    errorM += "\tnumber of values for parameter setConstraints must be even\n";
    return;
  }
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    std::string problem;
    const int point = stringToFfptsPointIndex(pieces[i], problem);
    const int node = detail::leadingInt(pieces[i + 1]);
    if (point < 0) {
      errorM += "\t" + problem + "\n";
      continue;
    }
    if (node < 0) {
      errorM += "\tnode index of " + pieces[i] + " must not be negative: " + pieces[i + 1] + "\n";
      continue;
    }
    constraintM.ffpIndexVecM.push_back(point);
    constraintM.nodeIndexVecM.push_back(KQuint32(node));
    constraintM.useFacialFeaturePointsM = true;
  }
}

template <float kqegm::EGMatchConstraint::*angleA, bool kqegm::EGMatchConstraint::*givenA>
void SetMatchConstraint::readAngle(const char* valueA) {
  constraintM.*angleA = float(detail::leadingDouble(valueA));
  if constexpr (givenA != nullptr) constraintM.*givenA = true;
}

std::span<const Attribute<SetMatchConstraint>> SetMatchConstraint::attributes() {
  using C = kqegm::EGMatchConstraint;
  using S = SetMatchConstraint;
  static constexpr Attribute<S> rowsC[] = {
      {"xAngle", &S::readAngle<&C::xAngleM, &C::xAngleSetM>},
      {"yAngle", &S::readAngle<&C::yAngleM, &C::yAngleSetM>},
      {"zAngle", &S::readAngle<&C::zAngleM, &C::zAngleSetM>},
      {"xAngleTolerance", &S::readAngle<&C::xAngleToleranceM>},
      {"yAngleTolerance", &S::readAngle<&C::yAngleToleranceM>},
      {"zAngleTolerance", &S::readAngle<&C::zAngleToleranceM>},
      {"meanFFPTolerance", &S::readAngle<&C::meanFFPToleranceM>},
      {"matchConstraintId", &S::matchConstraintIdM, requiredAs("no match constraint id provided\n")},
      {"facialFeaturePointsId", &S::facialFeaturePointsIdM},
      {"forFacialFeaturePoints", &S::readPointPairs},
  };
  return rowsC;
}

void SetMatchConstraint::checkAttributes() {
  TableCommand::checkAttributes();
  if (constraintM.useFacialFeaturePointsM) {
    if (facialFeaturePointsIdM.empty()) errorM += "no facial feature points id provided\n";
    if (constraintM.meanFFPToleranceM == 0.0f) errorM += "zero mean tolerance for facialFeaturePoints\n";
  }
  const struct {
    float tolerance;
    bool given;
    const char* axis;
  } ranges[] = {{constraintM.xAngleToleranceM, constraintM.xAngleSetM, "x"},
                {constraintM.yAngleToleranceM, constraintM.yAngleSetM, "y"},
                {constraintM.zAngleToleranceM, constraintM.zAngleSetM, "z"}};
  for (const auto& range : ranges) {
    if (range.tolerance != 0.0f && !range.given)
      errorM += std::string("range for ") + range.axis + " angle definied without defining desired value\n";
  }
}

float SetMatchConstraint::execute() {
  return guarded([this] {
    kqegm::EGMatchConstraint& target = *dataM->getMatchConstraintById(matchConstraintIdM);
    const wtimg::FacialFeaturePoints reference = facialFeaturePointsIdM.empty()
                                                     ? wtimg::FacialFeaturePoints()
                                                     : *dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
    target = constraintM;
    target.facialFeaturePointsM = reference;
    return 1.0f;
  });
}

}  // namespace kqcmd
