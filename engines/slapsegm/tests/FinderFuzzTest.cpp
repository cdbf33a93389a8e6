// Random sizes, resolutions, boxes, capacities and kinds through the
// croppers and both finders; run under the sanitizer build for invalid
// accesses. Bounded so the normal suite stays quick.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SlapTestSupport.h"
#include "slapsegm/FingerCrop.h"
#include "slapsegm/FingerFinder.h"
#include "slapsegm/FingertipFinder.h"

namespace {

using Nuvx::uchar;

// Both kinds of draw advance the one engine, so adding, removing or moving a draw changes the
// inputs that follow it, in that round and in later ones. Another standard library may map the
// same seed to other numbers.
struct Random {
  explicit Random(unsigned seedA) : engine(seedA) {}
  int between(int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(engine); }
  float real(float loA, float hiA) { return std::uniform_real_distribution<float>(loA, hiA)(engine); }
  std::mt19937 engine;
};

std::vector<uchar> fuzzImage(Random& randomA, int widthA, int heightA) {
  // The extra element keeps data() non-null when a side is 0, and the clamps stop a negative side
  // from turning into a huge unsigned size.
  std::vector<uchar> pixels(std::size_t(std::max(widthA, 0)) * std::size_t(std::max(heightA, 0)) + 1);
  const int style = randomA.between(0, 2);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int x = widthA > 0 ? int(i % std::size_t(widthA)) : 0;
    // Style 0 is noise, style 1 draws upright stripes five pixels wide (columns 0 to 4 are 128,
    // columns 5 to 9 are 228) and style 2 is flat.
    pixels[i] = style == 0   ? uchar(randomA.between(0, 255))
                : style == 1 ? uchar(128 + 100 * ((x / 5) % 2))
                             : uchar(200);
  }
  return pixels;
}

float fuzzPpi(Random& randomA) {
  const float notable[] = {-5.0f, 0.0f, 0.5f, 250.0f, 500.0f, 1000.0f, 2000.0f};
  return randomA.between(0, 2) == 0 ? notable[randomA.between(0, 6)] : randomA.real(-5.0f, 2000.0f);
}

TEST(SlapFinderFuzz, CroppersAndFindersStayInBounds) {
  Random random(20240611);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    // Rounds 0, 3, 6 and so on may reach 600 pixels a side and the others stop at 120, which
    // bounds the run time. A side of 0 can come up in either case.
    const bool small = round % 3 != 0;
    const int width = small ? random.between(0, 120) : random.between(0, 600);
    const int height = small ? random.between(0, 120) : random.between(0, 600);
    const std::vector<uchar> image = fuzzImage(random, width, height);
    const float ppi = fuzzPpi(random);

    // Croppers: random boxes and capacities; every crop fits its buffer.
    Nuvx::FingerCropSet set;
    Nuvx::initFingerCropSet(set);
    set.outputPpi = random.between(0, 3) == 0 ? random.real(-10.0f, 3000.0f) : 500.0f;
    std::vector<std::vector<uchar>> buffers(4);
    for (int i = 0; i < 4; ++i) {
      Nuvx::FingerQuad& q = set.slots[i];
      const int x0 = random.between(-50, width + 50), y0 = random.between(-50, height + 50);
      // A negative size gives a mirrored box. With x0 = 10, w = 100 and skew = 4 the top corners
      // lie at x = 10 and 110, the bottom ones at 14 and 114, the last moved by up to 5 more.
      const int w = random.between(-5, 300), h = random.between(-5, 300), skew = random.between(-6, 6);
      const int xs[4] = {x0, x0 + w, x0 + skew, x0 + w + skew + random.between(-5, 5)};
      const int ys[4] = {y0, y0 - skew, y0 + h, y0 + h - skew + random.between(-5, 5)};
      std::copy(xs, xs + 4, q.x);
      std::copy(ys, ys + 4, q.y);
      set.widths[i] = random.between(0, 300);
      set.heights[i] = random.between(0, 300);
      buffers[std::size_t(i)].assign(std::size_t(set.widths[i]) * std::size_t(set.heights[i]) + 1, 7);
      set.buffers[i] = random.between(0, 9) == 0 ? nullptr : buffers[std::size_t(i)].data();
    }
    // Taken before the call, because the check after it reads the same width and height fields
    // again. Only areas are compared, so a crop may be wider than the width passed in if it is
    // lower in turn.
    const std::vector<std::int64_t> capacity = {std::int64_t(set.widths[0]) * set.heights[0],
                                                std::int64_t(set.widths[1]) * set.heights[1],
                                                std::int64_t(set.widths[2]) * set.heights[2],
                                                std::int64_t(set.widths[3]) * set.heights[3]};
    Nuvx::cropFingers(width > 0 && height > 0 ? image.data() : nullptr, width, height, ppi, set,
                      random.between(0, 1));
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::int64_t(set.widths[i]) * set.heights[i], capacity[std::size_t(i)]);

    // Fingertip finder with a mask buffer of random capacity.
    {
      Nuvx::FingerCropSet boxes;
      Nuvx::initFingerCropSet(boxes);
      Nuvx::TipPoints points;
      int mw = random.between(0, 40), mh = random.between(0, 40), score = 0;
      // The mask comes from new[] and is passed by address, so whatever pointer is left after the
      // call is the one to delete. A size such as 0 x 17 goes in with a null buffer.
      uchar* mask = mw * mh > 0 ? new uchar[std::size_t(mw * mh)] : nullptr;
      float workPpi = 0.0f;
      Nuvx::findFingertip(height, width, image.data(), ppi, &mask, &mw, &mh, &workPpi, boxes, points,
                          random.between(0, 1) ? &score : nullptr);
      EXPECT_GE(score, 0);
      EXPECT_LE(score, 100);
      delete[] mask;
    }

    // Slap-level finder of every kind.
    Nuvx::FingerFinderOptions options;
    options.kind = random.between(0, 4);
    uchar* out = nullptr;
    int ow = 0, oh = 0;
    float target = random.between(0, 2) == 0 ? random.real(-10.0f, 1000.0f) : 0.0f;
    Nuvx::enhanceFingerImage(options, image.data(), width, height, ppi, &out, &ow, &oh, &target);
    if (out != nullptr) {
      long sum = 0;
      for (int i = 0; i < ow * oh; ++i) sum += out[i];  // every byte is readable
      EXPECT_GE(sum, 0);
    }
    delete[] out;
  }
}

}  // namespace
