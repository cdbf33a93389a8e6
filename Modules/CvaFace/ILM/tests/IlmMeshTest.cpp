// Triangles and shape sets on hand-made records: sampling at the image
// borders, mean weights, the error functions and the shape compositions'
// refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "CvaImage/ByteImage.h"
#include "IlmSupport.h"
#include "IlmTestSupport.h"
#include "ILM/ILMatch3d"
#include "core/Exception.h"
#include "platform/testsupport.h"

namespace {

using ilmtest::firstLine;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtilm::Triangle;
using wtmtx::Matrix;

void putInt(std::string& outA, std::int32_t vA) {
  char b[4];
  std::memcpy(b, &vA, 4);
  outA.append(b, 4);
}

void putFloat(std::string& outA, float vA) {
  char b[4];
  std::memcpy(b, &vA, 4);
  outA.append(b, 4);
}

std::string vtdRecord(const int (&verticesA)[3], const float (&refA)[6], const std::vector<wtilm::IndexPoint>& pixelsA) {
  std::string out = "VTD";
  for (int v : verticesA) putInt(out, v);
  for (float r : refA) putFloat(out, r);
  putInt(out, std::int32_t(pixelsA.size()));
  for (const auto& p : pixelsA) {
    putInt(out, p.xM);
    putInt(out, p.yM);
    putInt(out, p.index);
  }
  return out;
}

Triangle makeTriangle(const std::vector<wtilm::IndexPoint>& pixelsA) {
  std::istringstream in(vtdRecord({0, 1, 2}, {0, 0, 4, 0, 0, 3}, pixelsA));
  return Triangle(in, false);
}

// A warp that shifts the reference by (dx, dy).
Matrix shifted(float dxA, float dyA) {
  const float v[6] = {0 + dxA, 0 + dyA, 4 + dxA, 0 + dyA, 0 + dxA, 3 + dyA};
  return Matrix(6, 1, v);
}

TEST(IlmTriangle, WarpPixelAtTheImageBorders) {
  // 4 x 3 image, I(x, y) = 10 x + 100 y + 5.
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) bytes.push_back(std::uint8_t(10 * x + 100 * y + 5));
  const wtimg::ByteImage image(4, 3, wtimg::channelSequenceGray, 0, bytes.data(), wtimg::unitNone, 0, 0);
  Triangle t = makeTriangle({});
  struct Case {
    float dx, dy;
    int x, y;
    float nearest, bilinear;
  };
  const Case cases[] = {
      {-0.4f, 0, 0, 0, 5.0f, 5.0f - 4.0f},       // x' = -0.4: column 0; bilinear extrapolates
      {0.5f, 0, 2, 0, 35.0f, 30.0f},             // x' = 2.5 = w - 1.5: inside both
      {0, 0, 3, 0, 35.0f, 254.0f},               // x' = 3 = w - 1: bilinear outside
      {0, 0, 0, 2, 205.0f, 254.0f},              // y' = h - 1
      {0.6f, 0, 3, 0, 254.0f, 254.0f},           // x' = 3.6 rounds to 4 = w
      {-0.6f, 0, 0, 0, 254.0f, 254.0f},          // x' = -0.6 rounds to 0 ... truncates to 0: see below
      {-1.2f, 0, 0, 0, 5.0f, 254.0f},            // -1.2 + 0.5 truncates to 0; bilinear ix = -1
      {-1.6f, 0, 0, 0, 254.0f, 254.0f},          // -1.1 truncates to -1
      {-1.5f, 0, 0, 0, 254.0f, 254.0f},          // x' = -1.5
      {0, 0, -2, 0, 254.0f, 254.0f},             // left of the image
      {1e30f, 0, 0, 0, 254.0f, 254.0f},          // far outside
  };
  for (const Case& c : cases) {
    t.updateWarp(shifted(c.dx, c.dy));
    const wtilm::IndexPoint p{0, c.x, c.y};
    float x = 0, y = 0;
    t.warpPoint(p, x, y);
    if (c.dx == -0.6f) {
      // -0.6 + 0.5 truncates to 0 for the nearest lookup; the bilinear one
      // truncates -0.6 to 0 too and extrapolates.
      EXPECT_EQ(t.warpPixel(image, p, false), 5.0f);
      EXPECT_NEAR(t.warpPixel(image, p, true), 5.0f - 6.0f, 1e-4);
      continue;
    }
    EXPECT_EQ(t.warpPixel(image, p, false), c.nearest) << "x' " << x << " y' " << y;
    EXPECT_NEAR(t.warpPixel(image, p, true), c.bilinear, 1e-4) << "x' " << x << " y' " << y;
    // A caller's outside value replaces 254 for bilinear samples only.
    EXPECT_EQ(t.warpPixel(image, p, false, 0.0f), c.nearest) << "x' " << x << " y' " << y;
    EXPECT_NEAR(t.warpPixel(image, p, true, 0.0f), c.bilinear == 254.0f ? 0.0f : c.bilinear, 1e-4)
        << "x' " << x << " y' " << y;
  }
  // warpToImage stores 254 outside, the rounded value inside.
  Triangle two = makeTriangle({{0, 0, 0}, {1, 3, 0}});
  two.updateWarp(shifted(0.5f, 0));
  wtimg::ByteImage dst(2, 1, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  two.warpToImage(image, dst, true);
  EXPECT_EQ(dst.pixelPtr()[0], 10);  // 5 + 10 * 0.5 = 10
  EXPECT_EQ(dst.pixelPtr()[1], 254);
  // A pixel index outside the destination is refused.
  Triangle far = makeTriangle({{5, 0, 0}});
  far.updateWarp(shifted(0, 0));
  EXPECT_EQ(firstLine(thrownText([&] { far.warpToImage(image, dst, true); })),
            "pixel index 5 outside an image of 2 pixels");
}

TEST(IlmTriangle, MeanWeightsAndHessianBlocks) {
  Triangle empty = makeTriangle({});
  const float w[4] = {1, 2, 3, 4};
  const Matrix weights(4, 1, w);
  empty.calcMeanWeight(weights);
  EXPECT_EQ(empty.meanWeight(), 0.0f);
  Triangle t = makeTriangle({{1, 0, 0}, {3, 0, 0}});
  t.calcMeanWeight(weights);
  EXPECT_EQ(t.meanWeight(), 3.0f);
  Triangle bad = makeTriangle({{4, 0, 0}});
  EXPECT_FALSE(thrownText([&] { bad.calcMeanWeight(weights); }).empty());
  // The barycentric coefficients map the reference onto the shape.
  t.updateWarp(Matrix(6, 1, std::vector<float>{10, 20, 18, 20, 10, 26}.data()));
  float x = 0, y = 0;
  t.warpPoint(4, 0, x, y);
  EXPECT_NEAR(x, 18, 1e-5);
  EXPECT_NEAR(y, 20, 1e-5);
  t.warpPoint(0, 3, x, y);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 26, 1e-5);
  // Hessian blocks scaled by the mean weight, summed into the active region.
  std::string withBlocks = vtdRecord({0, 1, 2}, {0, 0, 4, 0, 0, 3}, {{1, 0, 0}, {3, 0, 0}});
  for (float base : {1.0f, 10.0f}) {
    withBlocks += "VM";
    putInt(withBlocks, 2);
    putInt(withBlocks, 2);
    for (int i = 0; i < 4; ++i) putFloat(withBlocks, base + float(i));
  }
  std::istringstream blockIn(withBlocks);
  Triangle b(blockIn, true);
  Matrix h(3, 3), work(3, 3);
  h.setRoi(0, 0, 2, 2);
  b.addShapeHessian(weights, h);
  b.addAppearanceHessian(weights, h, work);
  EXPECT_EQ(h.value(0, 0), 3.0f * 1 + 3.0f * 10);
  EXPECT_EQ(h.value(1, 1), 3.0f * 4 + 3.0f * 13);
  EXPECT_EQ(h.value(2, 2), 0.0f);
  EXPECT_EQ(work.value(1, 0), 33.0f);
  h.setRoi(0, 0, 3, 3);
  EXPECT_EQ(firstLine(thrownText([&] { b.addShapeHessian(weights, h); })),
            "Hessian region 3 x 3 does not fit its block");
  // Reading refuses a negative or oversized pixel count and a short record.
  std::string rec = vtdRecord({0, 1, 2}, {0, 0, 4, 0, 0, 3}, {{0, 0, 1}});
  std::string big = rec;
  const std::int32_t huge = 1 << 30;
  std::memcpy(&big[3 + 12 + 24], &huge, 4);
  std::istringstream bigIn(big);
  EXPECT_EQ(firstLine(thrownText([&] { Triangle tr(bigIn, false); })),
            "triangle pixel count 1073741824 exceeds the data left");
  std::istringstream cut(rec.substr(0, rec.size() - 2));
  EXPECT_EQ(firstLine(thrownText([&] { Triangle tr(cut, false); })), "triangle pixel count 1 exceeds the data left");
}

