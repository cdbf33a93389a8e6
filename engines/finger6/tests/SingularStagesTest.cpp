// Singular points, reference point and pattern class: synthetic prints of
// known topology rendered from zero-pole orientation fields, the record
// rules as tables, and the candidate-map and orientation-fill stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/PatternClass.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularRecords.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Stages.h"
#include "ChainOutputs.h"
#include "Extraction.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/TemplateDecoder.h"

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

// A bare Codex of a w x h work image with the level-3 buffers planted: the
// field f(x, y) as orientation 32 / 33, strength 112 / 114 of 200, region 2.
template <class F>
void PlantField(Codex& codex, int w, int h, F&& f) {
  codex.SetBufferPoolSizes(Codex::Preset(3));
  codex.BuildPyramidTables(w, h);
  ASSERT_TRUE(codex.AllocateWork());
  const Level& g = codex.level(3);
  for (int key : {32, 33, 112, 114, 128}) {
    std::uint8_t* b = codex.AcquireWorkBuffer(3, key);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        b[y * g.width + x] = std::uint8_t(key == 128 ? 2 : (key == 112 || key == 114) ? 200 : f(x, y));
  }
}

// Orientation (0..179) of a core at (cx, cy) and a delta at (dx, dy).
int CoreDeltaField(int x, int y, double cx, double cy, double dx, double dy) {
  const double a = 0.5 * std::atan2(y - cy, x - cx) - 0.5 * std::atan2(y - dy, x - dx);
  return NormaliseAngle(int(std::lround(a * 180.0 / M_PI))) % 180;
}

// The candidates of a planted core and delta: one maximum per pole, its
// number on the pole and the 3 x 3 pixels around it (the dilated copies),
// numbered in scan order, copied down to level 1; scratch released.
TEST(Finger6CandidateStage, OneCandidatePerPole) {
  Codex codex;
  PlantField(codex, 512, 512, [](int x, int y) { return CoreDeltaField(x, y, 20.5, 24.5, 44.5, 24.5); });
  RunCandidateStage(codex, 1);
  const Level& g = codex.level(3);
  const std::uint8_t* type = codex.FindWorkBuffer(3, WorkKey::CandidateType);
  const std::uint8_t* number = codex.FindWorkBuffer(3, WorkKey::CandidateNumber);
  const std::uint8_t* dir = codex.FindWorkBuffer(3, WorkKey::CandidateDirection);
  ASSERT_NE(type, nullptr);
  struct Blob {
    int type = 0, count = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, dir = -1;
  };
  std::vector<Blob> blobs(256);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const int i = y * g.width + x;
      if (type[i] == 0) {
        EXPECT_EQ(number[i], 255) << x << "," << y;
        continue;
      }
      ASSERT_LT(number[i], 255) << x << "," << y;
      Blob& b = blobs[number[i]];
      EXPECT_TRUE(b.type == 0 || b.type == type[i]) << x << "," << y;
      b.type = type[i];
      ++b.count;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
      if (b.count == 1) b.dir = dir[i];
    }
  // Number 0 is the core (first in scan order at equal rows), 1 the delta.
  ASSERT_EQ(blobs[0].type, 2);
  ASSERT_EQ(blobs[1].type, 8);
  EXPECT_EQ(blobs[2].count, 0);
  for (int k = 0; k < 2; ++k) {
    const Blob& b = blobs[k];
    const double px = k == 0 ? 20.5 : 44.5, py = 24.5;
    EXPECT_LE(b.x1 - b.x0, 2) << k;
    EXPECT_LE(b.y1 - b.y0, 2) << k;
    EXPECT_LE(std::abs((b.x0 + b.x1) / 2.0 - px), 1.5) << k;
    EXPECT_LE(std::abs((b.y0 + b.y1) / 2.0 - py), 1.5) << k;
  }
  // The first core pixel's direction points along the axis (0 or 180 degrees) within 30.
  EXPECT_LE(AxialDistance(2 * blobs[0].dir, 0), 30) << blobs[0].dir;
  for (int k = 1; k <= 2; ++k) {
    ASSERT_NE(codex.FindWorkBuffer(k, WorkKey::CandidateType), nullptr) << k;
    const int step = 1 << (3 - k);
    EXPECT_EQ(
        codex.FindWorkBuffer(k, WorkKey::CandidateType)[blobs[0].y0 * step * codex.level(k).width + blobs[0].x0 * step],
        2);
  }
  EXPECT_EQ(codex.FindWorkBuffer(0, WorkKey::CandidateType), nullptr);
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::ScratchA), nullptr);
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::ScratchB), nullptr);
}

