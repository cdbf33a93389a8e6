// Transforms on several threads, each with its own transform and shared
// buffer, while factory calls read WRITE_KERNELS; run under ThreadSanitizer
// in the sanitizer build.
#include "Feature/FeatureImage.h"
#include "Feature/GaborTransform.h"
#include "Feature/TransformFactory.h"

#include "CvaImage/ByteImage.h"
#include "Feature/SharedBuffer.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace kqfea {
namespace {

TEST(FeatureThreadsTest, EightThreadsWithTheirOwnTransformsAndBuffers) {
  constexpr int threadsC = 8;
  constexpr unsigned sizeC = 32;
  std::vector<std::uint8_t> bytes(sizeC * sizeC);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37 + i / 7);
  const wtimg::ByteImage image(sizeC, sizeC, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
  // The single-threaded result every thread must give.
  kqegm::SharedBuffer buffer;
  GaborTransform reference(sizeC, sizeC, 3, 4, 1.5707963f, 0.70710678f, 6.2831853f, nullptr, nullptr, &buffer);
  FeatureImage expected(absPhaseC, sizeC, sizeC, 3, 4);
  reference.transform(image, expected);

  // Kept for the life of the process, as the factory keeps the folder.
  static platform::testsupport::TempDir folder;
  ::setenv("WRITE_KERNELS", folder.path().c_str(), 1);
  std::vector<int> same(threadsC, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsC; ++t)
    threads.emplace_back([&, t] {
      kqegm::SharedBuffer own;
      GaborTransform transform(sizeC, sizeC, 3, 4, 1.5707963f, 0.70710678f, 6.2831853f, nullptr, nullptr, &own);
      FeatureImage features(absPhaseC, sizeC, sizeC, 3, 4);
      for (int round = 0; round < 3; ++round) transform.transform(image, features);
      same[t] = std::memcmp(features.data(), expected.data(), sizeC * sizeC * 24 * sizeof(float)) == 0;
      kqegm::SharedBuffer factoryBuffer;
      auto made = TransformFactory::create(gaborC, 16, 16, 1, 2, 1.0f, 0.5f, 4.0f, 0.0f, nullptr, nullptr, nullptr,
                                           &factoryBuffer);
      std::vector<float> jets(2 * 2);
      made->transform(wtimg::ByteImage(16, 16, 0, 0, bytes.data(), wtimg::unitNone, 0, 0), {{1, 1}, {5, 9}},
                      jets.data());
    });
  for (auto& thread : threads) thread.join();
  ::unsetenv("WRITE_KERNELS");
  for (int t = 0; t < threadsC; ++t) EXPECT_TRUE(same[t]) << t;
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "kernel_f0_o1.png"));
}

}  // namespace
}  // namespace kqfea
