/*
 * Finds faces by sliding a 20 x 20 window over resized copies of an image region and scoring it
 * with small neural networks. SearchRegion either takes its detections from the pose filter or
 * walks a series of face sizes through ScanScale. TestWindow levels the lighting, estimates the
 * yaw from template similarities and runs the network of the matching view; ScanScale then
 * refines, stores and merges the hits. The methods share the current window in patch_ and the
 * current scale in reduced_, reducedWidth_ and reducedHeight_, so an object handles one search at
 * a time.
 */
#include "face/detectors/DetectDornInt.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "face/detectors/WindowNetEval.h"
#include "face/finding/FinderGeometry.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

constexpr int32_t kWindow = 20;
constexpr int32_t kSameFace = 256;
constexpr int32_t kViewAngles[kViewCount] = {10, 45, 65, 90, 115, 135, 170};
constexpr int32_t kFrontalConfidence = 922;

// Yaw class 0..4 of a yaw90 value; 2 outside 0..180.
int32_t YawClass(int32_t yaw90) {
  if (yaw90 < 0 || yaw90 > 180) return 2;
  if (yaw90 <= 34) return 0;
  if (yaw90 <= 74) return 1;
  if (yaw90 <= 105) return 2;
  if (yaw90 <= 145) return 3;
  return 4;
}

// Adjacent views count as the same: yaw 74 (view 2) and 75 (view 3) can merge, 74 and 105 (view 4)
// cannot.
bool SameView(const PositionDorn& a, const PositionDorn& b) {
  return std::abs(ViewByYaw(a.pose.yaw) - ViewByYaw(b.pose.yaw)) <= 1;
}

// Weighted mean in 64 bits; equal weights when both are 0.
int32_t Mean(int32_t a, int32_t b, int64_t wa, int64_t wb) {
  // Mean(10, 20, 300, 100) is 5000 / 400 = 12, truncated. With both weights 0 the substitutes
  // avoid a division by zero and give 15.
  if (wa + wb == 0) wa = wb = 1;
  return Saturate32((int64_t{a} * wa + int64_t{b} * wb) / (wa + wb));
}

// The count stops at 49: the 50th and later entries overwrite the last.
template <class T>
void AppendBounded(std::vector<T>& list, const T& entry) {
  if (list.size() < kHistoryCapacity)
    list.push_back(entry);
  else
    list[kHistoryCapacity - 1] = entry;
}

// The contrast norm of a quick-check window of side n from its box sum and
// square sum (over the box of side n - 1); 0 for a flat window. The square
// sum and the products are 64-bit: a large bright window passes 2^32 in both.
int64_t QuickWindowNorm(int64_t n, int64_t sum, int64_t squares) {
  const int64_t A = n * n;
  // V is roughly (A * squares - sum * sum) / 2^20: 11 + 2 + 7 bits are dropped on the left and 10
  // + 10 on the right, and these totals have to stay equal.
  const int64_t V = (((squares >> 11) * (A >> 2)) >> 7) - (sum >> 10) * (sum >> 10);
  // The limit corresponds to a standard deviation of about 8. Up to n = 11 it rounds to 0, and
  // then the V <= 0 test is what prevents a division by zero.
  if (V < (A * A) >> 14 || V <= 0) return 0;
  return A / FloorSqrt64(V);
}

}  // namespace

int32_t ViewByYaw(int32_t yaw90) {
  const int32_t y = std::clamp(yaw90, 0, 180);
  if (y <= 29) return 0;
  if (y <= 49) return 1;
  if (y <= 74) return 2;
  if (y <= 104) return 3;
  if (y <= 129) return 4;
  if (y <= 149) return 5;
  return 6;
}

int32_t SimilarityOfDistance(int32_t v) {
  // The clamped range maps onto 1024 down to -1024: 6144 gives 1024, 12800 gives 0 and 19456 gives
  // -1024.
  const int32_t c = std::clamp(v, 6144, 19456);
  return ((6144 - c) * 2048) / 13312 + 1024;
}

