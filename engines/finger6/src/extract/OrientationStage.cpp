#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"
#include "BlockRays.h"
#include "Deviations.h"

namespace finger6 {
namespace {

constexpr int kOrientationLevel = 3;
constexpr std::array<int, 5> kAxisRay{11, 9, 8, 7, 6};
constexpr std::array<int, 5> kDiagonalRay{8, 6, 6, 5, 4};
constexpr std::uint8_t kFrozen = 128;
constexpr int kOppositionLimit = 130;
constexpr int kOrientationFloor = 7;

struct Planes {
  std::uint8_t *orientation, *previousOrientation, *strength, *previousStrength, *state, *candidateDirection;
  std::array<std::uint8_t*, 4> angle{}, response{};
  // The level-0 gradient images the rays of each direction walk.
  std::array<const std::uint8_t*, 4> image{};
};


// Best ray angle and response of one walk-direction pair from the block
// centre; updates the block's buffers.
void RayResponses(Codex& codex, const Planes& p, int d, int n, int bx, int by) {
  const int i = by * codex.level(kOrientationLevel).width + bx;
  WalkBlockRays(codex, p.image[d], d, n, bx, by, [&](std::int32_t angle, std::int32_t response) {
    if (response >= p.strength[i]) {
      p.strength[i] = p.previousStrength[i] = static_cast<std::uint8_t>(response);
      p.orientation[i] = p.previousOrientation[i] = static_cast<std::uint8_t>(angle);
    }
    if (response >= p.response[d][i]) {
      p.angle[d][i] = static_cast<std::uint8_t>(angle);
      p.response[d][i] = static_cast<std::uint8_t>(response);
    }
  });
}

// The chosen orientation among the eight sector-based candidates.
std::int32_t SmoothedCandidate(std::int32_t c, const std::array<std::int32_t, 8>& o, std::int32_t index) {
  std::int32_t best = c;
  std::int64_t bestCost = 0;
  for (int i = 0; i < 8; ++i) {
    const std::int32_t ref = c + 45 * i;
    const std::int32_t a = o[i], b = o[(i + 4) % 8];
    const std::int32_t cand = NormaliseAngle(ref + (Deviation(a - ref) + Deviation(b - ref)) / 2) % 180;
    // AxialDistance is |SignedDeviation|: each deviation from cand once.
    const std::int32_t ea = Deviation(a - cand), eb = Deviation(b - cand);
    std::int64_t cost = std::max(std::abs(ea), std::abs(eb));
    if (index == 180 || index == 360 || index == -180) {
      const std::int32_t s = Deviation(o[(i + 1) % 8] - o[(i + 2) % 8]) - Deviation(o[(i + 3) % 8] - o[(i + 2) % 8]);
      cost += index == -180 ? -s / 4 : 4 * s;
    } else {
      const std::int64_t e = ea + eb;
      cost += e * e;
    }
    if (i == 0 || cost <= bestCost) {
      bestCost = cost;
      best = cand;
    }
  }
  return best;
}

// BestDirectionEstimate of o over the pixel's four estimates; false when
// none is positive.
bool Estimate(const Planes& p, int i, std::int32_t o, std::uint8_t& angle, std::uint8_t& strength) {
  std::array<std::int32_t, 4> angles{}, responses{};
  for (int d = 0; d < 4; ++d) {
    angles[d] = p.angle[d][i];
    responses[d] = p.response[d][i];
  }
  const int best = BestDirectionEstimate(o, angles, responses);
  if (best < 0) {
    return false;
  }
  angle = static_cast<std::uint8_t>(angles[best]);
  strength = static_cast<std::uint8_t>(responses[best]);
  return true;
}

std::uint8_t StateOf(std::int32_t index) {
  switch (index) {
    case -180: return 8;
    case 180: return 2;
    case 360: return 1;
    default: return 0;
  }
}

Planes AcquireOrientationPlanes(Codex& codex, std::size_t n) {
  Planes p{codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::Orientation),
           codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::PreviousOrientation),
           codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::Strength),
           codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::PreviousStrength),
           codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::OrientationState),
           codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::CandidateDirection)};
  for (int d = 0; d < 4; ++d) {
    p.angle[d] = codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::DirectionAngle + d);
    p.response[d] = codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::DirectionResponse + d);
    p.image[d] = codex.FindWorkBuffer(0, WorkKey::GradientImage + d);
    std::memset(p.angle[d], 0, n);
    std::memset(p.response[d], 0, n);
  }
  for (std::uint8_t* b :
       {p.orientation, p.previousOrientation, p.strength, p.previousStrength, p.state, p.candidateDirection}) {
    std::memset(b, 0, n);
  }
  return p;
}

