#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <smmintrin.h>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"
#include "CandidateMaps.h"

namespace finger6 {
namespace {

constexpr int kFillLevel = 3;
constexpr std::uint8_t kSettled = 0, kJustSettled = 7, kOpen = 255;
constexpr std::uint8_t kRegion = 0x02, kGap = 0x04, kTrusted = 0x08, kNearCandidate = 0x10;
constexpr int kCycles = 3;
constexpr int kFirstAngle = 66, kAngleStep = 2;

// Front direction codes by the mask of settled neighbours (bit j: step
// direction j); -1 allows no fill.
constexpr std::array<std::int8_t, 256> kFront{
    -1, -1, -1, -1, -1, -1, -1, 10, -1, 11, -1, -1, -1, -1, 12, 11,
    -1,  4, 13, -1, -1, -1, -1, 10, -1, -1, -1, 12, 14, 14, 13, 12,
    -1,  5,  6, -1, 15, -1, -1,  2, -1, -1, -1, -1, -1, -1, 12, 12,
    -1, -1, -1,  4, -1, -1, 14,  2,  0,  8,  0,  8, 15,  7, 14, 13,
    -1, -1,  7, -1,  8, -1, -1, 10,  1, -1, -1, -1, -1, -1,  4,  3,
    -1, -1, -1, -1, -1,  2, -1, -1, -1, -1, -1, -1, 14, -1, 14,  4,
    -1, -1, -1,  6, -1, -1,  0,  2, -1, -1, -1, -1,  0, -1,  4,  9,
     2,  2, 10, 10,  2, -1, 10,  2,  1,  2,  9,  3,  0,  8, 15, 14,
    -1, -1, -1,  8,  9, -1, -1,  9, 10, -1, -1,  8, -1, 10, 12, 10,
     3, -1, -1,  0, -1, -1, -1, 10, -1,  4, -1,  0,  6,  6,  5, 11,
    -1, -1, -1,  8, -1, -1, -1,  1, -1, -1,  0, -1, -1, -1, -1,  2,
    -1,  4, -1,  0, -1, -1, -1, 11,  0,  8, -1,  0,  0, 13,  6, 12,
    -1,  6, -1,  7, -1,  6,  8,  8, -1, 14, -1,  8,  0, 14,  4,  9,
    -1,  6, -1, 15, -1, -1, -1,  0,  2, 14, -1,  5,  6,  6, 15, 10,
     4,  5,  4,  6, 12,  6, 12,  7,  4, 13, -1, 14, 12,  7,  4,  8,
     3,  4,  4,  5, 11, 12,  1,  6,  2,  3, 10,  4,  1,  2,  0,  0,
};

constexpr std::array<std::array<int, 2>, 8> kStep{{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

class OrientationFill {
 public:
  explicit OrientationFill(Codex& codex)
      : codex_(codex),
        g_(codex.level(kFillLevel)),
        w_(g_.width),
        h_(g_.height),
        region_(codex.FindWorkBuffer(kFillLevel, WorkKey::RegionMap)),
        o32_(codex.FindWorkBuffer(kFillLevel, WorkKey::Orientation)),
        s112_(codex.FindWorkBuffer(kFillLevel, WorkKey::Strength)),
        o35_(codex.AcquireWorkBuffer(kFillLevel, WorkKey::FilledOrientation)),
        state_(codex.AcquireWorkBuffer(kFillLevel, WorkKey::ScratchA)),
        best241_(codex.AcquireWorkBuffer(kFillLevel, WorkKey::ScratchB)),
        best242_(codex.AcquireWorkBuffer(kFillLevel, WorkKey::ScratchC)) {
    for (int d = 0; d < 4; ++d) {
      angle_[d] = codex.FindWorkBuffer(kFillLevel, WorkKey::DirectionAngle + d);
      response_[d] = codex.FindWorkBuffer(kFillLevel, WorkKey::DirectionResponse + d);
    }
    static constexpr std::array<CurvePoint, 4> kCorrection{{{0, 0}, {11, 9}, {64, 6}, {90, 0}}};
    codex.tone.AngleCurveFromPoints(kCorrection);
    codex.tone.SmoothAngleTable(4);
    correction_ = codex.tone.angleTable;
    for (int j = 0; j < 8; ++j) stepOffset_[std::size_t(j)] = kStep[j][1] * w_ + kStep[j][0];
    const std::size_t n = static_cast<std::size_t>(g_.pixels);
    std::memcpy(o35_, o32_, n);
    // Before the first scoring pass the best estimate is the pixel's own.
    std::memcpy(best241_, o32_, n);
    std::memcpy(best242_, s112_, n);
  }

  void Run() {
    for (int i = 0; i < g_.pixels; ++i) {
      if ((region_[i] & (kRegion | kGap)) != 0) region_[i] |= kTrusted;
    }
    MarkCandidates();
    std::int64_t bestScore = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      for (int i = 0; i < g_.pixels; ++i) {
        state_[i] = (region_[i] & (kNearCandidate | kTrusted)) != 0 ? kSettled : kOpen;
      }
      std::int32_t a = kFirstAngle;
      for (bool changed = true; changed || a > 0;) {
        changed = false;
        Sweep(a);
        changed = SettleJustSettled();
        if (a > 0) a -= kAngleStep;
      }
      if (cycle == kCycles) break;
      const std::int64_t score = Score();
      if (bestScore > score) break;
      bestScore = score;
      const std::size_t n = static_cast<std::size_t>(g_.pixels);
      std::memcpy(o32_, best241_, n);
      std::memcpy(s112_, best242_, n);
      for (int i = 0; i < g_.pixels; ++i) {
        if ((region_[i] & kNearCandidate) == 0) o35_[i] = o32_[i];
      }
    }
  }

 private:
  void MarkCandidates() {
    const std::uint8_t* type = codex_.FindWorkBuffer(kFillLevel, WorkKey::CandidateType);
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        if (!IsCandidateType(type[y * w_ + x])) continue;
        for (int k = 0; k < 8; ++k) {
          Cursor c{x, y};
          LineWalk(codex_, kFillLevel, c, 45 * k, 2, [&](int) {
            region_[c.y * w_ + c.x] |= kNearCandidate;
            return 0;
          });
        }
      }
    }
  }

