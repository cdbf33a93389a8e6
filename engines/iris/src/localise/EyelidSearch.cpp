/*
 * Finds the upper and lower eyelid as parabolas around the iris centre, clears the mask beyond
 * them and returns how much of the iris ring is left, in percent. SearchEyelids runs LidSearch in
 * a fixed order: the iris texture sets the thresholds, scan lines yield edge points for the upper
 * lid, and the lower lid is then searched with the upper one as its limit. Both entry points share
 * these scans and differ in the rules that turn points into a curve. The scans read the mask, so
 * it is written after both searches.
 */
#include "EyelidSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "EyeGeometry.h"

namespace orlec {

namespace {

struct Point {
  int x;
  int y;
};

using Points = std::vector<Point>;

// Row = iY + c0 + c1 dx + c2 dx^2 with dx = x - iX. Rows grow downward, so an arched upper lid has
// c0 below 0 and c2 above 0, and a lower lid the reverse. An absent lid evaluates to 0, the centre
// row.
struct Lid {
  float c[3] = {0.0f, 0.0f, 0.0f};
  bool present = false;
  float at(float dxA) const { return present ? c[0] + c[1] * dxA + c[2] * dxA * dxA : 0.0f; }
};

// Long and Short weigh 16 or 8 samples against the next 4, with a constant that damps dark
// stretches; Relative is the plain ratio over 16.
enum class Detector { Long, Short, Relative };

// One scan line: for each index its sample sum, mask flag and point.
struct Profile {
  std::vector<int> values;
  std::vector<uint8_t> flags;
  Points points;
  void add(int valueA, bool flagA, Point pointA) {
    values.push_back(valueA);
    flags.push_back(flagA ? 1 : 0);
    points.push_back(pointA);
  }
  int size() const { return int(values.size()); }
};

// The two search forms: least squares with outlier rejection, or a grid vote.
struct LidRules {
  // Besides the curve search, this decides whether KeepNearMean filters and finalChecks applies.
  bool voting;
  int radiusLimit;
  // Length of the sag table as a multiple of the iris radius.
  float sagFactor;
  // Columns between neighbouring scans over the iris sides.
  int sideStep;
};

constexpr LidRules kFitRules{false, 200, 1.1f, 4};
constexpr LidRules kVotingRules{true, 250, 1.2f, 2};

struct Thresholds {
  float left;
  float right;
  float larger() const { return std::max(left, right); }
};

class LidSearch {
public:
  LidSearch(const uint8_t* imageA, const uint8_t* maskA, const HalvekEye& eyeA, const LidRules& rulesA)
      : imageM(imageA), maskM(maskA), iX(eyeA.irisX), iY(eyeA.irisY), R(eyeA.irisRadius), pX(eyeA.pupilX),
        pY(eyeA.pupilY), r(eyeA.pupilRadius), rulesM(rulesA) {
    const int sagCount = std::max(int(rulesA.sagFactor * float(R)), 24) + 1;
    sagM.resize(size_t(sagCount));
    // How far the circle has drawn in l rows from its centre: with R 100, 60 rows give 100 - 80 =
    // 20. Beyond R the difference is negative and fabs keeps the root real, so 110 rows give 100 -
    // 46 = 54.
    for (int l = 0; l < sagCount; ++l)
      sagM[size_t(l)] = R - int(std::sqrt(std::fabs(float(R) * float(R) - float(l) * float(l))) + 0.5f);
  }

  // Coordinates outside the image read the nearest border pixel, so scans may run past the edge.
  int grey(int xA, int yA) const { return imageM[PixelIndex(ClampColumn(xA), ClampRow(yA))]; }
  bool usable(int xA, int yA) const { return maskM[PixelIndex(ClampColumn(xA), ClampRow(yA))] != 0; }
  int sag(int lA) const { return sagM[size_t(std::clamp(lA, 0, int(sagM.size()) - 1))]; }
  // Rows between the centre and the circle at this column, 0 where the column misses the circle.
  int chord(int xA) const {
    const float d = float(R) * float(R) - float(iX - xA) * float(iX - xA);
    return int(std::sqrt(std::max(0.0f, d)) + 0.5f);
  }
  int pupilChord(int xA) const {
    const float d = float(r) * float(r) - float(xA - pX) * float(xA - pX);
    return int(std::sqrt(std::max(0.0f, d)) + 0.5f);
  }

