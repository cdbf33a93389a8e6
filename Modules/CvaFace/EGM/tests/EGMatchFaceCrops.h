// Grey 256 x 256 crops of the shared sample photo around its face, their
// absPhase Gabor feature images (5 levels x 8 orientations) and a 48-node
// match graph on the face taken from a feature image. Crops are shifted
// (content moves by the offset) and resampled about the crop's centre.
// Used by the matcher's tests and its benchmark. One thread at a time.
#pragma once

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/MatchGraph2D.h"
#include "Feature/SharedBuffer.h"
#include "Feature/FeatureImage.h"
#include "Feature/GaborTransform.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>
#include "platform/testsupport.h"

namespace egmtest {

class FaceCrops {
public:
  using Point = wtimg::Point2DT<int>;
  static constexpr int sizeC = 256;
  static constexpr int originXC = 96, originYC = 24;  // the unshifted crop in the photo

  static std::filesystem::path photoPath() {
    return platform::testsupport::sampleData("face/misc/astronaut.png");
  }

  // An 8 x 6 grid, 12 positions apart, over the face of the unshifted crop.
  static std::vector<Point> nodes() {
    std::vector<Point> out;
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 8; ++i) out.push_back({88 + 12 * i, 50 + 12 * j});
    return out;
  }

  FaceCrops() : transformM(sizeC, sizeC, 5, 8, 1.5707963f, 0.70710678f, 6.2831853f, nullptr, nullptr, &bufferM) {
    std::ifstream in(photoPath(), std::ios::binary);
    std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile(in));
    if (photo == nullptr) throw std::runtime_error("cannot load " + photoPath().string());
    widthM = int(photo->width());
    heightM = int(photo->height());
    const unsigned c = photo->channelsPerPixel();
    greyM.resize(std::size_t(widthM) * heightM);
    for (std::size_t i = 0; i < greyM.size(); ++i) {
      const std::uint8_t* p = photo->pixelPtr() + i * c;
      greyM[i] = c >= 3 ? 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2] : float(p[0]);
    }
  }

  // The crop whose content is moved by offsetA and scaled by scaleA about the centre.
  wtimg::ByteImage crop(Point offsetA, float scaleA) const {
    std::vector<std::uint8_t> bytes(std::size_t(sizeC) * sizeC);
    for (int y = 0; y < sizeC; ++y)
      for (int x = 0; x < sizeC; ++x) {
        const double sx = originXC - offsetA.x + sizeC / 2 + (x - sizeC / 2) / double(scaleA);
        const double sy = originYC - offsetA.y + sizeC / 2 + (y - sizeC / 2) / double(scaleA);
        bytes[std::size_t(y) * sizeC + x] = std::uint8_t(std::lround(std::clamp(bilinear(sx, sy), 0.0, 255.0)));
      }
    return wtimg::ByteImage(sizeC, sizeC, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
  }

  std::unique_ptr<kqfea::FeatureImage> features(const wtimg::ByteImage& imageA) {
    auto out = std::make_unique<kqfea::FeatureImage>(kqfea::absPhaseC, sizeC, sizeC, 5, 8);
    transformM.transform(imageA, *out);
    return out;
  }

  // One member: the jets of featuresA at nodes().
  static std::unique_ptr<kqegm::MatchGraph2D> graph(const kqfea::FeatureImage& featuresA) {
    const std::vector<Point> positions = nodes();
    std::vector<float> jets;
    for (const Point& p : positions) {
      const float* jet = featuresA.feature(p);
      jets.insert(jets.end(), jet, jet + featuresA.featureLength());
    }
    kqegm::DisplayGraph display({0, 0, sizeC, sizeC}, {1, 1}, 1, 1, 1, 1, {1, 1}, 0, {1, 1}, {1, 1}, {1, 1});
    kqegm::FloatGraph member(kqegm::notTransformedC, KQuint32(positions.size()), 5, 8, kqegm::absPhaseC, 0, 0, 0,
                             0, jets.data(), 0, positions, {}, display);
    return std::make_unique<kqegm::MatchGraph2D>(member);
  }

private:
  double bilinear(double xA, double yA) const {
    const int x0 = int(std::floor(xA)), y0 = int(std::floor(yA));
    const double fx = xA - x0, fy = yA - y0;
    auto at = [&](int xA2, int yA2) {
      xA2 = std::clamp(xA2, 0, widthM - 1);
      yA2 = std::clamp(yA2, 0, heightM - 1);
      return double(greyM[std::size_t(yA2) * widthM + xA2]);
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
  }

  kqegm::SharedBuffer bufferM;
  kqfea::GaborTransform transformM;
  std::vector<float> greyM;
  int widthM = 0;
  int heightM = 0;
};

}  // namespace egmtest