TEST(IlmWrapping, FourKindsOfCaughtErrors) {
  const auto text = [](const std::function<void()>& bodyA) {
    return thrownText([&] { wtilm::detail::wrapped("ILMatch::op(a) : ", true, false, bodyA); });
  };
  EXPECT_EQ(firstLine(text([] { wtilm::detail::raise("inner"); })),
            "ILMatch::op(a) : \n\nkqxcp::Exception caught!\n\ninner");
  EXPECT_EQ(firstLine(text([] { throw std::runtime_error("bad"); })), "ILMatch::op(a) : \n\nstd exception caught!\n\nbad");
  EXPECT_EQ(firstLine(text([] { throw 42; })), "ILMatch::op(a) : \n\ninteger exception caught!\n\n42");
  EXPECT_EQ(firstLine(text([] { throw 'x'; })), "ILMatch::op(a) : \n\nunknown exception caught!\n");
}

TEST(IlmErrorFunctions, ValuesOfTheParts) {
  EXPECT_EQ(ILMatch::errorFunction(0, 1024), 0.0f);
  EXPECT_EQ(ILMatch::diffErrorFunction1(0, 1024), 1.0f / 1024);
  EXPECT_EQ(ILMatch::diffErrorFunction2(0, 1024), 0.0f);
  EXPECT_EQ(ILMatch::errorFunction(32, 1024), 0.5f);
  EXPECT_EQ(ILMatch::diffErrorFunction1(32, 1024), 1024.0f / (2048.0f * 2048.0f));
  EXPECT_EQ(ILMatch::diffErrorFunction2(32, 1024), 2.0f * 1024 * 32 / (2048.0f * 2048.0f));
  EXPECT_EQ(ILMatch::diffErrorFunction2(-32, 1024), ILMatch::diffErrorFunction2(32, 1024));
}

