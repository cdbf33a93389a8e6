// Eight threads transforming, filtering and turning at once, sharing plans and sources;
// each result must equal the one computed alone. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/ipp/fft.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/geometry.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

TEST(Threads, FftsFiltersAndTurnsInParallel) {
  constexpr int kThreads = 8, kRounds = 20, n = 64;
  std::unique_ptr<Fft2D> shared;
  ASSERT_EQ(Fft2D::Create(6, 6, FftScaling::kInverseByN, &shared), kOk);
  std::vector<float> raw = testing::RandomFloats(90, 2 * n * n, -1, 1);
  std::vector<Complex32f> input(n * n);
  for (int i = 0; i < n * n; ++i) input[i] = {raw[2 * i], raw[2 * i + 1]};
  std::vector<Complex32f> expectedFft(n * n);
  ASSERT_EQ(shared->Forward(input.data(), n * 8, expectedFft.data(), n * 8), kOk);
  auto image = Packed<const float>(raw.data(), n, n);
  const IppiRect interior{2, 2, n - 4, n - 4};
  std::vector<float> expectedBox((n - 4) * (n - 4));
  ASSERT_EQ(BoxMean(View<const float>{image, interior}, Whole(Packed(expectedBox.data(), n - 4, n - 4)), {5, 5}, {2, 2}), kOk);

  std::vector<std::uint8_t> rgb = testing::RandomBytes(91, n * n * 3), expectedTurn(n * n * 3);
  auto turn = [&](std::vector<std::uint8_t>& out) {
    return Rotate(Whole(Packed<const std::uint8_t>(rgb.data(), n, n, 3)), Whole(Packed(out.data(), n, n, 3)), 7.5, 30, 31,
                  kCubic);
  };
  ASSERT_EQ(turn(expectedTurn), kOk);

  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::unique_ptr<Fft2D> own;  // plans are also made concurrently
      if (Fft2D::Create(5 + t % 2, 6, FftScaling::kNone, &own) != kOk) ++failures[t];
      std::vector<Complex32f> out(n * n);
      std::vector<float> box((n - 4) * (n - 4));
      for (int r = 0; r < kRounds; ++r) {
        if (shared->Forward(input.data(), n * 8, out.data(), n * 8) != kOk ||
            std::memcmp(out.data(), expectedFft.data(), out.size() * 8) != 0)
          ++failures[t];
        if (BoxMean(View<const float>{image, interior}, Whole(Packed(box.data(), n - 4, n - 4)), {5, 5}, {2, 2}) != kOk ||
            box != expectedBox)
          ++failures[t];
        if (own->Forward(input.data(), n * 8, out.data(), own->width() * 8) != kOk) ++failures[t];
        std::vector<std::uint8_t> turned(n * n * 3);
        if (turn(turned) != kOk || turned != expectedTurn) ++failures[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace platform::ipp