TEST(Finger6CandidateStage, FlatFieldHasNone) {
  Codex codex;
  PlantField(codex, 256, 256, [](int, int) { return 30; });
  RunCandidateStage(codex, 3);
  const std::uint8_t* type = codex.FindWorkBuffer(3, WorkKey::CandidateType);
  for (int i = 0; i < codex.level(3).pixels; ++i) ASSERT_EQ(type[i], 0) << i;
  EXPECT_EQ(codex.FindWorkBuffer(2, WorkKey::CandidateType), nullptr);
  RunSingularStage(codex, 3);  // runs the reliability stage on the planted field
  EXPECT_TRUE(codex.singularRecordsMade);
  ASSERT_EQ(codex.singularRecords.size(), 1U);  // the reference point only
  EXPECT_EQ(codex.classBits, 1);
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::CandidateType), nullptr);  // released
}

// Above level 3 the stage copies no records and releases nothing; at
// level 3 the planted core and delta come back as records.
TEST(Finger6CandidateStage, SingularStageLevels) {
  auto field = [](int x, int y) { return CoreDeltaField(x, y, 20.5, 24.5, 44.5, 24.5); };
  Codex above;
  PlantField(above, 512, 512, field);
  RunCandidateStage(above, 3);
  RunSingularStage(above, 4);
  EXPECT_EQ(CountIntegrals(above.singularRecords, 2) + CountIntegrals(above.singularRecords, 8), 0);
  EXPECT_NE(above.FindWorkBuffer(3, WorkKey::CandidateType), nullptr);
  Codex at3;
  PlantField(at3, 512, 512, field);
  RunSingularStage(at3, 3);
  EXPECT_EQ(CountIntegrals(at3.singularRecords, 2), 1) << Describe(at3.singularRecords);
  EXPECT_EQ(CountIntegrals(at3.singularRecords, 8), 1) << Describe(at3.singularRecords);
  EXPECT_EQ(at3.FindWorkBuffer(3, WorkKey::CandidateType), nullptr);
}

SingularRecord Record(int x, int y, int type, int direction = 0) {
  SingularRecord r;
  r.x = x;
  r.y = y;
  r.type = std::uint8_t(type);
  r.direction = std::uint8_t(direction);
  r.score = 40;
  return r;
}

// A striped 256 x 256 image through stage 3, then the candidate map from
// records set by hand.
void PrepareMap(Codex& codex, std::vector<std::uint8_t>& img, const std::vector<SingularRecord>& records) {
  AnalysisRequest r;
  r.width = r.height = 256;
  r.resolutionA = r.resolutionB = 500;
  r.pixels = img.data();
  r.checksum = ImageChecksum(img.data(), std::int64_t(img.size()));
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  RunOrientationStage(codex);
  codex.singularRecords = records;
  codex.singularRecordsMade = true;
}

std::vector<std::uint8_t> Stripes(int w, int h) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[std::size_t(y) * w + x] = std::uint8_t(127.5 + 100.0 * std::cos(2 * M_PI * (x + 0.4 * y) / 9.0));
  return p;
}

