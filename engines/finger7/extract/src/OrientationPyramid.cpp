/*
 * Turns the final block orientations of level 3 and the pixel directions of level 0 into
 * orientation planes for levels 3, 2 and 1. Each block first gets a vector at twice its angle,
 * shortened as its pixels' directions spread. The vectors are then smoothed and copied to the next
 * finer level, and the angles of the smoothed vectors steer the smoothing there. The steps hand
 * planes on through the codex's work buffers, so their order is fixed: pixel copies, blocks, level
 * 3 to 2, level 2 to 1, last smoothing.
 */
#include "wizard77/OrientationPyramid.h"

#include <algorithm>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationField.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/VectorAngles.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kIntegralTypePlane = 129;
constexpr std::int32_t kIntegralDirectionPlane = 37;
// Level-0 pixels along a level-3 block: three halvings between the levels, 2 * 2 * 2 = 8.
constexpr std::int32_t kPyramidBlockSide = 8;

std::uint8_t ClampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// v * n / d rounded half away from zero, for v, n >= 0 and d > 0.
std::int32_t RoundedRatio(std::int64_t v, std::int64_t n, std::int64_t d) {
  // Adding d before dividing by 2d rounds without floats: v = 20, n = 90, d = 80 gives 3680 / 160
  // = 23 for 22.5.
  return static_cast<std::int32_t>((2 * v * n + d) / (2 * d));
}

struct BlockVectorPlanes {
  const std::uint8_t *direction, *strength;                          // level 0
  const std::uint8_t *orientation, *integralDirection, *integralType;  // level 3
  std::array<const std::uint8_t*, 4> candidateOrientation, candidateScore;
  // The planes written, all at level 3; the const pointers above are only read.
  std::uint8_t *disagreement, *pyramid, *vx, *vy;
};

class VectorPyramid {
 public:
  explicit VectorPyramid(Codex& codex) : codex_(codex) {}
  void Run();
  void Blocks();

 private:
  std::uint8_t* Require(std::int32_t level, std::int32_t key);
  void CopyPixelPlanes();
  void BuildWeights();
  void BlockVectors(const BlockVectorPlanes& planes);
  std::int32_t Disagreement(const BlockVectorPlanes& planes, std::int32_t i) const;
  // A level's vector planes and plane 36, looked up once per sweep.
  struct LevelVectors {
    const std::uint8_t *vx, *vy, *orientation;
    std::int32_t width, height;
  };
  LevelVectors VectorsOf(std::int32_t level);
  // Vectors (x, y) of row y of the level, smoothed along plane 36 off the
  // one-pixel frame, into x and y (width entries each).
  static void VectorRow(const LevelVectors& v, std::int32_t row, std::int16_t* x, std::int16_t* y);
  void CarryDown(std::int32_t coarse);
  void SmoothFinest();

  Codex& codex_;
  std::array<std::int32_t, 256> curve_{}, log_{};
  std::int32_t logOfReference_ = 0, reference_ = 1;
};

