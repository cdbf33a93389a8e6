// The software renderer on the synthetic model set (installed by the
// environment of ModelTest.cpp): settings, argument checks, refused
// rotations, eye distance, texture lookup and edge feathering.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "../../finder/src/Face2DRecord.h"
#include "../../finder/src/FittingResult.h"
#include "Calder/FaceRenderer.h"
#include "face/fitting/Rasterizer.h"

namespace Calder {
namespace {

using Setting = CldFaceRendererSetting::Enum;

// Counts of background and face pixel values of a grey drawing.
std::map<int, int> Histogram(const std::vector<uint8_t>& pixels);

struct RendererDeleter {
  void operator()(FaceSoftwareRenderer* r) const { delete r; }
};
using RendererPtr = std::unique_ptr<FaceSoftwareRenderer, RendererDeleter>;

RendererPtr NewRenderer() {
  CldVoltraCode code = -1;
  RendererPtr r(FaceSoftwareRenderer::New(code));
  EXPECT_EQ(code, 0);
  return r;
}

int Get(const FaceRenderer& r, int id) {
  int value = -12345;
  EXPECT_EQ(r.GetSetting(static_cast<Setting>(id), value), 0);
  return value;
}

// A face of `type` whose texture is a `size` x `size` image of `bpp` bytes:
// pixel (0, 0) is 77, every other byte 200; the texture points of every
// triangle are `point`.
Face3D TexturedFace(int type, int bpp, CldVoltraPoint point, int size = 16) {
  Face3D face;
  face.SetModelType(static_cast<CldFace3DModelType::Enum>(type));
  Texturemap& map = face.getVoltraFittingResult()->textureMap;
  map.width = map.height = size;
  map.bytesPerPixel = bpp;
  map.pixels.assign(static_cast<size_t>(size * size * bpp), 200);
  for (int b = 0; b < bpp; ++b) map.pixels[size_t(b)] = 77;
  map.triangleCount = type == 0 ? 188 : 670;
  map.points.assign(size_t(map.triangleCount) * 3, point);
  return face;
}

TEST(RendererSettingsTest, DefaultsConversionsAndIgnoredIds) {
  RendererPtr r = NewRenderer();
  ASSERT_NE(r, nullptr);
  // Constructor values.
  for (auto [id, value] : std::vector<std::pair<int, int>>{{4, 0}, {5, 0}, {6, 0}, {7, 0}, {9, -1}, {10, -1}, {11, 0}, {12, 0}})
    EXPECT_EQ(Get(*r, id), value) << id;
  r->SetSetting(static_cast<Setting>(8), 0);
  r->SetSetting(static_cast<Setting>(1), 7);
  r->SetSetting(static_cast<Setting>(12), 45);
  EXPECT_EQ(r->ApplyDefaultSettings(), 0);
  EXPECT_EQ(Get(*r, 1), 128);
  EXPECT_EQ(Get(*r, 8), 1);
  EXPECT_EQ(Get(*r, 12), 0);
  // Stored as the table says: bytes wrap, bools 0/1, doubles truncated.
  struct Case {
    int id, value, read;
  };
  for (const Case& c : {Case{12, 30, 30}, Case{1, 300, 44}, Case{5, -9, 1}, Case{8, 0, 0}, Case{14, -181, -181}, Case{11, 40, 40}}) {
    EXPECT_EQ(r->SetSetting(static_cast<Setting>(c.id), c.value), 0);
    EXPECT_EQ(Get(*r, c.id), c.read) << c.id;
  }
  // Ids above 14 and negative ids change nothing and leave the value.
  for (int id : {15, -1, 1000, INT32_MIN}) {
    EXPECT_EQ(r->SetSetting(static_cast<Setting>(id), 7), 0);
    EXPECT_EQ(Get(*r, id), -12345);
  }
  EXPECT_EQ(Get(*r, 11), 40);
}

TEST(RendererTest, RefusesFacesWithoutTextureAndOutputsWithoutBuffer) {
  RendererPtr r = NewRenderer();
  std::vector<uint8_t> pixels(64 * 48, 9);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 64, 48, 1);
  Face3D bare;
  EXPECT_EQ(r->Render(bare, out, nullptr), 3);
  Face3D short_ = TexturedFace(0, 1, {0, 0});
  short_.getVoltraFittingResult()->textureMap.pixels.resize(10);  // fewer pixels than its size
  EXPECT_EQ(r->Render(short_, out, nullptr), 3);
  const Face3D face = TexturedFace(0, 1, {0, 0});
  VoltraImage none;
  EXPECT_EQ(r->Render(face, none, nullptr), 3);
  VoltraImage wrongSize;
  wrongSize.SetImageBuffer(pixels.data(), 64, 0, 1);
  EXPECT_EQ(r->Render(face, wrongSize, nullptr), 3);
  wrongSize.SetImageBuffer(pixels.data(), 32, 24, 2);
  EXPECT_EQ(r->Render(face, wrongSize, nullptr), 3);
  EXPECT_EQ(pixels, std::vector<uint8_t>(64 * 48, 9));
}

TEST(RendererTest, RotationOutsideRangeClearsTheFirstWidthTimesHeightBytes) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  r->SetSetting(static_cast<Setting>(13), 181);
  std::vector<uint8_t> pixels(40 * 30 * 3, 9);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 40, 30, 3);
  Face2D landmarks;
  landmarks.Record()->landmarks[0] = {5, 5};
  ASSERT_EQ(r->Render(TexturedFace(0, 3, {0, 0}), out, &landmarks), 0);
  EXPECT_EQ(std::count(pixels.begin(), pixels.begin() + 1200, 0), 1200);
  EXPECT_EQ(std::count(pixels.begin() + 1200, pixels.end(), 9), 2400);
  EXPECT_EQ(landmarks.Record()->landmarks[0].x, 0);
  EXPECT_EQ(landmarks.Record()->landmarks[0].y, 0);
  EXPECT_EQ(landmarks.Record()->estimatedPose.pitch, 181);
}

