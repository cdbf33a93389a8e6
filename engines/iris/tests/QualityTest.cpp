// Focus figures (integer-exact against numpy) and the raw quality measures:
// the worked examples, the switches, and measures that follow the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "EncodingReference.h"
#include "FocusFigures.h"
#include "IsoImage.h"
#include "NormalisedIris.h"
#include "Orlec2007.h"
#include "QualityMeasures.h"

namespace orlec {
namespace {

using Image = std::vector<uint8_t>;

struct EyeDrawing {
  int cx = 320, cy = 240, pupil = 45, iris = 115;
  double noise = 2.0;
  uint32_t seed = 1;
};

// A dark pupil in a textured iris on a bright sclera.
Image DrawEye(const EyeDrawing& eyeA) {
  Image image(size_t(kImageWidth) * kImageHeight);
  std::mt19937 random(eyeA.seed);
  std::normal_distribution<double> noise(0.0, eyeA.noise);
  const testing::IrisTexture texture(eyeA.seed);
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const double r = std::hypot(x - eyeA.cx, y - eyeA.cy);
      double g = 170.0;
      if (r < eyeA.pupil) {
        g = 25.0;
      } else if (r < eyeA.iris) {
        g = texture.grey(std::atan2(double(x - eyeA.cx), double(y - eyeA.cy)),
                         (r - eyeA.pupil) / (eyeA.iris - eyeA.pupil)) - 20.0;
      }
      g += noise(random);
      image[size_t(y) * kImageWidth + x] = uint8_t(std::clamp(std::lround(g), 0l, 255l));
    }
  }
  return image;
}

Image Blurred(const Image& imageA, int radiusA) {
  Image out(imageA.size());
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      int sum = 0, count = 0;
      for (int dy = -radiusA; dy <= radiusA; ++dy)
        for (int dx = -radiusA; dx <= radiusA; ++dx) {
          const int yy = std::clamp(y + dy, 0, kImageHeight - 1), xx = std::clamp(x + dx, 0, kImageWidth - 1);
          sum += imageA[size_t(yy) * kImageWidth + xx];
          ++count;
        }
      out[size_t(y) * kImageWidth + x] = uint8_t(sum / count);
    }
  }
  return out;
}

// Odd rows from a field taken while the eye moved sideways.
Image Interlaced(const Image& imageA, int shiftA) {
  Image out = imageA;
  for (int y = 1; y < kImageHeight; y += 2)
    for (int x = 0; x < kImageWidth; ++x)
      out[size_t(y) * kImageWidth + x] = imageA[size_t(y) * kImageWidth + std::clamp(x + shiftA, 0, kImageWidth - 1)];
  return out;
}

Image Filled(uint8_t greyA) { return Image(size_t(kImageWidth) * kImageHeight, greyA); }

TEST(Focus, FiguresMatchTheNumpyReference) {
  if (!testing::HavePythonReference()) GTEST_SKIP() << "python3 with numpy is not installed";
  std::vector<Image> images = {DrawEye({}), Blurred(DrawEye({}), 2), Interlaced(DrawEye({}), 6), Filled(90)};
  Image harsh(size_t(kImageWidth) * kImageHeight);
  std::mt19937 random(3);
  for (uint8_t& pixel : harsh) pixel = uint8_t(random());
  images.push_back(harsh);
  Image stripes = Filled(0);
  for (int y = 0; y < kImageHeight; y += 2) std::memset(&stripes[size_t(y) * kImageWidth], 255, kImageWidth);
  images.push_back(stripes);

  testing::ByteWriter input;
  input.put<int32_t>(int32_t(images.size()));
  for (const Image& image : images) input.putBytes(image.data(), image.size());
  testing::ByteReader expected(testing::EncodingReference("focus", input.data()));
  for (size_t i = 0; i < images.size(); ++i) {
    const FocusFigures figures = ComputeFocusFigures(images[i].data());
    EXPECT_EQ(figures.sharpness, expected.get<int32_t>()) << i;
    EXPECT_EQ(figures.focus, expected.get<int32_t>()) << i;
    EXPECT_EQ(figures.interlace, expected.get<int32_t>()) << i;
    EXPECT_EQ(HalvekDLLFocus(images[i].data()), figures.focus);
  }
  EXPECT_TRUE(expected.exhausted());
}

