// The ordering machine: the told cases, and 10,000 random sets (sizes
// 1..625, many ties, floats and bytes) against numpy.partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/OrderingMachine.h"

namespace {

using namespace Nuvx;

// Checks rank selection that works by partitioning samples in place, for floats and bytes. Small
// hand-made sets fix the conventions for medians, averaging, ties and borrowed data; a second test
// shows that selection ends with NaN samples. The last test writes random sets to a binary file,
// runs three selections on each, and compares them exactly with a Python reference script. Since
// selection may reorder its input, samples are refilled or copied afresh where their positions
// matter.
TEST(OrderingMachine, ToldCases) {
  OrderingMachine<float> floats;
  EXPECT_EQ(floats.count(), 0);
  EXPECT_EQ(floats.data(), nullptr);
  floats.allocate(5);
  const float five[] = {5, 1, 4, 2, 3};
  std::copy(five, five + 5, floats.data());
  EXPECT_EQ(floats.median(), 3.0f);
  floats.allocate(4);
  EXPECT_EQ(floats.owned(), 1);
  const float four[] = {4, 1, 3, 2};
  std::copy(four, four + 4, floats.data());
  EXPECT_EQ(floats.median(), 2.0f);  // the lower median
  std::copy(four, four + 4, floats.data());
  // Rank -1 asks for the middle, and the last argument 1 averages the two middle samples of an
  // even count: (2 + 3) / 2 = 2.5. With 0 the lower one is returned, and an explicit rank such as
  // 3 is not averaged.
  EXPECT_EQ(OrderingMachine<float>::selectRank(floats.data(), 0, 3, -1, 1), 2.5f);
  EXPECT_EQ(OrderingMachine<float>::selectRank(floats.data(), 0, 3, -1, 0), 2.0f);
  EXPECT_EQ(OrderingMachine<float>::selectRank(floats.data(), 0, 3, 3, 1), 4.0f);

  unsigned char bytes[] = {3, 4};
  // The byte average drops the fraction: 3.5 becomes 3.
  EXPECT_EQ(OrderingMachine<unsigned char>::selectRank(bytes, 0, 1, -1, 1), 3);
  unsigned char wide[] = {255, 254};
  // The sum 509 must be formed in a wider type; wrapped to a byte it would be 253 and give 126.
  EXPECT_EQ(OrderingMachine<unsigned char>::selectRank(wide, 0, 1, -1, 1), 254);

  OrderingMachine<unsigned char> single;
  single.assign(1, 9);
  EXPECT_EQ(single.median(), 9);
  single.assign(6, 7);  // ties only
  EXPECT_EQ(single.median(), 7);
  EXPECT_EQ(OrderingMachine<unsigned char>::partition(single.data(), 0, 5), 5);  // equal ones stay left

  float sorted[] = {1, 2, 3, 4};
  OrderingMachine<float> presorted;
  presorted.borrow(sorted, 4, true);
  sorted[0] = 9;  // read directly, never reordered
  EXPECT_EQ(presorted.median(), 3.0f);
  // Selection on {9, 2, 3, 4} would also answer 3, so the 9 still in place is what shows the
  // direct read.
  EXPECT_EQ(sorted[0], 9.0f);
  // The second argument is the last index, not a count; even with -1 the first element is read, so
  // it must exist.
  EXPECT_EQ(OrderingMachine<float>::selectMedian(sorted, -1), 9.0f);  // rank 0
}

TEST(OrderingMachine, NaNSamplesEndTheSelection) {
  // Not-a-number samples count as not greater than the pivot, so the
  // partition always ends; the result is then one of the samples.
  float values[] = {NAN, 1, NAN, 3, 2, NAN, 0};
  const float result = OrderingMachine<float>::selectMedian(values, 6);
  EXPECT_TRUE(std::isnan(result) || (result >= 0.0f && result <= 3.0f));
  float again[] = {2, NAN, NAN, NAN};
  // The value is not judged; returning at all is the check.
  std::ignore = OrderingMachine<float>::selectRank(again, 0, 3, -1, 1);
}

TEST(OrderingMachine, AgreesWithNumpyPartition) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(121);
  constexpr int setsC = 10000;
  const auto path = std::filesystem::temp_directory_path() / ("imgtk_order_" + std::to_string(::getpid()));
  std::string file;
  std::vector<float> ours;
  ours.reserve(3 * setsC);
  auto put = [&](std::int32_t valueA) {
    unsigned char le[4];
    // Bytes go out lowest first whatever the host's order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) le[i] = (std::uint32_t(valueA) >> (8 * i)) & 0xFF;
    file.append(reinterpret_cast<const char*>(le), 4);
  };
  bool multisetKept = true;
  for (int s = 0; s < setsC; ++s) {
    const bool byteSet = s % 2 == 1;
    const int n = 1 + int(random() % 625);
    const int distinct = 1 + int(random() % (random() % 3 == 0 ? 4 : 300));  // many ties in a third
    std::vector<float> values(static_cast<std::size_t>(n));
    for (float& v : values)
      v = byteSet ? float(random() % std::min(distinct, 256)) : float(int(random() % distinct)) * 0.37f - 20.0f;
    const int k = int(random() % unsigned(n));
    int lo = int(random() % unsigned(n)), hi = int(random() % unsigned(n));
    if (lo > hi) std::swap(lo, hi);
    // Each record is five 32-bit words followed by n samples as raw float bits, so no decimal
    // rounding enters; byte sets are written as floats too.
    for (std::int32_t word : {std::int32_t(byteSet), n, k, lo, hi}) put(word);
    for (float v : values) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(std::int32_t(bits));
    }
    auto sortedCopy = [](auto copyA) {
      std::sort(copyA.begin(), copyA.end());
      return copyA;
    };
    // The argument's value is unused; its type picks the float or byte machine.
    auto run = [&](auto machineTag) {
      using T = decltype(machineTag);
      std::vector<T> data(values.begin(), values.end());
      const std::vector<T> expectedSet = sortedCopy(data);
      OrderingMachine<T> machine;
      machine.allocate(n);
      std::copy(data.begin(), data.end(), machine.data());
      ours.push_back(float(machine.median()));
      std::vector<T> after(machine.data(), machine.data() + n);
      multisetKept = multisetKept && sortedCopy(after) == expectedSet;
      ours.push_back(float(OrderingMachine<T>::selectRank(data.data(), 0, n - 1, k, 0)));
      multisetKept = multisetKept && sortedCopy(data) == expectedSet;
      // The rank selection may have reordered data, and a result for lo..hi depends on which
      // samples lie there, so this one starts from the original order.
      std::vector<T> fresh(values.begin(), values.end());
      ours.push_back(float(OrderingMachine<T>::selectRank(fresh.data(), lo, hi, -1, 1)));
      multisetKept = multisetKept && sortedCopy(fresh) == expectedSet;
    };
    if (byteSet)
      run((unsigned char)0);
    else
      run(0.0f);
  }
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << file;
  const std::vector<double> reference = toolkit_testing::runPythonScript(
    std::string(IMGTK_REFERENCE_SCRIPT) + " order", path.string() + "\n", path.string());
  EXPECT_TRUE(multisetKept);
  ASSERT_EQ(reference.size(), ours.size());
  int failures = 0;
  for (std::size_t i = 0; i < ours.size() && failures < 10; ++i)
    if (double(ours[i]) != reference[i]) {
      ++failures;
      // Three results per set, in order: median, rank k, median of lo..hi. Index 7 is thus set 2,
      // result 1.
      ADD_FAILURE() << "set " << i / 3 << " result " << i % 3 << ": ours " << ours[i] << ", numpy " << reference[i];
    }
}

}  // namespace