TEST(IlmShapes, AffineWarpAndItsRefusals) {
  auto pt = [](float x, float y) { return Matrix(2, 1, std::vector<float>{x, y}.data()); };
  Matrix out;
  ILMatch::triangleAffineWarp(pt(0, 0), pt(1, 0), pt(0, 1), pt(5, 5), pt(7, 5), pt(5, 8), pt(1, 0), out);
  EXPECT_NEAR(out.value(0, 0), 7, 1e-6);
  EXPECT_NEAR(out.value(1, 0), 5, 1e-6);
  ILMatch::triangleAffineWarp(pt(0, 0), pt(1, 0), pt(0, 1), pt(5, 5), pt(7, 5), pt(5, 8), pt(0.5f, 0.5f), out);
  EXPECT_NEAR(out.value(0, 0), 6, 1e-6);
  EXPECT_NEAR(out.value(1, 0), 6.5, 1e-6);
  EXPECT_EQ(firstLine(thrownText([&] {
              ILMatch::triangleAffineWarp(pt(0, 0), pt(1, 1), pt(2, 2), pt(5, 5), pt(7, 5), pt(5, 8), pt(1, 0), out);
            })),
            "degenerate triangle encountered");
  // warpShape: a vertex without triangles is refused; a bad triangle number too.
  const Matrix src(8, 1, std::vector<float>{0, 0, 1, 0, 0, 1, 9, 9}.data());
  const Matrix dst(8, 1, std::vector<float>{0, 0, 2, 0, 0, 2, 9, 9}.data());
  const Matrix table(3, 1, std::vector<float>{0, 1, 2}.data());
  Matrix vt(2, 4, std::vector<float>{1, 0, 1, 0, 1, 0, 0, 0}.data());
  Matrix s = src;
  EXPECT_EQ(firstLine(thrownText([&] { ILMatch::warpShape(src, dst, vt, table, s); })),
            "vertex encountered, that doesn't belong to any triangle");
  vt.setValue(0, 3, 1);
  vt.setValue(1, 3, 0);
  s = src;
  ILMatch::warpShape(src, dst, vt, table, s);
  EXPECT_NEAR(s.value(2, 0), 2, 1e-6);
  EXPECT_NEAR(s.value(6, 0), 18, 1e-5);  // the same affine map, outside the triangle
  vt.setValue(1, 3, 5);
  EXPECT_EQ(firstLine(thrownText([&] { ILMatch::warpShape(src, dst, vt, table, s); })),
            "vertex 3 names triangle 5.000000 outside the table");
}

}  // namespace

