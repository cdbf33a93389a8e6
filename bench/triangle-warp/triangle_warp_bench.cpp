// A 640 x 480 colour photo, a face mesh of 9 x 11 vertices (160 triangles,
// dome-shaped depth): the frontal source view warped into a 20 degree yaw
// view, next to one bilinear remap pass of the same image; and the holes a
// 40 degree source view leaves in the frontal view, with their inpainting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "Matrix/TriangleWarp"
#include "WarpMeshes.h"
#include "platform/ipp/geometry.h"

namespace {

using wtmtx::testing::domeVertices;
using wtmtx::testing::gridTriangles;

constexpr int widthC = 640, heightC = 480;

// The face mesh: 9 x 11 vertices over the centre of the image.
wtmtx::HomCoordinates3d face(float yawA) { return domeVertices(9, 11, 320, 240, 150, 190, 200, yawA); }

const wtimg::ByteImage& photo() {
  static const std::unique_ptr<wtimg::ByteImage> image = [] {
    const std::string path = std::string(STATION_SHARED_DATA_DIR) + "/face/misc/astronaut.png";
    std::unique_ptr<wtimg::Image> read(kqioi::IOImageFactory::createFromFile(path));
    std::unique_ptr<wtimg::Image> resized(read->ippResize(widthC, heightC));
    return std::make_unique<wtimg::ByteImage>(widthC, heightC, 3, wtimg::channelSequenceRgb, 0, resized->pixelPtr(),
                                              wtimg::unitNone, 0, 0);
  }();
  return *image;
}

bool havePhoto(benchmark::State& state) {
  if (std::filesystem::exists(std::string(STATION_SHARED_DATA_DIR) + "/face/misc/astronaut.png")) return true;
  state.SkipWithError("sample data folder missing: face/misc/astronaut.png");
  return false;
}

void init(wtmtx::TriangleWarp& warpA, float yawA, float radiusA) {
  warpA.init(gridTriangles(9, 11), face(yawA), widthC, heightC, 1, 0.5f, 0.5f, true, 0, radiusA, 0);
}

void BM_RemapPassBilinear(benchmark::State& state) {
  if (!havePhoto(state)) return;
  namespace ipp = platform::ipp;
  std::vector<float> x(widthC * heightC), y(x.size());
  for (int r = 0; r < heightC; ++r)
    for (int c = 0; c < widthC; ++c) x[r * widthC + c] = c * 0.97f + 5.3f, y[r * widthC + c] = r * 0.98f + 3.7f;
  const wtimg::ByteImage& src = photo();
  std::vector<std::uint8_t> dst(src.byteCount());
  const ipp::Image<const std::uint8_t> in{src.pixelPtr(), widthC * 3, {widthC, heightC}, 3};
  const ipp::Image<std::uint8_t> out{dst.data(), widthC * 3, {widthC, heightC}, 3};
  for (auto _ : state) {
    ipp::Remap(ipp::Whole(in), ipp::Whole(ipp::Packed<const float>(x.data(), widthC, heightC)),
               ipp::Whole(ipp::Packed<const float>(y.data(), widthC, heightC)), ipp::Whole(out), ipp::kLinear);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_RemapPassBilinear)->Unit(benchmark::kMillisecond);

void BM_WarpImageFrontalTo20(benchmark::State& state) {
  if (!havePhoto(state)) return;
  wtmtx::TriangleWarp source, target;
  init(source, 0, 0);
  init(target, 20, 5);
  wtimg::ByteImage dst(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  for (auto _ : state) target.warpImage(photo(), source, dst, 0);
  state.counters["holes"] = target.holes().numberOfSelectedElements();
  kqioi::IOImage(dst).write("triangle-warp-20.png", kqioi::IOImage::uicPngC, nullptr);
}
BENCHMARK(BM_WarpImageFrontalTo20)->Unit(benchmark::kMillisecond);

void BM_SourceInitAndWarpImage(benchmark::State& state) {
  if (!havePhoto(state)) return;
  wtmtx::TriangleWarp source, target;
  init(target, 20, 5);
  wtimg::ByteImage dst(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  for (auto _ : state) {
    init(source, 0, 0);
    target.warpImage(photo(), source, dst, 0);
  }
}
BENCHMARK(BM_SourceInitAndWarpImage)->Unit(benchmark::kMillisecond);

void BM_WarpImageFrom40WithInpainting(benchmark::State& state) {
  if (!havePhoto(state)) return;
  wtmtx::TriangleWarp source, target, back;
  init(source, 0, 0);
  init(back, 40, 5);
  // The photo as a 40 degree view: the frontal photo warped there first.
  wtimg::ByteImage turned(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0), dst(turned);
  back.warpImage(photo(), source, turned, 0);
  wtmtx::TriangleWarp from40;
  init(from40, 40, 0);
  init(target, 0, 5);
  for (auto _ : state) target.warpImage(turned, from40, dst, 0);
  state.counters["holes"] = target.holes().numberOfSelectedElements();
  kqioi::IOImage(turned).write("triangle-warp-40-source.png", kqioi::IOImage::uicPngC, nullptr);
  kqioi::IOImage(dst).write("triangle-warp-40-to-frontal.png", kqioi::IOImage::uicPngC, nullptr);
}
BENCHMARK(BM_WarpImageFrom40WithInpainting)->Unit(benchmark::kMillisecond);

void BM_InpaintingOfThe40Holes(benchmark::State& state) {
  if (!havePhoto(state)) return;
  wtmtx::TriangleWarp source, target, from40, back;
  init(source, 0, 0);
  init(back, 40, 5);
  init(from40, 40, 0);
  init(target, 0, 5);
  wtimg::ByteImage turned(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0), warped(turned);
  back.warpImage(photo(), source, turned, 0);
  target.warpImage(turned, from40, warped, 0);
  wtimg::ByteImage out(warped);
  const auto method = platform::ipp::IppiInpaintFlag(state.range(0));
  for (auto _ : state) wtmtx::MatrixAlgorithm::inpainting(warped, out, target.holes(), 5, method);
  state.counters["holes"] = target.holes().numberOfSelectedElements();
}
// 0 Telea, 1 Navier-Stokes.
BENCHMARK(BM_InpaintingOfThe40Holes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
