/*
 * Finds faces by sweeping square windows over an image, coarse sizes and positions first, and
 * refining only where something scores. Run plans up to eight levels; each Sweep scans its sizes
 * with the coarse scorers, and passing windows gather in clusters. ConfirmClusters then searches
 * finely around each cluster's best window, checks the cluster and moves it to the results if its
 * confidence reaches the threshold. Later scans jump over areas already in the results, and
 * further levels stop once enough distinct results exist. The scorers hold the region and size set
 * last, so Prepare and SetFactors must come before scoring.
 */
#include "face/progressive/ProgressiveSearcher.h"

#include <algorithm>
#include <cstdlib>

#include "face/finding/FinderGeometry.h"

namespace Calder {
namespace {

constexpr int32_t kMethodFull = 100;
constexpr int32_t kSmallestWindow = 15;

// Multiplies by a factor with 10 fraction bits, rounding down: 922 stands for about 0.9, so 100
// becomes 90.
int32_t Shr10(int64_t v, int64_t factor) { return static_cast<int32_t>((v * factor) >> 10); }

FinderRect Clamp(const FinderRect& r, int32_t width, int32_t height) {
  return {std::clamp(r.left, 0, width), std::clamp(r.top, 0, height), std::clamp(r.right, 0, width),
          std::clamp(r.bottom, 0, height)};
}

FinderRect Grow(const FinderRect& r, int64_t by) {
  const auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {c(r.left - by), c(r.top - by), c(r.right + by), c(r.bottom + by)};
}

bool SameRect(const FinderRect& a, const FinderRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window belongs to a cluster when its rectangle is near the cluster's mean rectangle and the
// yaws differ by 45 at most.
bool Joins(const PositionDorn& w, const PositionDorn& summary) {
  return RectDistance(w.rect, summary.rect) < 1024 && std::abs(int64_t{w.pose.yaw} - summary.pose.yaw) <= 45;
}

// Appends unless an equal rectangle is there; stops at `capacity`.
void AddHistory(std::vector<FinderRect>& history, const FinderRect& r, size_t capacity) {
  if (history.size() >= capacity) return;
  for (const FinderRect& h : history)
    if (SameRect(h, r)) return;
  history.push_back(r);
}

int32_t Positive(int32_t v) { return std::max(v, 0); }

// Orders the first `count` results by finding score, highest first, and
// removes each that overlaps an earlier one by more than half of the smaller
// area; returns the count left.
int32_t OrderAndSuppress(std::array<PositionDorn, kProgressiveResults>& results, int32_t count) {
  // The exchange sort must be complete before the suppression, since a result is removed in favour
  // of an earlier, higher one.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      if (results[static_cast<size_t>(j)].findingScore > results[static_cast<size_t>(i)].findingScore)
        std::swap(results[static_cast<size_t>(i)], results[static_cast<size_t>(j)]);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count;) {
      if (RectOverlap(results[static_cast<size_t>(j)].rect, results[static_cast<size_t>(i)].rect) > 512) {
        // The next result slides into place j, so j stays where it is.
        std::move(results.begin() + j + 1, results.begin() + count, results.begin() + j);
        --count;
      } else {
        ++j;
      }
    }
  return count;
}

}  // namespace

void ProgressiveCluster::Clear() {
  count = 0;
  summary.Reset();
  best.Reset();
  changed = bestChanged = 0;
  weightSum = 0;
}

// Returns false and changes nothing when the window is already a member, or when the cluster is
// full and the window does not beat its weakest member. On success it raises the flags that
// ConfirmClusters reads and clears.
bool ProgressiveCluster::Add(const PositionDorn& w) {
  for (int32_t i = 0; i < count; ++i) {
    const PositionDorn& m = members[static_cast<size_t>(i)];
    if (SameRect(m.rect, w.rect) && m.pose.first == w.pose.first && m.pose.yaw == w.pose.yaw &&
        m.pose.roll == w.pose.roll)
      return false;
  }
  if (count < kProgressiveMembers) {
    members[static_cast<size_t>(count++)] = w;
  } else {
    size_t lowest = 0;
    for (size_t i = 1; i < members.size(); ++i)
      if (members[i].findingScore < members[lowest].findingScore) lowest = i;
    if (w.findingScore <= members[lowest].findingScore) return false;
    members[lowest] = w;
  }
  changed = 1;
  // Only a strictly higher score replaces the best, so a tie does not start another fine search.
  if (w.findingScore > best.findingScore) {
    best = w;
    bestChanged = 1;
  }
  UpdateSummary();
  return true;
}

// Rebuilds the summary from all members. Rectangle and pose are means weighted by finding score:
// left edges 100 and 130 with scores 1000 and 2000 give 360000 / 3000 = 120. The finding score and
// the landmark scores are sums instead, so a reader who wants a mean must divide by count.
void ProgressiveCluster::UpdateSummary() {
  // Weighted means in 64 bits.
  int64_t weights = 0, l = 0, t = 0, r = 0, b = 0, first = 0, yaw = 0, roll = 0;
  std::array<int64_t, kLandmarkCount> scores{};
  for (int32_t i = 0; i < count; ++i) {
    const PositionDorn& m = members[static_cast<size_t>(i)];
    const int64_t wt = m.findingScore;
    weights += wt;
    l += wt * m.rect.left, t += wt * m.rect.top, r += wt * m.rect.right, b += wt * m.rect.bottom;
    first += wt * m.pose.first, yaw += wt * m.pose.yaw, roll += wt * m.pose.roll;
    for (size_t k = 0; k < scores.size(); ++k) scores[k] += m.landmarkScores[k];
  }
  weightSum = weights;
  // Keeps the divisions valid when the scores add up to 0.
  const int64_t d = weights != 0 ? weights : 1;
  const auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  summary.rect = {c(l / d), c(t / d), c(r / d), c(b / d)};
  summary.pose.first = c(first / d);
  summary.pose.yaw = c(yaw / d);
  summary.pose.roll = c(roll / d);
  summary.findingScore = c(weights);
  for (size_t k = 0; k < scores.size(); ++k) summary.landmarkScores[k] = c(scores[k]);
}

// The coarse and fine scorers use the same tables but different pose checks. In each fine pair,
// index 0 works on the image and index 1 on its mirrored copy.
ProgressiveSearcher::ProgressiveSearcher(const FinderTableSet& tables, int32_t vectorLevel)
    : clusters(kProgressiveClusters),
      tables_(tables),
      vectorLevel_(vectorLevel),
      coarseView_(tables.nets),
      coarseNested_(tables.nested),
      coarsePose_(tables.tree),
      fineNested_{NestedCascadeScorer(tables.nested), NestedCascadeScorer(tables.nested)},
      finePose_{PoseTreeScorer(tables.tree), PoseTreeScorer(tables.tree)},
      fineView_{ViewNetScorer(tables.nets), ViewNetScorer(tables.nets)} {
  coarsePose_.linearCheckMode = 1;
  coarsePose_.patchRetest = 0;
  for (PoseTreeScorer& p : finePose_) {
    p.linearCheckMode = 0;
    p.patchRetest = 1;
  }
  coarseView_.simdLevel = vectorLevel;
  for (ViewNetScorer& v : fineView_) v.simdLevel = vectorLevel;
  rawWindows.reserve(100);
}

// Lists window sides from largest to smallest, each about 0.9 of the one before and rounded to
// nearest. A last size just below `smallest` is kept if it is off by less than half a step. For
// 100 to 120, g is 5 and the sizes are 120, 108 and 97.
std::vector<int32_t> ProgressiveSearcher::SweepSizes(int32_t smallest, int32_t largest) {
  std::vector<int32_t> sizes;
  const int32_t g = (smallest - Shr10(smallest, 922)) >> 1;
  // The floor of 15 also makes sure the loop ends, because rounding to nearest would leave a size
  // of 5 unchanged.
  for (int32_t size = largest; size >= kSmallestWindow && (size >= smallest || smallest - size < g);) {
    sizes.push_back(size);
    const int64_t p = int64_t{size} * 922;
    size = static_cast<int32_t>((p & 512) ? (p + 512) >> 10 : p >> 10);
  }
  return sizes;
}

// Pixel x of a row lands at width_ - 1 - x, so a rectangle from left to right becomes width_ -
// right to width_ - left. The fine searches use this rule for their mirrored regions and windows.
void ProgressiveSearcher::Mirror(const uint8_t* image) {
  mirror_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* row = image + static_cast<size_t>(y) * width_;
    uint8_t* out = mirror_.data() + static_cast<size_t>(y) * width_;
    for (int32_t x = 0; x < width_; ++x) out[x] = row[width_ - 1 - x];
  }
}