TEST(RendererTest, NoScaleClearsInsteadOfDividingByZero) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  r->SetSetting(static_cast<Setting>(11), -40);  // negative eye distance: scale below 0
  std::vector<uint8_t> pixels(40 * 30, 9);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 40, 30, 1);
  Face2D landmarks;
  ASSERT_EQ(r->Render(TexturedFace(0, 1, {0, 0}), out, &landmarks), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(40 * 30, 0));
  EXPECT_EQ(landmarks.Record()->landmarks[1].x, 0);
}

TEST(RendererTest, TextureOfFewerTrianglesReadsPixelZero) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  Face3D face = TexturedFace(1, 1, {5, 5});
  Texturemap& map = face.getVoltraFittingResult()->textureMap;
  map.triangleCount = 188;  // a type-0 texture on a type-1 face
  map.points.resize(188 * 3);
  std::vector<uint8_t> pixels(160 * 120, 9);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 160, 120, 1);
  ASSERT_EQ(r->Render(face, out, nullptr), 0);
  std::map<int, int> h = Histogram(pixels);
  EXPECT_GT(h[200], 0);  // triangles with texture points
  EXPECT_GT(h[77], 0);   // triangles beyond them: pixel (0, 0)
}

TEST(RendererTest, GreyFaceIntoColourOutputDrawsNothing) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  std::vector<uint8_t> pixels(40 * 30 * 3, 9);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 40, 30, 3);
  ASSERT_EQ(r->Render(TexturedFace(0, 1, {0, 0}), out, nullptr), 0);
  EXPECT_EQ(pixels, std::vector<uint8_t>(40 * 30 * 3, 9));
}

std::map<int, int> Histogram(const std::vector<uint8_t>& pixels) {
  std::map<int, int> h;
  for (uint8_t p : pixels) ++h[p];
  return h;
}

