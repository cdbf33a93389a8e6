/*
 * Derives two kinds of geometry from 4-byte packed minutiae. CreateCircumCircles sorts them by
 * direction, slides an angular window around the full turn and offers each triple inside it to
 * AddCircumCircle, which finds the centre, filters by radius and appends to the caller's list.
 * BuildMntNbrDescriptor works apart from that list and marks the minutiae around a point in a
 * bitmap of ring cells and direction bins.
 */
#include "rqf/CircumCircles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

constexpr double kFlat = 1e-9;
constexpr std::size_t kFirstCapacity = 10;

// The low seven bits of the last byte are the direction in 4-degree units; the top bit must be
// masked off.
int Code(const std::uint8_t* m) { return m[3] & 0x7F; }

// Gap in degrees the short way round: codes 1 and 88 differ by 348, which gives 12.
int DirectionGap(int a, int b) {
  const int d = std::abs(a - b) * 4;
  return d > 180 ? 360 - d : d;
}

// Centre of the circle through three points that are not collinear, from
// the determinant form (any orientation of the sides).
bool GeneralCentre(double x1, double y1, double x2, double y2, double x3, double y3, double& cx, double& cy) {
  // Proportional to the triangle's signed area, so it is zero exactly when the points lie on one
  // line.
  const double d = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
  if (d == 0) return false;
  const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
  cx = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d;
  cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d;
  return true;
}

}  // namespace

// Capacity grows 10, 20, 40 and so on. Returns the new number of circles, not an index.
int AddCircumCircle(CircleList& list, float x, float y, float radius, float angle) {
  if (list.size() == list.capacity()) list.reserve(list.empty() ? kFirstCapacity : 2 * list.capacity());
  list.push_back({x, y, radius, angle});
  return int(list.size());
}

int AddCircumCircle(CircleList& list, int x1, int y1, int x2, int y2, int x3, int y3, float angle,
                    int largestRadius, int smallestRadius) {
  double cx = 0, cy = 0;
  // Vertical first side and level second side: a right angle at point 2, so the centre is the
  // middle of the hypotenuse. (0,0), (0,6), (8,6) gives (4,3) and radius 5.
  if (std::abs(double(x2) - x1) <= kFlat && std::abs(double(y3) - y2) <= kFlat) {
    cx = (double(x2) + x3) / 2, cy = (double(y1) + y2) / 2;
  } else if (x2 != x1 && x3 != x2 && y2 != y1) {
    const double ma = double(y2 - y1) / double(x2 - x1), mb = double(y3 - y2) / double(x3 - x2);
    // Equal slopes mean collinear points, and the division by mb - ma would fail.
    if (std::abs(ma - mb) <= kFlat) return -1;
    cx = (ma * mb * (y1 - y3) + mb * (x1 + x2) - ma * (x2 + x3)) / (2 * (mb - ma));
    cy = (y1 + y2) / 2 - (cx - (x1 + x2) / 2) / ma;
  } else if (!GeneralCentre(x1, y1, x2, y2, x3, y3, cx, cy)) {
    // A vertical side or a level first side: the slope form divides by zero.
    return -1;
  }
  const double r = std::sqrt((cx - x1) * (cx - x1) + (cy - y1) * (cy - y1));
  // Both limits are inclusive. A refused circle returns -1 and leaves the list as it was.
  if (r < smallestRadius || r > largestRadius) return -1;
  return AddCircumCircle(list, float(cx), float(cy), float(r), angle);
}