// Sets the region that Scan walks and that ScoreWindow measures positions from. The region given
// to Sweep only goes into the history, so both calls must get the same one.
void ProgressiveSearcher::PrepareCoarse(const FinderRect& region, int32_t size) {
  region_ = region;
  coarseNested_.Prepare(region, image_, width_, height_, size);
  coarsePose_.Prepare(region, image_, width_, height_, size);
}

// Clears the results of the previous call, then searches level by level and returns the number of
// results, or 0 without an image. The first level runs whatever `levels` says. The image must stay
// valid for the whole call, since the scorers read it through image_.
int32_t ProgressiveSearcher::Run(const uint8_t* image, int32_t width, int32_t height, int32_t levels,
                                 int32_t wanted) {
  resultCount = 0;
  for (ProgressiveCluster& c : clusters) c.Clear();
  clusterCount = 0;
  rawWindows.clear();
  regionHistory.clear();
  sizeHistory.clear();
  windowsScored = 0;
  if (image == nullptr || width < 1 || height < 1) return 0;
  image_ = image;
  width_ = width;
  height_ = height;
  Mirror(image);

  const int32_t m = std::min(width, height);
  const FinderRect r0{0, 0, width, height};
  // Window sizes are fractions of the shorter side in 1024ths. For a 640 x 480 image the first
  // sweep goes from 425 down to about 226, on a copy prepared for size 40.
  const auto s = [](int32_t side, int32_t f) { return Shr10(side, f); };
  PrepareCoarse(r0, s(m, 87));
  Sweep(r0, s(m, 483), s(m, 908), 1, kMethodFull);

  // The inner three quarters and the inner half of the image, searched for smaller faces at levels
  // 5 and 6. At 640 x 480, r1 runs from (80, 60) to (560, 420).
  const FinderRect r1{width >> 3, height >> 3, width - (width >> 3), height - (height >> 3)};
  const int32_t m1 = std::min(r1.right - r1.left, r1.bottom - r1.top);
  const FinderRect r2{width >> 2, height >> 2, width - (width >> 2), height - (height >> 2)};
  const int32_t m2 = std::min(r2.right - r2.left, r2.bottom - r2.top);
  const auto more = [&](int32_t level) { return RunsLevel(level, levels, wanted); };
  if (more(2)) {
    // The second sweep starts about half a size step lower, so its sizes fall between those of the
    // first.
    Sweep(r0, s(m, 229), s(m, 459), 2, 100);
    Sweep(r0, s(m, 217), s(m, 434), 2, 100);
  }
  if (more(3)) {
    Sweep(r0, s(m, 97), s(m, 206), 2, 100);
    Sweep(r0, s(m, 92), s(m, 195), 2, 100);
  }
  // Repeats the sizes of the first level on a different grid and with method 400, which omits the
  // quick four-stage test and so lets windows through on the strength of the other scorers.
  if (more(4)) Sweep(r0, s(m, 483), s(m, 908), 2, 400);
  if (more(5)) {
    PrepareCoarse(r1, s(m1, 70));
    Sweep(r1, s(m1, 84), s(m1, 160), 2, 100);
    Sweep(r1, s(m1, 79), s(m1, 152), 2, 100);
  }
  if (more(6)) {
    PrepareCoarse(r2, s(m2, 48));
    Sweep(r2, s(m2, 54), s(m2, 112), 2, 100);
    Sweep(r2, s(m2, 53), s(m2, 106), 2, 100);
  }
  if (more(7)) {
    // Levels 5 and 6 may have moved the coarse scorers to an inner region, so the whole image must
    // be prepared again before levels 7 and 8.
    PrepareCoarse(r0, s(m, 87));
    Sweep(r0, s(m, 229), s(m, 459), 2, 400);
    Sweep(r0, s(m, 217), s(m, 434), 2, 400);
  }
  if (more(8)) {
    Sweep(r0, s(m, 97), s(m, 206), 2, 400);
    Sweep(r0, s(m, 92), s(m, 195), 2, 400);
  }

  // Overlapping results are kept until here, and the mirrored copy can go because no fine search
  // runs after the last sweep.
  OrderAndSuppressResults();
  mirror_.clear();
  mirror_.shrink_to_fit();
  return resultCount;
}

