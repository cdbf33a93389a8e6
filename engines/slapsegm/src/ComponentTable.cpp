#include "slapsegm/ComponentTable.h"

namespace Nuvx::Slap {

void CCTable::reset(int nA) {
  const int n = nA < 0 ? 0 : nA;
  components.resize(n);
  kept.resize(n);
  marks.resize(n);
  for (int k = 0; k < n; ++k) {
    // Label and sums restart; the other words are the finder's.
    CComp& c = *components.at(k);
    c.label = k;
    c.area = c.cx = c.cy = c.mu20 = c.mu02 = c.mu11 = c.reserved7 = 0.0f;
    *kept.at(k) = 1;
    *marks.at(k) = 0;
  }
  bestIndex = -1;
  for (float& s : summary) s = 0.0f;
}

}  // namespace Nuvx::Slap