CDetectDornInt::CDetectDornInt(const CascadeTables& tree, const WindowNetworks& nets, const YawSet& yaw)
    : nets_(nets), yaw_(yaw), poseFilter_(std::make_unique<CRivetFacePoseFilter>(tree)),
      patch_(std::make_unique<WindowPatch>()) {
  // Sums for the 2 x 2 normal equations of the fit in YawFromViewOutputs. They depend on the view
  // angles alone, so they are computed once.
  for (int32_t i = 0; i < kViewCount; ++i) {
    sines_[static_cast<size_t>(i)] = SinDeg(kViewAngles[i]);
    cosines_[static_cast<size_t>(i)] = CosDeg(kViewAngles[i]);
    sss_ += int64_t{sines_[static_cast<size_t>(i)]} * sines_[static_cast<size_t>(i)];
    scc_ += int64_t{cosines_[static_cast<size_t>(i)]} * cosines_[static_cast<size_t>(i)];
    ssc_ += int64_t{sines_[static_cast<size_t>(i)]} * cosines_[static_cast<size_t>(i)];
  }
  // Dropping 10 bits here leaves a factor of 1024 in the quotients by det_, which makes the fitted
  // coefficients Q10.
  det_ = (scc_ * sss_ - ssc_ * ssc_) >> 10;
  rawWindows.reserve(kRawWindowCapacity);
}

void CDetectDornInt::AppendHistory(std::vector<FinderRect>& history, const FinderRect& r) { AppendBounded(history, r); }

void CDetectDornInt::AppendRawWindow(const PositionDorn& record) { AppendBounded(rawWindows, record); }

void CDetectDornInt::TemplateSimilarities(std::array<int32_t, kFaceTemplates>& out) const {
  for (size_t k = 0; k < kFaceTemplates; ++k) {
    const int32_t d = PatchSsd(*patch_, yaw_.templates[k], vectorLevel);
    // With the factor 8, a root up to 768 gives the full similarity of 1024, and 2432 or more
    // gives -1024.
    out[k] = SimilarityOfDistance(ISqrt(d) * 8);
  }
}

// Fits a * sin + b * cos to the seven view outputs by least squares and takes yaw90 from the angle
// of (a, b). The returned confidence falls as the outputs stray from a cosine centred on that yaw.
int32_t CDetectDornInt::YawFromViewOutputs(const std::array<int32_t, kViewCount>& o, int32_t& yaw90) const {
  int64_t sa = 0, sb = 0;
  for (size_t i = 0; i < o.size(); ++i) {
    sa += int64_t{sines_[i]} * o[i];
    sb += int64_t{cosines_[i]} * o[i];
  }
  const int64_t a = std::clamp<int64_t>(det_ != 0 ? (scc_ * sa - ssc_ * sb) / det_ : 0, -1024, 1024);
  const int64_t b = std::clamp<int64_t>(det_ != 0 ? (sss_ * sb - ssc_ * sa) / det_ : 0, -1024, 1024);
  int32_t angle = b == 0 ? 90 : ArcTan2Deg(static_cast<int32_t>(a), static_cast<int32_t>(b));
  if (angle > 180) angle -= 180;
  yaw90 = angle;
  int32_t error = 0;
  for (size_t i = 0; i < o.size(); ++i) error += std::abs(CosDeg(kViewAngles[i] - yaw90) - o[i]);
  const int32_t mean = error / kViewCount;
  // A mean deviation up to 102 gives the full 1024; 205 gives 104858 / 205 = 511.
  return mean == 0 ? 1024 : std::min(1024, 104858 / mean);
}

// Two-layer network from template similarities to view outputs. yawNet holds nine hidden units of
// kFaceTemplates weights plus a threshold, then seven output units of nine weights plus a
// threshold. It reads patch_, which has to be levelled and equalized first.
int32_t CDetectDornInt::EstimateYaw(int32_t& yaw90) {
  std::array<int32_t, kFaceTemplates> m;
  TemplateSimilarities(m);
  const int16_t* net = yaw_.yawNet.data();
  constexpr int32_t kHidden = 9;
  std::array<int32_t, kHidden> h{};
  for (int32_t j = 0; j < kHidden; ++j) {
    const int16_t* unit = net + j * (kFaceTemplates + 1);
    int32_t sum = 0;
    for (size_t k = 0; k < kFaceTemplates; ++k) sum += unit[k] * m[k];
    // The inputs carry a factor of 1024, so the threshold is multiplied by it before the shift
    // removes it from both.
    h[static_cast<size_t>(j)] = BipolarSigmoid((sum - unit[kFaceTemplates] * 1024) >> 10);
  }
  std::array<int32_t, kViewCount> o{};
  const int16_t* outputs = net + kHidden * (kFaceTemplates + 1);
  for (int32_t i = 0; i < kViewCount; ++i) {
    const int16_t* unit = outputs + i * (kHidden + 1);
    int32_t sum = 0;
    for (int32_t j = 0; j < kHidden; ++j) sum += unit[j] * h[static_cast<size_t>(j)];
    o[static_cast<size_t>(i)] = BipolarSigmoid((sum - unit[kHidden] * 1024) >> 10);
  }
  return YawFromViewOutputs(o, yaw90);
}

