// Seeded random calls into the resamplers, the rotation, the mesh warp,
// the core locator, the pyramid and the mosaicker: sizes 1..600, factors
// 0, negative, not finite, 1e-4 and 1e4, any angle, any mode, random and
// inverted ROIs and meshes. Run under the sanitizers these must show no
// invalid access; every output side stays within 16,384. Calls whose output
// would pass 4 million pixels are left out to keep the test short.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImagePyramid.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/MeshWarp.h"
#include "imaging-toolkit/RotationScaling.h"
#include "imaging-toolkit/ScaledResampling.h"
#include "imaging-toolkit/SingularPoint.h"
#include "imaging-toolkit/TileMosaicker.h"

namespace {

using namespace Nuvx;

// One generator feeds every draw, so the seed fixes the run, and a draw added or removed changes
// all later inputs. Where several draws are arguments of one call, C++ leaves their order open:
// another compiler may give other inputs for the same seed.
struct Fuzz {
  explicit Fuzz(unsigned seedA) : rng(seedA) {}
  // Gives 0 to nA - 1; nA must be positive, since it is the divisor of the remainder.
  int below(int nA) { return int(rng() % unsigned(nA)); }
  int side() { return below(4) == 0 ? 1 + below(600) : 1 + below(60); }
  float factor() {
    static const float factors[] = {0.0f, -1.5f, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(), 1e-4f, 1e4f, 0.5f, 1.0f, 1.7f, 3.0f, 6.0f};
    // The bound must match the eleven entries of the table, or the read leaves the array.
    return factors[below(11)];
  }
  template <class T>
  void roi(ImageT<T>& imageA) {
    switch (below(4)) {
      case 0:
        break;
      case 1:
        // The first two draws run from -1 to the side, the last two from 0 to the side + 1: for a
        // width of 10, -1..10 and 0..11, so values just off the image occur.
        imageA.setRoi(below(imageA.width() + 2) - 1, below(imageA.height() + 2) - 1, below(imageA.width() + 2),
                      below(imageA.height() + 2));
        break;
      case 2:  // inverted or outside the image, flag set
        imageA.setRoiCornersUnclamped(below(imageA.width() + 4) - 2, below(imageA.height() + 4) - 2,
                                      below(imageA.width() + 4) - 2, below(imageA.height() + 4) - 2);
        imageA.setRoiActive(true);
        break;
      default:
        imageA.clearRoiFlag();
        break;
    }
  }
  void bytes(ImageT<uchar>& imageA) {
    imageA.create(side(), side());
    for (int i = 0; i < imageA.count(); ++i) imageA.data()[i] = uchar(rng());
    roi(imageA);
  }
  std::mt19937 rng;
};

// The output a factor pair would give, formed in double; small enough to run quickly.
bool quick(double widthA, double heightA, float sxA, float syA) {
  // A factor that is zero, negative or not finite counts as an output side of 1, so such calls are
  // still made. 600 x 600 at 6.0 twice would be 12.96 million pixels and is skipped; at 1e4 and
  // 1e-4 it is about 360,000 and runs, though one side would be 6 million.
  const double w = std::isfinite(sxA) && sxA > 0 ? widthA * sxA : 1.0, h = std::isfinite(syA) && syA > 0 ? heightA * syA : 1.0;
  return w * h <= 4.0e6;
}

template <class T>
void expectBounded(const ImageT<T>& imageA) {
  EXPECT_LE(imageA.width(), 16384);
  EXPECT_LE(imageA.height(), 16384);
}

TEST(ResamplingFuzz, RandomCallsStayInBounds) {
  Fuzz fuzz(48);
  for (int round = 0; round < 160; ++round) {
    ImageT<uchar> source, out;
    fuzz.bytes(source);
    Coord3D<float> scale(fuzz.factor(), fuzz.factor(), 1.0f);
    const int mode = fuzz.below(11) - 2;
    if (quick(source.width(), source.height(), scale.x, scale.y)) {
      // Each call that takes copy starts from the drawn scale again, so a factor changed by one
      // call can't reach the next.
      Coord3D<float> copy = scale;
      static_cast<void>(resampleImage(fuzz.below(3) == 0 ? fuzz.side() : 0, source, out,
                                      fuzz.below(3) == 0 ? fuzz.side() : 0, copy));
      expectBounded(out);
      static_cast<void>(resampleImagePadded(out, source, scale, mode));
      expectBounded(out);
      copy = scale;
      static_cast<void>(resampleScaled(source, out, 0, 0, copy, fuzz.below(9) - 4, fuzz.below(9) - 4, mode));
      expectBounded(out);
      ImageT<float> floats(source.width(), source.height(), 2.0f), floatOut;
      fuzz.roi(floats);
      copy = scale;
      static_cast<void>(resampleScaled(floats, floatOut, fuzz.below(2) * fuzz.side(), 0, copy, fuzz.below(9) - 4, 2, 0.0f));
      expectBounded(floatOut);
    }
    BlockGrid grid;
    grid.step = fuzz.below(20) - 2;
    grid.margin = fuzz.below(10) - 2;
    grid.nominalScale = fuzz.below(20) - 2;
    grid.referenceWidth = fuzz.below(3) * fuzz.side();
    grid.referenceHeight = fuzz.below(3) * fuzz.side();
    ImageT<float> map(1 + fuzz.below(20), 1 + fuzz.below(20), 1.0f), pixels;
    const int mapW = fuzz.side(), mapH = fuzz.side();
    upsampleBlockMap(grid, map, mapW, mapH, pixels);
    upsampleOrientationField(grid, map, mapW, mapH, pixels);
    expectBounded(pixels);

    const float angles[] = {0.0f, 90.0f, -33.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(), 180.0f};
    const float zoom = fuzz.factor();
    const int sizeMode = fuzz.below(5) - 1;
    // The 1.5 leaves room for the turned bounding box: a square's sides grow by at most about
    // 1.41. 600 x 600 at 1.7 counts as 1530 x 1530, 2.3 million, and runs; at 3.0 it is 7.3
    // million and is left out.
    if (quick(source.width() * 1.5, source.height() * 1.5, zoom, zoom)) {
      static_cast<void>(rotateScaleImage(source, out, angles[fuzz.below(6)], zoom, mode, sizeMode,
                                         fuzz.below(2) * fuzz.side(), fuzz.below(2) * fuzz.side(), 9));
      expectBounded(out);
    }
    ImageT<int> points(2 + fuzz.below(2), 1 + fuzz.below(5)), moved;
    for (int i = 0; i < points.count(); ++i) points.data()[i] = int(fuzz.rng() % 2000) - 1000;
    float matrix[9];
    // Called for every zoom, even one the size check left out: it gets the source's sides and at
    // most 15 numbers, not the pixels.
    transformPoints(source.width(), source.height(), points, moved, matrix, angles[fuzz.below(6)], zoom, sizeMode);

    WarpMesh from, to;
    for (WarpMesh* mesh : {&from, &to}) {
      const int u = 1 + fuzz.below(5), v = 1 + fuzz.below(5);
      mesh->x.create(u, v);
      // In a quarter of the draws y is one column wider than x, so the two halves of a mesh
      // disagree; from and to also draw their node counts separately.
      mesh->y.create(fuzz.below(4) == 0 ? u + 1 : u, v);
      for (int i = 0; i < mesh->x.count(); ++i) mesh->x.data()[i] = float(fuzz.below(source.width() + 20)) - 10.0f;
      for (int i = 0; i < mesh->y.count(); ++i) mesh->y.data()[i] = float(fuzz.below(source.height() + 20)) - 10.0f;
    }
    toolkit_testing::capture([&] { static_cast<void>(warpByMeshes(source, from, to, out)); });

    ImageT<uchar> mask(source.width(), source.height());
    for (int i = 0; i < mask.count(); ++i) mask.data()[i] = uchar(fuzz.below(4) == 0 ? 0 : 1);
    int x = 0, y = 0;
    static_cast<void>(locateSingularPoint(mask, source, x, y));

    TImagePyramid<uchar, uchar> pyramid;
    pyramid.setSource(&source);
    static_cast<void>(pyramid.build(fuzz.below(12) - 2));

    TImageMosaicker<uchar, uchar> mosaicker;
    mosaicker.setSource(source);
    mosaicker.configure();
    ImagePlainT<uchar> mosaic;
    mosaicker.prepareOutput(mosaic);
    // Runs from one column before the first to one past the last, so both out-of-range tiles are
    // tried. The mosaicker is configured beforehand, since the loop's bound is read from it.
    for (int j = -1; j <= mosaicker.tileColumns(); ++j) {
      mosaicker.extractTile(j, 0);
      mosaicker.insertTile(j, 0);
    }
  }
}

}  // namespace