namespace {

// Random parameters, shapes and textures on the generated model's mesh; numpy
// recomputes the compositions, the triangle warps and the projections.
TEST(IlmNumpy, CompositionsWarpsAndProjections) {
  ilmtest::GeneratedModel gen;
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine;
  engine.loadModel(gen.modelFile());
  engine.setNumberOfShapes(7);
  engine.setNumberOfAppearances(3);
  const wtilm::ShapeSet& fit = engine.fitShapeSet();
  // The triangle table goes to the checker with the fields.
  {
    std::ofstream fields(gen.path("fields.txt"), std::ios::app);
    const Matrix& t = fit.triangleTable();
    fields << "triangleTable 3 " << t.numberOfRows();
    for (unsigned i = 0; i < t.numberOfElements(); ++i) fields << ' ' << t.dataPtr()[i];
    fields << '\n';
  }
  std::ofstream out(gen.path("results.txt"));
  out.precision(9);
  auto put = [&](const float* vA, std::size_t nA) {
    for (std::size_t i = 0; i < nA; ++i) out << ' ' << vA[i];
  };
  std::mt19937 rng(65);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int round = 0; round < 20; ++round) {
    const unsigned k = unsigned(round % 4);
    std::vector<float> g = {u(rng) * 100, u(rng) * 100, 1000 + u(rng) * 200, 1000 + u(rng) * 200};
    std::vector<float> l(k);
    for (float& v : l) v = u(rng) * 16;
    const Matrix gm(4, 1, g.data());
    Matrix lm(3, 1);
    for (unsigned i = 0; i < k; ++i) lm.setValue(i, 0, l[i]);
    lm.setRoi(0, 0, int(k), 1);
    Matrix local(fit.localModes());
    local.setRoi(0, 0, int(local.numberOfCols()), int(k));
    Matrix shape;
    ILMatch::composeShape(fit.meanShape(), fit.globalModes(), gm, fit.vertexTriangles(), fit.triangleTable(), shape,
                          local, lm);
    out << "compose";
    put(g.data(), 4);
    out << " |";
    put(l.data(), k);
    out << " |";
    put(shape.dataPtr(), shape.numberOfCols());
    out << '\n';
    // Triangle warps onto that shape at random frame points.
    std::vector<Triangle> tris = fit.triangles();
    out << "warp";
    put(shape.dataPtr(), shape.numberOfCols());
    out << " |";
    std::vector<float> warped;
    for (int p = 0; p < 10; ++p) {
      const unsigned t = unsigned(rng() % tris.size());
      tris[t].updateWarp(shape);
      const float x = u(rng) * 40, y = u(rng) * 40;
      float wx = 0, wy = 0;
      tris[t].warpPoint(x, y, wx, wy);
      out << ' ' << t << ' ' << x << ' ' << y;
      warped.push_back(wx);
      warped.push_back(wy);
    }
    out << " |";
    put(warped.data(), warped.size());
    out << '\n';
    // Appearance projection of a random texture.
    Matrix texture(engine.meanAppearance().numberOfCols(), 1);
    for (unsigned i = 0; i < texture.numberOfCols(); ++i) texture.setValue(i, 0, 128 + 60 * u(rng));
    Matrix a;
    engine.calcAppearanceParams(3, texture, a);
    out << "appearance";
    put(texture.dataPtr(), texture.numberOfCols());
    out << " |";
    put(a.dataPtr(), a.numberOfCols());
    out << '\n';
  }
  out.close();
  const char* py = std::getenv("ILM_PYTHON");
  const std::string run = std::string(py != nullptr ? py : "/usr/bin/python3") + " " ILM_TESTS_DIR "/check_ilm.py " +
                          gen.path("") + " > " + gen.path("check.txt") + " 2>&1";
  const int rc = std::system(run.c_str());
  std::ifstream log(gen.path("check.txt"));
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(rc, 0) << text;
  std::printf("%s", text.c_str());
}