// Looks a plane up without making it, so an input that no earlier stage left is reported with its
// key and level.
std::uint8_t* VectorPyramid::Require(std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex_.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex_.Fail(kMissingPlane, "stage 12 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

void VectorPyramid::BuildWeights() {
  HistogramTables& tables = codex_.histogram;
  tables.BuildLogCurve();
  // Both curves are built in the one shared table, so the log curve must be copied out before
  // BuildCurve is called.
  log_ = tables.table;
  tables.BuildCurve(kPixelWeightCurve);
  tables.SmoothTable(kPixelWeightSmoothing);
  curve_ = tables.table;
  // A reference of 256 (a full top tail) reads the log table's last entry.
  reference_ = std::max<std::int32_t>(1, codex_.magnitudeReference);
  logOfReference_ = log_[static_cast<std::size_t>(std::min(reference_, 255))];
}

void VectorPyramid::CopyPixelPlanes() {
  const std::int32_t pixels0 = codex_.LevelPixels(0);
  const std::uint8_t* keptDirection = Require(0, kPlaneKeptPixelDirection);
  const std::uint8_t* keptStrength = Require(0, kPlaneKeptPixelStrength);
  std::uint8_t* direction = codex_.AcquireWorkBuffer(0, kPlanePixelDirection);
  std::uint8_t* strength = codex_.AcquireWorkBuffer(0, kPlanePixelStrength);
  std::copy(keptDirection, keptDirection + pixels0, direction);
  std::copy(keptStrength, keptStrength + pixels0, strength);
}

void VectorPyramid::Blocks() {
  BlockVectorPlanes planes{};
  planes.direction = Require(0, kPlanePixelDirection);
  planes.strength = Require(0, kPlanePixelStrength);
  planes.orientation = Require(3, kPlaneFinalOrientation);
  planes.integralDirection = Require(3, kIntegralDirectionPlane);
  planes.integralType = Require(3, kIntegralTypePlane);
  for (std::int32_t p = 0; p < 4; ++p) {
    planes.candidateOrientation[p] = Require(3, kPlaneDirectionOrientation + p);
    planes.candidateScore[p] = Require(3, kPlaneDirectionScore + p);
  }
  planes.disagreement = codex_.AcquireWorkBuffer(3, kPlaneDisagreement);
  planes.pyramid = codex_.AcquireWorkBuffer(3, kPlanePyramidOrientation);
  planes.vx = codex_.AcquireWorkBuffer(3, kPlaneVectorX);
  planes.vy = codex_.AcquireWorkBuffer(3, kPlaneVectorY);
  BuildWeights();
  BlockVectors(planes);
}

void VectorPyramid::Run() {
  // Blocks requires the working pixel planes that this makes from the kept ones.
  CopyPixelPlanes();
  Blocks();
  CarryDown(3);
  CarryDown(2);
  SmoothFinest();
  // Only the vectors go; plane 36 stays at levels 1 to 3 as the result.
  for (std::int32_t level = 1; level <= 3; ++level) {
    codex_.ReleaseWorkBuffer(level, kPlaneVectorX);
    codex_.ReleaseWorkBuffer(level, kPlaneVectorY);
  }
  // The kept pixel planes go as well as their copies, so a second Run needs them made anew.
  for (const std::int32_t key : {kPlanePixelStrength, kPlanePixelDirection, kPlaneKeptPixelDirection, kPlaneKeptPixelStrength})
    codex_.ReleaseWorkBuffer(0, key);
}

std::int32_t VectorPyramid::Disagreement(const BlockVectorPlanes& planes, std::int32_t i) const {
  std::int64_t agreeing = 0, opposing = 0;
  for (std::int32_t p = 0; p < 4; ++p) {
    // The doubled distance makes the cosine negative past 45 degrees: a candidate of score 100
    // lying 60 degrees off has cos 120 = -0.5 and adds 50 to opposing.
    const std::int32_t d = Round8192(std::int64_t{planes.candidateScore[p][i]} *
                                     Cos8192(2 * AxialAngleDistance(planes.candidateOrientation[p][i], planes.orientation[i])));
    if (d > 0) agreeing += d;
    else opposing -= d;
  }
  // With no score on either side the divisor becomes 1 and the disagreement 0.
  const std::int64_t total = agreeing + opposing == 0 ? 1 : agreeing + opposing;
  return RoundedRatio(opposing, 90, total);
}

void VectorPyramid::BlockVectors(const BlockVectorPlanes& planes) {
  const std::int32_t width = codex_.LevelWidth(0), height = codex_.LevelHeight(0);
  const std::int32_t w3 = codex_.LevelWidth(3), h3 = codex_.LevelHeight(3);
  // A pixel's weight by its strength.
  std::array<std::int32_t, 256> weightOf{};
  // Strength is scaled so that the reference falls at the end of the curve: with a reference of
  // 64, strength 16 reads entry 64, and strengths of 64 or more are held at entry 255.
  for (std::int32_t v = 0; v < 256; ++v)
    weightOf[static_cast<std::size_t>(v)] =
        (logOfReference_ * curve_[static_cast<std::size_t>(std::min(255, v * 256 / reference_))]) >> 8;
  const AxialBlockSums axial(weightOf);
  for (std::int32_t by = 0; by < h3; ++by)
    for (std::int32_t bx = 0; bx < w3; ++bx) {
      const std::int32_t i = by * w3 + bx;
      planes.disagreement[i] = static_cast<std::uint8_t>(Disagreement(planes, i));
      const std::uint8_t type = planes.integralType[i];
      const bool integral = type == 1 || type == 2;
      // The reference is at right angles to the angle chosen below. For types 1 and 2 a stored
      // direction of 20 gives reference 40 and angle 130; for other types an orientation of 30
      // gives reference 120 and angle 30.
      const std::int32_t reference = integral ? 2 * planes.integralDirection[i] : planes.orientation[i] + 90;
      // The block moved left or up where it would pass the image's edge.
      const std::int32_t x0 = std::min(bx * kPyramidBlockSide, width - kPyramidBlockSide), y0 = std::min(by * kPyramidBlockSide, height - kPyramidBlockSide);
      const AxialSums sums = axial.Sum(planes.strength, planes.direction, width, std::max(x0, 1),
                                       std::min(x0 + kPyramidBlockSide, width - 1), std::max(y0, 1),
                                       std::min(y0 + kPyramidBlockSide, height - 1), reference);  // both at most 510
      const std::int64_t along = sums.along, across = sums.across;
      std::int32_t limit = 90, angle = planes.orientation[i];
      if (type == 1 || type == 2) {
        // The limit is the spread reached when the whole sum lies across, so a lower limit
        // shortens the vector less for the same sums.
        limit = type == 1 ? 85 : 90;
        angle = 2 * planes.integralDirection[i] + 90;
      } else if (type == 8) {
        limit = 75;
      }
      const std::int64_t total = along + across == 0 ? 1 : along + across;
      // Share of the sum lying across, scaled to the limit and cut to a whole degree: along 300,
      // across 100 and limit 90 give 9000 / 400 = 22. An empty block has spread 0.
      const std::int32_t spread = static_cast<std::int32_t>(across * limit / total);
      const std::int32_t magnitude = Round8192(std::int64_t{finger7::CosSquaredSigned(spread)} * sums.fourth) + 7;
      // Level 3 keeps the orientation unchanged; this copy steers the smoothing in CarryDown(3).
      planes.pyramid[i] = planes.orientation[i];
      // Doubling the angle makes directions 180 degrees apart the same vector, so that neighbours
      // can be averaged. Half the length is stored around 127: magnitude 207 at angle 0 gives 103
      // + 127 = 230 in x and 127 in y. A magnitude of 262 would reach 258 or -4, hence the clamp.
      planes.vx[i] = ClampByte(Round8192(std::int64_t{magnitude} * Cos8192(2 * angle)) / 2 + 127);
      planes.vy[i] = ClampByte(Round8192(std::int64_t{magnitude} * Sin8192(2 * angle)) / 2 + 127);
    }
}

VectorPyramid::LevelVectors VectorPyramid::VectorsOf(std::int32_t level) {
  // The planes must exist by now: Blocks makes them for level 3, CarryDown for the level below its
  // source.
  return {codex_.FindWorkBuffer(level, kPlaneVectorX), codex_.FindWorkBuffer(level, kPlaneVectorY),
          codex_.FindWorkBuffer(level, kPlanePyramidOrientation), codex_.LevelWidth(level), codex_.LevelHeight(level)};
}

void VectorPyramid::VectorRow(const LevelVectors& v, std::int32_t row, std::int16_t* x, std::int16_t* y) {
  const std::int32_t w = v.width;
  const std::size_t i = static_cast<std::size_t>(row) * w;
  const auto raw = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t k = from; k < to; ++k) x[k] = static_cast<std::int16_t>(v.vx[i + k]), y[k] = static_cast<std::int16_t>(v.vy[i + k]);
  };
  // The 3 x 3 smoothing reads a pixel on every side, so the first and last rows and columns are
  // taken as they are, as is a level under three pixels wide.
  if (row == 0 || row == v.height - 1 || w < 3) {
    raw(0, w);
  } else {
    raw(0, 1), raw(w - 1, w);
    SteeredSmoothRow(v.orientation + i + 1, v.vx + i + 1, w, x + 1, static_cast<std::size_t>(w - 2));
    SteeredSmoothRow(v.orientation + i + 1, v.vy + i + 1, w, y + 1, static_cast<std::size_t>(w - 2));
  }
  // Takes off the 127 that the bytes carry, giving signed components about zero, as the half
  // angles need.
  for (std::int32_t k = 0; k < w; ++k) x[k] = static_cast<std::int16_t>(x[k] - 127), y[k] = static_cast<std::int16_t>(y[k] - 127);
}

