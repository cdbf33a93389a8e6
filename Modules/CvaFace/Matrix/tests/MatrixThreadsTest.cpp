// Eight threads with their own matrices: products, inversions, SVDs, file
// round trips and refusals at once give the results of a single thread.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "MatrixTestSupport.h"
#include "platform/testsupport.h"

namespace wtmtx {
namespace {

using testing::elements;

// One thread's work; returns every result in order.
std::vector<float> work(unsigned seedA, const std::string& fileA) {
  std::vector<float> results;
  Matrix a(6, 6);
  // The modulo term gives whole numbers from -5 to 5. In a 6 x 6 matrix the diagonal sits at
  // multiples of 7, where 9 is added, so it ranges from 4 to 14 and outweighs most of what
  // surrounds it.
  for (unsigned i = 0; i < 36; ++i) a.dataPtr()[i] = float((i * 7 + seedA * 13) % 11) - 5 + (i % 7 == 0 ? 9.0f : 0.0f);
  for (int round = 0; round < 20; ++round) {
    Matrix p;
    p.mulAndAssign(a, a);
    Matrix inverse(a);
    inverse.invert();
    Matrix pseudo(a);
    pseudo.svdInvert(1e-3f, 40);
    a.write(fileA);
    Matrix back(fileA);
    std::stringstream text;
    text << back;
    Matrix fromText;
    fromText.readASCII(text);
    try {
      Matrix(3, 2).invert();
    } catch (const kqxcp::Exception& e) {
      // The length of the refusal's message joins the results, so the error path is compared as
      // well.
      results.push_back(float(std::string(e.getMessage()).size()));
    }
    for (const Matrix* m : {&p, &inverse, &pseudo, &back, &fromText}) {
      const std::vector<float> v = elements(*m);
      results.insert(results.end(), v.begin(), v.end());
    }
    // Shifts all elements so that the next round works on new values.
    a += 0.125f;
  }
  return results;
}

TEST(MatrixThreads, OwnMatricesOnEightThreads) {
  platform::testsupport::TempDir dir;
  constexpr unsigned threadsC = 8;
  std::vector<std::vector<float>> expected(threadsC), got(threadsC);
  // The expected results are finished before any thread starts, and every run writes a file of its
  // own.
  for (unsigned t = 0; t < threadsC; ++t) expected[t] = work(t, dir.path("single" + std::to_string(t)));
  std::vector<std::thread> threads;
  // got has its full size beforehand and each thread assigns one element, so no lock is needed. t
  // is captured by value because the loop goes on changing it.
  for (unsigned t = 0; t < threadsC; ++t)
    threads.emplace_back([&, t] { got[t] = work(t, dir.path("thread" + std::to_string(t))); });
  for (std::thread& t : threads) t.join();
  for (unsigned t = 0; t < threadsC; ++t) EXPECT_EQ(got[t], expected[t]) << "thread " << t;
}

}  // namespace
}  // namespace wtmtx