// A failing call names the engine it runs in and the member it fails in (the
// steps of a member name that member); its line is the failing call's.
TEST(IlmErrorOrigin, FailingCallsNameTheirEngineMemberAndLine) {
  auto pt = [](float x, float y) { return Matrix(2, 1, std::vector<float>{x, y}.data()); };
  const platform::testsupport::TempDir folder;
  const std::string missing = folder.path("model.ilm");
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"model file", [&] { ILMatch().loadModel(missing); }, "wtilm::ILMatch::loadModel",
       "ILM/src/ILMatch", "ILMatch.cpp", 0, "fail(text)"},
      {"3d model file", [&] { wtilm::ILMatch3d().loadModel(missing); },
       "wtilm::ILMatch3d::loadModel", "ILM/src/ILMatch3d", "ILMatch.cpp", 0, "fail(text)"},
      {"no model", [] { ILMatch().initILMIteration(); }, "wtilm::ILMatch::initILMIteration", "ILM/src/ILMatch",
       "ILMatch.cpp", 0, "wrap(\"initILMIteration() : \""},
      {"constraint", [] { wtilm::ShapeConstraint(-1.0f, true); }, "wtilm::ShapeConstraint::ShapeConstraint",
       "ILM/src/ILMatch", "Constraints.cpp", 0, "delta must be >= 0.0"},
      {"degenerate",
       [&] {
         Matrix out;
         ILMatch::triangleAffineWarp(pt(0, 0), pt(0, 0), pt(0, 0), pt(5, 5), pt(7, 5), pt(5, 8), pt(1, 0), out);
       },
       "wtilm::ILMatch::triangleAffineWarp", "ILM/ILMatch", "Iteration.cpp", 0, "degenerate triangle encountered"},
      {"method", [] { wtilm::ILMatch3d().setShapeCalculationMethod("bad"); },
       "wtilm::ILMatch3d::setShapeCalculationMethod", "ILM/src/ILMatch3d", "ILMatch3d.cpp", 0,
       "shapeCalculationMethodFromName("},
  };
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/ILM/src"),
            std::vector<std::string>{});
}

}  // namespace