void ProgressiveSearcher::OrderAndSuppressResults() {
  resultCount = OrderAndSuppress(results, resultCount);
}

bool ProgressiveSearcher::RunsLevel(int32_t level, int32_t levels, int32_t wanted) const {
  // Overlapping results of one face count once, as the final suppression
  // leaves them.
  return levels > level - 1 && DistinctResultCount() < wanted;
}

int32_t ProgressiveSearcher::DistinctResultCount() const {
  // The count works on a copy, so the results keep their order and their overlapping entries for
  // the scans still to come.
  std::array<PositionDorn, kProgressiveResults> copy = results;
  return OrderAndSuppress(copy, resultCount);
}

// Scans every size before confirming anything, so windows of neighbouring sizes can meet in one
// cluster first. Two passes use a step of a quarter of the side on two offset grids; a single pass
// uses a sixth.
void ProgressiveSearcher::Sweep(const FinderRect& region, int32_t smallest, int32_t largest, int32_t passes,
                                int32_t method) {
  AddHistory(regionHistory, region, kRegionHistory);
  sweepPassed_ = false;
  for (const int32_t size : SweepSizes(smallest, largest)) {
    // A size is stored as a square at the region's corner, so the same size in another region
    // counts as a new entry.
    AddHistory(sizeHistory, {region.left, region.top, region.left + size, region.top + size}, kSizeHistory);
    if (passes == 2) {
      const int32_t step = std::max(size >> 2, 1);
      Scan(size, step, step, false, method);
      Scan(size, step, step, true, method);
    } else {
      const int32_t step = std::max(size / 6, 1);
      Scan(size, step, step, false, method);
    }
  }
  if (sweepPassed_) ConfirmClusters();
}

