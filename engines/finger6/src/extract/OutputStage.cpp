#include "finger6/extract/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "finger6/extract/BlockMaskSection.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/MinutiaStage.h"
#include "finger6/extract/NeighbourStage.h"
#include "finger6/extract/PatternClass.h"
#include "Bytes.h"

namespace finger6 {
namespace {

constexpr int kFeatureLevel = 1, kMaskLevel = 3;

int RoundHalfUp(float v) { return int(std::floor(v + 0.5F)); }

// Moves the pyramid to the output size, carrying the level-1 feature map
// (enlarged by nearest neighbour), the minutiae and the neighbourhood mark.
void MoveToOutputResolution(Codex& codex) {
  const int outW = codex.width500, outH = codex.height500;
  if (outW < 1 || outH < 1) codex.Fail(kMissingPlane);
  const Level& old1 = codex.level(kFeatureLevel);
  const int oldW = old1.width, oldH = old1.height;
  const int newW = (outW + 1) / 2, newH = (outH + 1) / 2;
  const std::uint8_t* map = codex.FindWorkBuffer(kFeatureLevel, WorkKey::RegionMap);
  const std::uint8_t* minutiae = codex.FindWorkBuffer(kFeatureLevel, WorkKey::MinutiaRecords);
  if (map == nullptr || minutiae == nullptr) codex.Fail(kMissingPlane);
  std::vector<std::uint8_t> scratch(std::size_t(newW) * std::size_t(newH), 0);
  const int xLimit = std::min(RoundHalfUp(10.0F / 7.0F * float(oldW)), newW);
  const int yLimit = std::min(RoundHalfUp(10.0F / 7.0F * float(oldH)), newH);
  std::vector<int> sourceX(std::size_t(std::max(xLimit, 0)));
  for (int x = 0; x < xLimit; ++x) sourceX[std::size_t(x)] = std::min(RoundHalfUp(0.7F * float(x)), oldW - 1);
  for (int y = 0; y < yLimit; ++y) {
    const int sy = std::min(RoundHalfUp(0.7F * float(y)), oldH - 1);
    for (int x = 0; x < xLimit; ++x)
      scratch[std::size_t(y) * std::size_t(newW) + std::size_t(x)] = map[sy * oldW + sourceX[std::size_t(x)]];
  }
  const std::vector<std::uint8_t> savedMinutiae(minutiae, minutiae + old1.pixels);
  const bool neighbourMark = codex.FindWorkBuffer(kFeatureLevel, WorkKey::NeighbourSection) != nullptr;

  codex.BuildPyramidTables(outW, outH);
  codex.FreeWorkBuffers();
  if (!codex.AllocateWork()) {
    codex.errorCode = kNoMemory;
    codex.Fail(kNoMemory);
  }
  std::uint8_t* newMap = codex.AcquireWorkBuffer(kFeatureLevel, WorkKey::RegionMap);
  std::uint8_t* newMinutiae = codex.AcquireWorkBuffer(kFeatureLevel, WorkKey::MinutiaRecords);
  if (newMap == nullptr || newMinutiae == nullptr) codex.Fail(kNoMemory);
  std::copy(scratch.begin(), scratch.end(), newMap);
  std::copy_n(savedMinutiae.begin(), std::min<std::size_t>(savedMinutiae.size(), std::size_t(codex.level(kFeatureLevel).pixels)),
              newMinutiae);
  if (neighbourMark && codex.AcquireWorkBuffer(kFeatureLevel, WorkKey::NeighbourSection) == nullptr) codex.Fail(kNoMemory);
  codex.BeginStage(StageStamp::Output);
}

}  // namespace

void RunOutputStage(Codex& codex) {
  if (codex.FindWorkBuffer(kFeatureLevel, WorkKey::NeighbourSection) == nullptr) RunNeighbourStage(codex);
  if (codex.fullExtraction != 0) MoveToOutputResolution(codex);
  const std::uint8_t* map = codex.FindWorkBuffer(kFeatureLevel, WorkKey::RegionMap);
  if (map == nullptr) codex.Fail(kMissingPlane);
  const Level& g1 = codex.level(kFeatureLevel);
  const Level& g3 = codex.level(kMaskLevel);
  std::vector<bool> marked(std::size_t(g3.pixels));
  int count = 0;
  codex.RunBlockPass(
      0, kMaskLevel, kFeatureLevel,
      [&](int, int, bool) {
        count = 0;
        return true;
      },
      [&](int fx, int fy, bool) { count += (map[fy * g1.width + fx] & 0x41) ? -1 : 1; },
      [&](int x, int y, bool) { marked[std::size_t(y) * std::size_t(g3.width) + std::size_t(x)] = count < 1; });
  std::unique_ptr<bool[]> flat(new bool[marked.size()]);
  std::copy(marked.begin(), marked.end(), flat.get());
  codex.blockMaskSection = EncodeBlockMask(g3.width, g3.height, std::span<const bool>(flat.get(), marked.size()));
  for (int d = 0; d < 4; ++d) codex.ReleaseWorkBuffer(kMaskLevel, WorkKey::SavedAngle + d);
  for (int d = 0; d < 4; ++d) codex.ReleaseWorkBuffer(kMaskLevel, WorkKey::SavedResponse + d);
}

TemplateSections CollectTemplateSections(const Codex& codex, std::uint16_t workWidth, std::uint16_t workHeight) {
  TemplateSections t;
  TemplateHeaderFields& f = t.fields;
  f.fingerPosition = codex.fingerPosition;
  f.resolutionA = codex.resolutionA;
  f.resolutionB = codex.resolutionB;
  f.quality = codex.quality;
  f.ridgeDistance = codex.ridgeDistance;
  f.kindLetter = codex.kindLetter;
  f.templateSize = codex.templateSize;
  f.width = workWidth;
  f.height = workHeight;
  f.classByte = ClassByte(codex.classBits);
  t.singularCount = codex.singularRecords.size();
  t.singularPoints.assign(t.singularCount * kMinutiaRecordSize, 0);
  for (std::size_t i = 0; i < t.singularCount; ++i) {
    const SingularRecord& p = codex.singularRecords[i];
    std::uint8_t* r = t.singularPoints.data() + i * kMinutiaRecordSize;
    WriteU32(r, std::uint32_t(p.x));
    WriteU32(r + 4, std::uint32_t(p.y));
    r[8] = p.type, r[9] = p.coverage, r[10] = p.score, r[11] = p.direction, r[12] = p.reserved12, r[13] = p.reserved13;
  }
  if (const std::uint8_t* r = codex.FindWorkBuffer(kFeatureLevel, WorkKey::MinutiaRecords)) {
    t.minutiaCount = std::size_t(std::max(codex.minutiaCount, 0));
    t.minutiae.assign(r, r + t.minutiaCount * kMinutiaRecordSize);
  }
  t.section179 = codex.neighbourSection;
  t.section182 = codex.blockMaskSection;
  return t;
}

}  // namespace finger6
