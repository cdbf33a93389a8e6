// Singular points, reference point and pattern class: synthetic prints of
// known topology rendered from zero-pole orientation fields, the record
// rules as tables, and the candidate-map and orientation-fill stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/PatternClass.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularRecords.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Stages.h"

namespace finger6 {
namespace {

struct Pole {
  double x, y;
  int type;  // 2 core, 8 delta
};

// Ridge orientation (radians) of the zero-pole model: half the sum of the
// core angles minus the delta angles, turned by `turn`; an arch adds a bend.
double FieldAngle(const std::vector<Pole>& poles, double x, double y, double turn, double archBend, int w) {
  double a = turn;
  for (const Pole& p : poles) a += (p.type == 2 ? 0.5 : -0.5) * std::atan2(y - p.y, x - p.x);
  if (poles.empty()) a += archBend * std::cos(M_PI * x / w);
  return a;
}

// Ridges of period 9 px following the field: noise sharpened by repeated
// oriented filtering (smooth along the ridges, a cosine of the period across).
std::vector<std::uint8_t> RenderRidges(int w, int h, const std::vector<Pole>& poles, double turn, double archBend) {
  std::vector<double> angle(std::size_t(w) * h), cur(angle.size()), next(angle.size());
  std::uint32_t state = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      angle[std::size_t(y) * w + x] = FieldAngle(poles, x, y, turn, archBend, w);
      state = state * 1664525U + 1013904223U;
      cur[std::size_t(y) * w + x] = double(state >> 8) / double(1 << 24) - 0.5;
    }
  double kernel[11][9];
  for (int t = -5; t <= 5; ++t)
    for (int l = -4; l <= 4; ++l)
      kernel[t + 5][l + 4] = std::cos(2 * M_PI * t / 9.0) * std::exp(-t * t / 32.0) * std::exp(-l * l / 12.0);
  for (int it = 0; it < 5; ++it) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double a = angle[std::size_t(y) * w + x];
        const double ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
        double s = 0;
        for (int t = -5; t <= 5; ++t)
          for (int l = -4; l <= 4; ++l) {
            const int px = int(x + l * ux + t * vx + 0.5 + w) - w, py = int(y + l * uy + t * vy + 0.5 + h) - h;
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            s += kernel[t + 5][l + 4] * cur[std::size_t(py) * w + px];
          }
        next[std::size_t(y) * w + x] = s;
      }
    double peak = 1e-9;
    for (double v : next) peak = std::max(peak, std::abs(v));
    for (std::size_t i = 0; i < next.size(); ++i) cur[i] = std::tanh(3.0 * next[i] / peak);
  }
  std::vector<std::uint8_t> img(cur.size());
  for (std::size_t i = 0; i < cur.size(); ++i) img[i] = std::uint8_t(std::lround(127.5 + 110.0 * cur[i]));
  return img;
}

// The work image copied at 350 ppi, then the chain up to the singular-point
// stage at level 1.
void Analyse(Codex& codex, std::vector<std::uint8_t>& img, int w, int h, std::uint8_t kind = 'F') {
  AnalysisRequest r;
  r.width = std::uint16_t(w);
  r.height = std::uint16_t(h);
  r.resolutionA = r.resolutionB = 350;
  r.kind = kind;
  r.pixels = img.data();
  r.checksum = ImageChecksum(img.data(), std::int64_t(w) * h);
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  RunSingularStage(codex, 1);
}

std::string Describe(const std::vector<SingularRecord>& recs) {
  std::string s;
  for (const SingularRecord& r : recs) {
    s += "(" + std::to_string(r.type) + " @" + std::to_string(r.x) + "," + std::to_string(r.y) + " d" +
         std::to_string(r.direction) + " s" + std::to_string(r.score) + ") ";
  }
  return s;
}

struct Topology {
  const char* name;
  std::vector<Pole> poles;  // at 350 ppi on a 320 x 320 image
  double archBend;
  std::uint16_t classBits;  // 0: checked apart
};

// Nearest record of the type to (x, y), in work-image pixels; 1e9 when none.
double NearestOfType(const std::vector<SingularRecord>& recs, int type, double x, double y) {
  double best = 1e9;
  for (const SingularRecord& r : recs)
    if (r.type == type) best = std::min(best, std::hypot(r.x - x, r.y - y));
  return best;
}

