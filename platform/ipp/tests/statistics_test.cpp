// Statistics and sorts against numpy/scipy, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ipp/sort.h"
#include "platform/ipp/statistics.h"
#include "pycheck.h"

namespace platform::ipp {
namespace {

using testing::PyCheck;
using testing::RandomBytes;
using testing::RandomFloats;

constexpr int kStatisticsW = 53, kStatisticsH = 31;

TEST(Statistics, AgreesWithNumpy) {
  std::string reason;
  if (!PyCheck::Available(reason)) GTEST_SKIP() << reason;
  PyCheck check;
  std::vector<float> f = RandomFloats(11, kStatisticsW * kStatisticsH, -100.0f, 100.0f);
  f[40] = -150.0f, f[900] = -150.0f, f[77] = 150.0f, f[1200] = 150.0f;  // ties: first position wins
  std::vector<float> g = RandomFloats(12, kStatisticsW * kStatisticsH, -100.0f, 100.0f);
  std::vector<std::uint8_t> bytes = RandomBytes(13, kStatisticsW * kStatisticsH);
  check.Save("f", f, {kStatisticsH, kStatisticsW});
  check.Save("g", g, {kStatisticsH, kStatisticsW});
  check.Save("bytes", bytes, {kStatisticsH, kStatisticsW});
  // A region inside the image: (3, 2) 40 x 25.
  IppiRect r{3, 2, 40, 25};
  View<const float> fv{Packed<const float>(f.data(), kStatisticsW, kStatisticsH), r};
  View<const float> gv{Packed<const float>(g.data(), kStatisticsW, kStatisticsH), r};
  View<const std::uint8_t> bv{Packed<const std::uint8_t>(bytes.data(), kStatisticsW, kStatisticsH), r};

  double sum, mean, dev, bsum, bmean, bdev, mmean, mdev;
  ASSERT_EQ(Sum(fv, &sum), kOk);
  ASSERT_EQ(MeanStdDev(fv, &mean, &dev), kOk);
  ASSERT_EQ(Sum(bv, &bsum), kOk);
  ASSERT_EQ(MeanStdDev(bv, &bmean, &bdev), kOk);
  std::vector<std::uint8_t> mask(bytes.size());
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = bytes[i] < 64 ? 1 : 0;
  ASSERT_EQ(MeanStdDevMasked(fv, View<const std::uint8_t>{Packed<const std::uint8_t>(mask.data(), kStatisticsW, kStatisticsH), r},
                             &mmean, &mdev), kOk);
  check.SaveScalars("moments", {sum, mean, dev, bsum, bmean, bdev, mmean, mdev});

  float lo, hi;
  IppiPoint loAt, hiAt;
  ASSERT_EQ(MinMax(fv, &lo, &loAt, &hi, &hiAt), kOk);
  std::uint8_t blo, bhi;
  IppiPoint bloAt, bhiAt;
  ASSERT_EQ(MinMax(bv, &blo, &bloAt, &bhi, &bhiAt), kOk);
  check.SaveScalars("minmax", {lo, double(loAt.x), double(loAt.y), hi, double(hiAt.x), double(hiAt.y),
                               double(blo), double(bloAt.x), double(bloAt.y), double(bhi),
                               double(bhiAt.x), double(bhiAt.y)});

  std::vector<double> norms;
  for (Norm n : {Norm::kInf, Norm::kL1, Norm::kL2}) {
    double a, d;
    ASSERT_EQ(NormOf(fv, n, &a), kOk);
    ASSERT_EQ(NormOfDiff(fv, gv, n, &d), kOk);
    norms.push_back(a);
    norms.push_back(d);
  }
  double dot;
  ASSERT_EQ(Dot(f.data(), g.data(), kStatisticsW * kStatisticsH, &dot), kOk);
  norms.push_back(dot);
  check.SaveScalars("norms", norms);

  int levels[17], counts[16];
  ASSERT_EQ(EvenLevels(0, 256, 17, levels), kOk);
  ASSERT_EQ(Histogram(bv, levels, 17, counts), kOk);
  check.Save("hist8_levels", levels, {17});
  check.Save("hist8", counts, {16});
  const float flevels[] = {-120, -50, -10, 0, 0.5f, 10, 99};
  int fcounts[6];
  ASSERT_EQ(Histogram(fv, flevels, 7, fcounts), kOk);
  check.Save("hist32_levels", flevels, {7});
  check.Save("hist32", fcounts, {6});

  std::vector<float> up = f, down = f, iup = f, idown = f;
  for (int i = 0; i < 200; ++i) iup[i * 5] = idown[i * 5] = std::round(f[i * 5] / 40);  // ties for stability
  check.Save("tied", iup, {kStatisticsW * kStatisticsH});
  std::vector<int> upIndex(f.size()), downIndex(f.size());
  ASSERT_EQ(SortAscending(up.data(), kStatisticsW * kStatisticsH), kOk);
  ASSERT_EQ(SortDescending(down.data(), kStatisticsW * kStatisticsH), kOk);
  ASSERT_EQ(SortIndexAscending(iup.data(), upIndex.data(), kStatisticsW * kStatisticsH), kOk);
  ASSERT_EQ(SortIndexDescending(idown.data(), downIndex.data(), kStatisticsW * kStatisticsH), kOk);
  check.Save("sort_up", up, {kStatisticsW * kStatisticsH});
  check.Save("sort_down", down, {kStatisticsW * kStatisticsH});
  check.Save("sortidx_up", iup, {kStatisticsW * kStatisticsH});
  check.Save("sortidx_up_index", upIndex, {kStatisticsW * kStatisticsH});
  check.Save("sortidx_down", idown, {kStatisticsW * kStatisticsH});
  check.Save("sortidx_down_index", downIndex, {kStatisticsW * kStatisticsH});
  std::vector<std::uint8_t> bup = bytes, bdown = bytes;
  ASSERT_EQ(SortAscending(bup.data(), kStatisticsW * kStatisticsH), kOk);
  ASSERT_EQ(SortDescending(bdown.data(), kStatisticsW * kStatisticsH), kOk);
  check.Save("sort8_up", bup, {kStatisticsW * kStatisticsH});
  check.Save("sort8_down", bdown, {kStatisticsW * kStatisticsH});

  std::vector<float> erfIn = RandomFloats(14, 500, -4.0f, 4.0f), erfOut(500);
  std::vector<double> erfIn64(erfIn.begin(), erfIn.end()), erfOut64(500);
  ASSERT_EQ(Erf(erfIn.data(), erfOut.data(), 500), kOk);
  ASSERT_EQ(Erf(erfIn64.data(), erfOut64.data(), 500), kOk);
  check.Save("erf_in", erfIn, {500});
  check.Save("erf32", erfOut, {500});
  check.Save("erf64", erfOut64, {500});

  bool ok = false;
  std::string output = check.Run("check_statistics.py", ok);
  EXPECT_TRUE(ok) << output;
  EXPECT_NE(output.find(" checks passed"), std::string::npos) << output;
}

TEST(Statistics, EmptyNanAndRefusals) {
  std::vector<float> f = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> none(6, 0);
  auto fv = Whole(Packed<const float>(f.data(), 3, 2));
  double mean = -1, dev = -1, sum = -1;
  EXPECT_EQ(MeanStdDevMasked(fv, Whole(Packed<const std::uint8_t>(none.data(), 3, 2)), &mean, &dev), kOk);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(dev, 0);
  View<const float> empty{fv.image, {1, 1, 0, 0}};
  EXPECT_EQ(Sum(empty, &sum), kOk);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(Mean(empty, &mean), kErrSize);
  EXPECT_EQ(Sum(View<const float>{fv.image, {2, 0, 2, 1}}, &sum), kErrRegion);
  EXPECT_EQ(Sum(fv, nullptr), kErrNullPointer);
  EXPECT_EQ(MeanStdDevMasked(fv, Whole(Packed<const std::uint8_t>(none.data(), 2, 3)), &mean, &dev),
            kErrSizeMismatch);

  float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> withNan = {nan, 3, nan, -1, 7, -1};
  float lo, hi;
  IppiPoint loAt, hiAt;
  ASSERT_EQ(MinMax(Whole(Packed<const float>(withNan.data(), 6, 1)), &lo, &loAt, &hi, &hiAt), kOk);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(loAt.x, 3);
  EXPECT_EQ(hiAt.x, 4);
  std::vector<float> allNan = {nan, nan};
  EXPECT_EQ(MinMax(Vector<const float>(allNan.data(), 2), &lo, nullptr, &hi, nullptr), kErrNotFinite);

  // NaNs must not break the sort (an inconsistent order lets std::sort run off the array).
  std::vector<float> v(300);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i % 3 == 0) ? nan : float(int(i * 37 % 101));
  ASSERT_EQ(SortDescending(v.data(), int(v.size())), kOk);
  for (std::size_t i = 0; i < 200; ++i) ASSERT_FALSE(std::isnan(v[i])) << i;
  for (std::size_t i = 200; i < 300; ++i) ASSERT_TRUE(std::isnan(v[i])) << i;
  for (std::size_t i = 1; i < 200; ++i) ASSERT_GE(v[i - 1], v[i]);

  int levels[3] = {0, 10, 5}, counts[2];
  std::vector<std::uint8_t> b(6, 1);
  EXPECT_EQ(Histogram(Whole(Packed<const std::uint8_t>(b.data(), 3, 2)), levels, 3, counts), kErrBadArgument);
  EXPECT_EQ(Histogram(Whole(Packed<const std::uint8_t>(b.data(), 3, 2)), levels, 1, counts), kErrSize);
  EXPECT_EQ(SortAscending(static_cast<float*>(nullptr), 3), kErrNullPointer);
  EXPECT_EQ(SortAscending(f.data(), -1), kErrSize);
}

}  // namespace
}  // namespace platform::ipp