// Scores the windows of one size over region_, with odd rows moved by half a step to form a
// staggered grid. The factors must be set first, because they depend on both this size and the
// reduction of the prepared copy.
void ProgressiveSearcher::Scan(int32_t size, int32_t stepX, int32_t stepY, bool shifted, int32_t method) {
  coarseNested_.SetFactors(FactorsOfSide(size, coarseNested_.Reduction(), kNestedBase));
  coarsePose_.SetFactors(FactorsOfSide(size, coarsePose_.Reduction(), kPoseTreeBase));
  int64_t startX = int64_t{region_.left} + 1, startY = int64_t{region_.top} + 1;
  if (shifted) {
    // With steps of 1 the plain grid already covers every position, and half a step would be 0.
    if (stepX == 1 && stepY == 1) return;
    if (stepX > 1) startX += stepX >> 1;
    if (stepY > 1) startY += stepY >> 1;
  }
  const int64_t lastX = int64_t{region_.right} - size - 1, lastY = int64_t{region_.bottom} - size - 1;
  std::vector<uint8_t> jumped;
  int32_t rowIndex = 0;
  for (int64_t y = startY; y <= lastY; y += stepY, ++rowIndex) {
    // Results are added only after the sweep, so the count cannot change while this list is in
    // use.
    jumped.assign(static_cast<size_t>(resultCount), 0);
    for (int64_t x = startX + ((rowIndex & 1) ? stepX >> 1 : 0); x <= lastX;) {
      bool skipped = false;
      for (int32_t r = 0; r < resultCount; ++r) {
        const FinderRect& h = results[static_cast<size_t>(r)].rect;
        if (jumped[static_cast<size_t>(r)] || x >= h.right || x + size <= h.left || y >= h.bottom ||
            y + size <= h.top)
          continue;
        jumped[static_cast<size_t>(r)] = 1;
        // Goes on from the right edge of the found face, which may leave the regular grid. The
        // jump can also pass the last column, so the loop condition has to be tested again before
        // scoring.
        x = std::max<int64_t>(x, h.right);
        skipped = true;
        break;
      }
      if (skipped) continue;
      PositionDorn w;
      w.rect = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + size),
                static_cast<int32_t>(y + size)};
      if (ScoreWindow(w, method) > 0) {
        rawWindows.push_back(w);
        AssignToCluster(w);
        sweepPassed_ = true;
      }
      x += stepX;
    }
  }
}

