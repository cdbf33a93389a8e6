/*
 * Gathers pixel sums of labelled regions into table records, then turns them in place into means,
 * central moments and axes. Sums add to what the record already holds, so its area, centroid and
 * moment fields have to start at zero. Finishing a record twice would divide by the area again.
 */
#include "slapsegm/RegionMoments.h"

#include <cmath>

#include "WorkingRect.h"

namespace Nuvx {

using slap_detail::workingRect;

void accumulateRegionMoments(ImageT<ushort>& labelsA, Slap::CCTable& tableA, int labelA, ImageT<uchar>* maskA) {
  const auto r = workingRect(labelsA);
  if (maskA != nullptr) {
    maskA->resize(labelsA.width(), labelsA.height());
    if (maskA->data() != nullptr) maskA->fill(0);
    labelsA.copyRoiSettings(*maskA);
  }
  Slap::CComp& c = tableA[labelA];
  for (int y = r.y0; y <= r.y1; ++y) {
    const ushort* row = labelsA.pixelAddress(0, y);
    for (int x = r.x0; x <= r.x1; ++x) {
      if (row[x] != labelA) continue;
      const float fx = float(x), fy = float(y);
      c.area += 1.0f;
      c.cx += fx;
      c.cy += fy;
      c.mu20 += fx * fx;
      c.mu02 += fy * fy;
      c.mu11 += fx * fy;
      if (maskA != nullptr) *maskA->pixelAddress(x, y) = 200;
    }
  }
  finishRegionMoments(labelA, tableA);
}

namespace {

void finishOne(Slap::CComp& cA) {
  const float n = cA.area;
  const float cx = cA.cx / n, cy = cA.cy / n;
  // Mean square less squared mean. Pixels at x = 0, 1, 2 of one row have squares summing to 5, so
  // mu20 = 5/3 - 1 = 2/3, while mu02 and mu11 are 0.
  const float mu20 = cA.mu20 / n - cx * cx;
  const float mu02 = cA.mu02 / n - cy * cy;
  const float mu11 = cA.mu11 / n - cx * cy;
  cA.cx = cx;
  cA.cy = cy;
  cA.mu20 = mu20;
  cA.mu02 = mu02;
  cA.mu11 = mu11;
  const float d = std::sqrt((mu20 - mu02) * (mu20 - mu02) + 4.0f * mu11 * mu11);
  cA.majorValue = ((mu20 + mu02) + d) / 2.0f;
  cA.minorValue = ((mu20 + mu02) - d) / 2.0f;
  float major, minor;
  if (mu11 == 0.0f) {
    // No cross term: the axes lie along x and y (the quotient below is undefined).
    major = mu20 >= mu02 ? 0.0f : 1.5707963f;
    minor = mu20 >= mu02 ? 1.5707963f : 0.0f;
  } else {
    // Slopes of the moment matrix's eigenvectors. Pixels (0, 0) and (1, 1) give 0.25 for all three
    // moments and d = 0.5: major is atan(1), 45 degrees, and minor atan(-1), which the step below
    // turns into 135.
    major = std::atan(((mu02 - mu20) + d) / (2.0f * mu11));
    minor = std::atan(((mu02 - mu20) - d) / (2.0f * mu11));
    if (major < 0.0f) major += 3.1415925f;
    if (minor < 0.0f) minor += 3.1415925f;
  }
  cA.majorAngle = major * 57.29578f;
  cA.minorAngle = minor * 57.29578f;
}

}  // namespace

void finishRegionMoments(int labelA, Slap::CCTable& tableA) {
  // A label below 1 selects records 1 to count - 1, leaving out record 0; a label past the table
  // does nothing.
  const int first = labelA < 1 ? 1 : labelA;
  const int last = labelA < 1 ? tableA.count() - 1 : labelA;
  for (int k = first; k <= last && k < tableA.count(); ++k)
    if (tableA[k].area != 0.0f) finishOne(tableA[k]);
}

void regionBoundsAndCentroid(ImageT<ushort>& labelsA, Slap::CCTable& tableA, int labelA) {
  Slap::CComp& c = tableA[labelA];
  // Inverted start values: a region without pixels keeps xMin at the width and xMax at 0.
  c.xMin = float(labelsA.width());
  c.yMin = float(labelsA.height());
  c.xMax = 0.0f;
  c.yMax = 0.0f;
  const auto r = workingRect(labelsA);
  for (int y = r.y0; y <= r.y1; ++y) {
    const ushort* row = labelsA.pixelAddress(0, y);
    for (int x = r.x0; x <= r.x1; ++x) {
      if (row[x] != labelA) continue;
      const float fx = float(x), fy = float(y);
      c.area += 1.0f;
      c.cx += fx;
      c.cy += fy;
      if (fx < c.xMin) c.xMin = fx;
      if (fy < c.yMin) c.yMin = fy;
      if (fx > c.xMax) c.xMax = fx;
      if (fy > c.yMax) c.yMax = fy;
    }
  }
  if (c.area > 0.0f) {
    c.cx /= c.area;
    c.cy /= c.area;
  }
}

}  // namespace Nuvx