int32_t CDetectDornInt::EvaluateView(int32_t view) {
  int32_t output = 0;
  // Pointer and level must agree, because TestWindowNet picks the evaluator by the same level and
  // the weight layouts differ.
  const int16_t* net = vectorLevel == 2 ? nets_.Sse2(view) : vectorLevel == 4 ? nets_.Level4(view) : nets_.Plain(view);
  TestWindowNet(vectorLevel, net, *patch_, output);
  return output;
}

// Cheap test with box contrasts on the pose filter's integral images, run before the networks.
// Returns 1 for a pass, -1 for a rejected window and 0 where it cannot be evaluated; TestWindow
// stops on the last two. PrepareImage, quickScale and quickAreaFactor must be set for the current
// size, as SearchRegion does.
int32_t CDetectDornInt::QuickFaceCheck(int32_t x, int32_t y) {
  CRivetFacePoseFilter& pf = *poseFilter_;
  const int32_t r = pf.ReductionFactor();
  const int64_t X = int64_t{x} * 1024 / r, Y = int64_t{y} * 1024 / r;
  ++pf.windowsTested;
  const int32_t q = pf.quickScale;
  const int64_t W = pf.ReducedWidth(), H = pf.ReducedHeight();
  if (X < 1 || Y < 1 || q <= 0) return 0;
  const int64_t n = (int64_t{22} * q) >> 10;
  if (n < 2 || X + n >= W || Y + n >= H) return 0;
  const uint32_t* I = pf.Sums();
  const uint64_t* I2 = pf.Squares();
  const auto at = [&](const auto* image, int64_t cx, int64_t cy) { return image[(Y + cy) * W + X + cx]; };
  const auto box = [&](const auto* image, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return at(image, x1, y1) - at(image, x0, y1) - at(image, x1, y0) + at(image, x0, y0);
  };
  const int64_t norm =
      QuickWindowNorm(n, box(I, 0, 0, n - 1, n - 1), static_cast<int64_t>(box(I2, 0, 0, n - 1, n - 1)));
  // The norm is about 1024 / standard deviation, so this rejects flat windows (0) and also
  // deviations above roughly 73.
  if (norm < 14) return -1;
  const auto u = [&](int64_t v) { return (v * q) >> 10; };
  const int64_t area = pf.quickAreaFactor;
  const auto value = [&](int64_t t, int k, size_t table) {
    // The clamp keeps the table index in 0..63: -1024 gives bin 0, 0 gives bin 32 and 1023 gives
    // bin 63.
    const int64_t scaled = std::clamp<int64_t>((((t * norm) >> k) * area) >> 10, -1024, 1023);
    return int32_t{yaw_.quickCheck[table][static_cast<size_t>((scaled + 1024) >> 5)]};
  };
  const auto sum = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return static_cast<int64_t>(static_cast<int32_t>(box(I, x0, y0, x1, y1)));
  };
  // Three boxes side by side: left + right - 2 x middle; middle at column c
  // of width wd, rows r - h..r.
  const auto sideBySide = [&](int64_t c, int64_t wd, int64_t r, int64_t h) {
    // The outer boxes reuse w instead of scaling their own edges, so the three widths stay equal:
    // at q = 1400, u(8) + u(4) is 15, but u(12) would be 16.
    const int64_t x0 = u(c), w = u(wd), y1 = u(r), y0 = u(r) - u(h);
    return sum(x0 - w, y0, x0, y1) + sum(x0 + w, y0, x0 + 2 * w, y1) - 2 * sum(x0, y0, x0 + w, y1);
  };
  // Two boxes stacked: columns c - wd..c, rows r0 - h..r0 (top) and r0..r0 + h2.
  const auto stacked = [&](int64_t c, int64_t wd, int64_t topStart, int64_t split, int64_t bottomEnd) {
    const int64_t x1 = u(c), x0 = u(c) - u(wd);
    return sum(x0, topStart, x1, split) - sum(x0, split, x1, bottomEnd);
  };
  const int32_t a = value(sideBySide(8, 4, 5, 4), 7, 0);
  const int32_t f1 = a;
  if (f1 < -1600) return -1;
  const int32_t f2 = f1 + value(stacked(17, 16, u(7) - u(4), u(7), u(7) + u(4)), 8, 1);
  if (f2 < -819) return -1;
  const int32_t c1 = value(sideBySide(9, 2, 6, 4), 6, 2);
  const int32_t c2 = value(stacked(14, 4, u(0), u(2), u(2) + u(2)), 5, 3);
  const int32_t f3 = c1 + c2;
  // With f2 = -800, an f3 of -1000 gives 36000 + 33000 = 69000 and rejects, while -900 gives 65700
  // and goes on.
  if (-45 * f2 - 33 * f3 > 68074) return -1;
  const int32_t d1 = value(stacked(11, 2, u(0), u(8), u(8) + u(8)), 6, 4);
  const int32_t d2 = value(stacked(18, 16, u(7) - u(4), u(7), u(7) + u(4)), 8, 5);
  const int32_t d3 = value(sideBySide(9, 2, 11, 8), 7, 6);
  const int64_t d4x1 = u(16), d4x0 = u(16) - u(2), r1 = u(2), r2 = u(2) + u(2), r3 = u(2) + u(2) + u(2);
  const int32_t d4 =
      value(sum(d4x0, u(0), d4x1, r1) + sum(d4x0, r2, d4x1, r3) - 2 * sum(d4x0, r1, d4x1, r2), 5, 7);
  const int32_t f4 = d1 + d2 + d3 + d4;
  return (-25 * f3 - 32 * f4 - 29 * f2) < 57584 ? 1 : -1;
}