// The rays of every direction from the blocks that are not frozen.
void WalkRays(Codex& codex, const Planes& p, int round) {
  const Level& g = codex.level(kOrientationLevel);
  const int w = g.width, h = g.height;
  for (int d = 0; d < 4; ++d) {
    const int ray = (d % 2 == 0 ? kAxisRay : kDiagonalRay)[round];
    for (int by = 0; by < h; ++by) {
      for (int bx = 0; bx < w; ++bx) {
        if (p.state[by * w + bx] != kFrozen) {
          RayResponses(codex, p, d, ray, bx, by);
        }
      }
    }
  }
}

// Smoothing: open pixels from the previous estimate into the current one.
void SmoothOpenPixels(Codex& codex, const Planes& p) {
  const Level& g = codex.level(kOrientationLevel);
  const int w = g.width, h = g.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      if (p.state[i] != 0) continue;
      const SectorSums s =
          SectorOrientations(codex, kOrientationLevel, 0, x, y, p.previousOrientation, p.previousStrength);
      const std::int32_t cand = SmoothedCandidate(p.previousOrientation[i], s.o, PoincareIndex(s.o.data()));
      Estimate(p, i, cand, p.orientation[i], p.strength[i]);
    }
  }
}

// Singular points: from the current estimate into the previous one and the state.
void MarkSingularPoints(Codex& codex, const Planes& p) {
  const Level& g = codex.level(kOrientationLevel);
  const int w = g.width, h = g.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      const std::uint8_t st = p.state[i];
      if (st != 0 && st != 1 && st != 2 && st != 8) continue;
      const SectorSums s = SectorOrientations(codex, kOrientationLevel, 0, x, y, p.orientation, p.strength);
      const std::int32_t index = PoincareIndex(s.o.data());
      const std::int32_t cand = SmoothedCandidate(p.orientation[i], s.o, index);
      std::uint8_t unusedAngle = 0;
      Estimate(p, i, cand, unusedAngle, p.previousStrength[i]);
      p.previousOrientation[i] = static_cast<std::uint8_t>(cand);
      if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
        p.state[i] = StateOf(index);
        if (p.state[i] == 2) {
          p.candidateDirection[i] = static_cast<std::uint8_t>(SingularPointDirection(s.o.data(), p.orientation[i], 2));
        }
      }
    }
  }
}

// Freeze: consistent open pixels stop changing.
void FreezeConsistent(Codex& codex, const Planes& p) {
  const Level& g = codex.level(kOrientationLevel);
  const int w = g.width, h = g.height;
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  std::memcpy(p.orientation, p.previousOrientation, n);
  std::memcpy(p.strength, p.previousStrength, n);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      const std::uint8_t st = p.state[i];
      if (st == 1 || st == 2 || st == 8) {
        p.strength[i] = p.previousStrength[i] = 0;
        continue;
      }
      if (st != 0) continue;
      int near = 0;
      codex.WalkNeighbourRing(kOrientationLevel, 0, x, y, [&](int, int angle, int px, int py) {
        const int j = py * w + px;
        const std::uint8_t ns = p.state[j];
        if (ns == 1 || ns == 8) ++near;
        if (ns == 2) {
          std::int32_t diff = std::abs(NormaliseAngle(2 * p.candidateDirection[j]) - angle);
          if (diff > 180) diff = 360 - diff;
          if (diff >= kOppositionLimit) ++near;
        }
      });
      if (near > 0) {
        p.strength[i] = p.previousStrength[i] = 0;
      } else {
        p.state[i] = kFrozen;
      }
    }
  }
}

}  // namespace

void RunOrientationStage(Codex& codex) {
  if (codex.FindWorkBuffer(0, WorkKey::GradientImage) == nullptr) {
    RunGradientStage(codex);
  }
  codex.BeginStage(StageStamp::Orientation);
  const Level& g = codex.level(kOrientationLevel);
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  const Planes p = AcquireOrientationPlanes(codex, n);
  for (int round = 0; round < 5; ++round) {
    WalkRays(codex, p, round);
    if (round == 0) {
      for (int d = 0; d < 4; ++d) {
        std::memcpy(codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::SavedAngle + d), p.angle[d], n);
        std::memcpy(codex.AcquireWorkBuffer(kOrientationLevel, WorkKey::SavedResponse + d), p.response[d], n);
      }
    }
    SmoothOpenPixels(codex, p);
    MarkSingularPoints(codex, p);
    if (round == 4) break;
    FreezeConsistent(codex, p);
  }
  for (std::size_t i = 0; i < n; ++i) {
    Estimate(p, static_cast<int>(i), p.previousOrientation[i], p.orientation[i], p.strength[i]);
    const std::int32_t gap = AxialDistance(p.orientation[i], p.previousOrientation[i]);
    p.previousStrength[i] = static_cast<std::uint8_t>(std::max(kOrientationFloor, ScaledCosine(gap, p.strength[i])));
  }
  for (int d = 0; d < 4; ++d) {
    codex.ReleaseWorkBuffer(kOrientationLevel, WorkKey::DirectionAngle + d);
    codex.ReleaseWorkBuffer(kOrientationLevel, WorkKey::DirectionResponse + d);
  }
}

}  // namespace finger6