// Writes the window's finding score and returns it; the caller keeps only windows above 0. An
// unknown method gives 0 and so finds nothing.
int32_t ProgressiveSearcher::ScoreWindow(PositionDorn& w, int32_t method) {
  ++windowsScored;
  const int32_t row = w.rect.top - region_.top, column = w.rect.left - region_.left;
  const bool quick = method == 100 || method == 3;
  // Four cascade stages remove most of the work for windows that fail here, before the view and
  // pose scorers run.
  if (quick && coarseNested_.Score(row, column, 4) <= 0) return w.findingScore = 0;
  switch (method) {
    case 100:
    case 101:
    case 400: {
      // Methods 100 and 101 hand out only the copy, so w.pose keeps the value it came with. Method
      // 400 passes w.pose itself to the pose scorer.
      PositionDorn copy = w;
      const int32_t s1 = coarseNested_.Score(row, column, 11);
      const int32_t s2 = Positive(coarseView_.Score(copy, image_, width_, height_));
      const int32_t s3 = coarsePose_.Score(row, column, method == 400 ? w.pose : copy.pose);
      w.landmarkScores[0] = s1;
      w.landmarkScores[1] = s2;
      w.landmarkScores[2] = s3;
      return w.findingScore = s1 + s2 + s3;
    }
    case 2: return w.findingScore = coarseView_.Score(w, image_, width_, height_);
    case 3: {
      PositionDorn square = w;
      const int32_t cx = (w.rect.left + w.rect.right) / 2, cy = (w.rect.top + w.rect.bottom) / 2;
      // Shrinks the window to 20/22 of its side about the same centre: a side of 110 gives a half
      // side of 50.
      const int32_t half = (((w.rect.right - w.rect.left) * 20) / 22) >> 1;
      square.rect = {cx - half, cy - half, cx + half, cy + half};
      return w.findingScore = coarseView_.Score(square, image_, width_, height_);
    }
    case 4: return w.findingScore = coarsePose_.Score(row, column, w.pose);
    default: return w.findingScore = 0;
  }
}

// Only the nearest cluster is tested. If its yaw is too far off, a new cluster starts, even if one
// farther away would fit. Once all clusters are taken, a window that joins none stays only in
// rawWindows.
void ProgressiveSearcher::AssignToCluster(const PositionDorn& w) {
  int32_t nearest = -1;
  int32_t distance = 0;
  for (int32_t i = 0; i < clusterCount; ++i) {
    const int32_t d = RectDistance(w.rect, clusters[static_cast<size_t>(i)].summary.rect);
    if (nearest < 0 || d < distance) nearest = i, distance = d;
  }
  if (nearest >= 0 && Joins(w, clusters[static_cast<size_t>(nearest)].summary)) {
    clusters[static_cast<size_t>(nearest)].Add(w);
    return;
  }
  if (clusterCount >= kProgressiveClusters) return;
  ProgressiveCluster& c = clusters[static_cast<size_t>(clusterCount++)];
  // The slot may still hold a cluster that was confirmed and rotated out of use.
  c.Clear();
  c.Add(w);
}