  // Row-wise sample: four pixels x..x+3 of row y.
  void addRowSample(Profile& profileA, int xA, int yA) const {
    // The mask is tested at the two end pixels, not at the two between them.
    profileA.add(grey(xA, yA) + grey(xA + 1, yA) + grey(xA + 2, yA) + grey(xA + 3, yA),
                 usable(xA, yA) && usable(xA + 3, yA), {xA, yA});
  }
  // Slanted sample rising to the right (x, y+1) .. (x+3, y-1), or falling.
  void addSlantSample(Profile& profileA, int xA, int yA, bool risingA) const {
    const int s = risingA ? 1 : -1;
    profileA.add(grey(xA, yA + s) + grey(xA + 1, yA) + grey(xA + 2, yA) + grey(xA + 3, yA - s),
                 usable(xA, yA + s) && usable(xA + 3, yA - s), {xA, yA});
  }

  // Strength of the step after sample pA, counted from 1; the samples from pA - 15 (Short: pA - 7)
  // to pA + 4 must exist. Sixteen samples of 400 followed by four of 600 give |6400 - 9600| /
  // 21400 = 0.15 for Long and |1 - 9600 / 6400| = 0.5 for Relative.
  static float Measure(const Profile& profileA, Detector detectorA, int pA) {
    const auto& v = profileA.values;  // index p of the text is v[p - 1]
    const auto range = [&](int firstA, int lastA) {
      int64_t total = 0;
      for (int i = firstA; i <= lastA; ++i) total += v[size_t(i - 1)];
      return double(total);
    };
    const double f4 = range(pA + 1, pA + 4);
    switch (detectorA) {
      case Detector::Long: {
        const double s16 = range(pA - 15, pA);
        return float(std::fabs(s16 - 4 * f4) / (s16 + 15000));
      }
      case Detector::Short: {
        const double s8 = range(pA - 7, pA);
        // Half the samples go with half the constant, so a clean step measures the same as with
        // Long.
        return float(std::fabs(s8 - 2 * f4) / (s8 + 7500));
      }
      case Detector::Relative: {
        const double s16 = range(pA - 15, pA);
        return s16 == 0 ? 0.0f : float(std::fabs(1 - 4 * f4 / s16));  // a black stretch is flat
      }
    }
    return 0.0f;
  }

  static int FirstValid(Detector detectorA) { return detectorA == Detector::Short ? 9 : 17; }

  // Looks at a few spread samples around the step instead of the whole stretch. Short ignores the
  // mask.
  static bool FlagsSet(const Profile& profileA, Detector detectorA, int pA) {
    static const int kLong[] = {-8, -4, 0, 4};
    static const int kRelative[] = {-11, -8, -5, -2, 1, 4};
    const auto check = [&](const int* offsetsA, int countA) {
      for (int i = 0; i < countA; ++i)
        if (profileA.flags[size_t(pA + offsetsA[i] - 1)] == 0) return false;
      return true;
    };
    if (detectorA == Detector::Long) return check(kLong, 4);
    if (detectorA == Detector::Relative) return check(kRelative, 6);
    return true;
  }

  // The candidate of the first firing index, or none.
  static bool Fire(const Profile& profileA, Detector detectorA, float thresholdA, bool curvedA, Point& pointA) {
    const int n = profileA.size();
    // A Long or Relative profile needs 21 samples before one index qualifies, a Short one 13;
    // shorter profiles yield no point.
    for (int p = FirstValid(detectorA); p <= n - 4; ++p) {
      if (Measure(profileA, detectorA, p) < thresholdA || !FlagsSet(profileA, detectorA, p)) continue;
      const Point next = profileA.points[size_t(p)];  // index p + 1
      // A curved scan changes its column from row to row; its point takes the column of index p
      // and the row of p + 1.
      pointA = curvedA ? Point{profileA.points[size_t(p - 1)].x, next.y} : next;
      return true;
    }
    return false;
  }

