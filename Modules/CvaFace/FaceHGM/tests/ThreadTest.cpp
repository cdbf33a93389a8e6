// One engine serving several threads: templates and scores equal to those
// made on one thread. Run under ThreadSanitizer as well.
#include "FaceHGM/FaceHGM.h"
#include "HgmTestSupport.h"

#include "CvaImage/ByteImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace RD;
using namespace hgmtest;

namespace {

// Depends on the seed alone, so a thread can rebuild the very image behind an expected blob.
// Values stay between 128 - 90 = 38 and 128 + 90 = 218, so the cast cannot overflow.
BImage<unsigned char> wavyFace(int seed) {
  BImage<unsigned char> image(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      image.data()[y * 256 + x] =
          static_cast<unsigned char>(128 + 90 * std::sin(x * (0.05 + 0.01 * seed)) * std::cos(y * 0.09 + seed));
  return image;
}

}  // namespace

TEST(EngineThreadTest, EightThreadsOnOneEngine) {
  ScratchDir dir("threads");
  writeIdentityMaps(dir.path());
  for (const char* type : {"float", "bit"}) {
    FaceHGM engine(dir.str(), "none", "", "", false, type);
    // Two sets with part selectors: every adaptation selects and counts.
    loadIdentitySet(engine.adaptation, true);
    loadIdentitySet(engine.adaptation, true);
    constexpr int imagesC = 3;
    std::vector<std::vector<unsigned char>> expected;
    for (int i = 0; i < imagesC; ++i) {
      const BImage<unsigned char> face = wavyFace(i);
      wtimg::ByteImage image(256, 256, 0, 0, face.data(), wtimg::unitNone, 0, 0);
      unsigned char* blob = nullptr;
      unsigned size = 0;
      engine.createTemplate(&image, nullptr, FaceHGM::hgmPyrC, blob, size);
      expected.emplace_back(blob, blob + size);
      delete[] blob;
    }
    // Reads both templates anew from the blobs on every call, so the threads share the engine and
    // the expected bytes, which stay unchanged while they run.
    const auto score = [&](int i, int j) {
      const FaceHGMTemplate a(expected[size_t(i)].data(), unsigned(expected[size_t(i)].size()), &engine);
      const FaceHGMTemplate b(expected[size_t(j)].data(), unsigned(expected[size_t(j)].size()), &engine);
      return engine.match(a, b);
    };
    const float reference = score(0, 1);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Threads 0, 3 and 6 take image 0, threads 1, 4 and 7 image 1, threads 2 and 5 image 2, so
        // several may build the same template at once.
        const int i = t % imagesC;
        const BImage<unsigned char> face = wavyFace(i);
        wtimg::ByteImage image(256, 256, 0, 0, face.data(), wtimg::unitNone, 0, 0);
        unsigned char* blob = nullptr;
        unsigned size = 0;
        engine.createTemplate(&image, nullptr, FaceHGM::hgmPyrC, blob, size);
        if (std::vector<unsigned char>(blob, blob + size) != expected[size_t(i)]) ++mismatches;
        delete[] blob;
        // Exact comparison without tolerance; a NaN score would count as a mismatch too.
        if (score(0, 1) != reference) ++mismatches;
        // The value is dropped; the call reads the statistic while other threads may still be
        // adapting.
        std::ignore = engine.adaptation.getSelectorStatistic();
      });
    // The lambdas refer to locals of this loop pass, so every thread must end before those go and
    // before mismatches is judged.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0) << type;
  }
}