// Searches around the cluster's best window at sides from about 1.23 down to 0.7 of its own, in
// steps of 1/32 of the side. For a best window 100 wide that means sides from 123 to 70 in a
// region grown by 15 pixels.
void ProgressiveSearcher::FineSearch(ProgressiveCluster& cluster) {
  // Must be a copy, because Add can replace cluster.best while the loops run.
  const PositionDorn b = cluster.best;
  const int32_t w = b.rect.right - b.rect.left;
  const int32_t largest = Shr10(w, 1263), smallest = Shr10(w, 717);
  const FinderRect region = Clamp(Grow(b.rect, largest >> 3), width_, height_);
  const FinderRect mirrored{width_ - region.right, region.top, width_ - region.left, region.bottom};
  const uint8_t* sides[2] = {image_, mirror_.data()};
  const FinderRect regions[2] = {region, mirrored};
  for (int32_t k = 0; k < 2; ++k) {
    fineNested_[k].Prepare(regions[k], sides[k], width_, height_, smallest);
    finePose_[k].Prepare(regions[k], sides[k], width_, height_, smallest);
  }
  for (int32_t size = largest; size >= smallest && size >= kSmallestWindow; size = Shr10(size, 922)) {
    for (int32_t k = 0; k < 2; ++k) {
      fineNested_[k].SetFactors(FactorsOfSide(size, fineNested_[k].Reduction(), kNestedBase));
      finePose_[k].SetFactors(FactorsOfSide(size, finePose_[k].Reduction(), kPoseTreeBase));
    }
    const int32_t step = std::max(size >> 5, 1);
    for (int32_t y = region.top; y < region.bottom - size; y += step)
      for (int32_t x = region.left; x < region.right - size; x += step) {
        PositionDorn win;
        win.rect = {x, y, x + size, y + size};
        PositionDorn mirrorWin = win;
        mirrorWin.rect = {width_ - x - size, y, width_ - x, y + size};
        // The mirrored window starts at width_ - x - size and its region at width_ - region.right;
        // the difference is this column.
        const int32_t row = y - region.top, column = x - region.left, mirrorColumn = region.right - x - size;
        ++windowsScored;
        win.landmarkScores[0] = fineNested_[0].Score(row, column, 11);
        win.landmarkScores[1] = Positive(fineView_[0].Score(win, image_, width_, height_));
        win.landmarkScores[2] = finePose_[0].Score(row, column, win.pose);
        win.landmarkScores[4] = fineNested_[1].Score(row, mirrorColumn, 11);
        win.landmarkScores[5] = Positive(fineView_[1].Score(mirrorWin, mirror_.data(), width_, height_));
        win.landmarkScores[6] = finePose_[1].Score(row, mirrorColumn, mirrorWin.pose);
        // The mirrored scores in places 4 to 6 are recorded with the window but do not count in
        // its finding score.
        win.findingScore = win.landmarkScores[0] + win.landmarkScores[1] + win.landmarkScores[2];
        if (win.findingScore <= 0) continue;
        rawWindows.push_back(win);
        // The summary moves as windows join, so the test follows the cluster rather than the
        // starting window.
        if (Joins(win, cluster.summary)) cluster.Add(win);
      }
  }
}

// Looks for a head around a face rectangle and returns their overlap weighted by the head's
// weight, or 0 if no head is found. The area searched adds half a width at each side, a full width
// above and a quarter below, cut at the image border.
int32_t ProgressiveSearcher::HeadCheck(const FinderRect& r) {
  const int32_t w = r.right - r.left;
  const FinderRect area = Clamp({r.left - (w >> 1), r.top - w, r.right + (w >> 1), r.bottom + (w >> 2)}, width_,
                                height_);
  const int32_t aw = area.right - area.left, ah = area.bottom - area.top;
  if (aw < 1 || ah < 1) return 0;
  std::vector<uint8_t> copy(static_cast<size_t>(aw) * static_cast<size_t>(ah));
  for (int32_t y = 0; y < ah; ++y)
    std::copy_n(image_ + static_cast<size_t>(area.top + y) * width_ + area.left, aw,
                copy.begin() + static_cast<ptrdiff_t>(y) * aw);
  headFinder_.diagnostics = 1;
  headFinder_.candidateLimit = 1;
  if (headFinder_.Find((3 * w) >> 3, copy.data(), aw, ah, (5 * w) >> 3) < 1) return 0;
  FinderRect box = headFinder_.heads.headBoxes[0];
  // Lowers the head box by an eighth of its width and moves it back from the copy to image
  // coordinates before comparing.
  const int32_t down = (box.right - box.left) >> 3;
  box = {box.left + area.left, box.top + down + area.top, box.right + area.left, box.bottom + down + area.top};
  return static_cast<int32_t>((int64_t{RectOverlap(box, r)} * headFinder_.heads.headWeights[0]) >> 10);
}

