// Singular points, reference point and pattern class: synthetic prints of
// known topology rendered from zero-pole orientation fields, the record
// rules as tables, and the candidate-map and orientation-fill stages.
#include <gtest/gtest.h>

#include <chrono>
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
         std::to_string(r.direction) + " s" + std::to_string(r.score) + " b12=" + std::to_string(r.reserved12) + ") ";
  }
  return s;
}

struct Topology {
  const char* name;
  std::vector<Pole> poles;
  double archBend;
};

TEST(Finger6SingularPoints, Explore) {
  const int w = 320, h = 320;
  const std::vector<Topology> cases = {
      {"plain arch", {}, 0.5},
      {"tented arch", {{160, 130, 2}, {160, 210, 8}}, 0},
      {"left loop", {{150, 140, 2}, {220, 220, 8}}, 0},
      {"right loop", {{170, 140, 2}, {100, 220, 8}}, 0},
      {"whorl", {{150, 160, 2}, {170, 160, 2}, {90, 230, 8}, {230, 230, 8}}, 0},
      {"tight whorl", {{155, 160, 2}, {165, 160, 2}, {140, 180, 8}, {180, 180, 8}}, 0},
      {"double loop", {{130, 130, 2}, {190, 190, 2}, {80, 230, 8}, {240, 90, 8}}, 0},
  };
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
      if (std::getenv("F6_DUMP")) {
        FILE* f = std::fopen((std::string("/tmp/w101/") + t.name + std::to_string(int(turn)) + ".pgm").c_str(), "wb");
        std::fprintf(f, "P5 %d %d 255\n", w, h);
        std::fwrite(img.data(), 1, img.size(), f);
        std::fclose(f);
      }
      Codex codex;
      const auto t0 = std::chrono::steady_clock::now();
      Analyse(codex, img, w, h);
      std::printf("chain %.0f ms\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      std::printf("%s %g: class %d: %s\n", t.name, turn, codex.classBits, Describe(codex.singularRecords).c_str());
    }
  }
}

}  // namespace
}  // namespace finger6