TEST(Finger6CandidateMap, RecordsMarksAndEstimates) {
  std::vector<std::uint8_t> img = Stripes(256, 256);
  Codex codex;
  PrepareMap(codex, img,
             {Record(100, 100, 2, 30), Record(116, 100, 8, 60), Record(100, 180, 1), Record(116, 180, 1),
              Record(0, 50, 2), Record(0, 60, 2), Record(40, 40, 8), Record(0, 0, kReferenceType)});
  codex.classBits = 32;
  RunCandidateMapStage(codex, 1);
  // The two cores on the border are gone, the reference point stays.
  ASSERT_EQ(codex.singularRecords.size(), 6U);
  EXPECT_EQ(CountIntegrals(codex.singularRecords, 2), 1);
  EXPECT_EQ(codex.singularRecords[5].type, kReferenceType);
  EXPECT_EQ(codex.classBits, 48);
  const Level& g = codex.level(3);
  const std::uint8_t* type = codex.FindWorkBuffer(3, WorkKey::CandidateType);
  const std::uint8_t* dir = codex.FindWorkBuffer(3, WorkKey::CandidateDirection);
  auto at = [&](int x, int y) { return int(type[y * g.width + x]); };
  EXPECT_EQ(at(12, 12), 2);
  EXPECT_EQ(dir[12 * g.width + 12], 30);
  EXPECT_EQ(at(14, 12), 8);
  EXPECT_EQ(at(11, 11), 0x82);
  EXPECT_EQ(dir[11 * g.width + 11], 30);
  EXPECT_EQ(at(15, 13), 0x88);
  EXPECT_EQ(at(13, 12), 0);  // next to a core and a delta: sum 2
  EXPECT_EQ(at(13, 22), 0);  // between two type-1 points: sum 16
  EXPECT_EQ(at(11, 22), 0x81);
  EXPECT_EQ(at(0, 6), 0);    // the removed border cores leave nothing
  EXPECT_EQ(codex.FindWorkBuffer(1, WorkKey::CandidateType)[48 * codex.level(1).width + 48], 2);
  // Blocks more than three pixels from every record keep stage 3's
  // estimates; near ones are walked again.
  int kept = 0, far = 0, renewed = 0;
  for (int d = 0; d < 4; ++d) {
    const std::uint8_t* a = codex.FindWorkBuffer(3, WorkKey::DirectionAngle + d);
    const std::uint8_t* r = codex.FindWorkBuffer(3, WorkKey::DirectionResponse + d);
    const std::uint8_t* a0 = codex.FindWorkBuffer(3, WorkKey::SavedAngle + d);
    const std::uint8_t* r0 = codex.FindWorkBuffer(3, WorkKey::SavedResponse + d);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        bool near = false;
        for (auto [px, py] : {std::pair{12, 12}, {14, 12}, {12, 22}, {14, 22}, {5, 5}, {0, 6}, {0, 7}})
          near = near || (std::abs(x - px) < 4 && std::abs(y - py) < 4);
        const int i = y * g.width + x;
        if (!near) {
          ++far;
          kept += a[i] == a0[i] && r[i] == r0[i] ? 1 : 0;
        } else {
          renewed += a[i] != a0[i] || r[i] != r0[i] ? 1 : 0;
        }
      }
  }
  EXPECT_EQ(kept, far);
  EXPECT_GT(renewed, 0);
}

TEST(Finger6OrientationFill, FrontTable) {
  std::int64_t sum = 0;
  int allowed = 0;
  for (int m = 0; m < 256; ++m) {
    sum += std::int64_t(m + 1) * (FillFrontCode(m) + 1);
    allowed += FillFrontCode(m) >= 0 ? 1 : 0;
    EXPECT_LE(FillFrontCode(m), 15);
  }
  EXPECT_EQ(sum, 158459);
  EXPECT_EQ(allowed, 143);
  EXPECT_EQ(FillFrontCode(-1), -1);
  EXPECT_EQ(FillFrontCode(256), -1);
}

// Planted level-3 inputs for the fill: orientation = inside (region 2,
// where in(x, y)) or outside, strength 200, the four estimates `estimate`
// with response r.
template <class In>
void PrepareFill(Codex& codex, In&& in, int inside, int outside, int estimate, int response) {
  PlantField(codex, 256, 256, [](int, int) { return 0; });
  const Level& g = codex.level(3);
  std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
  std::uint8_t* orientation = codex.FindWorkBuffer(3, WorkKey::Orientation);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      region[y * g.width + x] = in(x, y) ? 2 : 0;
      orientation[y * g.width + x] = std::uint8_t(in(x, y) ? inside : outside);
    }
  std::memset(codex.AcquireWorkBuffer(3, WorkKey::CandidateType), 0, g.pixels);
  for (int d = 0; d < 4; ++d) {
    std::memset(codex.AcquireWorkBuffer(3, WorkKey::DirectionAngle + d), estimate, g.pixels);
    std::memset(codex.AcquireWorkBuffer(3, WorkKey::DirectionResponse + d), response, g.pixels);
  }
}

