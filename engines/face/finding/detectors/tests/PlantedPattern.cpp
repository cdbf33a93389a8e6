#include "PlantedPattern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "DetectorFixtures.h"
#include "face/cascades/CascadeTables.h"
#include "face/detectors/DetectDornInt.h"
#include "face/detectors/PoseTree.h"
#include "face/detectors/RivetFacePoseFilter.h"

namespace Calder::fixtures {
namespace {

double Blob(double u, double v, double cu, double cv, double su, double sv) {
  return std::exp(-((u - cu) * (u - cu) / (2 * su * su) + (v - cv) * (v - cv) / (2 * sv * sv)));
}

// Grey level of the upright pattern at base-window point (u, v): two eyes, a
// mouth, a bright brow band and a dark mark on the left cheek, so that the
// mirror image differs from the drawing.
double Upright(double u, double v) {
  return 140 - 110 * Blob(u, v, 7.5, 9, 3, 3) - 110 * Blob(u, v, 15.5, 9, 3, 3) -
         80 * Blob(u, v, 11.5, 17.5, 4, 2) + 70 * Blob(u, v, 11.5, 2.5, 7, 2.5) - 60 * Blob(u, v, 5, 15, 1.5, 1.5);
}

double Rolled(double u, double v, int32_t roll, bool mirror) {
  const double c = 11.5;
  if (mirror) u = 2 * c - u;
  const double a = -roll * M_PI / 180, du = u - c, dv = v - c;
  return Upright(c + du * std::cos(a) - dv * std::sin(a), c + du * std::sin(a) + dv * std::cos(a));
}

uint8_t Grey(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

constexpr int32_t kRolls[3] = {30, 0, -30};  // roll classes 0, 1, 2
constexpr int32_t kPad = 1;                  // bins either side of a roll's range that still vote for it
constexpr int32_t kFlat = 1;                 // ranges within 16 +- 1 are flat responses (noise gives them too)
constexpr int16_t kFor = 2000, kAgainst = -2000;
constexpr int32_t kPassShare = 400;  // a stage passes above 400 x voters (60 % of the voters near)
constexpr int32_t kGradedPass = 1200;  // a leaf's last stage passes above 1200 x voters (80 % near)

// Range of a feature's bin over the pattern and its mirror image drawn with
// small shifts and size changes (the scan's grid and size steps), per roll.
struct BinRange {
  int32_t lo = 32, hi = -1;
  bool Near(int32_t bin) const { return bin >= lo - kPad && bin <= hi + kPad; }
  bool Flat() const { return lo >= 16 - kFlat && hi <= 16 + kFlat; }
  bool Holds(int32_t bin) const { return bin >= lo && bin <= hi; }
  bool Within(const BinRange& o) const { return lo >= o.lo && hi <= o.hi; }
};

// The pattern of one roll in the base window, shifted by (du, dv) base pixels
// and scaled by s; the window a feature reads.
struct Rendered {
  std::array<uint32_t, 576> sums{};
  std::array<uint64_t, 576> squares{};
  FeatureWindow window;
  Rendered(int32_t roll, bool mirror, double du, double dv, double s) {
    std::array<uint8_t, 576> pixels{};
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        pixels[static_cast<size_t>(y * 24 + x)] =
            Grey(Rolled((x - 11.5 - du) / s + 11.5, (y - 11.5 - dv) / s + 11.5, roll, mirror));
    BuildIntegralImages(pixels.data(), 24, 24, sums.data(), squares.data());
    window = {sums.data(), 24, 1024, 1024, 0, 0, PatchNorm(sums.back(), squares.back())};
  }
};

}  // namespace

void DrawPattern(std::vector<uint8_t>& image, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t size,
                 int32_t roll, bool mirror) {
  const int32_t x0 = cx - size / 2, y0 = cy - size / 2;
  for (int32_t y = std::max(0, y0); y < std::min(height, y0 + size); ++y)
    for (int32_t x = std::max(0, x0); x < std::min(width, x0 + size); ++x) {
      const double u = (x - x0 + 0.5) * 24.0 / size - 0.5, v = (y - y0 + 0.5) * 24.0 / size - 0.5;
      image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          Grey(Rolled(u, v, roll, mirror));
    }
}

TreeTableData PlantedTree() {
  TreeTableData data = ConstantVoteTree([](int32_t) { return kAgainst; });
  const auto tables = Build(data, ZeroChecks(1));
  std::vector<std::unique_ptr<Rendered>> renders[3];
  for (int r = 0; r < 3; ++r)
    for (const double s : {0.96, 1.0, 1.04})
      for (const double du : {-0.75, 0.0, 0.75})
        for (const double dv : {-0.75, 0.0, 0.75})
          for (const bool mirror : {false, true})
            renders[r].push_back(std::make_unique<Rendered>(mirror ? -kRolls[r] : kRolls[r], mirror, du, dv, s));
  size_t row = 0, threshold = 0;
  for (const int32_t node : kStoredTreeNodes) {
    const auto stages = tables->NodeStages(node);
    const bool planted = node == kRootNode || node == 20 || node == 7 || node == 6;
    for (size_t s = 0; s < stages.size(); ++s) {
      const SCascadeStage& stage = stages[s];
      const bool branch = s + 1 == stages.size() && node >= kLeafCount;
      // A leaf's last stage grades the match: its score counts the features
      // whose bin lies in the leaf's roll's range, so the leaf of the right
      // roll scores highest.
      const bool graded = s + 1 == stages.size() && node < kLeafCount;
      std::vector<int32_t> voters(static_cast<size_t>(stage.outputCount), 0);
      for (int32_t f = 0; f < stage.featureCount; ++f) {
        BinRange ranges[3];
        for (int r = 0; r < 3; ++r)
          for (const auto& render : renders[r]) {
            const int32_t bin = stage.features[f]->ComputeBin(render->window);
            ranges[r].lo = std::min(ranges[r].lo, bin);
            ranges[r].hi = std::max(ranges[r].hi, bin);
          }
        for (int32_t o = 0; o < stage.outputCount; ++o) {
          // Which rolls this row votes for, and whether it must tell them
          // from the others (the leaves do).
          bool rolls[3] = {false, false, false};
          if (node == 7) rolls[1] = true;
          else if (node == 6) rolls[0] = true;
          else if (node == 20 && branch) rolls[o] = true;
          else if ((node == kRootNode && (!branch || o == 1)) || node == 20) rolls[0] = rolls[1] = rolls[2] = true;
          bool informative = false;
          for (int r = 0; r < 3; ++r) informative = informative || (rolls[r] && !ranges[r].Flat());
          if (graded) {
            // Also a feature that is flat for the leaf's roll but not for
            // another roll tells them apart.
            const int own = rolls[0] ? 0 : 1;
            for (int r = 0; r < 3; ++r) informative = informative || !ranges[r].Within(ranges[own]);
          }
          if (informative) ++voters[static_cast<size_t>(o)];
          for (int32_t b = 0; b < 32; ++b) {
            bool near = false;
            for (int r = 0; r < 3; ++r) near = near || (rolls[r] && (graded ? ranges[r].Holds(b) : ranges[r].Near(b)));
            data.votes[row + 32 * static_cast<size_t>(o) + static_cast<size_t>(b)] =
                !informative ? int16_t{0} : near ? kFor : kAgainst;
          }
        }
        row += 32 * static_cast<size_t>(stage.outputCount);
      }
      for (int32_t o = 0; o < stage.outputCount; ++o, ++threshold) {
        data.thresholds[threshold] = !planted ? INT32_MAX
                                     : graded ? kGradedPass * voters[static_cast<size_t>(o)] - 1
                                              : kPassShare * voters[static_cast<size_t>(o)] - 1;
      }
    }
  }
  return data;
}

}  // namespace Calder::fixtures

namespace Calder::fixtures {
namespace {

constexpr int64_t kUnitLevel = 5900000;  // a unit's sum on the drawing itself
constexpr double kBiasShare = 0.7;       // a unit is on above 70 % of that level
constexpr int32_t kUnitsOn = 40;         // of 52, for an output of 0
constexpr int16_t kOutputWeight = 800;   // x (2 kUnitsOn - 52) fits the output bias
constexpr int32_t kNetRolls[] = {0};

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32767L, 32767L)); }

}  // namespace