// Scores a fresh grid of windows around the cluster's mean rectangle and returns a confidence from
// FineVerdict. The sizes here are half sides: a width of 100 gives 61 down to 35, with a margin g
// of 15.
int32_t ProgressiveSearcher::FineVerification(const PositionDorn& s) {
  const int32_t w = s.rect.right - s.rect.left;
  const int32_t cx = (s.rect.left + s.rect.right) / 2, cy = (s.rect.top + s.rect.bottom) / 2;
  const int32_t hs = static_cast<int32_t>((int64_t{w} * 1263) >> 11);
  const int32_t hm = static_cast<int32_t>((int64_t{w} * 717) >> 11);
  const int32_t g = static_cast<int32_t>((int64_t{w} * 1263) >> 13);
  const FinderRect a = Clamp(Grow(s.rect, g), width_, height_);
  const uint8_t* sides[2] = {image_, mirror_.data()};
  const auto square = [&](int32_t base) {
    // The nested and pose windows are 22/20 and 24/20 of the face window, so their regions grow
    // alike. For base 22, width 100 and margin 15 the half side is 16 + 55 = 71.
    const int32_t half = (base * g / 20) + ((base * w / 20) / 2);
    return Clamp({cx - half, cy - half, cx + half, cy + half}, width_, height_);
  };
  const auto mirrorOf = [&](const FinderRect& r) { return FinderRect{width_ - r.right, r.top, width_ - r.left, r.bottom}; };
  const FinderRect nestedRegion = square(22), poseRegion = square(24);
  const FinderRect nestedRegions[2] = {nestedRegion, mirrorOf(nestedRegion)};
  const FinderRect poseRegions[2] = {poseRegion, mirrorOf(poseRegion)};
  for (int32_t k = 0; k < 2; ++k) {
    // The fine scorers still hold the regions of the last FineSearch and must be prepared anew,
    // for the smallest window of the loop below.
    fineNested_[k].Prepare(nestedRegions[k], sides[k], width_, height_, 2 * (22 * hm / 20));
    finePose_[k].Prepare(poseRegions[k], sides[k], width_, height_, 2 * (24 * hm / 20));
  }
  ProgressiveCluster local;
  local.Clear();
  for (int32_t h = hs; h >= hm && h >= 7; h = Shr10(h, 922)) ScoreFineScale(a, h, nestedRegions, poseRegions, local);
  return FineVerdict(local);
}

// Here x and y are window centres and h is half a side, so all three scorers look at squares
// around one point. In the mirror the centre is width_ - x.
void ProgressiveSearcher::ScoreFineScale(const FinderRect& a, int32_t h, const FinderRect (&nestedRegions)[2],
                                         const FinderRect (&poseRegions)[2], ProgressiveCluster& local) {
  const int32_t s22 = 22 * h / 20, s24 = 24 * h / 20;
  for (int32_t k = 0; k < 2; ++k) {
    fineNested_[k].SetFactors(FactorsOfSide(2 * s22, fineNested_[k].Reduction(), kNestedBase));
    finePose_[k].SetFactors(FactorsOfSide(2 * s24, finePose_[k].Reduction(), kPoseTreeBase));
  }
  const int32_t step = std::max(h >> 4, 1);
  for (int32_t y = a.top + h; y < a.bottom - h; y += step)
    for (int32_t x = a.left + h; x < a.right - h; x += step) {
      PositionDorn win;
      win.rect = {x - h, y - h, x + h, y + h};
      PositionDorn mirrorWin = win;
      mirrorWin.rect = {width_ - x - h, y - h, width_ - x + h, y + h};
      ++windowsScored;
      win.landmarkScores[1] = Positive(fineView_[0].Score(win, image_, width_, height_));
      win.landmarkScores[5] = Positive(fineView_[1].Score(mirrorWin, mirror_.data(), width_, height_));
      const int32_t nx = x - s22, ny = y - s22, px = x - s24, py = y - s24;
      const int32_t mx = width_ - x - s22, mpx = width_ - x - s24;
      win.landmarkScores[0] = fineNested_[0].Score(ny - nestedRegions[0].top, nx - nestedRegions[0].left, 10);
      win.landmarkScores[4] = fineNested_[1].Score(ny - nestedRegions[1].top, mx - nestedRegions[1].left, 10);
      win.landmarkScores[2] = finePose_[0].Score(py - poseRegions[0].top, px - poseRegions[0].left, win.pose);
      win.landmarkScores[6] = finePose_[1].Score(py - poseRegions[1].top, mpx - poseRegions[1].left, mirrorWin.pose);
      win.findingScore = win.landmarkScores[0] + win.landmarkScores[1] + win.landmarkScores[2];
      // Every positive window is offered without a Joins test, so count and weightSum describe the
      // whole neighbourhood.
      if (win.findingScore > 0) local.Add(win);
    }
}

