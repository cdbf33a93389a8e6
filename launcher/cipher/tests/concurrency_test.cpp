// The built-in cipher gives the same results from 8 threads at once as from one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "launcher/cipher/builtin_cipher.h"
#include "test_support.h"

namespace launcher::cipher::testing {
namespace {

constexpr int kThreads = 8;
constexpr int kMessages = 24;

Bytes encryptMessage(int message) {
  const Bytes plain = patternBytes(33 + 61 * message, static_cast<std::uint32_t>(message));
  const Bytes iv = patternBytes(16, static_cast<std::uint32_t>(1000 + message));
  Bytes out(plain.size());
  encrypt(iv.data(), plain.data(), static_cast<std::uint32_t>(plain.size()), out.data());
  return out;
}

TEST(Concurrency, EightThreadsEncryptAsOneThreadDoes) {
  std::vector<Bytes> expected;
  for (int message = 0; message < kMessages; ++message) expected.push_back(encryptMessage(message));

  std::vector<std::vector<Bytes>> results(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &results] {
        // Each thread starts at another message so that different inputs overlap in time.
        for (int i = 0; i < kMessages; ++i) results[t].push_back(encryptMessage((i + 3 * t) % kMessages));
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kMessages; ++i) {
      EXPECT_EQ(results[t][i], expected[(i + 3 * t) % kMessages]) << "thread " << t << " item " << i;
    }
  }
}

}  // namespace
}  // namespace launcher::cipher::testing