WindowPatch PreparedPattern(int32_t roll, bool mirror, int32_t du, int32_t dv) {
  std::vector<uint8_t> pixels(kPatchSize, 140);
  DrawPattern(pixels, kPatchSide, kPatchSide, 10 + du, 10 + dv, kPatchSide, roll, mirror);
  WindowPatch patch{};
  for (int i = 0; i < kPatchSize; ++i) patch.values[i] = pixels[static_cast<size_t>(i)];
  RemoveLightingPlane(patch, 2);
  EqualizePatch(patch, 2);
  return patch;
}

WindowNetData PlantedNets() {
  // The mean of the prepared drawings of the rolls in kNetRolls (upright
  // only: a mean over the three rolls also matches parts of large drawings)
  // and their mirror images.
  WindowPatch p{};
  {
    int32_t sum[kPatchSize] = {};
    for (const int32_t roll : kNetRolls)
      for (const bool mirror : {false, true}) {
        const WindowPatch one = PreparedPattern(roll, mirror);
        for (int i = 0; i < kPatchSize; ++i) sum[i] += one.values[i];
      }
    for (int i = 0; i < kPatchSize; ++i) p.values[i] = static_cast<int16_t>(sum[i] / (2 * static_cast<int32_t>(std::size(kNetRolls))));
  }
  std::vector<int16_t> net(kWindowNetValues, 0);
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
    int64_t energy = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) energy += int64_t{p.values[y * kPatchSide + x]} * p.values[y * kPatchSide + x];
    const double gain = static_cast<double>(kUnitLevel) / static_cast<double>(std::max<int64_t>(energy, 1));
    size_t at = PlainUnitOffset(u);
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) net[at++] = Clamp16(gain * p.values[y * kPatchSide + x]);
    net[at] = static_cast<int16_t>(kBiasShare * kUnitLevel / 128);  // bias: a = (acc - 128 bias) >> 9
    net[kPlainOutputWeights + static_cast<size_t>(u)] = kOutputWeight;
  }
  // y >= 0 when at least kUnitsOn units are on and the rest off.
  net[kPlainOutputBias] = static_cast<int16_t>(kOutputWeight * (2 * kUnitsOn - kWindowNetUnits));
  WindowNetData data;
  for (auto& plain : data.plain) plain = net;
  return data;
}