// Scores the window at (x, y) of the reduced image and fills record.pose. The result is -1 when
// the quick check refuses it, and 0 outside the image, outside the yaw limits or for a negative
// network output. scale serves to bring x and y back to region coordinates for the quick check.
int32_t CDetectDornInt::TestWindow(PositionDorn& record, int32_t x, int32_t y, int32_t scale) {
  record.pose.Reset();
  if (usePoseFilterCandidates == 1 && yawDisabled == 1 &&
      QuickFaceCheck(static_cast<int32_t>((int64_t{x} * scale) >> 10), static_cast<int32_t>((int64_t{y} * scale) >> 10)) <= 0)
    return -1;
  if (x < 0 || y < 0 || x + kWindow > reducedWidth_ || y + kWindow > reducedHeight_) return 0;
  for (int32_t r = 0; r < kWindow; ++r)
    for (int32_t c = 0; c < kWindow; ++c)
      patch_->values[kWindow * r + c] = reduced_[static_cast<size_t>(y + r) * static_cast<size_t>(reducedWidth_) +
                                                 static_cast<size_t>(x + c)];
  RemoveLightingPlane(*patch_, vectorLevel);
  EqualizePatch(*patch_, vectorLevel);
  int32_t yaw90 = 90, confidence = kFrontalConfidence;
  if (yawDisabled != 1) confidence = EstimateYaw(yaw90);
  record.pose.yaw = yaw90;
  // maxYaw90 is the lower bound and minYaw90 the upper one, since yaw90 is 90 minus the signed yaw
  // and so runs the other way.
  if (yaw90 < maxYaw90 || yaw90 > minYaw90 || confidence < yawConfidenceThreshold) return 0;
  selectedView = ViewByYaw(yaw90);
  ++windowsTested;
  const int32_t o = EvaluateView(selectedView);
  return o >= 0 ? (confidence * o) >> 10 : 0;
}