  // The largest long-step value of profiles without excluded samples.
  static float LargestStep(const Profile& profileA) {
    // One excluded sample voids the whole profile, so a masked spot cannot raise the threshold.
    for (uint8_t flag : profileA.flags)
      if (flag == 0) return 0.0f;
    float largest = 0.0f;
    for (int p = 17; p <= profileA.size() - 4; ++p) largest = std::max(largest, Measure(profileA, Detector::Long, p));
    return largest;
  }

  // Measures the strongest step that the iris itself shows beside the pupil, along vertical and
  // horizontal profiles. Lid edges over the iris must reach this value, which starts from a floor
  // of 0.025.
  Thresholds textureThreshold() const {
    const int top = std::clamp(iY - 20, 4, 475);
    const int bottom = std::clamp(iY + 24, 4, 475);
    float left = 0.025f, right = 0.025f;
    // Vertical profiles of four-pixel row samples starting at a column.
    const auto vertical = [&](int firstColumnA, float& tA) {
      Profile profile;
      for (int y = top; y <= bottom; ++y) addRowSample(profile, firstColumnA, y);
      tA = std::max(tA, LargestStep(profile));
    };
    // Starting at x - 3 lets the four pixels end at x, which mirrors the right side.
    for (int x = pupilLeft() - 4; x >= irisLeft() + 4; x -= 4) vertical(x - 3, left);
    for (int x = pupilRight() + 4; x <= irisRight() - 4; x += 4) vertical(x, right);
    for (int y = iY - 20; y <= iY + 24; y += 4) {
      const int row = std::clamp(y, 4, 475);
      Profile rightward, leftward;
      // The sag ends the profile at the circle's edge for this row.
      for (int x = pupilRight() + 4; x <= iX + R - sag(std::abs(row - iY)); ++x)
        rightward.add(grey(x, row) + grey(x, row + 1) + grey(x, row + 2) + grey(x, row + 3),
                  usable(x, row) && usable(x, row + 3), {x, row});
      for (int x = pupilLeft() - 4; x >= iX - R + sag(std::abs(row - iY)); --x)
        leftward.add(grey(x, row) + grey(x, row + 1) + grey(x, row + 2) + grey(x, row + 3),
                 usable(x, row) && usable(x, row + 3), {x, row});
      left = std::max(left, LargestStep(leftward));
      right = std::max(right, LargestStep(rightward));
    }
    if (!rulesM.voting) return {std::max(left, right), std::max(left, right)};
    // When voting, a side above 0.2 borrows the other side's value: 0.3 and 0.06 end as 0.065
    // each, with the addend below. If both are above, 0.1 replaces them.
    if (left > 0.2f && right < 0.2f) left = right;
    else if (right > 0.2f && left < 0.2f) right = left;
    else if (left > 0.2f && right > 0.2f) left = right = 0.1f;
    return {left + 0.005f, right + 0.005f};
  }

  void KeepNearMean(Points& groupA, int toleranceA, Points& listA) const {
    if (rulesM.voting) {
      // The vote tolerates outliers itself, so the points pass unfiltered.
      listA.insert(listA.end(), groupA.begin(), groupA.end());
      return;
    }
    int64_t sum = 0;
    for (const Point& p : groupA) sum += p.y;
    // The small addend avoids 0 / 0 for an empty group. Rows 100, 102, 104 and 140 have the mean
    // 111, so a tolerance of 16 drops 140.
    const int mean = int(double(sum) / (double(groupA.size()) + 0.0001) + 0.5);
    for (const Point& p : groupA)
      if (std::abs(p.y - mean) <= toleranceA) listA.push_back(p);
  }

  // A straight scan over rows fromA -> toA (either direction), slanted or
  // row-wise samples at column x.
  Profile straightScan(int xA, int fromA, int toA, int slantA) const {
    Profile profile;
    const int step = toA >= fromA ? 1 : -1;
    // Both end rows are sampled. The direction follows from their order, so callers must check
    // that the end lies on the intended side.
    for (int y = fromA; y != toA + step; y += step) {
      if (slantA == 0) addRowSample(profile, xA, y);
      else addSlantSample(profile, xA, y, slantA > 0);
    }
    return profile;
  }