YawSet PlantedYawSet(int16_t quick) {
  YawSet set;
  // Groups: upright (templates 0..4), +30 (5..8), -30 (9..12).
  const struct {
    int32_t roll;
    bool mirror;
    int32_t du, dv;
  } drawn[kFaceTemplates] = {{0, false, 0, 0},  {0, true, 0, 0},   {0, false, 1, 0},   {0, false, 0, 1},
                             {0, false, -1, -1}, {30, false, 0, 0}, {-30, true, 0, 0}, {30, false, 1, 0},
                             {30, false, 0, 1},  {-30, false, 0, 0}, {30, true, 0, 0},  {-30, false, -1, 0},
                             {-30, false, 0, 1}};
  for (const auto& d : drawn) set.templates.push_back(PreparedPattern(d.roll, d.mirror, d.du, d.dv));
  constexpr size_t kHidden = 9;
  // Hidden unit 0: pre = the sum of the similarities (about +9,000 on a
  // drawing of any roll, -7,500 on noise), so on for the drawings, off for
  // noise; the others stay 0.
  for (size_t k = 0; k < kFaceTemplates; ++k) set.yawNet[k] = 1024;
  // Output i: pre = v_i (h0 + 1024) / 1024, so 0 (flat outputs, low
  // confidence) when h0 is off and 2 v_i when it is on, v_i giving the
  // frontal cosine sin(t_i).
  constexpr int32_t kViewAngles[7] = {10, 45, 65, 90, 115, 135, 170};
  for (size_t i = 0; i < 7; ++i) {
    const double target = std::min(0.99, std::sin(kViewAngles[i] * M_PI / 180));
    const double v = 2048 * std::atanh(target) / 2;
    int16_t* unit = set.yawNet.data() + kHidden * (kFaceTemplates + 1) + i * (kHidden + 1);
    unit[0] = Clamp16(v);
    unit[kHidden] = Clamp16(-v);
  }
  for (auto& table : set.quickCheck) table.fill(quick);
  return set;
}

}  // namespace Calder::fixtures