TEST(Finger6OrientationFill, FillsFromTheRegionAndScores) {
  // A band of orientation 0 across the level: the fronts move up and down
  // across it and fill every pixel with 0. No estimate agrees, the score is
  // below 0: the stage ends after the first cycle with orientation and strength unchanged.
  Codex codex;
  PrepareFill(codex, [](int, int y) { return y >= 12 && y < 20; }, 0, 90, 0, 0);
  RunOrientationFillStage(codex, 1);
  const Level& g = codex.level(3);
  const std::uint8_t* filled = codex.FindWorkBuffer(3, WorkKey::FilledOrientation);
  ASSERT_NE(filled, nullptr);
  for (int i = 0; i < g.pixels; ++i) {
    ASSERT_EQ(filled[i], 0) << i;
    ASSERT_EQ(codex.FindWorkBuffer(3, WorkKey::Strength)[i], 200) << i;
  }
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::Orientation)[0], 90);
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::RegionMap)[16 * g.width + 16], 2 | 8);
  EXPECT_EQ(codex.FindWorkBuffer(3, WorkKey::RegionMap)[0], 0);
  for (int key : {240, 241, 242}) EXPECT_EQ(codex.FindWorkBuffer(3, key), nullptr) << key;

  // A disc of 90: pixels beside it fill, but straight above and below it
  // the front runs along the orientation and is never steep enough; those
  // keep the orientation they had.
  Codex disc;
  PrepareFill(disc, [](int x, int y) { return std::hypot(x - 16, y - 16) < 6; }, 90, 0, 0, 0);
  RunOrientationFillStage(disc, 1);
  const std::uint8_t* d35 = disc.FindWorkBuffer(3, WorkKey::FilledOrientation);
  for (int x = 0; x < g.width; ++x) EXPECT_EQ(d35[16 * g.width + x], 90) << x;
  for (int y = 0; y < 8; ++y) EXPECT_EQ(d35[y * g.width + 16], 0) << y;

  // Estimates at 45 degrees from a field of 90: v = 0, the score 0 is kept
  // and the best estimates replace 32 and 112.
  Codex accepted;
  PrepareFill(accepted, [](int x, int y) { return std::hypot(x - 16, y - 16) < 6; }, 90, 90, 45, 100);
  RunOrientationFillStage(accepted, 1);
  for (int i = 0; i < g.pixels; ++i) {
    ASSERT_EQ(accepted.FindWorkBuffer(3, WorkKey::Orientation)[i], 45) << i;
    ASSERT_EQ(accepted.FindWorkBuffer(3, WorkKey::Strength)[i], 100) << i;
    ASSERT_EQ(accepted.FindWorkBuffer(3, WorkKey::FilledOrientation)[i], 45) << i;
  }
}

