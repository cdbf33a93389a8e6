// Minutia sets for the record tests: positions on a spiral, directions and
// types chosen per index, sector neighbours built.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "finger7/MinutiaSet.h"
#include "platform/testsupport.h"

namespace finger7::testing_sets {

// Makes repeatable minutia sets from plain arithmetic and loads sample records from disk. All
// entries must be in place before the centre is estimated, and the centre must be known before the
// relative values and sector neighbours are built.
inline MinutiaSet SpiralSet(int count, int cx = 250, int cy = 250, int spread = 3) {
  MinutiaSet set;
  for (int i = 0; i < count; ++i) {
    SetEntry e;
    // With spread 2 and 20 entries the radius ends at 50, so a centre of 120 keeps coordinates
    // within 70 to 170.
    const double r = 12 + spread * i, a = i * 0.7;
    e.x = std::int16_t(cx + int(r * std::cos(a)));
    e.y = std::int16_t(cy + int(r * std::sin(a)));
    e.type = (i % 3 == 0) ? kBifurcationType : kRidgeEndingType;
    e.quality = std::uint8_t(30 + i % 30);
    set.entries.push_back(e);
  }
  const auto [x, y] = EstimateCentre(set.entries);
  set.centreX = x;
  set.centreY = y;
  for (int i = 0; i < count; ++i) PlaceRelativeToCentre(set.entries[std::size_t(i)], x, y, 0, (i * 7) % 80);
  BuildSectorNeighbours(set);
  return set;
}

inline std::vector<std::uint8_t> ReadSample(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::filesystem::path SampleFolder() {
  return platform::testsupport::sampleData("fingerprint/libbiomeval_records");
}

}  // namespace finger7::testing_sets