// Turns the local windows into a confidence. A best score under 1000 or a mean under 742 gives 0;
// a best of at least 1940 with a mean above 922 over 17 or more windows gives 1024 at once.
// Anything between depends on the head check and is capped at 870.
int32_t ProgressiveSearcher::FineVerdict(const ProgressiveCluster& local) {
  const int64_t best = local.best.findingScore, n = local.count, weights = local.weightSum;
  if (best < 1000 || weights < 742 * n) return 0;
  if (best >= 1940 && weights > 922 * n && n >= 17) return 1024;
  int64_t f = 1024;
  const int64_t va = local.summary.landmarkScores[1], vb = local.summary.landmarkScores[5];
  const int64_t pc = local.summary.landmarkScores[2], pd = local.summary.landmarkScores[6];
  // Compares the summed scores of the image and its mirror. One-sided means a high sum against
  // exactly 0, lopsided a high sum against a low positive one, so a pair can lose 256 only once
  // and f stays at 512 or more.
  const auto oneSided = [](int64_t p, int64_t q) { return (p >= 4980 && q == 0) || (q >= 4980 && p == 0); };
  const auto lopsided = [](int64_t p, int64_t q) {
    return p > 0 && q > 0 && ((p >= 8500 && q < 850) || (p < 850 && q >= 8500));
  };
  if (oneSided(va, vb)) f = 768;
  if (oneSided(pc, pd)) f -= 256;
  if (lopsided(va, vb)) f -= 256;
  if (lopsided(pc, pd)) f -= 256;
  const int64_t head = HeadCheck(local.summary.rect);
  // With head 600, best 1400 and f 768 the steps give 820 and then 615.
  return static_cast<int32_t>(std::min<int64_t>((((head * best) >> 10) * f) >> 10, 870));
}

// When the results are full, the new one replaces the lowest, and only if it scores higher.
void ProgressiveSearcher::AppendResult(const PositionDorn& r) {
  if (resultCount < kProgressiveResults) {
    results[static_cast<size_t>(resultCount++)] = r;
    return;
  }
  size_t lowest = 0;
  for (size_t i = 1; i < results.size(); ++i)
    if (results[i].findingScore < results[lowest].findingScore) lowest = i;
  if (r.findingScore > results[lowest].findingScore) results[lowest] = r;
}

// Refines each cluster, then moves it to the results or leaves it for later sweeps. A cluster that
// falls short keeps its members but loses its flags, so it is checked again only after new windows
// change it.
void ProgressiveSearcher::ConfirmClusters() {
  for (int32_t i = 0; i < clusterCount;) {
    ProgressiveCluster& c = clusters[static_cast<size_t>(i)];
    while (c.bestChanged) {
      // Cleared before the search, because FineSearch sets it again when it finds a better window
      // and so asks for another round around that one.
      c.bestChanged = 0;
      FineSearch(c);
    }
    if (!c.changed) {
      ++i;
      continue;
    }
    c.changed = 0;
    int32_t confidence = 0;
    // The summary's finding score is a sum, so this tests for a mean below 650.
    if (c.best.findingScore < 800 || c.summary.findingScore < int64_t{650} * c.count)
      confidence = 0;
    else if (c.best.findingScore >= 1977)
      confidence = 1024;
    else
      confidence = FineVerification(c.summary);
    if (confidence < threshold) {
      ++i;
      continue;
    }
    PositionDorn r = c.summary;
    // In a result the finding score is the confidence; the cluster's summed window scores move to
    // scoreSum.
    r.findingScore = confidence;
    r.scoreSum = static_cast<int32_t>(std::clamp<int64_t>(c.weightSum, INT32_MIN, INT32_MAX));
    AppendResult(r);
    // Closes the gap and keeps the order of the others. The next cluster is now at place i, so i
    // is not advanced, and c must not be used after this point.
    std::rotate(clusters.begin() + i, clusters.begin() + i + 1, clusters.begin() + clusterCount);
    --clusterCount;
  }
}

}  // namespace Calder
