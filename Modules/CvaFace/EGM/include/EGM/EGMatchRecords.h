// The records of elastic graph matching: the constraint a command attaches to
// a graph (facial feature points that pull on nodes, desired angles) and the
// parameter records of the moves, with the defaults the owning commands set.
// Plain values.
#pragma once

#include "CvaImage/Geometry.h"
#include "core/KQtypes.h"

#include <vector>

namespace kqegm {

struct EGMatchConstraint {
  // Entry k pairs node nodeIndexVecM[k] with feature point ffpIndexVecM[k].
  std::vector<int> ffpIndexVecM;
  std::vector<KQuint32> nodeIndexVecM;
  wtimg::FacialFeaturePoints facialFeaturePointsM;
  float meanFFPToleranceM = 0;
  bool useFacialFeaturePointsM = false;
  float xAngleM = 0, yAngleM = 0, zAngleM = 0;
  float xAngleToleranceM = 0, yAngleToleranceM = 0, zAngleToleranceM = 0;
  bool xAngleSetM = false, yAngleSetM = false, zAngleSetM = false;
};

struct GlobalMoveParams {
  KQint32 deltaXM = 1;
  KQint32 deltaYM = 1;
  bool wholeImageM = true;
  KQint32 distanceXM = 0;
  KQint32 distanceYM = 0;
  KQint32 simFcnIdM = 0;
};

struct LocalMoveParams {
  KQint32 deltaXM = 1;
  KQint32 deltaYM = 1;
  KQint32 distanceXM = 0;
  KQint32 distanceYM = 0;
  KQint32 simFcnIdM = 0;
};

struct ScaleMoveParams {
  bool connectM = true;
  float minScaleXM = 1.1f, maxScaleXM = 1.1f;
  float minScaleYM = 1.1f, maxScaleYM = 1.1f;
  float minScaleZM = 1.0f, maxScaleZM = 1.0f;
  float stepWidthXM = 0.1f, stepWidthYM = 0.1f, stepWidthZM = 0.1f;
  KQint32 deltaXM = 1, deltaYM = 1, distanceXM = 0, distanceYM = 0;
  KQint32 simFcnIdM = 0;
};

struct RotationMoveParams {
  float maxAngleXM = 0, maxAngleYM = 0, maxAngleZM = 0;
  float offsetAngleXM = 0, offsetAngleYM = 0, offsetAngleZM = 0;
  float deltaAngleXM = 1, deltaAngleYM = 1, deltaAngleZM = 1;
  KQint32 deltaXM = 1, deltaYM = 1, distanceXM = 1, distanceYM = 1;
  KQint32 simFcnIdM = 0;
};

// Id 5 means "none given" for both similarity ids.
struct DispLocalMoveParams {
  float relevanceRadiusM = 0;
  KQint32 focusM = 0;
  float topographicalInfluenceM = 0.005f;  // not read by the matcher
  KQint32 simFcnIdM = 5;
  KQint32 dispSimFcnIdM = 5;
  bool checkM = true;
};

struct DispScaleMoveParams {
  bool connectM = true;
  float relevanceRadiusM = 0;
  KQint32 focusM = 0;
  KQint32 simFcnIdM = 5;
  KQint32 dispSimFcnIdM = 5;
  bool checkM = true;
};

}  // namespace kqegm
