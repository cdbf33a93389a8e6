// The planted three-face scene and table set shared by the internal and the
// exported finder's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DrawnHead.h"
#include "PlantedPattern.h"
#include "SyntheticTables.h"
#include "TableSetFixtures.h"
#include "face/detectors/DetectDornInt.h"

namespace Calder::planted {

struct PlantedFace {
  int32_t cx, cy, size, roll;
};

// Sides 160, 80 (rolled 30 degrees) and 40, each inside a drawn head outline,
// in a 640 x 480 noise image.
inline const std::vector<PlantedFace> kFaces = {{170, 220, 160, 0}, {440, 150, 80, 30}, {520, 380, 40, 0}};
constexpr int32_t kWidth = 640, kHeight = 480;

inline std::vector<uint8_t> Scene() {
  auto image = fixtures::NoiseImage(kWidth, kHeight, 21, 66, 74);
  uint32_t seed = 1;
  for (const PlantedFace& f : kFaces) DrawHead(image, kWidth, kHeight, f.cx, f.cy, f.size * 0.72, seed++);
  for (const PlantedFace& f : kFaces) fixtures::DrawPattern(image, kWidth, kHeight, f.cx, f.cy, f.size, f.roll);
  return image;
}

// The detector tests' planted tree, networks and yaw set, quick check planted.
inline fixtures::OwnedTables PlantedTables() {
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(fixtures::PlantedNets());
  t.yaw = std::make_unique<YawSet>(fixtures::PlantedYawSet(0));
  t.nested = std::make_unique<NestedSet>();
  CDetectDornInt probe(*t.tree, *t.nets, *t.yaw);
  fixtures::PlantQuickCheck(*t.yaw, probe);
  return t;
}

}  // namespace Calder::planted
