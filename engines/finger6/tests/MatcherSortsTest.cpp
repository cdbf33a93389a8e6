/*
 * Compares the two matcher sorts with a python model that must agree on the order of equal keys,
 * not just on the sorted keys. Input is generated here, passed to the model as text, parsed back
 * and compared element by element with the array sorted in place. A second test needs no python
 * and fixes how the key is read.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "MatcherModel.h"
#include "finger6/match/MatcherSorts.h"

namespace finger6 {
namespace {

template <typename T>
std::string Joined(const std::vector<T>& values) {
  std::string s;
  for (T v : values) s += std::to_string(v) + " ";
  return s;
}

template <typename T>
std::vector<T> Parsed(const std::string& line) {
  // Values are read as long long, so unsigned 32-bit pairs and negative numbers both fit before
  // they are narrowed. An empty line gives an empty vector, as n = 0 needs.
  std::istringstream in(line);
  std::vector<T> values;
  for (long long v; in >> v;) values.push_back(static_cast<T>(v));
  return values;
}

// Few distinct keys, so ties decide the order; the high halves tell equal keys apart.
TEST(Finger6MatcherSorts, MatchPythonModelsIncludingTieOrder) {
  if (!test::HaveMatcherModel()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  std::mt19937 random(103);
  for (int n : {0, 1, 2, 10, 14, 15, 40, 97}) {
    std::vector<std::uint32_t> pairs(n);
    std::vector<std::int32_t> ints(n);
    for (int i = 0; i < n; ++i) {
      const auto key = static_cast<std::int16_t>(static_cast<int>(random() % 7) - 3);
      // The key goes through uint16_t so that the sign bits of a negative one do not overwrite the
      // position: i = 5 with key -2 gives 0x0005FFFE.
      pairs[i] = static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint16_t>(key);
      ints[i] = static_cast<std::int32_t>(random() % 9) * 65536 + i;  // ties in the weight, told apart by position
      // Every third value loses its position, so wholly equal values can occur too: i = 3 with
      // weight 2 goes from 131075 to 131072.
      if (i % 3 == 0) ints[i] = ints[i] & ~0xFFFF;
    }
    std::istringstream model(test::MatcherModel("pairs " + Joined(pairs)));
    std::string gaps, sorted;
    std::getline(model, gaps);
    std::getline(model, sorted);
    if (n == 10) {
      EXPECT_EQ(gaps, "3 1 1");
    }
    if (n == 40) {
      EXPECT_EQ(gaps, "21 11 3 1 1");
    }
    sortPairsByKeyDescending(pairs.data(), n);
    EXPECT_EQ(pairs, Parsed<std::uint32_t>(sorted)) << "n = " << n;

    const std::vector<std::int32_t> expected = Parsed<std::int32_t>(test::MatcherModel("ints " + Joined(ints)));
    sortIntsDescending(ints.data(), n);
    EXPECT_EQ(ints, expected) << "n = " << n;
  }
}

TEST(Finger6MatcherSorts, KeyIsTheSignedLowHalf) {
  // The keys are -1, 1, -32768 and 32767. Read as unsigned, 0xFFFF would come first; the high
  // halves play no part in the expected order.
  std::vector<std::uint32_t> pairs = {0x0001FFFFu, 0x00020001u, 0x00038000u, 0x00047FFFu};
  sortPairsByKeyDescending(pairs.data(), 4);
  EXPECT_EQ(pairs, (std::vector<std::uint32_t>{0x00047FFFu, 0x00020001u, 0x0001FFFFu, 0x00038000u}));
}

}  // namespace
}  // namespace finger6