  void CopyInward(int x, int y) {
    const int i = y * w_ + x;
    if (state_[i] <= kJustSettled) return;
    state_[i] = InwardNeighbourValue(state_, w_, h_, x, y);
    o35_[i] = InwardNeighbourValue(o35_, w_, h_, x, y);
  }

  // Just settled pixels become settled; true when there were any.
  bool SettleJustSettled() {
    const __m128i just = _mm_set1_epi8(static_cast<char>(kJustSettled));
    __m128i any = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= g_.pixels; i += 16) {
      __m128i* p = reinterpret_cast<__m128i*>(state_ + i);
      const __m128i v = _mm_loadu_si128(p);
      const __m128i hit = _mm_cmpeq_epi8(v, just);
      any = _mm_or_si128(any, hit);
      _mm_storeu_si128(p, _mm_andnot_si128(hit, v));  // kSettled is 0
    }
    bool changed = _mm_movemask_epi8(any) != 0;
    for (; i < g_.pixels; ++i) {
      if (state_[i] == kJustSettled) {
        state_[i] = kSettled;
        changed = true;
      }
    }
    return changed;
  }
  static_assert(kSettled == 0 && kJustSettled < kOpen);

  // No pixel of x .. x + 15 of row y is open. Filling only makes pixels
  // just settled, so such a run stays closed while the row is swept.
  bool NoneOpen16(int x, int y) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state_ + y * w_ + x));
    const __m128i just = _mm_set1_epi8(static_cast<char>(kJustSettled));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, just), just)) == 0xFFFF;
  }

  // No pixel of x .. x + 15 of row y has a settled neighbour. Within a row's
  // interior the settled pixels do not change (filled ones become just
  // settled), so such a run fills nothing either.
  bool NoneSettledAround16(int x, int y) const {
    const __m128i below = _mm_set1_epi8(static_cast<char>(kJustSettled - 1));
    __m128i least = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int dy = -1; dy <= 1; ++dy) {
      const std::uint8_t* row = state_ + (y + dy) * w_ + x;
      for (int dx = -1; dx <= 1; ++dx) {
        least = _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + dx)));
      }
    }
    // Settled is below kJustSettled: max(least, kJustSettled - 1) is then
    // kJustSettled - 1.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(least, below), below)) == 0;
  }
  static_assert(kFront[0] < 0, "a pixel with no settled neighbour fills nothing");

  void Sweep(std::int32_t a) {
    for (int x = 0; x < w_; ++x) CopyInward(x, 0);
    for (int y = 1; y < h_ - 1; ++y) {
      CopyInward(0, y);
      for (int x = 1; x < w_ - 1;) {
        if (x + 17 <= w_ && (NoneOpen16(x, y) || NoneSettledAround16(x, y))) {
          x += 16;
          continue;
        }
        if (state_[y * w_ + x] > kJustSettled) FillPixel(x, y, a);
        ++x;
      }
      if (w_ > 1) CopyInward(w_ - 1, y);
    }
    if (h_ > 1) {
      for (int x = 0; x < w_; ++x) CopyInward(x, h_ - 1);
    }
  }

  void FillPixel(int x, int y, std::int32_t a) {
    const int i = y * w_ + x;
    int mask = 0;
    for (int j = 0; j < 8; ++j) mask |= (state_[i + stepOffset_[std::size_t(j)]] < kJustSettled ? 1 : 0) << j;
    const int e = kFront[static_cast<std::size_t>(mask)];
    if (e < 0) return;
    // The settled neighbours' doubled-angle sums, only where the front fills.
    std::int32_t sx = 0, sy = 0;
    for (int j = 0; j < 8; ++j) {
      if ((mask >> j & 1) != 0) {
        const std::int32_t twice = 2 * o35_[i + stepOffset_[std::size_t(j)]];
        sx += Cos64(Wrap180(twice));
        sy += Cos64(Wrap180(twice - 90));
      }
    }
    const std::int32_t m = VectorDirection(sx, sy) / 2;
    const std::int32_t d = BendDeviation(m, o35_[i]);
    const std::int32_t turned = NormaliseAngle(m - correction_[90 + d] / 3) % 180;
    if (AcuteAngleBetween(e * 360 / 16, m) >= a) {
      o35_[i] = static_cast<std::uint8_t>(turned);
      state_[i] = kJustSettled;
    }
  }

  // Agreement of the filled field with the best estimates; re-decides the
  // trusted region pixels.
  std::int64_t Score() {
    std::int64_t s = 0;
    for (int i = 0; i < g_.pixels; ++i) {
      std::array<std::int32_t, 4> angles{}, responses{};
      std::int32_t largest = 0;
      for (int d = 0; d < 4; ++d) {
        angles[d] = angle_[d][i];
        responses[d] = response_[d][i];
        largest = std::max(largest, responses[d]);
      }
      const int best = BestDirectionEstimate(o35_[i], angles, responses);
      if (best >= 0) {
        best241_[i] = static_cast<std::uint8_t>(angles[best]);
        best242_[i] = static_cast<std::uint8_t>(responses[best]);
      }
      // The radius table ends at 254; 255 uses its last entry.
      int v = 0, unused = 0;
      RadiusOffsets(std::min<int>(best242_[i], 254), 2 * BendDeviation(best241_[i], o35_[i]), v, unused);
      s += v;
      std::int32_t limit = -1;
      if ((region_[i] & kRegion) != 0) {
        limit = 85 * largest / 100;
      } else if ((region_[i] & kGap) != 0) {
        limit = 92 * largest / 100;
      }
      if (limit >= 0) {
        region_[i] = static_cast<std::uint8_t>(v > limit ? region_[i] | kTrusted : region_[i] & ~kTrusted);
      }
    }
    return s;
  }

  Codex& codex_;
  const Level& g_;
  const int w_, h_;
  std::uint8_t* region_;
  std::uint8_t *o32_, *s112_, *o35_, *state_, *best241_, *best242_;
  std::array<const std::uint8_t*, 4> angle_{}, response_{};
  std::array<std::int32_t, 181> correction_{};
  std::array<int, 8> stepOffset_{};
};

}  // namespace

int FillFrontCode(int mask) { return mask < 0 || mask > 255 ? -1 : kFront[static_cast<std::size_t>(mask)]; }

void RunOrientationFillStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kFillLevel, WorkKey::CandidateType) == nullptr) {
    RunCandidateMapStage(codex, std::max(lowest, 1));
  }
  codex.RequireWorkBuffers(kFillLevel, {WorkKey::RegionMap, WorkKey::Orientation, WorkKey::Strength,
                                        WorkKey::DirectionAngle, WorkKey::DirectionAngle + 1,
                                        WorkKey::DirectionAngle + 2, WorkKey::DirectionAngle + 3,
                                        WorkKey::DirectionResponse, WorkKey::DirectionResponse + 1,
                                        WorkKey::DirectionResponse + 2, WorkKey::DirectionResponse + 3});
  codex.BeginStage(StageStamp::OrientationFill);
  OrientationFill(codex).Run();
  for (int key : {WorkKey::ScratchA, WorkKey::ScratchB, WorkKey::ScratchC}) codex.ReleaseWorkBuffer(kFillLevel, key);
  for (int d = 0; d < 4; ++d) codex.ReleaseWorkBuffer(0, WorkKey::GradientImage + d);
}

}  // namespace finger6