TEST(Focus, EdgeImages) {
  const Image grey = Filled(120);
  FocusFigures figures = ComputeFocusFigures(grey.data());
  EXPECT_EQ(figures.sharpness, 0);
  EXPECT_EQ(figures.focus, 0);
  EXPECT_EQ(figures.interlace, 0);
  // Every probe pixel bright: no block counts toward focus.
  Image bright = Blurred(DrawEye({}), 0);
  for (uint8_t& pixel : bright) pixel = uint8_t(std::max<int>(pixel, 200));
  EXPECT_EQ(ComputeFocusFigures(bright.data()).focus, 0);
  Image stripes = Filled(0);
  for (int y = 0; y < kImageHeight; y += 2) std::memset(&stripes[size_t(y) * kImageWidth], 255, kImageWidth);
  EXPECT_EQ(ComputeFocusFigures(stripes.data()).interlace, 100);
  EXPECT_EQ(HalvekDLLFocus(nullptr), -1);
}

TEST(Focus, BlurLowersAndInterlaceRaisesTheFigures) {
  const Image sharp = DrawEye({});
  const FocusFigures clear = ComputeFocusFigures(sharp.data());
  const FocusFigures soft = ComputeFocusFigures(Blurred(sharp, 1).data());
  const FocusFigures softer = ComputeFocusFigures(Blurred(sharp, 3).data());
  EXPECT_GT(clear.focus, soft.focus);
  EXPECT_GT(soft.focus, softer.focus);
  EXPECT_GT(clear.sharpness, soft.sharpness);
  EXPECT_GT(ComputeFocusFigures(Interlaced(sharp, 8).data()).interlace, clear.interlace + 10);
}

// ---- raw measures

// An eye record with the figures of a drawn eye, and its encoded code.
struct Scene {
  Image eye = DrawEye({});
  Image mask = Filled(1);
  HalvekEye record{};
  HalvekIrisCode code{};
  std::vector<uint8_t> codeBytes = std::vector<uint8_t>(1024);

  Scene() {
    record.irisX = 320;
    record.irisY = 240;
    record.irisRadius = 115;
    record.pupilX = 320;
    record.pupilY = 240;
    record.pupilRadius = 45;
    record.irisEdge = 6.0f;
    record.pupilEdge = 8.0f;
    record.irisGrey = 80;
    record.pupilEllipseRatio = 1.0f;
    record.pupilIrregularity = 0.1f;
    record.irisIrregularity = 0.1f;
    setFigures(eye);
    testing::IrisTexture(1).render({}, code.normalisedImage);
    code.code = codeBytes.data();
    code.length = 1024;
    EXPECT_EQ(HalvekDLLEncodeIris(&code), HALVEK_OK);
  }
  void setFigures(const Image& imageA) {
    const FocusFigures figures = ComputeFocusFigures(imageA.data());
    record.sharpness = figures.sharpness;
    record.focus = figures.focus;
    record.interlace = figures.interlace;
  }
  HalvekQualityMeasures measure(const HalvekEnrolState* stateA = nullptr) {
    HalvekImage images{eye.data(), nullptr, mask.data()};
    HalvekQualityMeasures measures{};
    EXPECT_EQ(HalvekDLLQuality(&images, &record, &code, stateA, &measures), 1.0);
    return measures;
  }
};

