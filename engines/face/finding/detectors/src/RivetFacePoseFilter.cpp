/*
 * Finds faces in several poses by sliding a cascade tree over integral images of a reduced region.
 * FindFaces prepares the image and runs ScanScales in up to four passes; a window that TestWindow
 * scores high enough goes to RefineDetection, which gathers hits around it in a cluster, and a
 * cluster with enough confidence becomes a face. Coordinates stay in the reduced image until
 * FindFaces maps them back at the end. leafMask, linearCheckMode, patchRetest and the steps are
 * members that steer later tests, so they must be set before the calls that depend on them.
 */
#include "face/detectors/RivetFacePoseFilter.h"

#include <algorithm>
#include <limits>

namespace Calder {
namespace {

constexpr int32_t kSameCluster = 512;
constexpr int32_t kRefineThreshold = 512;
constexpr int32_t kSizeThreshold = 896;
constexpr int32_t kRawThreshold = 32;
constexpr int32_t kSmallestSize = 15;
constexpr int32_t kHalfScaleStep = 958;  // 1024 - (1024 - 891) / 2

// 2^30 / scale^2 offsets the growth of box areas: scale 1024 gives 1024, 2048 gives 256. A scale
// of 0 gives 0 instead of a division by zero.
int32_t AreaFactor(int32_t scale) {
  const int64_t square = int64_t{scale} * scale;
  return square > 0 ? static_cast<int32_t>((int64_t{1} << 30) / square) : 0;
}

// The ends are exclusive, so 0..10 and 10..20 do not overlap; ScanScale relies on this when it
// resumes at a face's x1.
bool Overlaps(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 < b1 && b0 < a1; }

}  // namespace

// Entry (x, y) includes its own pixel and totals columns 0..x and rows 0..y, so a box needs the
// row and column before it. The 32-bit sums may wrap; the corner differences cancel this as long
// as the box sum itself fits.
void BuildIntegralImages(const uint8_t* image, int32_t width, int32_t height, uint32_t* sums, uint64_t* squares) {
  const size_t w = static_cast<size_t>(width);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    uint32_t rowSum = 0;
    uint64_t rowSquares = 0;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = image[y * w + x];
      rowSum += p;
      rowSquares += p * p;
      sums[y * w + x] = rowSum + (y > 0 ? sums[(y - 1) * w + x] : 0u);
      squares[y * w + x] = rowSquares + (y > 0 ? squares[(y - 1) * w + x] : 0u);
    }
  }
}

void ResampleRect(const uint8_t* image, int32_t width, const FinderRect& region, uint8_t* out, int32_t dw,
                  int32_t dh) {
  const int64_t rw = int64_t{region.right} - region.left, rh = int64_t{region.bottom} - region.top;
  if (dw <= 0 || dh <= 0 || rw <= 0 || rh <= 0) return;
  for (int64_t j = 0; j < dh; ++j) {
    // Nearest sample, rounded down, so the index stays inside the region: 100 columns onto 50 take
    // column 6 for i = 3. The region has to lie within the image, which is not checked here.
    const int64_t sy = region.top + j * rh / dh;
    const uint8_t* row = image + sy * width;
    for (int64_t i = 0; i < dw; ++i) out[j * dw + i] = row[region.left + i * rw / dw];
  }
}

