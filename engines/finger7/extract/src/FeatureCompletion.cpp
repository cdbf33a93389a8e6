#include "wizard77/FeatureCompletion.h"

#include <algorithm>
#include <string>

#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralSelection.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/MinutiaNeighbours.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/PatternClass.h"
#include "wizard77/RidgeCounts.h"
#include "wizard77/RidgeFilter.h"

namespace wizard77 {

namespace {

constexpr std::int32_t kMeasureRingClass = 4;
constexpr std::int32_t kFullRun = 255;

std::uint8_t* RequireCompletionPlane(Codex& codex, std::int32_t level, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr)
    codex.Fail(kMissingPlane, "stage 22 needs plane " + std::to_string(key) + " at level " + std::to_string(level));
  return plane;
}

// sum / count rounded, halves upward; a count of 0 divides by 1.
std::uint8_t RoundedMean(std::int64_t sum, std::int64_t count) {
  if (count == 0) count = 1;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>((2 * sum + count) / (2 * count), 0, 255));
}

void ReleaseTemporaryPlanes(Codex& codex) {
  for (std::int32_t k = 0; k < 4; ++k) {
    codex.ReleaseWorkBuffer(3, kPlaneKeptOrientation + k);
    codex.ReleaseWorkBuffer(3, kPlaneKeptScore + k);
  }
}

}  // namespace

void AppendRun(std::vector<std::uint8_t>& out, std::int32_t n) {
  if (n <= 0) {
    out.push_back(0);
    return;
  }
  const std::int32_t full = (n - 1) / kFullRun;
  for (std::int32_t k = 0; k < full; ++k) {
    out.push_back(0xFF);
    out.push_back(0x00);
  }
  out.push_back(static_cast<std::uint8_t>(n - kFullRun * full));
}

void RefreshIntegralMeasures(Codex& codex) {
  std::uint8_t* flags = RequireCompletionPlane(codex, 3, kPlaneBlockFlags);
  std::uint8_t* periodCode = RequireCompletionPlane(codex, 3, kPlanePeriodCode);
  std::uint8_t* quality = RequireCompletionPlane(codex, 3, kPlaneRidgeQuality);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (finger7::FeatureRecord& integral : codex.integrals) {
    const std::int32_t x = integral.x / 8, y = integral.y / 8;
    std::int64_t sum57 = 0, sum147 = 0, count = 0;
    if (integral.x >= 0 && integral.y >= 0 && x < w && y < h) {
      const std::int32_t i = y * w + x;
      codex.ring = PixelCursor{flags + i, {periodCode + i, quality + i, nullptr, nullptr}, x, y, 3};
      codex.VisitNeighbourRing(3, 1, kMeasureRingClass, [&](std::int32_t, std::int32_t, std::ptrdiff_t at) {
        const std::int32_t weight = (flags[i + at] & kBackgroundBits) == 0 ? 2 : 1;
        sum57 += weight * periodCode[i + at];
        sum147 += weight * quality[i + at];
        count += weight;
      });
    }
    integral.b[kMeasureByte] = RoundedMean(sum57, count);
    integral.b[kQualityByte] = RoundedMean(sum147, count);
  }
}

std::vector<std::uint8_t> ForegroundMap(Codex& codex) {
  RequireCompletionPlane(codex, 1, kPlaneBlockFlags);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8),
                                static_cast<std::uint8_t>(h & 0xFF), static_cast<std::uint8_t>(h >> 8)};
  std::int32_t balance = 0, run = 0, runClass = 0;
  codex.BindPlanes = [&](std::int32_t, std::int32_t source) { codex.bank1[0] = codex.FindWorkBuffer(source, kPlaneBlockFlags); };
  codex.BlockFilter = [&] { return balance = 0, 1; };
  codex.OnPixel = [&] { return balance += (*codex.bank1[0] & kBackgroundBits) == 0 ? 1 : -1, 0; };
  codex.OnBlockEnd = [&] {
    const std::int32_t cellClass = balance > 0 ? 1 : 0;
    if (cellClass == runClass) {
      ++run;
    } else {
      AppendRun(out, run);
      run = 1;
      runClass = cellClass;
    }
    return 0;
  };
  try {
    codex.ScanWithCallbacks(0, 0, 3, 1);
  } catch (...) {
    codex.ResetCallbacks();
    throw;
  }
  codex.ResetCallbacks();
  AppendRun(out, run);
  return out;
}

void CompleteFeatureSections(Codex& codex) {
  if (codex.sections[kNeighbourSection].empty()) BuildMinutiaNeighbourSection(codex);
  if (codex.featureSections) {
    codex.BeginStage(kStageFeatureCompletion);
    BuildRidgeCountSection(codex);
    RefreshIntegralMeasures(codex);
    AddReferenceIntegral(codex.integrals, kReferenceQuality);
    codex.sections[kForegroundSection] = ForegroundMap(codex);
    codex.sectionLengths[kForegroundSection] = static_cast<std::int32_t>(codex.sections[kForegroundSection].size());
  }
  ReleaseTemporaryPlanes(codex);
}

}  // namespace wizard77