// Scores a ready 400-byte window with the network of the given yaw, without yaw estimation or
// confidence scaling. It overwrites patch_; a yaw outside 0..180 is treated as 90.
int32_t CDetectDornInt::CheckWindow(const uint8_t* window, int32_t yaw90) {
  for (int32_t i = 0; i < kWindow * kWindow; ++i) patch_->values[i] = window[i];
  RemoveLightingPlane(*patch_, vectorLevel);
  EqualizePatch(*patch_, vectorLevel);
  const int32_t o = EvaluateView(ViewByYaw(yaw90 < 0 || yaw90 > 180 ? 90 : yaw90));
  return o >= 0 ? o : 0;
}

// Rectangle and yaw become weighted means, findingScore the larger of the two, and scoreSum the
// total weight, so later joins count the entry by what it has gathered.
void CDetectDornInt::Absorb(PositionDorn& into, const PositionDorn& from, int32_t w1, int32_t w2) const {
  into.findingScore = std::max(into.findingScore, from.findingScore);
  into.pose.yaw = Mean(into.pose.yaw, from.pose.yaw, w1, w2);
  into.rect.left = Mean(into.rect.left, from.rect.left, w1, w2);
  into.rect.top = Mean(into.rect.top, from.rect.top, w1, w2);
  into.rect.right = Mean(into.rect.right, from.rect.right, w1, w2);
  into.rect.bottom = Mean(into.rect.bottom, from.rect.bottom, w1, w2);
  into.scoreSum = Saturate32(int64_t{w1} + w2);
}

// Joins near detections until a full pass finds no pair, since an averaged rectangle can come
// close to an entry it was already compared with. A join shortens the list by one, so the loop
// ends. The survivors are sorted by scoreSum, with findingScore breaking ties.
int32_t CDetectDornInt::MergeDetections() {
  for (bool merged = true; merged;) {
    merged = false;
    for (int32_t a = 0; a < detectionCount; ++a) {
      for (int32_t b = a + 1; b < detectionCount;) {
        PositionDorn& da = detections[static_cast<size_t>(a)];
        const PositionDorn& db = detections[static_cast<size_t>(b)];
        if (RectDistance(da.rect, db.rect) < kSameFace && SameView(da, db)) {
          Absorb(da, db, da.scoreSum, db.scoreSum);
          // The tail moves down one place, so b stays put to compare the entry that has just
          // arrived there.
          std::copy(detections.begin() + b + 1, detections.begin() + detectionCount, detections.begin() + b);
          --detectionCount;
          merged = true;
        } else {
          ++b;
        }
      }
    }
  }
  for (int32_t i = 0; i < detectionCount; ++i)
    for (int32_t j = i + 1; j < detectionCount; ++j) {
      const PositionDorn& di = detections[static_cast<size_t>(i)];
      const PositionDorn& dj = detections[static_cast<size_t>(j)];
      if (dj.scoreSum > di.scoreSum || (dj.scoreSum == di.scoreSum && dj.findingScore > di.findingScore))
        std::swap(detections[static_cast<size_t>(i)], detections[static_cast<size_t>(j)]);
    }
  return detectionCount;
}

// Scans one face size. f is image pixels per reduced pixel in Q10: for a face of 40 pixels it is
// 2048, and the 20-pixel window covers 40 image pixels. The returned change in detectionCount can
// be negative when merging joins entries of earlier sizes.
int32_t CDetectDornInt::ScanScale(const uint8_t* image, int32_t width, int32_t height, int32_t f) {
  const int32_t before = detectionCount;
  reducedWidth_ = static_cast<int32_t>((int64_t{region.right} - region.left) * 1024 / f);
  reducedHeight_ = static_cast<int32_t>((int64_t{region.bottom} - region.top) * 1024 / f);
  const size_t needed = static_cast<size_t>(reducedWidth_) * static_cast<size_t>(reducedHeight_);
  // The buffer grows but does not shrink, so its size says nothing about the current scale; rows
  // are addressed by reducedWidth_.
  if (needed > reduced_.size()) reduced_.resize(needed);
  ResampleRect(image, width, region, reduced_.data(), reducedWidth_, reducedHeight_);
  const int32_t win = static_cast<int32_t>((int64_t{kWindow} * f) >> 10);
  AppendHistory(sizeHistory, {region.left, region.top, region.left + win, region.top + win});
  const int32_t limit = generalFaceSearch ? kDetectionCapacity : 3;
  if (reducedHeight_ < kWindow) return MergeDetections() - before;
  const auto imageX = [&](int32_t x) { return static_cast<int32_t>((int64_t{x} * f) >> 10) + region.left; };
  const auto imageY = [&](int32_t y) { return static_cast<int32_t>((int64_t{y} * f) >> 10) + region.top; };
  const int32_t stepx = std::max(1, stepX), stepy = std::max(1, stepY);
  PositionDorn candidate, neighbour;
  for (int32_t y = 0; y <= reducedHeight_ - kWindow; y += stepy) {
    for (int32_t x = 0; x <= reducedWidth_ - kWindow; x += stepx) {
      if (mask) {
        const int64_t mx = imageX(x) + win / 2, my = imageY(y) + win / 2;
        if (mx < 0 || my < 0 || mx >= width || my >= height || mask[my * width + mx] == 0) continue;
      }
      candidate.Reset();
      int32_t score = TestWindow(candidate, x, y, f);
      if (score <= detectionThreshold) continue;
      int32_t bx = x, by = y;
      score = RefineAtNeighbours(candidate, neighbour, bx, by, score, f);
      candidate.findingScore = score;
      candidate.rect = {imageX(bx), imageY(by), imageX(bx) + win, imageY(by) + win};
      AppendRawWindow(candidate);
      AddDetection(candidate, score, limit);
    }
  }
  return MergeDetections() - before;
}