TEST(QualityMeasures, WorkedExamples) {
  struct Exposure {
    int32_t grey;
    float exposure;
    int32_t overExposed;
  };
  for (const Exposure& c : {Exposure{-3, 0.0f, 0}, Exposure{39, 0.39f, 0}, Exposure{40, 1.0f, 0},
                            Exposure{69, 1.0f, 0}, Exposure{70, 1.0f, 1}, Exposure{100, 1.0f, 1},
                            Exposure{130, 0.5f, 1}, Exposure{160, 0.0f, 1}, Exposure{161, 0.0f, 1}}) {
    Scene scene;
    scene.record.irisGrey = c.grey;
    const HalvekQualityMeasures m = scene.measure();
    EXPECT_FLOAT_EQ(m.imageExposure, c.exposure) << c.grey;
    EXPECT_EQ(m.isOverExposed, c.overExposed) << c.grey;
  }
  struct Gaze {
    float ratio;
    float alignment;
  };
  for (const Gaze& c : {Gaze{1.0f, 1.0f}, Gaze{0.8f, 0.8f}, Gaze{1.25f, 0.75f}, Gaze{2.5f, 0.0f}, Gaze{-1.0f, 0.0f}}) {
    Scene scene;
    scene.record.pupilEllipseRatio = c.ratio;
    EXPECT_FLOAT_EQ(scene.measure().gazeAlignment, c.alignment) << c.ratio;
  }
  struct Circularity {
    float irregularity;
    float iris;
    float pupil;
  };
  for (const Circularity& c : {Circularity{0.0f, 0.0f, 1.0f}, Circularity{0.4f, 0.5f, 0.5f},
                               Circularity{0.8f, 0.0f, 0.0f}, Circularity{0.9f, 0.0f, 0.0f},
                               Circularity{-0.1f, 0.0f, 0.0f}}) {
    Scene scene;
    scene.record.irisIrregularity = c.irregularity;
    scene.record.pupilIrregularity = c.irregularity;
    const HalvekQualityMeasures m = scene.measure();
    EXPECT_NEAR(m.irisCircularity, c.iris, 1e-6) << c.irregularity;
    EXPECT_NEAR(m.pupilCircularity, c.pupil, 1e-6) << c.irregularity;
  }
  Scene scene;
  scene.record.irisEdge = 12.0f;
  scene.record.pupilEdge = 2.5f;
  scene.record.irisRadius = 300;
  scene.record.pupilRadius = 60;
  const HalvekQualityMeasures m = scene.measure();
  EXPECT_FLOAT_EQ(m.irisContrast, 1.0f);
  EXPECT_FLOAT_EQ(m.pupilContrast, 0.25f);
  EXPECT_FLOAT_EQ(m.irisResolution, 1.0f);
  EXPECT_FLOAT_EQ(m.pupilConstriction, 0.8f);
  EXPECT_FLOAT_EQ(m.texture, std::min(scene.code.codeQuality, 20.0f) / 20.0f);
  EXPECT_FLOAT_EQ(m.imageFocus2006, float(scene.record.focus));
  EXPECT_FLOAT_EQ(m.imageFocus, float(scene.record.sharpness) / 100.0f);
}

TEST(QualityMeasures, PresetFieldsAreLeftAndBitsComeFromTheStateOrTheMask) {
  Scene scene;
  HalvekImage images{scene.eye.data(), nullptr, scene.mask.data()};
  HalvekQualityMeasures measures{};
  measures.imageExposure = -1.0f;
  measures.isOverExposed = 7;
  measures.texture = -1.0f;
  measures.usableBits = -1;
  HalvekDLLQuality(&images, &scene.record, &scene.code, nullptr, &measures);
  EXPECT_EQ(measures.imageExposure, -1.0f);
  EXPECT_EQ(measures.isOverExposed, 7);
  EXPECT_EQ(measures.texture, -1.0f);
  EXPECT_EQ(measures.usableBits, -1);
  EXPECT_GT(measures.irisVisibility, 0.9f);  // the first half's mask popcount, limited to 1536

  HalvekEnrolState state{};
  for (int32_t bits : {-5, 0, 768, 2000}) {
    state.usableBits = bits;
    const HalvekQualityMeasures m = scene.measure(&state);
    const int32_t limited = std::clamp(bits, 0, 1536);
    EXPECT_EQ(m.usableBits, limited);
    EXPECT_FLOAT_EQ(m.irisVisibility, float(limited) / 1536.0f);
  }
  // Neither state nor code: the two bit measures stay as they were.
  scene.code.code = nullptr;
  HalvekQualityMeasures untouched{};
  untouched.usableBits = 12;
  untouched.irisVisibility = 0.125f;
  HalvekDLLQuality(&images, &scene.record, &scene.code, nullptr, &untouched);
  EXPECT_EQ(untouched.usableBits, 12);
  EXPECT_EQ(untouched.irisVisibility, 0.125f);
  EXPECT_EQ(HalvekDLLQuality(&images, nullptr, &scene.code, nullptr, &untouched), -1.0);
}

