// Random constructions and calls of the pyramidal and space-domain
// transforms: each ends in a result or an exception. Meant for the
// sanitizer builds; sizes are kept small so the normal suite stays fast.
#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "Feature/FeatureImage.h"
#include "Feature/PyramidalTransform.h"
#include "Feature/SpaceGaborTrafo.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <random>

namespace kqfea {
namespace {

// Drives the two transforms with random sizes, parameters, images and points, and accepts either a
// normal return or a kqxcp::Exception. The helpers draw from the generator of the running test,
// whose fixed seed makes a build repeat its sequence. An outer try covers construction and an
// inner one the calls, so a refused call leaves the same object to be used again. Other exception
// types are not caught here and fail the test.
wtimg::ByteImage fuzzImage(std::mt19937& randomA, unsigned widthA, unsigned heightA) {
  const bool colour = randomA() % 3 == 0;
  std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA * (colour ? 3 : 1));
  for (auto& b : bytes) b = std::uint8_t(randomA());
  return wtimg::ByteImage(widthA, heightA,
                          colour ? int(randomA() % 2 ? wtimg::channelSequenceRgb : wtimg::channelSequenceBgr)
                                 : int(wtimg::channelSequenceGray),
                          0, bytes.data(), wtimg::unitNone, 0, 0);
}

// Gives up to five points from 4 pixels outside the image to 3 past its far edge, then one extreme
// point. The list is therefore never empty, which the use of front() below needs.
std::vector<wtimg::Point2DT<int>> fuzzPoints(std::mt19937& randomA, unsigned widthA, unsigned heightA) {
  std::vector<wtimg::Point2DT<int>> points;
  for (unsigned j = randomA() % 6; j > 0; --j)
    points.push_back({int(randomA() % (widthA + 8)) - 4, int(randomA() % (heightA + 8)) - 4});
  points.push_back({int(randomA()), -int(randomA() % 1000000)});
  return points;
}

// One draw in twenty ignores the range and gives -1 or 0. Otherwise highA is not reached: 0.5 to
// 8.0 with a draw of 5000 gives 4.25.
float fuzzFloat(std::mt19937& randomA, float lowA, float highA) {
  if (randomA() % 20 == 0) return randomA() % 2 ? -1.0f : 0.0f;
  return lowA + (highA - lowA) * float(randomA() % 10000) / 10000.0f;
}

TEST(TransformFuzzTest, PyramidalGivesResultsOrExceptions) {
  std::mt19937 random(64);
  unsigned made = 0;
  for (int round = 0; round < 150; ++round) {
    const unsigned size = 1u << (random() % 7), other = random() % 8 == 0 ? size * 2 : size;
    const unsigned nF = random() % 4, nO = random() % 6;
    // Lengths that do not match nF are drawn on purpose, as are zero counts.
    std::vector<float> sigmas(random() % 3 == 0 ? 2 * nF + random() % 2 : nF), ks(random() % 8 == 0 ? nF + 1 : nF);
    for (float& s : sigmas) s = fuzzFloat(random, 0.5f, 8.0f);
    for (float& k : ks) k = fuzzFloat(random, 0.05f, 3.3f);
    std::vector<int> shifts(random() % 8 == 0 ? nF + 1 : nF);
    for (int& s : shifts) s = int(random() % 9) - (random() % 10 == 0 ? 3 : 0);
    kqegm::SharedBuffer buffer;
    try {
      PyramidalTransform transform(size, other, nF, nO, 0, 0, 0, &sigmas, &ks, &shifts, &buffer);
      ++made;
      // The second call meets whatever state the first one left, even after an exception.
      for (int call = 0; call < 2; ++call) {
        const unsigned imageSize = random() % 6 == 0 ? size + 1 : size;
        const auto points = fuzzPoints(random, imageSize, imageSize);
        std::vector<float> out(points.size() * nF * nO);
        try {
          transform.transform(fuzzImage(random, imageSize, imageSize), points, out.data());
        } catch (const kqxcp::Exception&) {
        }
      }
    } catch (const kqxcp::Exception&) {
    }
  }
  // Without this bound the test would also pass if the constructor refused everything.
  EXPECT_GT(made, 5u);
}

TEST(TransformFuzzTest, SpaceDomainGivesResultsOrExceptions) {
  std::mt19937 random(65);
  unsigned made = 0;
  for (int round = 0; round < 150; ++round) {
    const unsigned width = 1 + random() % 40, height = 1 + random() % 40, nF = random() % 3, nO = random() % 4;
    const int resolution = random() % 3 == 0 ? int(random() % 12) - 1 : 0;
    try {
      SpaceGaborTrafo transform(width, height, nF, nO, fuzzFloat(random, 0.2f, 2.0f), fuzzFloat(random, 0.5f, 1.0f),
                                fuzzFloat(random, 0.5f, 4.0f), fuzzFloat(random, 0.5f, 3.0f), resolution, 0.0f, true);
      ++made;
      for (int call = 0; call < 3; ++call) {
        // Width and height change independently of the constructed size.
        const unsigned w = random() % 4 == 0 ? 1 + random() % 40 : width, h = random() % 4 == 0 ? 1 + random() % 40 : height;
        try {
          // Half of the calls set no image, so points may meet an older image or none.
          if (random() % 2) transform.setImage(fuzzImage(random, w, h));
          const auto points = fuzzPoints(random, w, h);
          std::vector<float> out(2 * std::size_t(nF) * nO);
          for (const auto& p : points) transform.transform(p, out.data(), random() % 2 == 0);
          transform.setTransformationPoint(points.front());
          FeatureImage features(int(random() % 3), w, h, nF, int(nO));
          transform.transform(fuzzImage(random, w, h), features);
        } catch (const kqxcp::Exception&) {
        }
      }
    } catch (const kqxcp::Exception&) {
    }
  }
  EXPECT_GT(made, 50u);
}

}  // namespace
}  // namespace kqfea
