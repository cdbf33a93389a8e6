// Synthetic compressed templates for the neighbourhood comparator: minutiae
// with neighbour slots filled by a rule that turns and shifts with the print
// (nearest neighbours first, relation code 1 or 2 by the side the neighbour
// lies on, 4 more for a ridge ending), so two impressions of one synthetic finger
// share their neighbourhoods.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "../../tests/TemplateFactory.h"

namespace finger7_testing {

struct SyntheticMinutia {
  double x = 0, y = 0;
  int direction = 0;  // degrees
  int kind = 0;       // 1 ridge ending
  int quality = 50;
};

inline std::vector<SyntheticMinutia> RandomFinger(std::mt19937& rng, int count, int size = 480) {
  std::uniform_real_distribution<double> pos(60, size - 60);
  std::uniform_int_distribution<int> dir(0, 179), coin(0, 1), quality(35, 63);
  std::vector<SyntheticMinutia> out;
  while (int(out.size()) < count) {
    SyntheticMinutia m{pos(rng), pos(rng), 2 * dir(rng), coin(rng), quality(rng)};
    const bool crowded = std::any_of(out.begin(), out.end(), [&](const SyntheticMinutia& o) {
      return std::hypot(o.x - m.x, o.y - m.y) < 14;
    });
    if (!crowded) out.push_back(m);
  }
  return out;
}

// Turned by `degrees` about the centre, shifted, `drop` minutiae removed
// (taken from the end after a shuffle); keep[k] is the source index of k.
inline std::vector<SyntheticMinutia> Impression(const std::vector<SyntheticMinutia>& in, std::mt19937& rng,
                                                int degrees, int dx, int dy, int drop, std::vector<int>* keep = nullptr,
                                                int size = 480) {
  const double a = degrees * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
  std::vector<int> order(in.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  order.resize(order.size() - std::size_t(drop));
  std::vector<SyntheticMinutia> out;
  for (int k : order) {
    const SyntheticMinutia& m = in[std::size_t(k)];
    const double x = m.x - size / 2.0, y = m.y - size / 2.0;
    out.push_back({std::round(size / 2.0 + c * x - s * y + dx), std::round(size / 2.0 + s * x + c * y + dy),
                   ((m.direction + degrees) % 360 + 360) % 360, m.kind, m.quality});
  }
  if (keep) *keep = order;
  return out;
}

inline std::vector<std::uint8_t> ComparatorTemplate(const std::vector<SyntheticMinutia>& minutiae, int width = 560,
                                                    int height = 560, std::uint8_t fingerQuality = 60,
                                                    std::uint8_t templateSize = 7) {
  TemplateContent c = EmptyContent(std::uint16_t(width), std::uint16_t(height));
  c.header.templateSize = templateSize;
  c.header.qualityPercent = fingerQuality;
  c.header.periodCode = 53;  // ridge period 85
  std::fill(c.mapClasses.begin(), c.mapClasses.end(), 1);
  for (const SyntheticMinutia& m : minutiae) {
    FeatureRecord r;
    r.x = std::int32_t(std::max(0.0, m.x)), r.y = std::int32_t(std::max(0.0, m.y));
    r.b = {std::uint8_t(m.kind), 0, std::uint8_t(m.quality), std::uint8_t(m.direction / 2), 0, 0};
    c.minutiae.push_back(r);
    c.relations.emplace_back();
  }
  const double rad = std::acos(-1.0) / 180;
  for (std::size_t i = 0; i < minutiae.size(); ++i) {
    const SyntheticMinutia& m = minutiae[i];
    std::vector<std::size_t> near;
    for (std::size_t j = 0; j < minutiae.size(); ++j)
      if (j != i) near.push_back(j);
    std::stable_sort(near.begin(), near.end(), [&](std::size_t a, std::size_t b) {
      return std::hypot(minutiae[a].x - m.x, minutiae[a].y - m.y) < std::hypot(minutiae[b].x - m.x, minutiae[b].y - m.y);
    });
    std::vector<NeighbourEntry> slots(std::size_t(SlotCount(c, c.minutiae[i])));
    for (std::size_t s = 0; s < slots.size() && s < near.size(); ++s) {
      const SyntheticMinutia& o = minutiae[near[s]];
      const double cross = std::cos(m.direction * rad) * (o.y - m.y) - std::sin(m.direction * rad) * (o.x - m.x);
      slots[s].code = std::uint8_t((cross >= 0 ? 1 : 2) + (o.kind == 1 ? 4 : 0));
      slots[s].index = std::uint16_t(near[s]);
    }
    c.neighbours.push_back(slots);
  }
  return BuildTemplate(c);
}

}  // namespace finger7_testing