void VectorPyramid::CarryDown(std::int32_t coarse) {
  const std::int32_t fine = coarse - 1;
  std::uint8_t* vx = codex_.AcquireWorkBuffer(fine, kPlaneVectorX);
  std::uint8_t* vy = codex_.AcquireWorkBuffer(fine, kPlaneVectorY);
  std::uint8_t* orientation = codex_.AcquireWorkBuffer(fine, kPlanePyramidOrientation);
  const std::int32_t cw = codex_.LevelWidth(coarse), ch = codex_.LevelHeight(coarse);
  const std::int32_t w = codex_.LevelWidth(fine), h = codex_.LevelHeight(fine);
  const LevelVectors source = VectorsOf(coarse);
  std::vector<std::int16_t> x(static_cast<std::size_t>(cw)), y(x.size());
  std::vector<std::uint8_t> angles(x.size());
  for (std::int32_t cy = 0; cy < ch; ++cy) {
    VectorRow(source, cy, x.data(), y.data());
    HalfAnglesOfVectors(x.data(), y.data(), false, angles.data(), angles.size());
    for (std::int32_t cx = 0; cx < cw; ++cx) {
      const std::uint8_t angle = angles[static_cast<std::size_t>(cx)];
      // The fine level receives the smoothed vector, not the stored one, so smoothing builds up
      // from level to level.
      const std::uint8_t bx = ClampByte(x[static_cast<std::size_t>(cx)] + 127), by = ClampByte(y[static_cast<std::size_t>(cx)] + 127);
      // The fine pixels of the block, two to a row where both lie inside.
      const std::int32_t columns = std::min(2 * cx + 2, w) - 2 * cx;
      // An odd height or width cuts the last block: with w = 5 and cx = 2, columns is min(6, 5) -
      // 4 = 1, and the second column is not written.
      for (std::int32_t fy = 2 * cy; fy < std::min(2 * cy + 2, h); ++fy) {
        const std::int32_t i = fy * w + 2 * cx;
        vx[i] = bx, vy[i] = by, orientation[i] = angle;
        if (columns == 2) vx[i + 1] = bx, vy[i + 1] = by, orientation[i + 1] = angle;
      }
    }
  }
}

