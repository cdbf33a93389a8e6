// Synthetic prints of the six pattern classes as format-0 payloads, by their
// singular points alone, and the rigid motion that turns and moves them.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "MatcherFixtures.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6::test {

// Turn by `degrees` about (cx, cy), then move by (dx, dy).
struct Motion {
  double degrees = 0, dx = 0, dy = 0, cx = 400, cy = 450;
  void apply(double x, double y, double& outX, double& outY) const {
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    outX = cx + c * (x - cx) - s * (y - cy) + dx;
    outY = cy + s * (x - cx) + c * (y - cy) + dy;
  }
  PlanePoint apply(PlanePoint p) const {
    double x = 0, y = 0;
    apply(p.x, p.y, x, y);
    return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
  }
};

// A singular point: type 1 whorl, 2 core, 8 delta, 16 reference point.
struct Singular {
  double x, y;
  int type, direction = 0, ridge = 80;
};

struct SyntheticPrint {
  std::string name;
  int classes = 0;
  std::vector<Singular> points;
  int width = 800, height = 900, ridgeByte = 48;  // ridge period 80
  int deltaSide = 0;                              // 1 or 2 gives the side of the deltas

  // The payload of the print moved by `m`; its orientation byte carries the
  // turn. Tolerance bytes as the extractor writes them.
  std::vector<std::uint8_t> payload(const Motion& m = {}) const {
    Fixture f;
    f.width = std::uint16_t(width), f.height = std::uint16_t(height);
    f.ridgeByte = ridgeByte;
    const int turn = int(std::lround(m.degrees));
    f.orientation = ((turn % 360) + 360) % 360;
    for (const Singular& p : points) {
      double x = 0, y = 0;
      m.apply(p.x, p.y, x, y);
      const int direction = (((p.direction + turn) % 360) + 360) % 360;
      f.singular.push_back({std::int32_t(std::lround(x)), std::int32_t(std::lround(y)), p.type, p.ridge, 40,
                            direction / 2});
    }
    std::vector<std::uint8_t> out = f.payload();
    out[33] = std::uint8_t(classes);
    out[36] = out[37] = 20;
    out[5] = std::uint8_t(deltaSide);
    return out;
  }
};

inline std::vector<SyntheticPrint> SixClasses() {
  return {
      {"arch", kArchField, {}},
      {"arch with summit", kArchField, {{400, 410, 16}}},
      {"tented arch", kArchField, {{400, 400, 2, 270}, {400, 480, 8, 90}}},
      {"left loop", kLoopAwayField, {{380, 410, 2, 300}, {520, 540, 8, 30}}},
      {"right loop", kLoopBackField, {{420, 410, 2, 240}, {280, 540, 8, 150}}},
      {"whorl", kWhorlField, {{400, 430, 1, 0, 70}, {280, 550, 8, 150}, {530, 560, 8, 30}}},
      {"double loop", kWhorlField, {{370, 400, 2, 60}, {440, 480, 2, 230}, {270, 570, 8, 150}, {540, 550, 8, 20}}},
  };
}

}  // namespace finger6::test