// Retries one pixel to each side of the hit and keeps the best. An axis with step 1 is left out
// because the scan visits those positions itself. The probes stay centred on the original x and y
// even after a better one is found.
int32_t CDetectDornInt::RefineAtNeighbours(PositionDorn& candidate, PositionDorn& neighbour, int32_t& bx,
                                           int32_t& by, int32_t score, int32_t f) {
  const int32_t x = bx, y = by;
  const auto tryAt = [&](int32_t nx, int32_t ny) {
    neighbour.Reset();
    const int32_t s = TestWindow(neighbour, nx, ny, f);
    if (s > score) score = s, candidate = neighbour, bx = nx, by = ny;
  };
  if (stepY > 1) {
    if (y - 1 >= 0 && y - 1 <= reducedHeight_ - 21) tryAt(x, y - 1);
    if (y + 1 <= reducedHeight_ - 21) tryAt(x, y + 1);
  }
  if (stepX > 1) {
    if (x - 1 >= 0 && x - 1 <= reducedWidth_ - 21) tryAt(x - 1, y);
    if (x + 1 <= reducedWidth_ - 21) tryAt(x + 1, y);
  }
  return score;
}

// Joins the candidate to a near detection with a similar view, trying the lowest-ranked first, or
// stores it as a new one. A full list gives up its last entry when the score beats that entry's
// findingScore.
void CDetectDornInt::AddDetection(PositionDorn& candidate, int32_t score, int32_t limit) {
  bool absorbed = false;
  for (int32_t i = detectionCount - 1; i >= 0 && !absorbed; --i) {
    PositionDorn& d = detections[static_cast<size_t>(i)];
    if (RectDistance(d.rect, candidate.rect) < kSameFace && SameView(d, candidate)) {
      Absorb(d, candidate, d.scoreSum, score);
      absorbed = true;
    }
  }
  if (!absorbed) {
    candidate.scoreSum = 0;
    if (detectionCount < limit)
      detections[static_cast<size_t>(detectionCount++)] = candidate;
    else if (detectionCount > 0 && score > detections[static_cast<size_t>(detectionCount - 1)].findingScore)
      detections[static_cast<size_t>(detectionCount - 1)] = candidate;
  }
  // One backward pass restores the order because a single entry has changed: it rises past weaker
  // ones until it fits.
  for (int32_t i = detectionCount - 2; i >= 0; --i) {
    const PositionDorn& a = detections[static_cast<size_t>(i)];
    const PositionDorn& b = detections[static_cast<size_t>(i + 1)];
    if (a.scoreSum < b.scoreSum || (a.scoreSum == b.scoreSum && a.findingScore < b.findingScore))
      std::swap(detections[static_cast<size_t>(i)], detections[static_cast<size_t>(i + 1)]);
  }
}

