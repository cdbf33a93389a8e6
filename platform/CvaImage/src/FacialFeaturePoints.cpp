#include "CvaImage/Geometry.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtimg {

Point2DT<int> FacialFeaturePoints::point(int indexA) const {
  auto found = pointsM.find(indexA);
  return found != pointsM.end() ? found->second : Point2DT<int>();
}

}  // namespace wtimg