FinderRect ClipToImage(const FinderRect& region, int32_t width, int32_t height) {
  FinderRect r{std::clamp(region.left, 0, width), std::clamp(region.top, 0, height), std::clamp(region.right, 0, width),
               std::clamp(region.bottom, 0, height)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

CRivetFacePoseFilter::CRivetFacePoseFilter(const CascadeTables& tree) : tree_(tree) {
  raw_.reserve(100);
  faces_.reserve(kFacesCapacity);
  clusters_.reserve(kClusterCapacity);
}

// The qualified name reaches the free function that this method hides. Mask and check mode are
// read from the members at the time of the call.
int32_t CRivetFacePoseFilter::EvaluatePoseTree(const FeatureWindow& window, LeafScores& scores) const {
  return Calder::EvaluatePoseTree(tree_, PoseTreeSettings{leafMask, linearCheckMode}, window, scores);
}

// Runs the tree on one base-size patch through its own integral images, at scale 1024 and origin
// 0. The last integral entries are the totals of the whole patch. A flat patch returns 0 before
// scores is written.
int32_t CRivetFacePoseFilter::WindowTestCAN(const uint8_t* patch, LeafScores& scores) {
  BuildIntegralImages(patch, kBaseWindow, kBaseWindow, patchSums_.data(), patchSquares_.data());
  const int32_t norm = PatchNorm(patchSums_.back(), patchSquares_.back());
  if (norm == 0) return 0;
  return EvaluatePoseTree(FeatureWindow{patchSums_.data(), kBaseWindow, 1024, 1024, 0, 0, norm}, scores);
}

// Right and bottom edges are exclusive, and -1 marks a window that cannot be read. The corners lie
// one before the edges: left 1 and right 25 read columns 0 and 24, which covers pixels 1..24.
int32_t CRivetFacePoseFilter::WindowNorm(const FinderRect& w) const {
  if (w.left < 1 || w.top < 1 || w.right <= w.left || w.bottom <= w.top || w.right > reducedWidth_ ||
      w.bottom > reducedHeight_)
    return -1;
  const int32_t stride = reducedWidth_;
  const auto at = [&](const auto* image, int32_t x, int32_t y) { return image[int64_t{y} * stride + x]; };
  const int32_t x0 = w.left - 1, y0 = w.top - 1, x1 = w.right - 1, y1 = w.bottom - 1;
  const uint32_t sum = at(sums_.data(), x1, y1) - at(sums_.data(), x0, y1) - at(sums_.data(), x1, y0) +
                       at(sums_.data(), x0, y0);
  const uint64_t squares = at(squares_.data(), x1, y1) - at(squares_.data(), x0, y1) -
                           at(squares_.data(), x1, y0) + at(squares_.data(), x0, y0);
  const int64_t area = (int64_t{w.right} - w.left) * (int64_t{w.bottom} - w.top);
  return BandedWindowNorm(area, sum, squares);
}

// Tests the rectangle already set in record. Score and leafScores are cleared first, so a window
// refused by the bounds or the norm reads as 0. With patchRetest a hit is resampled to the base
// size and the second score replaces the first.
int32_t CRivetFacePoseFilter::TestWindow(PoseDetection& record, int32_t scale, int32_t areaFactor) {
  ++windowsTested;
  record.score = 0;
  record.leafScores.fill(0);
  const int32_t size = static_cast<int32_t>((int64_t{kBaseWindow} * scale) >> 10);
  // The tree reads the window's own corners; the norm reads one row and
  // column before it.
  if (size <= 0 || record.x0 < 1 || record.y0 < 1 || int64_t{record.x0} + size >= reducedWidth_ ||
      int64_t{record.y0} + size >= reducedHeight_)
    return 0;
  const int32_t norm = WindowNorm(record.Rect());
  if (norm <= 0) return 0;
  int32_t score = EvaluatePoseTree(
      FeatureWindow{sums_.data(), reducedWidth_, scale, areaFactor, record.x0, record.y0, norm}, record.leafScores);
  if (score > 0 && patchRetest) {
    ResampleRect(reduced_.data(), reducedWidth_, FinderRect{record.x0, record.y0, record.x0 + size, record.y0 + size},
                 patch_.data(), kBaseWindow, kBaseWindow);
    score = WindowTestCAN(patch_.data(), record.leafScores);
  }
  record.score = score;
  return score;
}

// Rebuilds the summary from the members: a score-weighted mean rectangle, leaf scores added up,
// and the largest of those sums as score, which can pass 1024. Members at x0 = 10 and 20 with
// scores 100 and 300 give 7000 / 400 = 17.
void CRivetFacePoseFilter::UpdateClusterSummary(PoseCluster& cluster) {
  PoseDetection& s = cluster.summary;
  const int32_t n = std::clamp(cluster.memberCount, 0, kClusterMembers);
  int64_t weight = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::array<int64_t, kLeafCount> poses{};
  for (int32_t m = 0; m < n; ++m) {
    const PoseDetection& d = cluster.members[static_cast<size_t>(m)];
    weight += d.score;
    x0 += int64_t{d.score} * d.x0;
    y0 += int64_t{d.score} * d.y0;
    x1 += int64_t{d.score} * d.x1;
    y1 += int64_t{d.score} * d.y1;
    for (size_t k = 0; k < poses.size(); ++k) poses[k] += d.leafScores[k];
  }
  if (n == 0) return;
  if (weight == 0) {
    // Members without score: the first one's rectangle.
    const PoseDetection& d = cluster.members[0];
    s.x0 = d.x0, s.y0 = d.y0, s.x1 = d.x1, s.y1 = d.y1;
  } else {
    s.x0 = Saturate32(x0 / weight), s.y0 = Saturate32(y0 / weight), s.x1 = Saturate32(x1 / weight), s.y1 = Saturate32(y1 / weight);
  }
  int32_t best = 0;
  for (size_t k = 0; k < poses.size(); ++k) {
    s.leafScores[k] = Saturate32(poses[k]);
    best = std::max(best, s.leafScores[k]);
  }
  s.score = best;
}

// A full cluster drops the record silently. A rectangle already present is skipped, as a second
// copy would count twice in the summary.
void CRivetFacePoseFilter::AddToCluster(const PoseDetection& record, PoseCluster& cluster) const {
  if (cluster.memberCount >= kClusterMembers) return;
  for (int32_t m = 0; m < cluster.memberCount; ++m) {
    const PoseDetection& d = cluster.members[static_cast<size_t>(m)];
    if (d.x0 == record.x0 && d.y0 == record.y0 && d.x1 == record.x1 && d.y1 == record.y1) return;
  }
  cluster.members[static_cast<size_t>(cluster.memberCount++)] = record;
  UpdateClusterSummary(cluster);
}

// Puts the record in the cluster with the nearest summary, or starts a new one when that is
// kSameCluster or more away. Returns the cluster's index, or -1 when the list is full and the
// record does not beat the weakest cluster.
int32_t CRivetFacePoseFilter::AssignToCluster(const PoseDetection& record) {
  int32_t best = -1, bestDistance = 0;
  for (size_t c = 0; c < clusters_.size(); ++c) {
    const int32_t d = RectDistance(record.Rect(), clusters_[c].summary.Rect());
    if (best < 0 || d < bestDistance) best = static_cast<int32_t>(c), bestDistance = d;
  }
  if (best >= 0 && bestDistance < kSameCluster) {
    AddToCluster(record, clusters_[static_cast<size_t>(best)]);
    return best;
  }
  PoseCluster fresh;
  fresh.members[0] = record;
  fresh.memberCount = 1;
  UpdateClusterSummary(fresh);
  if (clusters_.size() < kClusterCapacity) {
    clusters_.push_back(fresh);
    return static_cast<int32_t>(clusters_.size() - 1);
  }
  // Full: the new cluster replaces the weakest when it is better.
  const auto weakest = std::min_element(clusters_.begin(), clusters_.end(), [](const auto& a, const auto& b) {
    return a.summary.score < b.summary.score;
  });
  if (fresh.summary.score <= weakest->summary.score) return -1;
  *weakest = fresh;
  return static_cast<int32_t>(weakest - clusters_.begin());
}

// raw_ has no cap here; CDetectDornInt::SearchRegion cuts its own copy down to the best by score.
void CRivetFacePoseFilter::AppendRaw(const PoseDetection& record) { raw_.push_back(record); }

void CRivetFacePoseFilter::AppendFace(const PoseDetection& record) {
  if (faces_.size() < kFacesCapacity) {
    faces_.push_back(record);
    return;
  }
  const auto weakest = std::min_element(faces_.begin(), faces_.end(),
                                        [](const auto& a, const auto& b) { return a.score < b.score; });
  if (record.score > weakest->score) *weakest = record;
}

// Files a probe that beats the threshold. It joins the given cluster while near its summary;
// otherwise AssignToCluster places it, so refinement can also start clusters elsewhere.
void CRivetFacePoseFilter::TestAround(PoseDetection& probe, int32_t cluster, int32_t threshold, int32_t scale,
                                      int32_t areaFactor) {
  if (TestWindow(probe, scale, areaFactor) <= threshold) return;
  AppendRaw(probe);
  if (cluster >= 0 && static_cast<size_t>(cluster) < clusters_.size() &&
      RectDistance(probe.Rect(), clusters_[static_cast<size_t>(cluster)].summary.Rect()) < kSameCluster)
    AddToCluster(probe, clusters_[static_cast<size_t>(cluster)]);
  else
    AssignToCluster(probe);
}

// Gathers evidence around a hit: first shifts at the same size, then, with at least two members,
// other sizes around the cluster's mean under the linear check and a higher threshold. Returns the
// cluster index, with the summary score replaced by ClusterConfidence, or -1 when no cluster took
// the record.
int32_t CRivetFacePoseFilter::RefineDetection(PoseDetection& record, int32_t scale, int32_t areaFactor) {
  const int32_t c = AssignToCluster(record);
  if (c < 0) return -1;
  const int32_t w = record.x1 - record.x0;
  const int32_t sx = static_cast<int32_t>((int64_t{xStep} * scale) >> 10);
  const int32_t sy = static_cast<int32_t>((int64_t{yStep} * scale) >> 10);
  PoseDetection probe;
  linearCheckMode = 0;
  for (int32_t y = std::max(1, record.y0 - sy + 1); y <= std::min(reducedHeight_ - w - 1, record.y0 + sy);
       y += std::max(1, sy >> 1)) {
    // With sx = 10 the probes lie at offsets -9, -4, 1 and 6. The upper bound matches the limit
    // that TestWindow enforces.
    for (int32_t x = std::max(1, record.x0 - sx + 1); x <= std::min(reducedWidth_ - w - 1, record.x0 + sx);
         x += std::max(1, sx >> 1)) {
      if (x == record.x0 && y == record.y0) continue;
      probe.x0 = x, probe.y0 = y, probe.x1 = x + w, probe.y1 = y + w;
      TestAround(probe, c, kRefineThreshold, scale, areaFactor);
    }
  }
  PoseCluster* cluster = &clusters_[static_cast<size_t>(c)];
  if (cluster->memberCount >= 2) {
    linearCheckMode = 1;
    const int32_t last = static_cast<int32_t>((int64_t{891} * w) >> 10);
    // For w = 24 the sizes are 27, 25, 23 and 21: from one scale step up to one down, in half
    // steps.
    for (int32_t size = static_cast<int32_t>(int64_t{w} * 1024 / 891); size >= last && size >= kSmallestSize;
         size = static_cast<int32_t>((int64_t{size} * kHalfScaleStep) >> 10)) {
      const int32_t s = static_cast<int32_t>(int64_t{size} * 1024 / kBaseWindow);
      const int32_t area = AreaFactor(s);
      // Read again for each size, because probes that joined may have moved the mean.
      const PoseDetection& mean = clusters_[static_cast<size_t>(c)].summary;
      const int32_t cx = static_cast<int32_t>((int64_t{mean.x0} + mean.x1) >> 1);
      const int32_t cy = static_cast<int32_t>((int64_t{mean.y0} + mean.y1) >> 1);
      // x is bounded by the current size, as y is.
      for (int32_t y = std::max(1, cy - w / 2 - sy); y <= std::min(reducedHeight_ - size - 1, cy - size / 2 + sy);
           y += std::max(1, sy >> 2)) {
        for (int32_t x = std::max(1, cx - w / 2 - sx); x <= std::min(reducedWidth_ - size - 1, cx - size / 2 + sx);
             x += std::max(1, sx >> 2)) {
          probe.x0 = x, probe.y0 = y, probe.x1 = x + size, probe.y1 = y + size;
          TestAround(probe, c, kSizeThreshold, s, area);
        }
      }
    }
    linearCheckMode = 0;
  }
  cluster = &clusters_[static_cast<size_t>(c)];
  cluster->summary.score = ClusterConfidence(cluster->summary.leafScores);
  return c;
}

// Slides one window size over the reduced image, jumps over faces already found and turns clusters
// above clusterThreshold into faces. Returns the number of faces held so far.
int32_t CRivetFacePoseFilter::ScanScale(int32_t reducedSize) {
  const int32_t scale = Saturate32(int64_t{reducedSize} * 1024 / kBaseWindow);
  const int32_t area = AreaFactor(scale);
  const int32_t window = static_cast<int32_t>((int64_t{kBaseWindow} * scale) >> 10);
  const int32_t xs = std::max(1, static_cast<int32_t>((int64_t{xStep} * scale) >> 10));
  const int32_t ys = std::max(1, static_cast<int32_t>((int64_t{yStep} * scale) >> 10));
  int32_t startX = 1, startY = 1;
  // The half-step pass starts between the points of the full grid: with xs = 10 at 6, between 1
  // and 11. When both steps are 1 there is nothing in between to test.
  if (halfStepPass) {
    if (xs <= 1 && ys <= 1) return static_cast<int32_t>(faces_.size());
    if (xs > 1) startX = (xs >> 1) + 1;
    if (ys > 1) startY = (ys >> 1) + 1;
  }
  std::vector<bool> marked;
  PoseDetection record;
  for (int32_t y = startY; y <= reducedHeight_ - window - 1; y += ys) {
    marked.assign(faces_.size(), false);
    for (size_t f = 0; f < faces_.size(); ++f) marked[f] = Overlaps(faces_[f].y0, faces_[f].y1, y, y + window);
    for (int32_t x = startX; x <= reducedWidth_ - window - 1;) {
      bool skipped = false;
      for (size_t f = 0; f < faces_.size(); ++f) {
        if (marked[f] && Overlaps(faces_[f].x0, faces_[f].x1, x, x + window)) {
          // The overlap means x1 lies beyond x, so the scan moves forward; the new position is
          // checked against the other marked faces before it is tested.
          marked[f] = false;
          x = faces_[f].x1;
          skipped = true;
          break;
        }
      }
      if (skipped) continue;
      record.x0 = x, record.y0 = y, record.x1 = x + window, record.y1 = y + window;
      linearCheckMode = 0;
      if (TestWindow(record, scale, area) > kRawThreshold) {
        AppendRaw(record);
        const int32_t c = RefineDetection(record, scale, area);
        if (c >= 0 && clusters_[static_cast<size_t>(c)].summary.score > clusterThreshold) {
          // A copy, because the cluster is erased below. AppendFace may replace an entry or drop
          // the face, hence the search by rectangle to mark it for the rest of the row.
          const PoseDetection face = clusters_[static_cast<size_t>(c)].summary;
          AppendFace(face);
          marked.resize(faces_.size(), false);
          for (size_t f = 0; f < faces_.size(); ++f)
            if (faces_[f].x0 == face.x0 && faces_[f].y0 == face.y0 && faces_[f].x1 == face.x1 && faces_[f].y1 == face.y1)
              marked[f] = Overlaps(face.y0, face.y1, y, y + window);
          clusters_.erase(clusters_.begin() + c);
        }
      }
      x += xs;
    }
  }
  return static_cast<int32_t>(faces_.size());
}

// Shrinks the size by 891/1024 per step to just below minimumSize: for 24 the step is 4 and
// halfStep 2, so 23 is still scanned and 22 ends the series. Sizes are in image pixels and divided
// by factor_ for ScanScale.
void CRivetFacePoseFilter::ScanScales(const FinderRect& region, int32_t minimumSize, int32_t startSize) {
  const int32_t halfStep = (minimumSize - static_cast<int32_t>((int64_t{minimumSize} * 891) >> 10)) >> 1;
  for (int32_t size = startSize;; size = static_cast<int32_t>((int64_t{size} * 891 + 512) >> 10)) {
    if (size < minimumSize && minimumSize - size >= halfStep) break;
    if (size < kSmallestSize) break;
    if (scaleHistory_.size() < kScaleHistoryCapacity)
      scaleHistory_.push_back({region.left, region.top, region.left + size, region.top + size});
    ScanScale(Saturate32(int64_t{size} * 1024 / factor_));
  }
}

// Equalizes the image in place by its cumulative histogram when the median grey level is below 26;
// brighter images stay as they are.
void CRivetFacePoseFilter::StretchHistogram(uint8_t* image, int32_t width, int32_t height) {
  const int64_t n = int64_t{width} * height;
  if (n <= 0) return;
  std::array<int64_t, 256> cum{};
  for (int64_t i = 0; i < n; ++i) ++cum[image[i]];
  for (size_t v = 1; v < cum.size(); ++v) cum[v] += cum[v - 1];
  size_t median = 0;
  while (median < 255 && cum[median] < (n >> 1)) ++median;
  if (median >= 26) return;
  // 2088960 is 255 * 8192, so the shift by 13 yields about 255 * cum / n: with n = 1000 the gain
  // is 2088 and a count of 500 maps to 127.
  const int64_t gain = 2088960 / n;
  for (int64_t i = 0; i < n; ++i) image[i] = static_cast<uint8_t>(std::min<int64_t>(255, (cum[image[i]] * gain) >> 13));
}

// Reduces the region so that minimumSize shrinks to 22 or 24 pixels: 48 with base 24 gives factor_
// 2048. The factor stays at least 1024, so the image is never enlarged. A null image or an empty
// region leaves empty buffers, and later window tests fail their bounds.
void CRivetFacePoseFilter::PrepareImage(const FinderRect& requested, const uint8_t* image, int32_t width,
                                        int32_t height, int32_t minimumSize, bool base22) {
  const FinderRect region = image ? ClipToImage(requested, width, height) : FinderRect{};
  const int32_t rw = region.right - region.left, rh = region.bottom - region.top;
  factor_ = static_cast<int32_t>(int64_t{minimumSize} * 1024 / (base22 ? 22 : 24));
  if (factor_ <= 1024) {
    factor_ = 1024;
    reducedWidth_ = rw, reducedHeight_ = rh;
  } else {
    reducedWidth_ = static_cast<int32_t>(int64_t{rw} * 1024 / factor_);
    reducedHeight_ = static_cast<int32_t>(int64_t{rh} * 1024 / factor_);
  }
  const size_t n = static_cast<size_t>(reducedWidth_) * static_cast<size_t>(reducedHeight_);
  reduced_.assign(n, 0);
  sums_.assign(n, 0);
  squares_.assign(n, 0);
  windowsTested = 0;
  if (n == 0) return;
  ResampleRect(image, width, region, reduced_.data(), reducedWidth_, reducedHeight_);
  if (histogramStretch) StretchHistogram(reduced_.data(), reducedWidth_, reducedHeight_);
  // Built after the stretch, because the sums have to describe the pixels that the patch retest
  // resamples.
  BuildIntegralImages(reduced_.data(), reducedWidth_, reducedHeight_, sums_.data(), squares_.data());
}

PoseDetection CRivetFacePoseFilter::MapToImage(const PoseDetection& record, const FinderRect& region) const {
  PoseDetection d = record;
  d.x0 = Saturate32(((int64_t{record.x0} * factor_) >> 10) + region.left);
  d.y0 = Saturate32(((int64_t{record.y0} * factor_) >> 10) + region.top);
  d.x1 = Saturate32(((int64_t{record.x1} * factor_) >> 10) + region.left);
  d.y1 = Saturate32(((int64_t{record.y1} * factor_) >> 10) + region.top);
  return d;
}

// Runs coarse steps, the same grid shifted by half a step, then fine steps with the higher limit
// 5120, again followed by the shifted grid. The remaining passes are skipped once facesWanted
// faces exist. Faces and clusters carry over from pass to pass.
int32_t CRivetFacePoseFilter::FindFaces(int32_t minimumSize, const FinderRect& requested, const uint8_t* image,
                                        int32_t width, int32_t height, int32_t startSize) {
  faces_.clear();
  raw_.clear();
  clusters_.clear();
  scaleHistory_.clear();
  const FinderRect region = image ? ClipToImage(requested, width, height) : FinderRect{};
  PrepareImage(region, image, width, height, minimumSize, false);
  struct Pass {
    int32_t xStep, yStep, threshold;
    uint8_t half;
  };
  static constexpr Pass kPasses[] = {{10, 5, 3073, 0}, {10, 5, 3073, 1}, {4, 3, 0x1400, 0}, {4, 3, 0x1400, 1}};
  for (const Pass& pass : kPasses) {
    if (static_cast<int32_t>(faces_.size()) >= facesWanted) break;
    xStep = pass.xStep, yStep = pass.yStep, clusterThreshold = pass.threshold, halfStepPass = pass.half;
    ScanScales(region, minimumSize, startSize);
  }
  for (size_t i = 0; i < faces_.size(); ++i)
    for (size_t j = i + 1; j < faces_.size(); ++j)
      if (faces_[j].score > faces_[i].score) std::swap(faces_[i], faces_[j]);
  // Mapping has to wait until the passes are done, as ScanScale compares faces_ with window
  // positions in the reduced image.
  for (auto& f : faces_) f = MapToImage(f, region);
  for (auto& r : raw_) r = MapToImage(r, region);
  return static_cast<int32_t>(faces_.size());
}

// Refines one rectangle, given relative to the region last passed to PrepareImage. It seeds a
// cluster, probes nearby sizes and positions with the patch retest, writes the cluster's mean back
// to record and returns its confidence.
int32_t CRivetFacePoseFilter::RefineCandidate(PoseDetection& record) {
  const uint16_t savedMask = leafMask;
  // Bits 1, 4, 7, 10 and 13: the zero-roll leaf of each yaw class. The previous mask is put back
  // at the end.
  leafMask = 0x2492;
  xStep = 8, yStep = 4;
  patchRetest = 1;
  linearCheckMode = 0;
  clusters_.clear();
  PoseDetection c = record;
  c.x0 = Saturate32(int64_t{record.x0} * 1024 / factor_);
  c.y0 = Saturate32(int64_t{record.y0} * 1024 / factor_);
  c.x1 = Saturate32(int64_t{record.x1} * 1024 / factor_);
  c.y1 = Saturate32(int64_t{record.y1} * 1024 / factor_);
  const int32_t scale = std::max(1, Saturate32((int64_t{c.x1} - c.x0) * 1024 / kBaseWindow));
  if (TestWindow(c, scale, AreaFactor(scale)) == 0) {
    // A seed that scores 0 gets token scores of 1, so its rectangle still anchors the cluster
    // while real hits far outweigh it.
    c.leafScores.fill(1);
    c.score = 1;
  }
  PoseCluster first;
  first.members[0] = c;
  first.memberCount = 1;
  UpdateClusterSummary(first);
  clusters_.push_back(first);
  linearCheckMode = 1;
  const int32_t window = static_cast<int32_t>((int64_t{kBaseWindow} * scale) >> 10);
  // Two scale steps down against one up: for a window of 24 the sizes are 27, 25, 23, 21, 19 and
  // 17.
  const int32_t last = static_cast<int32_t>((((int64_t{window} * 891) >> 10) * 891) >> 10);
  const int32_t dx = static_cast<int32_t>((int64_t{8} * scale) >> 10);
  const int32_t dy = static_cast<int32_t>((int64_t{4} * scale) >> 10);
  const int32_t step = std::max(1, scale >> 10);
  const int32_t cx = static_cast<int32_t>((int64_t{c.x0} + c.x1) >> 1);
  const int32_t cy = static_cast<int32_t>((int64_t{c.y0} + c.y1) >> 1);
  PoseDetection probe;
  for (int32_t size = static_cast<int32_t>(int64_t{window} * 1024 / 891); size >= last && size >= kSmallestSize;
       size = static_cast<int32_t>((int64_t{size} * kHalfScaleStep) >> 10)) {
    const int32_t s = static_cast<int32_t>(int64_t{size} * 1024 / kBaseWindow);
    for (int32_t y = std::max(1, cy - size / 2 - dy); y <= std::min(reducedHeight_ - size - 1, cy - size / 2 + dy);
         y += step)
      for (int32_t x = std::max(1, cx - size / 2 - dx); x <= std::min(reducedWidth_ - size - 1, cx - size / 2 + dx);
           x += step) {
        probe.x0 = x, probe.y0 = y, probe.x1 = x + size, probe.y1 = y + size;
        TestAround(probe, 0, kSizeThreshold, s, AreaFactor(s));
      }
  }
  linearCheckMode = 0;
  PoseCluster& cluster = clusters_.front();
  cluster.summary.score = ClusterConfidence(cluster.summary.leafScores);
  record = MapToImage(cluster.summary, FinderRect{});
  leafMask = savedMask;
  return cluster.summary.score;
}

}  // namespace Calder