// Runs a search and leaves the result in detections. With the filter enabled and yaw estimation
// on, the filter does the whole search and its faces are copied. Otherwise the networks scan from
// largest down to smallest, behind the quick check if the filter is enabled. A null image or an
// empty region gives 0.
int32_t CDetectDornInt::SearchRegion(const FinderRect& requested, const uint8_t* image, int32_t width,
                                     int32_t height, int32_t smallest, int32_t largest) {
  detectionCount = 0;
  windowsTested = 0;
  if (image == nullptr || width <= 0 || height <= 0) return 0;
  region = ClipToImage(requested, width, height);
  AppendHistory(regionHistory, region);
  if (region.right <= region.left || region.bottom <= region.top) return 0;
  CRivetFacePoseFilter& pf = *poseFilter_;
  if (usePoseFilterCandidates == 1 && yawDisabled == 0) {
    const int32_t c1 = YawClass(maxYaw90), c2 = YawClass(minYaw90);
    uint16_t leaves = 0;
    // A yaw class owns three neighbouring leaf bits: limits of 35 and 145 give classes 1 to 3,
    // bits 3..11 and the mask 0x0FF8.
    for (int32_t bit = 3 * c1; bit <= 3 * c2 + 2; ++bit) leaves = static_cast<uint16_t>(leaves | (1u << bit));
    pf.leafMask = leaves;
    pf.FindFaces(smallest, region, image, width, height, largest);
    for (const PoseDetection& face : pf.Faces()) {
      if (detectionCount >= kDetectionCapacity) break;
      PositionDorn& d = detections[static_cast<size_t>(detectionCount++)];
      d.Reset();
      d.rect = face.Rect();
      d.findingScore = d.scoreSum = face.score;
      PoseFromLeafScores(face.leafScores, d.pose);
      // Turns the filter's yaw of 90..-90 into the 0..180 scale used here; -45 becomes 135.
      d.pose.yaw = 90 - d.pose.yaw;
    }
    sizeHistory.assign(pf.ScaleHistory().begin(),
                       pf.ScaleHistory().begin() + std::min<size_t>(pf.ScaleHistory().size(), kHistoryCapacity));
    // The best raw detections by score, when there are more than fit.
    std::vector<PoseDetection> raw = pf.RawDetections();
    if (raw.size() > kRawWindowCapacity) {
      std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
      raw.resize(kRawWindowCapacity);
    }
    rawWindows.clear();
    for (const PoseDetection& r : raw) {
      PositionDorn p;
      p.rect = r.Rect();
      p.findingScore = r.score;
      rawWindows.push_back(p);
    }
    return detectionCount;
  }
  const bool preFilter = usePoseFilterCandidates == 1 && yawDisabled == 1;
  if (preFilter) {
    // 0x0080 is leaf 7, zero yaw and zero roll. The base of 22 matches the 22-unit window of
    // QuickFaceCheck.
    pf.leafMask = 0x0080;
    pf.PrepareImage(region, image, width, height, smallest, true);
  }
  // Sizes just below smallest are still scanned when nearer than half a step: with smallest 40 and
  // scaleFactor 891 the step is 6 and halfStep 3, so 38 is scanned and 37 ends the loop.
  const int32_t halfStep = (smallest - static_cast<int32_t>((int64_t{smallest} * scaleFactor) >> 10)) >> 1;
  // Near 1024 the rounded step keeps the size; every step shrinks it by at
  // least one pixel so that the series ends.
  const auto next = [&](int32_t s) { return std::min(s - 1, static_cast<int32_t>((int64_t{s} * scaleFactor + 512) >> 10)); };
  for (int32_t s = largest;; s = next(s)) {
    if (s < smallest && smallest - s >= halfStep) break;
    if (s < 15) break;
    if (preFilter) {
      const int32_t base = static_cast<int32_t>((int64_t{pf.ReductionFactor()} * 22) >> 10);
      // With smallest 44 the reduction is 2048 and base 44; a face of 88 gets quickScale 2048 and
      // quickAreaFactor 256, which offsets its fourfold box area.
      pf.quickScale = base > 0 ? static_cast<int32_t>(int64_t{s} * 1024 / base) : 0;
      const int64_t square = int64_t{pf.quickScale} * pf.quickScale;
      pf.quickAreaFactor = square > 0 ? static_cast<int32_t>((int64_t{1} << 30) / square) : 0;
    }
    ScanScale(image, width, height, Saturate32(int64_t{s} * 1024 / 20));
  }
  return detectionCount;
}

}  // namespace Calder