int CreateCircumCircles(CircleList& list, const std::uint8_t* minutiae, int n, int window, int largestRadius,
                        int smallestRadius) {
  RequireMinutiaCount("RqF circumcircles", n, kMaxRqFMinutiae);
  // Swapping with an empty list also gives back the old capacity, which clear() would not.
  CircleList().swap(list);
  if (n < 1) return 0;
  std::vector<std::array<std::uint8_t, 4>> sorted(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) std::memcpy(sorted[std::size_t(i)].data(), minutiae + 4 * i, 4);
  // Stable, so minutiae of equal direction keep their input order and the circles come out in a
  // repeatable order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return Code(a.data()) < Code(b.data()); });
  // Three copies in a row let a window that starts in the middle copy run past the highest code
  // back to the lowest without index wrapping.
  std::vector<std::array<std::uint8_t, 4>> three;
  for (int copy = 0; copy < 3; ++copy) three.insert(three.end(), sorted.begin(), sorted.end());
  for (int s = n; s < 2 * n; ++s) {
    const int codeS = Code(three[std::size_t(s)].data());
    int e = s;
    while (e + 1 <= 3 * n - 1 && DirectionGap(Code(three[std::size_t(e + 1)].data()), codeS) < window) ++e;
    // Triples are drawn from s up to e - 1, so e = s + 3 gives exactly one.
    if (e - s < 3) continue;
    for (int a = s; a < e; ++a)
      for (int b = a + 1; b < e; ++b)
        for (int c = b + 1; c < e; ++c) {
          int x[3], y[3];
          for (int k = 0; k < 3; ++k) UnpackPair(three[std::size_t(k == 0 ? a : k == 1 ? b : c)].data(), x[k], y[k]);
          // The stored angle is that of the window's first minutia. A triple can be offered again
          // from another start with a different angle.
          AddCircumCircle(list, x[0], y[0], x[1], y[1], x[2], y[2], float(codeS * 4), largestRadius, smallestRadius);
        }
  }
  return int(list.size());
}

int BuildMntNbrDescriptor(int cx, int cy, int referenceAngle, const std::uint8_t* minutiae, int n, int area,
                          int cells, int bins, std::uint8_t* bitmap, int& count) {
  const int size = (cells * bins + 7) / 8;
  // A null bitmap asks only for the byte count, rounded up: 9 cells of 5 bins are 45 bits, so 6
  // bytes. `count` is then not written.
  if (!bitmap) return size;
  RequireMinutiaCount("RqF ring descriptor", n, kMaxRqFMinutiae);
  if (size > 0) std::memset(bitmap, 0, std::size_t(size));
  count = 0;
  // With at most 360 bins the bin width below is at least 1 degree, so it can be divided by.
  if (bins < 1 || bins > 360 || cells < 1) return size;
  const int binWidth = 360 / bins;
  // Ring r starts at cell r * r. For 16 cells t ends at 4, giving 5 rings, and the cell test below
  // drops what falls in ring 4.
  int t = 1;
  while (1 + t * t <= cells) ++t;
  const int rings = t + 1;
  // Ring r covers 2r + 1 times the inner disc and is cut into 2r + 1 cells, so each has about the
  // requested area: 314 gives a width of 10. The width never drops below 1, which keeps the
  // division valid.
  const float widthF = std::sqrt(float(area) / std::numbers::pi_v<float> + 0.5f) + 0.5f;
  const int ringWidth = widthF >= 1.0f ? int(std::min(widthF, 1e9f)) : 1;
  constexpr float kTurn = 2 * std::numbers::pi_v<float>;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = minutiae + 4 * i;
    int x = 0, y = 0;
    UnpackPair(m, x, y);
    const int dx = x - cx, dy = y - cy;
    const int ring = int(std::sqrt(float(dx) * float(dx) + float(dy) * float(dy))) / ringWidth;
    if (ring >= rings) continue;
    // y is negated because image rows grow downwards. The angle is taken relative to the reference
    // direction, and fmod keeps its sign, so negatives are lifted by a turn.
    float a = std::atan2(float(-dy), float(dx)) - float(referenceAngle) * std::numbers::pi_v<float> / 180.0f;
    a = std::fmod(a, kTurn);
    if (a < 0) a += kTurn;
    const int cellsInRing = 2 * ring + 1;
    const float w = kTurn / float(cellsInRing);
    // The half-cell shift centres cell 0 on the reference direction: in ring 1, 350 degrees gives
    // 410 / 120 = 3, which wraps to 0.
    const int cell = int((a + w / 2) / w) % cellsInRing;
    const int cellNumber = ring * ring + cell;
    if (cellNumber >= cells) continue;
    const int d = (((Code(m) * 4 - referenceAngle) % 360) + 360) % 360;
    // Rounds to the nearest bin and wraps: with 8 bins, 350 degrees gives 372 / 45 = 8, hence bin
    // 0.
    const int bin = ((d + binWidth / 2) / binWidth + bins) % bins;
    const int bit = cellNumber * bins + bin;
    bitmap[bit / 8] = std::uint8_t(bitmap[bit / 8] | 1 << (bit % 8));
    // Counts minutiae placed, not bits set, so two sharing a cell and bin count twice.
    ++count;
  }
  return size;
}

}  // namespace rqf
