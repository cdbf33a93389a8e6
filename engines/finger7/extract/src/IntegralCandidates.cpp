#include "wizard77/IntegralCandidates.h"

#include <algorithm>
#include <array>
#include <string>

#include "wizard77/Angles.h"
#include "wizard77/LineTracer.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

namespace {

bool IsCandidate(std::uint8_t type) { return type == 1 || type == 2 || type == 8; }

std::uint8_t* BlockPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(-5, "integral candidates need plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

}  // namespace

std::int32_t NumberIntegralCandidates(Codex& codex) {
  const std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* number = BlockPlane(codex, 3, kPlaneIntegralNumber);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  std::int32_t count = 0;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
      if (inside && IsCandidate(type[i]) && count < kMaxNumberedCandidates)
        number[i] = static_cast<std::uint8_t>(count++);
      else
        number[i] = kNoNumber;
    }
  return count;
}

void SpreadCandidateHalo(Codex& codex) {
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* number = BlockPlane(codex, 3, kPlaneIntegralNumber);
  std::uint8_t* direction = BlockPlane(codex, 3, kPlaneIntegralDirection);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t i = y * w + x;
      if (IsCandidate(type[i])) continue;
      std::int32_t found = 0, source = 0;
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          const std::int32_t j = i + dy * w + dx;
          if (j != i && IsCandidate(type[j])) ++found, source = j;
        }
      if (found != 1) continue;
      number[i] = number[source];
      type[i] = static_cast<std::uint8_t>(type[source] | kHaloBit);
      direction[i] = direction[source];
    }
}

void BuildSingularityWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kSingularityCurve);
  tables.SmoothAngleTable(2);
  for (auto& entry : tables.angle) entry *= 2;
}

void AddSingularityScores(Codex& codex, std::int32_t ringClass) {
  std::uint8_t* flow = BlockPlane(codex, 3, kPlaneFlowDirection);
  std::uint8_t* score = BlockPlane(codex, 3, kPlaneSingularityScore);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 1; y < h - 1; ++y)
    for (std::int32_t x = 1; x < w - 1; ++x) {
      const std::int32_t mean = LeastSectorAngleMean(codex, flow, 3, x, y, ringClass);
      if (mean < 0) continue;
      std::uint8_t& s = score[y * w + x];
      s = static_cast<std::uint8_t>(std::clamp(s + mean, 0, 255));
    }
}

void BuildThinningWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kThinningCurve);
  tables.SmoothAngleTable(4);
}

void RefineCandidateDirections(Codex& codex) {
  std::uint8_t* type = BlockPlane(codex, 3, kPlaneIntegralType);
  std::uint8_t* direction = BlockPlane(codex, 3, kPlaneIntegralDirection);
  std::uint8_t* angle = BlockPlane(codex, 3, kPlaneBlockAngle);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  LineTracer tracer(codex);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      type[i] &= static_cast<std::uint8_t>(~kHaloBit);
      if (!IsCandidate(type[i])) continue;
      for (std::int32_t round = 0; round < kRefinementRounds; ++round) {
        const std::int32_t heading = 2 * direction[i];
        std::int32_t total = 0, count = 0;
        codex.ring = {type + i, {angle + i, nullptr, nullptr, nullptr}, x, y, 3};
        tracer.TraceLine(heading, kRefinementLine, 3, [&](std::int32_t step) {
          if (*codex.ring.pointer == 0) {
            total += codex.histogram.angle[static_cast<std::size_t>(90 + AngleDiffAxial(*codex.ring.companions[0], heading))];
            ++count;
          }
          return step >= kRefinementLine - 1 ? 1 : 0;
        });
        if (count != 0) direction[i] = static_cast<std::uint8_t>(NormaliseAngle360(heading + total / (round + count)) / 2);
      }
    }
}

void CopyIntegralPlanesDown(Codex& codex) {
  const std::int32_t w3 = codex.LevelWidth(3);
  for (const std::int32_t key : {kPlaneIntegralNumber, kPlaneIntegralType, kPlaneIntegralDirection, kPlaneFlowDirection}) {
    const std::uint8_t* coarse = BlockPlane(codex, 3, key);
    for (std::int32_t level = 2; level >= 1; --level) {
      std::uint8_t* fine = codex.AcquireWorkBuffer(level, key);
      const std::int32_t shift = 3 - level, w = codex.LevelWidth(level), h = codex.LevelHeight(level);
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) fine[y * w + x] = coarse[(y >> shift) * w3 + (x >> shift)];
    }
  }
}

}  // namespace wizard77