// Prints of known topology, upright and turned by 30 degrees, rendered at
// 350 ppi and resampled to the 500-ppi work image by the analysis: the
// planted poles come back with their types (two cores 20 px apart as one
// type-1 record), no other point appears, and the class bits are those of
// the topology.
TEST(Finger6SingularPoints, SyntheticTopologies) {
  const int w = 320, h = 320;
  const double scale = 500.0 / 350.0;
  const std::vector<Topology> cases = {
      {"plain arch", {}, 0.5, 1},
      {"tented arch", {{160, 130, 2}, {160, 210, 8}}, 0, 0},
      {"loop opening to the left", {{150, 140, 2}, {220, 220, 8}}, 0, 16},
      {"loop opening to the right", {{170, 140, 2}, {100, 220, 8}}, 0, 4},
      {"whorl", {{150, 160, 2}, {170, 160, 2}, {90, 230, 8}, {230, 230, 8}}, 0, 64},
      {"double loop", {{130, 130, 2}, {190, 190, 2}, {80, 230, 8}, {240, 90, 8}}, 0, 1536},
  };
  double worstCore = 0, worstDelta = 0;
  for (const Topology& t : cases) {
    for (double turn : {0.0, 30.0}) {
      std::vector<Pole> poles = t.poles;
      const double a = turn * M_PI / 180.0;
      for (Pole& p : poles) {
        const double dx = p.x - 160, dy = p.y - 160;
        p.x = 160 + dx * std::cos(a) - dy * std::sin(a);
        p.y = 160 + dx * std::sin(a) + dy * std::cos(a);
      }
      std::vector<std::uint8_t> img = RenderRidges(w, h, poles, a, t.archBend);
      Codex codex;
      Analyse(codex, img, w, h);
      const std::vector<SingularRecord>& recs = codex.singularRecords;
      const std::string what = std::string(t.name) + " turned " + std::to_string(int(turn)) + ": " + Describe(recs);
      int cores = 0;
      double cx = 0, cy = 0;
      for (const Pole& p : poles) {
        if (p.type == 8) {
          const double d = NearestOfType(recs, 8, p.x * scale, p.y * scale);
          worstDelta = std::max(worstDelta, d);
          EXPECT_LE(d, 8.0) << what;
        } else {
          ++cores;
          cx += p.x * scale;
          cy += p.y * scale;
        }
      }
      const bool whorl = std::string(t.name) == "whorl";
      if (whorl) {
        const double d = NearestOfType(recs, 1, cx / 2, cy / 2);
        worstCore = std::max(worstCore, d);
        EXPECT_LE(d, 24.0) << what;
      } else {
        for (const Pole& p : poles) {
          if (p.type != 2) continue;
          const double d = NearestOfType(recs, 2, p.x * scale, p.y * scale);
          worstCore = std::max(worstCore, d);
          EXPECT_LE(d, 24.0) << what;
        }
      }
      const int deltas = int(std::count_if(poles.begin(), poles.end(), [](const Pole& p) { return p.type == 8; }));
      EXPECT_EQ(CountIntegrals(recs, 8), deltas) << what;
      EXPECT_EQ(CountIntegrals(recs, 2), whorl ? 0 : cores) << what;
      EXPECT_EQ(CountIntegrals(recs, 1), whorl ? 1 : 0) << what;
      // The reference point: on the whorl or a core, at (0, 0) for the arch.
      const int ref = FindIntegral(recs, kReferenceType, 0);
      ASSERT_GE(ref, 0) << what;
      EXPECT_EQ(recs[ref].reserved12, 45) << what;
      if (poles.empty()) {
        EXPECT_EQ(recs[ref].x, 0) << what;
        EXPECT_EQ(recs[ref].y, 0) << what;
      } else {
        const bool placed = std::any_of(recs.begin(), recs.end(), [&](const SingularRecord& r) {
          return r.type == (whorl ? 1 : 2) && r.x == recs[ref].x && r.y == recs[ref].y;
        });
        EXPECT_TRUE(placed) << what;
      }
      if (t.classBits != 0) {
        EXPECT_EQ(codex.classBits, t.classBits) << what;
      } else {
        EXPECT_NE(codex.classBits & 2, 0) << what;  // tented arch
      }
      std::printf("%s; class %d\n", what.c_str(), codex.classBits);
    }
  }
  std::printf("farthest core %.1f px, farthest delta %.1f px from the planted pole\n", worstCore, worstDelta);
}

}  // namespace
}  // namespace finger6