// A loop through the whole chain: the same maps, records and class bits on
// every run and on 8 handles at once.
// The whole extraction of rendered prints: the template body carries the
// singular points (at most ten, scaled to 500 ppi like the minutiae) and the
// class byte, and they decode to the records the chain made.
TEST(Finger6SingularPoints, TemplateCarriesPointsAndClass) {
  struct Case {
    const char* name;
    std::vector<Pole> poles;
    double archBend;
    std::uint8_t classByte;
    int points;  // records, the reference point included
  } cases[] = {
      {"plain arch", {}, 0.5, 1, 1},
      {"loop opening to the left", {{150, 140, 2}, {220, 220, 8}}, 0, 16, 3},
      {"double loop", {{130, 130, 2}, {190, 190, 2}, {80, 230, 8}, {240, 90, 8}}, 0, 0x80, 5},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> img = RenderRidges(320, 320, c.poles, 0.0, c.archBend);
    std::vector<std::uint8_t> dib = test::GreyDib(320, 320, img);
    for (int at : {24, 28}) dib[std::size_t(at)] = 13779 & 0xFF, dib[std::size_t(at) + 1] = 13779 >> 8;  // 350 dpi
    ImageExtractor ex;
    ex.keepCodexBuffers = true;
    std::vector<std::uint8_t> out(kTemplateHeaderBytes + kMaxBodyBytes);
    const ExtractImage image{1, dib.data()};
    TemplateSlot slot{0, out.data()};
    ASSERT_EQ(ex.Run(1, &image, &slot, 1024, 1024), 0) << c.name;
    const std::size_t total = std::size_t(out[0] | out[1] << 8 | out[2] << 16);
    DecodedTemplate d(kMatcherMinutiae);
    std::vector<std::uint8_t> mask(1 << 16);
    ASSERT_EQ(DecodeTemplateBodyAll(d, mask, std::span(out).subspan(kTemplateHeaderBytes, total - kTemplateHeaderBytes), 0), 0);
    const std::vector<SingularRecord>& recs = ex.codex().singularRecords;
    const std::string what = std::string(c.name) + ": " + Describe(recs);
    EXPECT_EQ(d.classByte, c.classByte) << what;
    EXPECT_EQ(d.classByte, ClassByte(ex.codex().classBits)) << what;
    ASSERT_EQ(int(recs.size()), c.points) << what;
    ASSERT_EQ(d.integralCount, recs.size()) << what;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      const DecodedIntegral& e = d.integrals[i];
      EXPECT_EQ(e.x, recs[i].x) << what << i;
      EXPECT_EQ(e.y, recs[i].y) << what << i;
      EXPECT_EQ(e.type, recs[i].type) << what << i;
      EXPECT_EQ(e.weight, recs[i].score & 63) << what << i;
      EXPECT_EQ(e.direction, recs[i].direction) << what << i;
    }
    // 500 ppi: the planted poles at 10/7 of their 350-ppi place.
    for (const Pole& p : c.poles) {
      if (p.type != 8) continue;
      const double near = NearestOfType(recs, 8, p.x * 10 / 7, p.y * 10 / 7);
      EXPECT_LE(near, 12.0) << what;
    }
  }
}

TEST(Finger6SingularPoints, HandlesAtOnce) {
  std::vector<std::uint8_t> img = RenderRidges(256, 256, {{120, 100, 2}, {180, 180, 8}}, 0.0, 0.0);
  const std::vector<std::uint8_t> alone = ChainOutputs(img, 256, 256);
  ASSERT_GT(alone.size(), 100U);
  EXPECT_EQ(ChainOutputs(img, 256, 256), alone);
  std::vector<std::vector<std::uint8_t>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] {
    std::vector<std::uint8_t> own = img;
    results[t] = ChainOutputs(own, 256, 256);
  });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], alone) << t;
}

// Ridge orientation (degrees 0..179) of the image around (px, py): the
// structure tensor of Sobel gradients summed over a 16 x 16 window.
double ImageOrientation(const std::uint8_t* img, int w, int h, int px, int py) {
  double xx = 0, yy = 0, xy = 0;
  for (int y = std::max(1, py - 8); y < std::min(h - 1, py + 8); ++y)
    for (int x = std::max(1, px - 8); x < std::min(w - 1, px + 8); ++x) {
      auto at = [&](int dx, int dy) { return double(img[(y + dy) * w + x + dx]); };
      const double gx = at(1, -1) + 2 * at(1, 0) + at(1, 1) - at(-1, -1) - 2 * at(-1, 0) - at(-1, 1);
      const double gy = at(-1, 1) + 2 * at(0, 1) + at(1, 1) - at(-1, -1) - 2 * at(0, -1) - at(1, -1);
      xx += gx * gx;
      yy += gy * gy;
      xy += gx * gy;
    }
  const double gradient = 0.5 * std::atan2(2 * xy, xx - yy) * 180.0 / M_PI;
  return std::fmod(gradient + 270.0, 180.0);
}