namespace Calder::fixtures {
namespace {

// Bin of quick-check term `term` on the detector's current window: the one
// bin whose table entry lets the check pass when every other entry of that
// table rejects on its own (-1 when none does).
int32_t QuickCheckBin(YawSet& set, CDetectDornInt& detector, size_t term, int32_t x, int32_t y) {
  // Alone, -2000 fails stage 1 (A) or 2 (B); -3000 in C fails stage 3;
  // -2000 in D fails the last stage.
  const int16_t reject = term == 2 || term == 3 ? int16_t{-3000} : int16_t{-2000};
  for (auto& table : set.quickCheck) table.fill(0);
  int32_t found = -1;
  for (size_t bin = 0; bin < kQuickCheckBins; ++bin) {
    set.quickCheck[term].fill(reject);
    set.quickCheck[term][bin] = 0;
    if (detector.QuickFaceCheck(x, y) == 1) found = static_cast<int32_t>(bin);
  }
  return found;
}

}  // namespace

void PlantQuickCheck(YawSet& set, CDetectDornInt& detector) {
  BinRange ranges[kQuickCheckTables];
  CRivetFacePoseFilter& filter = detector.PoseFilter();
  for (const int32_t size : {22, 30, 44, 66})
    for (const bool mirror : {false, true})
      for (const int32_t du : {-1, 0, 1})
        for (const int32_t dv : {-1, 0, 1}) {
          // The drawing's window at (size, size) of a plain image.
          const int32_t side = 3 * size;
          std::vector<uint8_t> image(static_cast<size_t>(side * side), 140);
          DrawPattern(image, side, side, size + size / 2 + du, size + size / 2 + dv, size, 0, mirror);
          filter.PrepareImage({0, 0, side, side}, image.data(), side, side, size, true);
          filter.quickScale = (size * 1024) / ((filter.ReductionFactor() * 22) >> 10);
          filter.quickAreaFactor = static_cast<int32_t>((int64_t{1} << 30) / (int64_t{filter.quickScale} * filter.quickScale));
          for (size_t term = 0; term < kQuickCheckTables; ++term) {
            const int32_t bin = QuickCheckBin(set, detector, term, size, size);
            if (bin < 0) continue;
            ranges[term].lo = std::min(ranges[term].lo, bin);
            ranges[term].hi = std::max(ranges[term].hi, bin);
          }
        }
  for (size_t term = 0; term < kQuickCheckTables; ++term)
    for (size_t bin = 0; bin < kQuickCheckBins; ++bin)
      set.quickCheck[term][bin] = ranges[term].Near(static_cast<int32_t>(bin)) ? int16_t{1000}
                                  : term < 2                                    ? int16_t{-2000}
                                                                                : int16_t{-3000};
}

}  // namespace Calder::fixtures