  // A scan beyond the iris, keeping its distance from the iris circle.
  Profile curvedScan(int qA, bool leftA, int fromA, int toA, int rowLimitA) const {
    Profile profile;
    const int step = toA >= fromA ? 1 : -1;
    for (int y = fromA; y != toA + step; y += step) {
      // INT32_MIN as the limit switches this test off.
      if (y < rowLimitA) continue;
      // Away from the centre row the column moves towards the iris by the sag, which keeps the
      // scan parallel to the circle.
      const int s = sag(std::abs(y - iY));
      addRowSample(profile, leftA ? qA + s : qA - s, y);
    }
    return profile;
  }

  void scanGroup(Points& groupA, const Profile& profileA, Detector detectorA, float thresholdA, bool curvedA) const {
    Point point{};
    if (Fire(profileA, detectorA, thresholdA, curvedA, point)) groupA.push_back(point);
  }

  // Solves the normal equations of the parabola by Cramer's rule, with s the power sums of dx and
  // t those weighted by dy. A singular system, as from points in fewer than three columns, returns
  // false. A failed fit can still have changed c, so go by the result or by present.
  bool fit(const Points& pointsA, Lid& lidA) const {
    double s[5] = {}, t[3] = {};
    for (const Point& p : pointsA) {
      const double dx = p.x - iX, dy = p.y - iY;
      double power = 1;
      for (int k = 0; k < 5; ++k) {
        s[k] += power;
        if (k < 3) t[k] += power * dy;
        power *= dx;
      }
    }
    const double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const auto det = [](const double a[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (d == 0 || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) {
      double replaced[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) replaced[i][j] = j == k ? t[i] : m[i][j];
      lidA.c[k] = float(det(replaced) / d);
    }
    lidA.present = std::isfinite(lidA.c[0]) && std::isfinite(lidA.c[1]) && std::isfinite(lidA.c[2]);
    return lidA.present;
  }

  // Least squares, rejection beyond 16 rows, refit on 12 or more kept.
  Lid fitWithRejection(const Points& pointsA, size_t minimumA) const {
    Lid lid;
    // The first curve merely picks the points to keep; the one returned comes from the refit.
    if (pointsA.size() < minimumA || !fit(pointsA, lid)) return {};
    Points kept;
    for (const Point& p : pointsA) {
      const float dx = float(p.x - iX);
      if (std::abs(p.y - (iY + SaturatingInt(lid.at(dx) - 0.5f))) <= 16) kept.push_back(p);
    }
    Lid refit;
    if (kept.size() < 12 || !fit(kept, refit)) return {};
    return refit;
  }

  // Side groups over the iris, left and right of the pupil.
  void sideGroups(Points& listA, const Thresholds& tA, bool upperA, const Lid& upperLidA) const {
    Points left, right;
    const int step = rulesM.sideStep;
    const auto scan = [&](int xA, int slantA, float thresholdA, Points& groupA) {
      if (upperA) {
        // The scan runs upward and stops 4 rows inside the circle, so that the iris border itself
        // is not taken for a lid.
        const int end = std::max(iY - chord(xA) + 4, 2);
        // A distance of 20 rows gives the 21 samples that Long needs at least.
        if (iY + 16 - end >= 20) scanGroup(groupA, straightScan(xA, iY + 16, end, slantA), Detector::Long, thresholdA, false);
      } else {
        // The lower search runs downward, from 24 rows below the upper lid or 4 below the iris
        // centre, whichever is lower.
        const int start = std::max(iY + 4, upperLimit(upperLidA, xA));
        const int end = std::min(iY + chord(xA) - 4, 478);
        // The slant is mirrored because the lower lid curves the other way.
        if (end - start >= 20) scanGroup(groupA, straightScan(xA, start, end, -slantA), Detector::Long, thresholdA, false);
      }
    };
    const float lower = 1.4f * tA.larger();
    // Samples reach to x + 3, so the uneven limits of the two loops leave the same margins on both
    // sides: 5 columns to the pupil and 4 to the iris border.
    for (int x = irisLeft() + 4; x <= pupilLeft() - 8; x += step) scan(x, 1, upperA ? tA.left : lower, left);
    for (int x = pupilRight() + 5; x <= irisRight() - 7; x += step) scan(x, -1, upperA ? tA.right : lower, right);
    KeepNearMean(left, 16, listA);
    KeepNearMean(right, 16, listA);
  }

  // Upper groups beside the iris: curved relative-step scans, or (voting)
  // vertical long-step scans.
  void upperBeside(Points& listA) const {
    if (!rulesM.voting) {
      const int top = std::max(iY - int(1.1f * float(R)), 2);
      // Here too the sample width is allowed for: the four pixels keep at least 11 columns from
      // the iris on either side.
      for (int q = irisLeft() < 60 ? 2 : std::max(irisLeft() - 58, 2); q <= irisLeft() - 14; q += 4)
        scanGroup(listA, curvedScan(q, true, iY + 24, top, INT32_MIN), Detector::Relative, 0.08f, true);
      for (int q = irisRight() + 11; q <= std::min(irisRight() + 55, 638); q += 4)
        scanGroup(listA, curvedScan(q, false, iY + 24, top, INT32_MIN), Detector::Relative, 0.08f, true);
      return;
    }
    const int top = std::max(iY - int(1.2f * float(R)), 2);
    const auto vertical = [&](int xA, int aboveCircleA) {
      // Columns over the iris start just above the circle, columns beyond it 24 rows below the
      // centre.
      const int start = std::abs(xA - iX) >= R ? iY + 24 : iY - chord(xA) - aboveCircleA;
      // Without this test straightScan would turn round and run downward.
      if (start - top < 1) return;
      Profile profile = straightScan(xA, start, top, 0);
      Point point{};
      if (FireLongWithRelativeFlags(profile, point)) listA.push_back(point);
    };
    const int leftEnd = listA.size() < 8 ? iX - r - 16 : irisLeft() - 16;
    for (int x = std::max(irisLeft() - 70, 2); x <= leftEnd; x += 4) vertical(x, 14);
    const int rightStart = listA.size() >= 8 ? iX + r + 16 : irisRight() + 16;
    for (int x = rightStart; x <= std::min(irisRight() + 70, 638); x += 4) vertical(x, 11);
  }

  // Takes the damped Long measure but checks the mask at the denser points of Relative. The first
  // index 17 keeps the offset -11 within the profile.
  static bool FireLongWithRelativeFlags(const Profile& profileA, Point& pointA) {
    for (int p = 17; p <= profileA.size() - 4; ++p) {
      if (Measure(profileA, Detector::Long, p) < 0.08f || !FlagsSet(profileA, Detector::Relative, p)) continue;
      pointA = profileA.points[size_t(p)];
      return true;
    }
    return false;
  }

  Lid upperLid(const Thresholds& tA) const {
    Points list;
    sideGroups(list, tA, true, Lid{});
    upperBeside(list);
    Lid trial;
    const bool fewPoints = list.size() < (rulesM.voting ? 24u : 16u);
    // Scans above the pupil are added when points are few. In the least squares form they are also
    // added when a trial curve lies at least r + 8 rows above the iris centre, clear of the pupil,
    // or bends the wrong way.
    if (fewPoints || (!rulesM.voting && fit(list, trial) && (-trial.c[0] >= float(r + 8) || trial.c[2] <= -0.0005f))) {
      Points above;
      for (int x = pupilLeft() + 8; x <= pupilRight() - 11; x += 4) {
        const int start = pY - pupilChord(x) - 4;
        const int end = std::max(iY - chord(x) - 12, 2);
        // Columns above the pupil belong to neither side, so the larger threshold applies.
        if (start - end >= 8) scanGroup(above, straightScan(x, start, end, 0), Detector::Short, tA.larger(), false);
      }
      KeepNearMean(above, 8, list);
    }
    if (rulesM.voting) return vote(list, true);
    Lid lid = fitWithRejection(list, 16);
    const float Rf = float(R);
    // With R 100 this refuses a curve more than 130 rows from the centre, one that sags clearly
    // less than 80 rows above it, too strong a bend, or a tilt above 0.35.
    if (lid.present && (std::fabs(lid.c[0]) > 1.3f * Rf || (lid.c[2] < -0.0025f && -lid.c[0] < 0.8f * Rf) ||
                        std::fabs(lid.c[2]) > 0.006f || std::fabs(lid.c[1]) > 0.35f))
      return {};
    return lid;
  }

  // A point within 8 rows adds 64 - d^2: 64 on the curve, 48 at 4 rows, 0 at 8. Points further off
  // cost nothing, so stray ones do not pull the curve.
  int inliersScore(const Points& pointsA, float c0A, float c1A, float c2A, int& inliersA) const {
    int total = 0;
    inliersA = 0;
    for (const Point& p : pointsA) {
      const float dx = float(p.x - iX);
      const float d = float(p.y) - (float(iY) + c0A + c1A * dx + c2A * dx * dx);
      if (d * d <= 64.0f) {
        ++inliersA;
        total += int(64.0f - d * d);
      }
    }
    return total;
  }

  // Two-stage grid vote; upper: 16 points and more than 8 inliers, lower: 8
  // points and more than 4.
  Lid vote(const Points& pointsA, bool upperA) const {
    if (pointsA.size() < (upperA ? 16u : 8u)) return {};
    const float sign = upperA ? 1.0f : -1.0f;
    int best = 0, bestInliers = 0;
    float b0 = 0, b1 = 0, b2 = 0;
    const auto consider = [&](float c0, float c1, float c2) {
      int inliers = 0;
      const int total = inliersScore(pointsA, c0, c1, c2, inliers);
      // The strict comparison keeps the first of equal curves and never takes one that gains
      // nothing.
      if (total > best) {
        best = total;
        bestInliers = inliers;
        b0 = c0;
        b1 = c1;
        b2 = c2;
      }
    };
    // The coarse grid covers 20 to 200 rows from the centre in tens, slopes up to 0.2 either way
    // and bends up to 0.0025, with signs turned for the lower lid.
    for (int i2 = 0; i2 <= 5; ++i2)
      for (int i1 = -4; i1 <= 4; ++i1)
        for (int i0 = 2; i0 <= 20; ++i0) consider(-sign * 10.0f * float(i0), 0.05f * float(i1), sign * 0.0005f * float(i2));
    // The middle of the fine grid must be copied, since consider changes b0 to b2 while the half
    // steps around it are tried.
    const float c0 = b0, c1 = b1, c2 = b2;
    for (int i2 = -1; i2 <= 1; ++i2)
      for (int i1 = -1; i1 <= 1; ++i1)
        for (int i0 = -1; i0 <= 1; ++i0) consider(c0 + 5.0f * float(i0), c1 + 0.025f * float(i1), c2 + 0.00025f * float(i2));
    if (bestInliers <= (upperA ? 8 : 4)) return {};
    Lid lid;
    lid.c[0] = b0;
    lid.c[1] = b1;
    lid.c[2] = b2;
    lid.present = true;
    return lid;
  }

  // Row 24 below the upper lid at this column: c0 -60 gives iY - 60 + 24 at the centre column, and
  // an absent lid gives iY + 24.
  int upperLimit(const Lid& upperA, int xA) const { return iY + SaturatingInt(upperA.at(float(xA - iX)) - 0.5f) + 24; }

  // Strongest pair contrast beside the iris at three rows below the centre.
  bool busyBeside(const Lid& upperA, bool leftA) const {
    const int first = leftA ? std::max(irisLeft() - 40, 2) : irisRight() + 10;
    const int last = leftA ? irisLeft() - 10 : std::min(irisRight() + 40, 637);
    int largest = 0;
    for (int row : {std::max(iY + 24, iY + SaturatingInt(upperA.at(0.0f) - 0.5f)), iY + 32, iY + 40})
      for (int x = first; x <= last; ++x)
        largest = std::max(largest, std::abs(grey(x, row) + grey(x + 1, row) - grey(x + 2, row) - grey(x + 3, row)));
    // Sums of two neighbouring pixel pairs are compared, so 26 means a step of 13 grey levels per
    // pixel. lowerLid then starts its scans on this side 24 rows deeper.
    return largest >= 26;
  }

  // Needs the finished upper lid, which bounds where the scans may begin. Edges must be 1.4 times
  // as strong as the larger upper threshold, except in the curved scans beside the iris with their
  // fixed 0.08.
  Lid lowerLid(const Thresholds& tA, const Lid& upperA) const {
    const float tLow = 1.4f * tA.larger();
    Points list;
    sideGroups(list, tA, false, upperA);
    const int bottom = std::min(iY + int(1.1f * float(R)), 478);
    const int startLeft = iY + 24 + (busyBeside(upperA, true) ? 24 : 0);
    const int startRight = iY + 24 + (busyBeside(upperA, false) ? 24 : 0);
    for (int q = irisLeft() < 60 ? 2 : std::max(irisLeft() - 58, 2); q <= irisLeft() - 14; q += 4)
      scanGroup(list, curvedScan(q, true, startLeft, bottom, upperLimit(upperA, q)), Detector::Relative, 0.08f, true);
    for (int q = irisRight() + 11; q <= std::min(irisRight() + 55, 638); q += 4)
      scanGroup(list, curvedScan(q, false, startRight, bottom, upperLimit(upperA, q)), Detector::Relative, 0.08f,
                true);
    // Kept in a list of its own so that the mean test compares these points with each other and
    // not with the side points.
    Points below;
    for (int x = pupilLeft() + 8; x <= pupilRight() - 11; x += 4) {
      const int start = std::max(pY + pupilChord(x) + 4, upperLimit(upperA, x));
      const int end = std::min(iY + chord(x) + 12, 478);
      if (end - start >= 8) scanGroup(below, straightScan(x, start, end, 0), Detector::Short, tLow, false);
    }
    KeepNearMean(below, 12, list);
    return rulesM.voting ? vote(list, false) : fitWithRejection(list, 12);
  }

  void finalChecks(Lid& upperA, Lid& lowerA) const {
    if (rulesM.voting) return;
    // The same lid shape bends more strongly on a smaller iris: at R 60 the factor is 2, which
    // raises the upper limit from 0.006 to 0.012.
    const float s = 120.0f / float(R);
    const float Rf = float(R);
    // The upper lid is judged first. Once dropped, its c0 is 0, and the last test on the lower
    // lid, meant for an upper lid below the centre row, no longer applies.
    if (upperA.present && ((upperA.c[2] < -0.001f * s && -upperA.c[0] < 0.8f * Rf) || upperA.c[2] > 0.006f * s ||
                           std::fabs(upperA.c[1]) > 0.35f))
      upperA = {};
    if (lowerA.present && (lowerA.c[2] > 0.001f * s || lowerA.c[2] < -0.003f * s || std::fabs(lowerA.c[1]) > 0.35f ||
                           (upperA.c[0] > 0.0f && lowerA.c[0] < 0.8f * Rf)))
      lowerA = {};
  }

  // Clears from 24 rows beyond the circle up to the lid, over the iris and 20 columns on either
  // side. An absent lid clears nothing.
  void clearMask(uint8_t* maskA, const Lid& upperA, const Lid& lowerA) const {
    for (int x = std::max(irisLeft() - 20, 0); x <= std::min(irisRight() + 20, kWidth - 1); ++x) {
      const float dx = float(x - iX);
      if (upperA.present) {
        // Voting clears two rows more than the fit: a lid value of -50 ends at -48 instead of -50.
        const int last = std::min(iY + SaturatingInt(upperA.at(dx) + (rulesM.voting ? 1.5f : -0.5f)), 478);
        for (int y = std::max(iY - R - 24, 1); y <= last; ++y) maskA[PixelIndex(x, y)] = 0;
      }
      if (lowerA.present) {
        const int last = std::min(iY + R + 24, 478);
        const int first = std::max(iY + SaturatingInt(lowerA.at(dx) + (rulesM.voting ? -1.5f : 0.5f)), 2);
        for (int y = first; y <= last; ++y) maskA[PixelIndex(x, y)] = 0;
      }
    }
  }

  // Adds up, column by column, the rows between lid and circle: a half chord of 100 with the upper
  // lid at -60 cuts 40 rows. For R 100 and r 40 the ring area is 26389, so 6000 cut pixels leave
  // 77 percent.
  int visiblePercent(const Lid& upperA, const Lid& lowerA) const {
    int64_t cut = 0;
    for (int b = -R; b <= R; ++b) {
      const int w = int(std::sqrt(float(R) * float(R) - float(b) * float(b)) + 0.5f);
      const float bf = float(b);
      if (upperA.present) {
        const int f = SaturatingInt(upperA.c[2] * bf * bf + upperA.c[1] * bf + 0.5f + upperA.c[0]);
        if (f > -w) cut += int64_t(w) + f;
      }
      if (lowerA.present) {
        const int g = SaturatingInt(lowerA.c[2] * bf * bf + lowerA.c[1] * bf + 0.5f + lowerA.c[0]);
        if (g < w) cut += int64_t(w) - g;
      }
    }
    const int area = int(3.14159f * float(int64_t(R) * R - int64_t(r) * r));
    // A pupil as large as the iris leaves no ring to divide by.
    if (area <= 0) return 0;
    return int(double(std::llabs(area - cut)) * 100.0 / area);
  }

  int irisLeft() const { return iX - R; }
  int irisRight() const { return iX + R; }
  int pupilLeft() const { return pX - r; }
  int pupilRight() const { return pX + r; }

private:
  const uint8_t* imageM;
  const uint8_t* maskM;
  int iX, iY, R, pX, pY, r;
  LidRules rulesM;
  std::vector<int> sagM;
};

void Store(const Lid& lidA, float* coefficientsA) {
  for (int k = 0; k < 3; ++k) coefficientsA[k] = lidA.present ? lidA.c[k] : 0.0f;
}

int SearchEyelids(const uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA, const LidRules& rulesA) {
  // Cleared first so that a radius of 0 or less returns with both lids zero and the mask
  // unchanged.
  Store({}, eyeA.upperLid);
  Store({}, eyeA.lowerLid);
  // The limited radius stays in eyeA for the caller, unlike the clamped centres and pupil radius
  // in the copy below.
  eyeA.irisRadius = std::min(eyeA.irisRadius, rulesA.radiusLimit);
  if (eyeA.irisRadius <= 0) return 0;
  HalvekEye bounded = eyeA;  // keeps every scan within a bounded distance of the image
  bounded.pupilRadius = std::clamp(bounded.pupilRadius, 0, rulesA.radiusLimit);
  bounded.irisX = std::clamp(bounded.irisX, -1000, 1640);
  bounded.irisY = std::clamp(bounded.irisY, -1000, 1480);
  bounded.pupilX = std::clamp(bounded.pupilX, -1000, 1640);
  bounded.pupilY = std::clamp(bounded.pupilY, -1000, 1480);
  const LidSearch search(imageA, maskA, bounded, rulesA);
  const Thresholds thresholds = search.textureThreshold();
  Lid upper = search.upperLid(thresholds);
  Lid lower = search.lowerLid(thresholds, upper);
  search.finalChecks(upper, lower);
  // Writes the array that search still reads through its own pointer, so it must follow both lid
  // searches.
  search.clearMask(maskA, upper, lower);
  Store(upper, eyeA.upperLid);
  Store(lower, eyeA.lowerLid);
  return search.visiblePercent(upper, lower);
}

}  // namespace

// Least squares form: an iris radius above 200 is cut to 200, point groups are filtered by their
// mean row, and the finished lids are checked for plausible shape.
int FindEyelids(const uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA) {
  return SearchEyelids(imageA, maskA, eyeA, kFitRules);
}

// Voting form: allows a radius up to 250, scans the iris sides at every second column and relies
// on the inlier count instead of the final checks.
int FindEyelidsVoting(const uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA) {
  return SearchEyelids(imageA, maskA, eyeA, kVotingRules);
}

}  // namespace orlec
