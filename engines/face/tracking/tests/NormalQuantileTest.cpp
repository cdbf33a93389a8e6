/*
 * Pins a lookup that turns a probability into a z value in steps of 0.1, and checks its 81-row
 * table against Python's normal distribution where python3 can run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "face/tracking/NormalQuantile.h"

namespace Calder {
namespace {

TEST(NormalQuantileTest, TableCases) {
  struct Case {
    float p;
    float z;
  };
  // Each expected z is the first whose table entry exceeds p: 0.5 equals the entry at z = 0 and
  // moves on to 0.1, while 0.4999 stops at 0. Where no entry is larger, as for 1 and 2, it is 4.
  const Case cases[] = {
      {0.5f, 0.1f},    {0.4999f, 0.0f}, {0.9995f, 3.3f}, {1.0f, 4.0f},  {2.0f, 4.0f}, {-0.1f, -4.0f},
      {0.0f, -3.2f},   {0.0005f, -3.2f}, {0.001f, -2.9f}, {0.159f, -0.9f}, {0.16f, -0.9f}, {0.999f, 3.3f},
      {0.54f, 0.2f},   {0.9999f, 3.3f},
  };
  for (const Case& c : cases) EXPECT_EQ(normalQuantile(c.p), c.z) << "p = " << c.p;
}

// The table against python3's statistics.NormalDist, rounded to three decimals.
TEST(NormalQuantileTest, TableIsTheRoundedNormalDistribution) {
  const char* command =
      "/usr/bin/python3 -c \"from statistics import NormalDist; d = NormalDist(); "
      "print(' '.join('%.3f' % round(d.cdf(-4.0 + 0.1 * i), 3) for i in range(81)))\"";
  FILE* pipe = popen(command, "r");
  if (pipe == nullptr) GTEST_SKIP() << "cannot run /usr/bin/python3";
  std::string out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0 || out.empty()) GTEST_SKIP() << "/usr/bin/python3 with statistics is not available";
  const char* cursor = out.c_str();
  for (int i = 0; i < 81; ++i) {
    char* end = nullptr;
    const float expected = std::strtof(cursor, &end);
    // strtof leaves end at cursor when no number is left, so short output stops here.
    ASSERT_NE(end, cursor) << "row " << i;
    cursor = end;
    EXPECT_EQ(NormalTableProbability(i), expected) << "z = " << -4.0 + 0.1 * i;
  }
}

}  // namespace
}  // namespace Calder