TEST(QualityMeasures, FlatnessComesFromTheUsableIrisRing) {
  Scene scene;
  // Grey levels 0..99 in equal shares across the ring: P5 = 5, P95 = 95.
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) scene.eye[size_t(y) * kImageWidth + x] = uint8_t((x + y) % 100);
  const float spread = 1.0f - scene.measure().irisFlatness;
  EXPECT_NEAR(spread * 255.0f, 90.0f, 1.01f);
  std::fill(scene.mask.begin(), scene.mask.end(), uint8_t(2));  // only mask byte 1 counts
  EXPECT_EQ(scene.measure().irisFlatness, 1.0f);
}

TEST(QualityMeasures, ModelNeedsEightFeaturesAndStaysInRange) {
  float out = 3.5f;
  const float features[8] = {10, 5, 8, 9, 7, 9, 6, 9};
  EXPECT_EQ(EvaluateQualityModel(features, 7, out), -1);
  EXPECT_EQ(out, 3.5f);
  EXPECT_EQ(EvaluateQualityModel(features, 8, out), 0);
  EXPECT_GE(out, 0.0f);
  EXPECT_LE(out, 10.0f);
  const float none[8] = {};
  EXPECT_EQ(EvaluateQualityModel(none, 8, out), 0);
  EXPECT_EQ(out, 0.0f);  // the intercept alone is negative
  Scene scene;
  const HalvekQualityMeasures m = scene.measure();
  EXPECT_GE(m.irisMatchability, 0.0f);
  EXPECT_LE(m.irisMatchability, 1.0f);
}

TEST(QualityMeasures, VisibleAreaCountsHiddenSamplesOutsideTheUpperSector) {
  Scene scene;
  const float open = ComputeVisibleArea(scene.record, scene.code);
  EXPECT_NEAR(open, 1.0f - (45.0f * 45.0f) / (115.0f * 115.0f), 1e-6);
  for (int r = 0; r < 8; ++r)
    for (int a = 100; a < 150; ++a) scene.code.normalisedImage[r][a] = -1;  // upper sector: not counted
  EXPECT_EQ(ComputeVisibleArea(scene.record, scene.code), open);
  for (int r = 0; r < 8; ++r)
    for (int a = 0; a < 96; ++a) scene.code.normalisedImage[r][a] = -1;  // 768 samples: half the count
  EXPECT_NEAR(ComputeVisibleArea(scene.record, scene.code), open * (1.0f - 4.0f * 0.125f), 1e-6);
}

struct Change {
  const char* name;
  float HalvekQualityMeasures::*field;
  void (*degrade)(Scene&);
};

TEST(QualityMeasures, DegradedEyesScoreLowerRawAndMapped) {
  const Change changes[] = {
      {"blur lowers focus", &HalvekQualityMeasures::imageFocus,
       [](Scene& s) { s.setFigures(Blurred(s.eye, 2)); }},
      {"lids lower visibility", &HalvekQualityMeasures::irisVisibility,
       [](Scene& s) {
         testing::IrisTexture(1).render({}, s.code.normalisedImage);
         for (int r = 2; r < 8; ++r)
           for (int a = 90; a < 170; ++a) s.code.normalisedImage[r][a] = -1;
         s.code.length = 1024;
         ASSERT_EQ(HalvekDLLEncodeIris(&s.code), HALVEK_OK);
       }},
      {"interlace lowers scan coherence", &HalvekQualityMeasures::scanCoherence,
       [](Scene& s) { s.setFigures(Interlaced(s.eye, 8)); }},
      {"dilation lowers constriction", &HalvekQualityMeasures::pupilConstriction,
       [](Scene& s) { s.record.pupilRadius = 70; }},
      {"off-axis lowers gaze", &HalvekQualityMeasures::gazeAlignment,
       [](Scene& s) { s.record.pupilEllipseRatio = 1.19f; }},
  };
  Scene clear;
  HalvekQualityMeasures clearRaw = clear.measure(), clearMapped{};
  ASSERT_GT(HalvekDLLMapQualityScores(&clearRaw, &clearMapped), 0.0f);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Scene degraded;
    change.degrade(degraded);
    HalvekQualityMeasures raw = degraded.measure(), mapped{};
    ASSERT_GT(HalvekDLLMapQualityScores(&raw, &mapped), 0.0f);
    EXPECT_LT(raw.*change.field, clearRaw.*change.field);
    EXPECT_LT(mapped.*change.field, clearMapped.*change.field);
  }
}

}  // namespace
}  // namespace orlec
