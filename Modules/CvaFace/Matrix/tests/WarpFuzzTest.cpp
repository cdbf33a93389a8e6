// Random meshes (degenerate, outside the view, NaN or huge vertices, bad
// indices) and points through every warp operation: each call gives a result
// or kqxcp::Exception. Eight threads warping with their own multi-view warps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"
#include "WarpMeshes.h"
#include "core/Exception.h"

namespace wtmtx {
namespace {

using testing::domeVertices;
using testing::gridTriangles;

class Fuzz {
public:
  explicit Fuzz(unsigned seedA) : rngM(seedA) {}

  float coordinate(float loA, float hiA) {
    switch (pick(12)) {
      case 0: return NAN;
      case 1: return pick(2) ? 1e30f : -1e30f;
      case 2: return INFINITY;
      default: return std::uniform_real_distribution<float>(loA, hiA)(rngM);
    }
  }
  float index(unsigned verticesA) {
    switch (pick(20)) {
      case 0: return -1;
      case 1: return float(verticesA);
      case 2: return NAN;
      case 3: return 2.5f;
      default: return float(pick(verticesA == 0 ? 1 : verticesA));
    }
  }
  HomCoordinates3d points(unsigned nA, float loA, float hiA) {
    HomCoordinates3d p(nA);
    for (unsigned i = 0; i < nA; ++i) {
      if (i > 0 && pick(6) == 0) {  // a repeated point makes degenerate triangles
        const Matrix& c = p.coordinates();
        p.setValues(i, c.value(0, i - 1), c.value(1, i - 1), c.value(2, i - 1));
        continue;
      }
      p.setValues(i, coordinate(loA, hiA), coordinate(loA, hiA), coordinate(-10, 10));
    }
    return p;
  }
  unsigned pick(unsigned nA) { return std::uniform_int_distribution<unsigned>(0, nA - 1)(rngM); }

private:
  std::mt19937 rngM;
};

template <class F>
void tolerate(F&& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception&) {
  }
}

TEST(WarpFuzz, RandomMeshesAndPoints) {
  constexpr int w = 48, h = 40;
  Fuzz f(20261217);
  wtimg::ByteImage src(w, h, 0, 0, nullptr, wtimg::unitNone, 0, 0), dst(src);
  for (std::size_t i = 0; i < src.byteCount(); ++i) src.pixelPtr()[i] = std::uint8_t(i * 37);
  unsigned warped = 0;
  for (int round = 0; round < 3000; ++round) {
    const unsigned vertices = f.pick(12), triangles = f.pick(10);
    Matrix t(triangles == 0 || f.pick(15) ? 3 : 2, triangles);
    for (unsigned k = 0; k < t.numberOfElements(); ++k) t.dataPtr()[k] = f.index(vertices);
    TriangleWarp a, b;
    const bool occlusion = f.pick(4) != 0;
    tolerate([&] {
      a.init(t, f.points(vertices, -20, 70), f.pick(10) ? w : int(f.pick(3)) - 1, h, f.pick(3), f.pick(2) ? 0.5f : 0,
             0.1f, occlusion, int(f.pick(3)), f.pick(8) ? 3.0f : 0.0f, 0);
    });
    tolerate([&] { b.init(t, f.points(vertices, -20, 70), w, h, 1, 0.5f, 0.1f, true, 0, 3, 0); });
    HomCoordinates3d bary, moved;
    Matrix index;
    const HomCoordinates3d probe = f.points(f.pick(6), -30, 80);
    tolerate([&] { a.locatePoints(probe, bary, index); });
    tolerate([&] { b.transferPoints(bary.coordinates(), index, moved); });
    Matrix badIndex(1, probe.numberOfCoordinates());
    for (unsigned k = 0; k < badIndex.numberOfElements(); ++k) badIndex.dataPtr()[k] = f.index(triangles + 2);
    tolerate([&] { a.setLandmarkSet(f.pick(3), bary.coordinates(), badIndex); });
    tolerate([&] { a.landmarkSet(f.pick(3)); });
    Mask hidden;
    tolerate([&] { a.occludedPoints(probe, hidden); });
    Matrix x, y, z;
    tolerate([&] { b.sourcePositions(bary, f.pick(triangles + 2), x, y, z); });
    tolerate([&] {
      a.warpImage(src, b, dst, 9);
      ++warped;
    });
  }
  EXPECT_GT(warped, 30u);  // the sequence reaches the warp itself
}

TEST(WarpThreads, EightMultiViewsWarpAtOnce) {
  constexpr unsigned threadsC = 8;
  auto work = [](unsigned seedA) {
    std::map<std::string, HomCoordinates3d> poses;
    poses.emplace("frontal", domeVertices(9, 11, 40, 32, 20, 25, 15, 0));
    poses.emplace("left", domeVertices(9, 11, 40, 32, 20, 25, 15, 10.0f + float(seedA)));
    MultiView view;
    view.init(gridTriangles(9, 11), poses, 80, 64, 0.5f, 0.5f, int(seedA % 2), 3, 0);
    view.setSrcVertices(domeVertices(9, 11, 40, 32, 20, 25, 15, -25));
    wtimg::ByteImage src(80, 64, 0, 0, nullptr, wtimg::unitNone, 0, 0), dst(src);
    for (std::size_t i = 0; i < src.byteCount(); ++i) src.pixelPtr()[i] = std::uint8_t(i * 13 + seedA);
    std::vector<std::uint8_t> out;
    for (int round = 0; round < 4; ++round) {
      view.warpImage(src, dst, 5, round % 2 ? "left" : "frontal");
      out.insert(out.end(), dst.pixelPtr(), dst.pixelPtr() + dst.byteCount());
    }
    return out;
  };
  std::vector<std::vector<std::uint8_t>> expected(threadsC), got(threadsC);
  for (unsigned t = 0; t < threadsC; ++t) expected[t] = work(t);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < threadsC; ++t) threads.emplace_back([&, t] { got[t] = work(t); });
  for (std::thread& t : threads) t.join();
  for (unsigned t = 0; t < threadsC; ++t) EXPECT_EQ(got[t], expected[t]) << "thread " << t;
}

}  // namespace
}  // namespace wtmtx
