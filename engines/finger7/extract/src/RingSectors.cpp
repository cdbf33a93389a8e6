#include "wizard77/RingSectors.h"

namespace wizard77 {

void LoadAngleWeights(SectorAccumulator& sectors, const HistogramTables& tables) {
  for (std::int32_t d = -180; d <= 180; ++d)
    sectors.SetWeight(d, d >= -90 && d <= 90 ? tables.angle[static_cast<std::size_t>(90 + d)] : 0);
}

void LoadCosineWeights(SectorAccumulator& sectors, const CWork& tables) {
  for (std::int32_t d = -180; d <= 180; ++d) sectors.SetWeight(d, tables.Cos64(d));
}

std::int32_t AccumulateRing(CWork& codex, SectorAccumulator& sectors, RingSum sum, std::int32_t level, std::int32_t x,
                            std::int32_t y, std::int32_t sizeClass, const std::uint8_t* orientation,
                            const std::uint8_t* strength) {
  sectors.Clear();
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * codex.LevelWidth(level) + x;
  const std::uint8_t centre = orientation[offset];
  std::int32_t visits = 0;
  // The ring cursor only reads through these pointers.
  codex.ring = {const_cast<std::uint8_t*>(orientation + offset),
                {const_cast<std::uint8_t*>(strength + offset), nullptr, nullptr, nullptr}, x, y, level};
  const auto walk = [&](auto&& add, auto&&...) {
    codex.VisitNeighbourRing(level, 1, sizeClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
      add(angle, orientation[offset + at], strength[offset + at]);
      ++visits;
    });
  };
  if (sum == RingSum::AxisVectors) sectors.SumAxisVectors(centre, walk);
  else sectors.SumSectorVectors(centre, true, walk);
  return visits;
}

}  // namespace wizard77