TEST(RendererTest, TexturePointsSelectTheTexturePixel) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  for (int type : {0, 1}) {
    std::vector<uint8_t> pixels(160 * 120, 9);
    VoltraImage out;
    out.SetImageBuffer(pixels.data(), 160, 120, 1);
    // Every texture point (0, 0): the face is drawn in texture pixel (0, 0)'s grey.
    ASSERT_EQ(r->Render(TexturedFace(type, 1, {0, 0}), out, nullptr), 0);
    std::map<int, int> h = Histogram(pixels);
    EXPECT_EQ(h.size(), 2u) << type;
    EXPECT_GT(h[77], 160 * 120 / 4) << type;
    EXPECT_GT(h[128], 0) << type;  // background grey of (128, 128, 128)
    // Points (5, 5): pixel 200; colour texture into grey output: converted.
    ASSERT_EQ(r->Render(TexturedFace(type, 3, {5, 5}), out, nullptr), 0);
    h = Histogram(pixels);
    EXPECT_EQ(h.size(), 2u);
    EXPECT_GT(h[200], 160 * 120 / 4);
  }
}

TEST(RendererTest, EyeDistanceSettingSizesTheDrawing) {
  RendererPtr r = NewRenderer();
  r->ApplyDefaultSettings();
  r->SetSetting(static_cast<Setting>(11), 40);
  std::vector<uint8_t> pixels(320 * 240, 0);
  VoltraImage out;
  out.SetImageBuffer(pixels.data(), 320, 240, 1);
  Face2D landmarks;
  ASSERT_EQ(r->Render(TexturedFace(0, 1, {0, 0}), out, &landmarks), 0);
  const CldVoltraPoint a = landmarks.Record()->landmarks[0], b = landmarks.Record()->landmarks[1];
  EXPECT_NEAR(b.x - a.x, 40, 1);
  EXPECT_EQ(a.y, b.y);
  // Centred: the eyes straddle the image's centre column.
  EXPECT_NEAR((a.x + b.x) / 2.0, 160, 1);
}

TEST(FeatherEdgesTest, RampsFollowTheAmountAndFaceWidth) {
  // Rows whose face spans columns 50..150 (maxR - minL = 100): edge columns
  // 250, inside 200, background 100. Amount 20 gives F = 10 outer and
  // w = 5 inner ramp pixels.
  std::vector<uint8_t> pixels(200 * 4, 100);
  for (int y = 0; y < 4; ++y) {
    for (int x = 50; x <= 150; ++x) pixels[size_t(y * 200 + x)] = 200;
    pixels[size_t(y * 200 + 50)] = pixels[size_t(y * 200 + 150)] = 250;
  }
  const uint8_t background[3] = {100, 0, 0};
  std::vector<uint8_t> none = pixels;
  FeatherEdges({none.data(), 200, 4, 1}, 0, background);
  EXPECT_EQ(none, pixels);
  FeatherEdges({pixels.data(), 200, 4, 1}, 20, background);
  // Inner: p(50) = 250 + (200 - 250) / 5 = 240, then 240 - 40 (i + 1) / 5.
  // Outer: p(50) = 240 + (100 - 240) / 10 = 226, down to p(41) = 100.
  const std::vector<int> left(pixels.begin() + 39, pixels.begin() + 57);
  const std::vector<int> expected = {100, 100, 100, 113, 126, 138, 151, 163, 176, 189, 201, 226, 224, 216, 208, 200, 200, 200};
  EXPECT_EQ(left, expected);
  const std::vector<int> right(pixels.begin() + 144, pixels.begin() + 162);
  EXPECT_EQ(right, std::vector<int>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 200, pixels.begin() + 400),
            std::vector<uint8_t>(pixels.begin(), pixels.begin() + 200));
}

}  // namespace
}  // namespace Calder
