#pragma once
// The nested cascade scorer: a ten-stage boosted cascade on a 22-pixel base
// window of a reduced copy of a search region. Stages 1 to 9 sum the table
// responses of Haar-like features fixed in code, stage 10 those of 20 census
// features; every stage from the third on is a linear test over the sums of
// all stages so far. One thread per object; the tables are shared.
#include <array>
#include <cstdint>
#include <vector>

#include "face/cascades/NestedSet.h"
#include "face/finding/FinderGeometry.h"

namespace Calder {

inline constexpr int32_t kNestedBase = 22;
inline constexpr int32_t kNestedStages = 10;

// Where the stage sums come from; the verdict asks for each stage once, in order.
class NestedStageSource {
 public:
  virtual int32_t StageSum(int32_t stage) = 0;  // stage 1..10
 protected:
  ~NestedStageSource() = default;
};

// -1 rejected; 1 passed stage k with maxStages < k + 1 (k = 4..9); else the
// final score of D.
int32_t NestedVerdict(NestedStageSource& source, int32_t maxStages);
// 1024 - (((D + 32461) x 190) >> 17).
int32_t NestedFinalScore(int32_t d);

// Scale and area factor of a window side (region pixels) at a reduction and
// base side: scale = side x 1024 / ((reduction x base) >> 10), area factor =
// 2^30 / scale^2; both 0 when the scale comes out 0.
struct WindowFactors {
  int32_t scale = 0;
  int32_t areaFactor = 0;
};
WindowFactors FactorsOfSide(int32_t side, int32_t reduction, int32_t base);

class NestedCascadeScorer : private NestedStageSource {
 public:
  explicit NestedCascadeScorer(const NestedSet& tables) : tables_(tables) {}

  // Reduced copy of `region` (image pixels; outside reads 0) so that a window
  // of side `size` becomes 22 pixels (never enlarged), and its integral images.
  void Prepare(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height, int32_t size);
  void SetFactors(const WindowFactors& f) {
    scale = f.scale;
    areaFactor = f.areaFactor;
  }
  // Window with top-left (column, row) in region pixels: 0 off the usable
  // image, -1 flat or rejected, 1 passed the last stage asked for (4..9),
  // else the score after ten stages.
  int32_t Score(int32_t row, int32_t column, int32_t maxStages);
  // 1024 / sigma of the current window, or -1.
  int32_t WindowNorm();
  // Stage sums of the current window (after Score has placed it).
  int32_t StageSum(int32_t stage) override;
  // Table bin 0..63 of Haar-like feature 0..51 on the current window.
  int32_t HaarBin(size_t feature) const;
  // 0..511: bit 3j + i set when cell (i, j) of the 3 x 3 grid of side d at
  // corner B is brighter than the mean of the nine.
  int32_t CensusCode(int32_t bx, int32_t by, int32_t d) const;

  int32_t ReducedWidth() const { return width_; }
  int32_t ReducedHeight() const { return height_; }
  int32_t Reduction() const { return reduction_; }

  int32_t scale = 1024;
  int32_t areaFactor = 1024;
  int32_t x = 0;
  int32_t y = 0;
  int32_t norm = 0;

 private:
  int32_t HaarResponse(size_t feature) const { return tables_.haar[feature][static_cast<size_t>(HaarBin(feature))]; }
  uint32_t Corner(int32_t cx, int32_t cy) const { return sums_[static_cast<size_t>(cy) * width_ + cx]; }

  const NestedSet& tables_;
  std::vector<uint8_t> reduced_;
  std::vector<uint32_t> sums_;
  std::vector<uint32_t> squares_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t reduction_ = 1024;
};

// Reduction (Q10, at least 1024) and size of a region reduced so that `size`
// becomes `base` pixels, and the region resampled into `out`.
int32_t ReduceRegion(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height, int32_t size,
                     int32_t base, std::vector<uint8_t>& out, int32_t& outWidth, int32_t& outHeight);

}  // namespace Calder
