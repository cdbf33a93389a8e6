// The built-in cipher gives the same results from 8 threads at once as from one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

// Callers may still be inside the cipher while the process exits (Java threads
// in the key natives when the service stops): its state must outlive every
// static destructor. A handler registered before the cipher is first used runs
// after those destructors, and must still get the same result.
constexpr const char* kExitProbeVariable = "LAUNCHER_CIPHER_EXIT_PROBE";
Bytes gBeforeExit;

void encryptAgainAtExit() { std::_Exit(encryptMessage(5) == gBeforeExit ? 0 : 3); }

TEST(Concurrency, CipherOutlivesTheStaticDestructors) {
  if (std::getenv(kExitProbeVariable) != nullptr) {  // the fresh process below
    std::atexit(&encryptAgainAtExit);
    gBeforeExit = encryptMessage(5);
    std::exit(4);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kExitProbeVariable, "1", 1);
    const char* arguments[] = {"probe", "--gtest_filter=Concurrency.CipherOutlivesTheStaticDestructors", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(arguments));
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the probe ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a different result after the static destructors";
}

}  // namespace
}  // namespace launcher::cipher::testing
