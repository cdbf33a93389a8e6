// The real sample eye, scaled about its iris centre and placed in frames
// that the module reduces (1280 x 480, 640 x 960) or copies (640 x 480).
// At every scale the iris radius comes back within 3 pixels of the scaled
// one or the localisation fails; the sizes the search resolves (the copied
// frame from scale 0.6, the reduced ones from 0.8) must be found.
#include "iris/IrisEngine.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "IrisConfiguration.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>
#include "platform/testsupport.h"

namespace realeye {

using kqegm::IrisEngine;
using kqegm::IrisQcheckResult;

const std::filesystem::path sampleEyeC =
    platform::testsupport::sampleData("iris/worldcoin_open_iris/anonymized.png");

struct Found {
  bool located = false;
  int x = 0, y = 0, radius = 0;
};

// The iris circle the module finds, in the image's coordinates.
Found locate(IrisEngine& engineA, const wtimg::Image& imageA) {
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  IrisQcheckResult* result = nullptr;
  wtimg::Image* iso = nullptr;
  std::string progress;
  Found found;
  try {
    engineA.setExpectedIrisRadius(0);
    engineA.createTemplate(&imageA, bytes, size, result, false, wtcva::irisIsoNone, iso, progress);
    found.located = result != nullptr && result->errorCode() == 0;
  } catch (...) {
    found.located = false;
  }
  if (found.located) {
    found.x = result->eyeInfo()->irisX;
    found.y = result->eyeInfo()->irisY;
    found.radius = result->eyeInfo()->irisRadius;
  }
  delete[] bytes;
  delete result;
  delete iso;
  return found;
}

// The source scaled by scaleA about (cxA, cyA), that point at the centre of
// a widthA x heightA frame; bilinear, edge pixels repeated outside.
std::unique_ptr<wtimg::ByteImage> placed(const wtimg::Image& sourceA, double cxA, double cyA, double scaleA, int widthA,
                                         int heightA) {
  const int w = int(sourceA.width()), h = int(sourceA.height());
  const unsigned char* pixels = sourceA.pixelPtr();
  std::vector<unsigned char> out(std::size_t(widthA) * std::size_t(heightA));
  for (int y = 0; y < heightA; ++y) {
    for (int x = 0; x < widthA; ++x) {
      const double sx = std::clamp(cxA + (x - widthA / 2.0) / scaleA, 0.0, double(w - 1));
      const double sy = std::clamp(cyA + (y - heightA / 2.0) / scaleA, 0.0, double(h - 1));
      const int x0 = int(sx), y0 = int(sy);
      const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
      const double fx = sx - x0, fy = sy - y0;
      auto at = [&](int xx, int yy) { return double(pixels[std::size_t(yy) * std::size_t(w) + std::size_t(xx)]); };
      const double value =
          (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
      out[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = static_cast<unsigned char>(value + 0.5);
    }
  }
  return std::make_unique<wtimg::ByteImage>(unsigned(widthA), unsigned(heightA), 0, ~std::uint64_t(0), out.data(),
                                            wtimg::unitNone, 0u, 0u);
}

TEST(RealEyeScale, IrisRadiusFollowsTheScaleOrTheLocalisationFails) {
  SKIP_WITHOUT_SAMPLE_DATA(sampleEyeC);
  iristest::IrisConfiguration configuration(iristest::standardIrisKeysC, "[Thresholds]\n");
  const std::unique_ptr<wtimg::Image> sample(kqioi::IOImageFactory::createFromFile(sampleEyeC.string()));
  ASSERT_NE(sample, nullptr);
  IrisEngine engine;
  engine.init();
  // The sample as it is: radius 119, its circle the centre of the scaling.
  const Found truth = locate(engine, *sample);
  ASSERT_TRUE(truth.located);
  ASSERT_NEAR(truth.radius, 119, 3);

  struct Frame {
    int width, height;
  };
  int located = 0, failed = 0;
  for (const Frame frame : {Frame{1280, 480}, Frame{640, 960}, Frame{640, 480}}) {
    for (const double scale : {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2}) {
      SCOPED_TRACE(::testing::Message() << frame.width << " x " << frame.height << ", scale " << scale);
      const auto image = placed(*sample, truth.x, truth.y, scale, frame.width, frame.height);
      const Found found = locate(engine, *image);
      std::cout << frame.width << "x" << frame.height << " scale " << scale << ": "
                << (found.located ? "radius " + std::to_string(found.radius) : std::string("failed")) << " (expected "
                << truth.radius * scale << ")\n";
      const bool copied = frame.width == 640 && frame.height == 480;
      if (scale >= (copied ? 0.6 : 0.8)) {
        EXPECT_TRUE(found.located);
      }
      if (!found.located) {
        ++failed;
        continue;
      }
      ++located;
      EXPECT_NEAR(found.radius, truth.radius * scale, 3.0);
      EXPECT_NEAR(found.x, frame.width / 2.0, 4.0 + 3.0 / scale);
      EXPECT_NEAR(found.y, frame.height / 2.0, 4.0 + 3.0 / scale);
    }
  }
  std::cout << located << " located, " << failed << " failed\n";
  EXPECT_GT(located, 0);
}

}  // namespace realeye
