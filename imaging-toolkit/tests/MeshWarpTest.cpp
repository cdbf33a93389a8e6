// Mesh warp: identical meshes reproduce the whole source, a moved mesh line
// moves the pixels with it, the spline through collinear knots is the line,
// Fant's resampler copies under the identity map, and lines whose spline
// leaves its knots are moved by the identity.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/MeshWarp.h"

namespace {

using namespace Nuvx;

// A columns x rows grid of nodes spread evenly over a width x height image.
void regularMesh(WarpMesh& meshA, int columnsA, int rowsA, int widthA, int heightA) {
  meshA.x.create(columnsA, rowsA);
  meshA.y.create(columnsA, rowsA);
  for (int v = 0; v < rowsA; ++v)
    for (int u = 0; u < columnsA; ++u) {
      *meshA.x.pixelAddress(u, v) = float(u * (widthA - 1)) / float(columnsA - 1);
      *meshA.y.pixelAddress(u, v) = float(v * (heightA - 1)) / float(rowsA - 1);
    }
}

TEST(MeshWarp, IdenticalMeshesReproduceTheSource) {
  std::mt19937 rng(207);
  for (const auto& [w, h, u, v] : std::vector<std::array<int, 4>>{{40, 30, 3, 3}, {17, 23, 4, 2}, {64, 64, 5, 5}}) {
    ImageT<uchar> source(w, h), target;
    for (int i = 0; i < source.count(); ++i) source.data()[i] = uchar(rng() % 256);
    WarpMesh mesh;
    regularMesh(mesh, u, v, w, h);
    ASSERT_EQ(warpByMeshes(source, mesh, mesh, target), 1);
    ASSERT_EQ(target.width(), w);
    ASSERT_EQ(target.height(), h);
    // The last column and row included.
    for (int i = 0; i < source.count(); ++i) ASSERT_EQ(target.data()[i], source.data()[i]) << w << " pixel " << i;
  }
}

TEST(MeshWarp, MovedMeshLineMovesThePixels) {
  // A ramp of 4 grey levels per column; the middle mesh column moves from x = 32 to x = 37.
  ImageT<uchar> source(65, 40), target;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 65; ++x) *source.pixelAddress(x, y) = uchar(3 * x);
  WarpMesh from, to;
  regularMesh(from, 3, 3, 65, 40);
  regularMesh(to, 3, 3, 65, 40);
  for (int v = 0; v < 3; ++v) *to.x.pixelAddress(1, v) = 37.0f;
  ASSERT_EQ(warpByMeshes(source, from, to, target), 1);
  for (int y = 0; y < 39; ++y) {
    EXPECT_NEAR(*target.pixelAddress(37, y), 3 * 32, 4) << y;
    EXPECT_NEAR(*target.pixelAddress(0, y), 0, 3) << y;
    EXPECT_LT(*target.pixelAddress(20, y), 3 * 20) << "the left part is stretched";
  }
}

TEST(MeshWarp, SplineAndAreaResampler) {
  // Collinear knots: the spline is the line.
  const float x[5] = {0.0f, 3.0f, 4.5f, 9.0f, 20.0f};
  float y[5];
  for (int i = 0; i < 5; ++i) y[i] = 2.5f * x[i] - 7.0f;
  std::vector<float> xo, out(200, -1.0f);
  for (int i = 0; i < 200; ++i) xo.push_back(float(i) * 0.1f);
  ASSERT_TRUE(catmullRom(200, out.data(), x, y, 5, xo.data()));
  for (int i = 0; i < 200; ++i) EXPECT_NEAR(out[std::size_t(i)], 2.5f * xo[std::size_t(i)] - 7.0f, 1e-5f) << xo[std::size_t(i)];
  // Through the knots themselves.
  const float curved[5] = {1.0f, -2.0f, 4.0f, 0.5f, 3.0f};
  float atKnots[5];
  ASSERT_TRUE(catmullRom(5, atKnots, x, curved, 5, x));
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(atKnots[i], curved[i], 1e-5f);

  // Outside the knots: the message, nothing written.
  std::vector<float> beyond = {0.0f, 21.0f}, untouched = {-1.0f, -1.0f};
  const auto captured = toolkit_testing::capture([&] { EXPECT_FALSE(catmullRom(2, untouched.data(), x, y, 5, beyond.data())); });
  EXPECT_EQ(captured.err, "catmullRom: Output x-coord out of range of input\n");
  EXPECT_EQ(untouched[0], -1.0f);

  // The identity map copies the first len - 1 pixels (elements step apart).
  const int len = 12;
  std::vector<float> identity(len);
  for (int k = 0; k < len; ++k) identity[std::size_t(k)] = float(k);
  std::vector<uchar> input(2 * len), output(2 * len, 7);
  for (int k = 0; k < 2 * len; ++k) input[std::size_t(k)] = uchar(20 * k % 256);
  std::vector<double> scratch(len);
  resampleFant(identity.data(), input.data(), len, 2, output.data(), scratch.data());
  for (int k = 0; k < len - 1; ++k) EXPECT_EQ(output[std::size_t(2 * k)], input[std::size_t(2 * k)]) << k;
  EXPECT_EQ(output[std::size_t(2 * (len - 1))], 7);
  EXPECT_EQ(output[1], 7);
  // Halving: each output pixel averages two input pixels.
  std::vector<float> half(len);
  for (int k = 0; k < len; ++k) half[std::size_t(k)] = float(k) / 2.0f;
  std::vector<uchar> ramp(len), halved(len, 0);
  for (int k = 0; k < len; ++k) ramp[std::size_t(k)] = uchar(10 * k);
  resampleFant(half.data(), ramp.data(), len, 1, halved.data(), scratch.data());
  EXPECT_NEAR(halved[1], 25, 5);
  EXPECT_NEAR(halved[3], 65, 5);
}

TEST(MeshWarp, LinesOutsideTheirKnotsUseTheIdentity) {
  std::mt19937 rng(3);
  ImageT<uchar> source(30, 20), target;
  for (int i = 0; i < source.count(); ++i) source.data()[i] = uchar(rng() % 256);
  WarpMesh short_, full;
  regularMesh(full, 3, 3, 30, 20);
  regularMesh(short_, 3, 3, 30, 20);
  for (int v = 0; v < 3; ++v) *short_.x.pixelAddress(2, v) = 26.0f;  // stops short of the last column
  const auto captured = toolkit_testing::capture([&] { EXPECT_EQ(warpByMeshes(source, short_, full, target), 1); });
  EXPECT_NE(captured.err.find("catmullRom: Output x-coord out of range of input\n"), std::string::npos);
  for (int i = 0; i < source.count(); ++i) ASSERT_EQ(target.data()[i], source.data()[i]) << i;

  // Meshes that do not fit make nothing and leave the target alone.
  WarpMesh small;
  regularMesh(small, 2, 2, 30, 20);
  ImageT<uchar> kept(5, 5, uchar(4));
  EXPECT_EQ(warpByMeshes(source, full, small, kept), 0);
  WarpMesh line;
  regularMesh(line, 3, 1, 30, 20);
  EXPECT_EQ(warpByMeshes(source, line, line, kept), 0);
  ImageT<uchar> empty;
  EXPECT_EQ(warpByMeshes(empty, full, full, kept), 0);
  EXPECT_EQ(kept.width(), 5);
  EXPECT_EQ(kept.data()[24], 4);
  TImageWarp<uchar, uchar, float> warp;
  EXPECT_EQ(warp.sourceMesh(), nullptr);
  EXPECT_EQ(warp.source().data(), nullptr);
}

}  // namespace