double AxialGap(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

// Stage 3 on the tented arch turned by 30 degrees, against the image's own
// orientation. Away from the poles the field follows the image; within two
// blocks of them it bends: the first round's long rays cut across the
// curving ridges, the singularity pass replaces each orientation by the mean
// of opposite sectors taken across the core, and blocks with no singular
// neighbour in their 8-ring freeze after that round, so the shorter rays of
// later rounds never revisit the blocks along the core's axis.
TEST(Finger6OrientationStage, BendsNearTheCoreOfATurnedTentedArch) {
  const int w = 320, h = 320;
  const double scale = 500.0 / 350.0, turn = 30.0 * M_PI / 180.0;
  std::vector<Pole> poles = {{160, 130, 2}, {160, 210, 8}};
  for (Pole& p : poles) {
    const double dx = p.x - 160, dy = p.y - 160;
    p.x = 160 + dx * std::cos(turn) - dy * std::sin(turn);
    p.y = 160 + dx * std::sin(turn) + dy * std::cos(turn);
  }
  std::vector<std::uint8_t> img = RenderRidges(w, h, poles, turn, 0);
  Codex codex;
  AnalysisRequest r;
  r.width = r.height = std::uint16_t(w);
  r.resolutionA = r.resolutionB = 350;
  r.kind = 'F';
  r.pixels = img.data();
  r.checksum = ImageChecksum(img.data(), std::int64_t(w) * h);
  ASSERT_EQ(AnalyseImage(codex, r, nullptr, 0, 0), 0);
  RunOrientationStage(codex);
  const Level& g0 = codex.level(0);
  const Level& g3 = codex.level(3);
  const std::uint8_t* work = codex.FindWorkBuffer(0, WorkKey::WorkImage);
  const std::uint8_t* previous = codex.FindWorkBuffer(3, WorkKey::PreviousOrientation);
  const std::uint8_t* state = codex.FindWorkBuffer(3, WorkKey::OrientationState);
  ASSERT_TRUE(work != nullptr && previous != nullptr && state != nullptr);
  // Poles in level-3 blocks (block b centred on work pixel 8b + 4).
  auto block = [&](const Pole& p) { return std::pair{p.x * scale / 8 - 0.5, p.y * scale / 8 - 0.5}; };
  const auto [cx, cy] = block(poles[0]);
  const auto [dx, dy] = block(poles[1]);
  double nearSum = 0, farSum = 0;
  int nearCount = 0, farCount = 0;
  for (int by = 3; by < g3.height - 3; ++by)
    for (int bx = 3; bx < g3.width - 3; ++bx) {
      const double d = std::min(std::hypot(bx - cx, by - cy), std::hypot(bx - dx, by - dy));
      if (d >= 2 && d < 4) continue;
      const double gap = AxialGap(previous[by * g3.width + bx], ImageOrientation(work, g0.width, g0.height, 8 * bx + 4, 8 * by + 4));
      (d < 2 ? nearSum : farSum) += gap;
      ++(d < 2 ? nearCount : farCount);
    }
  ASSERT_GT(nearCount, 10);
  ASSERT_GT(farCount, 1000);
  const double nearMean = nearSum / nearCount, farMean = farSum / farCount;
  std::printf("stage-3 orientation against the image: %.1f degrees within 2 blocks of a pole (%d blocks), %.1f beyond 4 (%d)\n",
              nearMean, nearCount, farMean, farCount);
  EXPECT_LE(farMean, 5.0);
  EXPECT_GE(nearMean, 2 * farMean);
  // The blocks along the core's axis four and five blocks towards the delta
  // (where the core record's direction is refined) ended frozen: the
  // core's singular blocks lie outside their 8-ring.
  const double len = std::hypot(dx - cx, dy - cy);
  for (double step : {4.0, 5.0}) {
    const int bx = int(std::lround(cx + step * (dx - cx) / len)), by = int(std::lround(cy + step * (dy - cy) / len));
    EXPECT_EQ(state[by * g3.width + bx], 128) << bx << "," << by;
  }
}

}  // namespace
}  // namespace finger6