void VectorPyramid::SmoothFinest() {
  const std::int32_t w = codex_.LevelWidth(1), h = codex_.LevelHeight(1);
  // Such a level has no pixel off the frame, and w - 2 below would not be a valid count; a height
  // under 3 leaves the loop empty.
  if (w < 3) return;
  std::uint8_t* orientation = codex_.FindWorkBuffer(1, kPlanePyramidOrientation);
  const LevelVectors source = VectorsOf(1);
  // Each row reads its own orientations before they are rewritten.
  std::vector<std::int16_t> x(static_cast<std::size_t>(w)), y(x.size());
  for (std::int32_t row = 1; row < h - 1; ++row) {
    // The vector planes are not written here, so each row is smoothed from unsmoothed neighbours
    // whatever the row order.
    VectorRow(source, row, x.data(), y.data());
    // Starts at column 1 and covers w - 2 entries: the frame keeps the orientations that
    // CarryDown(2) gave it.
    HalfAnglesOfVectors(x.data() + 1, y.data() + 1, false, orientation + static_cast<std::size_t>(row) * w + 1,
                        static_cast<std::size_t>(w - 2));
  }
}

}  // namespace

// Runs the block step alone: the working pixel planes must already be there, and the level-3
// vector planes are left in place for the caller.
void BuildBlockVectors(Codex& codex) { VectorPyramid(codex).Blocks(); }

void BuildOrientationVectorPyramid(Codex& codex) {
  // Only the final orientation is made on demand; the other inputs are checked by Require as they
  // are looked up.
  if (codex.FindWorkBuffer(3, kPlaneFinalOrientation) == nullptr) CompleteOrientationField(codex);
  codex.BeginStage(kStageOrientationPyramid);
  VectorPyramid(codex).Run();
}

}  // namespace wizard77
