#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/CWork.h"
#include "wizard77/TableTools.h"

namespace {

using namespace wizard77;
using Tables = std::map<std::string, std::vector<long>>;
using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

Tables RunReference() {
  Tables tables;
  const std::string command = "python3 " FINGER7_EXTRACT_TESTS "/table_reference.py 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return tables;
  std::string text;
  char chunk[65536];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  pclose(pipe);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    for (long v; fields >> v;) tables[name].push_back(v);
  }
  return tables;
}

std::vector<long> SampleTable() {
  std::vector<long> table;
  for (int i = 0; i < 256; ++i) table.push_back((i * 37 + (i * i) % 101) % 97 - 20);
  return table;
}

Tables Ours() {
  Tables t;
  const CWork work;
  for (int a = 0; a < 360; ++a) {
    t["sin8192"].push_back(Sin8192(a));
    t["cos8192"].push_back(Cos8192(a));
    t["sinsq"].push_back(SinSquaredSigned(a));
  }
  for (int i = 0; i < 180; ++i) {
    t["smallcos"].push_back(work.SmallCos(i));
    t["smallsin"].push_back(work.SmallSin(i));
  }
  for (int r = 0; r < kRadii; ++r)
    for (int a = 0; a < 360; ++a) {
      t["radialx"].push_back(work.RadialX(r, a));
      t["radialy"].push_back(work.RadialY(r, a));
    }
  for (int j = 0; j < 30; ++j)
    for (int k = 0; k < 30; ++k) t["distance"].push_back(work.Distance(j, k));
  for (int a = -180; a <= 180; ++a) t["cos64"].push_back(work.Cos64(a));
  for (int i = 0; i < kKernels; ++i) {
    for (auto w : work.Kernel(i).weights) t["kernels"].push_back(w);
    t["kernels"].push_back(work.Kernel(i).divisor);
  }
  HistogramTables h;
  h.BuildLogCurve();
  t["logcurve"].assign(h.table.begin(), h.table.end());
  const std::vector<long> sample = SampleTable();
  for (int w = 0; w < 4; ++w) {
    std::vector<std::int32_t> in(sample.begin(), sample.end()), out(256);
    BoxSmooth(w, out.data(), in.data(), 255);
    t["boxsmooth" + std::to_string(w)].assign(out.begin(), out.end());
  }
  h.Clear();
  for (int i = 40; i < 200; ++i) h.table[i] = (i * 13) % 50 + 1;
  h.SumTable();
  t["levels"] = {h.LowLevel(), h.HighLevel(9), UpperTailLevel(h.table.data(), 2), UpperTailLevel(h.table.data(), 3),
                 UpperTailLevel(h.table.data(), 16)};
  const Points curves[] = {{{15, 0}, {64, 90}, {255, 255}}, {{9, 0}, {60, 90}, {255, 255}}, {{4, 0}, {60, 68}, {255, 255}}};
  for (int n = 0; n < 3; ++n) {
    h.BuildCurve(curves[n]);
    t["curve" + std::to_string(n)].assign(h.table.begin(), h.table.end());
  }
  const Points symmetric[] = {{{0, 0}, {32, 16}, {127, 127}}, {{0, 30}, {30, 24}, {127, 127}}};
  for (int n = 0; n < 2; ++n) {
    h.BuildSymmetricCurve(symmetric[n]);
    t["symmetric" + std::to_string(n)].assign(h.table.begin(), h.table.end());
  }
  const Points odd[] = {{{0, 0}, {20, 13}, {45, 45}, {90, 8}}, {{0, 0}, {11, 9}, {64, 6}, {90, 0}},
                        {{0, 0}, {10, 10}, {45, 1}, {90, 0}}};
  for (int n = 0; n < 3; ++n) {
    h.BuildOddAngleCurve(odd[n]);
    t["oddangle" + std::to_string(n)].assign(h.angle.begin(), h.angle.end());
  }
  return t;
}

TEST(Finger7ExtractTables, EqualThePythonReference) {
  const Tables reference = RunReference();
  if (reference.empty()) GTEST_SKIP() << "python3 is not available for the table reference";
  const Tables ours = Ours();
  EXPECT_EQ(reference.size(), ours.size());
  for (const auto& [name, values] : reference) {
    const auto found = ours.find(name);
    ASSERT_NE(found, ours.end()) << name;
    ASSERT_EQ(found->second.size(), values.size()) << name;
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(found->second[i], values[i]) << name << " entry " << i;
  }
}

TEST(Finger7ExtractTables, NamedValues) {
  const std::pair<int, int> sines[] = {{0, 0}, {1, 143}, {30, 4096}, {90, 8192}, {270, -8192}};
  for (auto [a, v] : sines) EXPECT_EQ(Sin8192(a), v) << a;
  const std::pair<int, int> cosines[] = {{0, 8192}, {60, 4096}, {90, 0}, {180, -8192}};
  for (auto [a, v] : cosines) EXPECT_EQ(Cos8192(a), v) << a;
  const std::pair<int, int> squares[] = {{1, 2}, {10, 247}, {30, 2048}, {45, 4096}, {225, -4096}};
  for (auto [a, v] : squares) EXPECT_EQ(SinSquaredSigned(a), v) << a;

  const CWork work;
  const DirectionalKernel& flat = work.Kernel(0);
  EXPECT_EQ(flat.weights, (std::array<std::int32_t, 9>{16, 0, 16, 32, 32, 32, 16, 0, 16}));
  EXPECT_EQ(flat.divisor, 160);

  HistogramTables h;
  h.BuildLogCurve();
  EXPECT_EQ((std::vector<int>{h.table[0], h.table[1], h.table[2], h.table[3], h.table[4], h.table[5]}),
            (std::vector<int>{0, 0, 31, 50, 63, 74}));
  EXPECT_EQ(h.table[254], 254);
  EXPECT_EQ(h.table[255], 255);

  h.low = 10;
  h.high = 210;
  h.StretchCurve();
  EXPECT_EQ(h.table[110], 127);
  EXPECT_EQ(h.table[10], 0);
  EXPECT_EQ(h.table[210], 255);

  std::array<std::int32_t, 256> zero{};
  EXPECT_EQ(UpperTailLevel(zero.data(), 16), 255);

  std::int32_t four[4] = {9, 7, 3, 8};
  KeepTopFour(four);
  EXPECT_EQ((std::vector<int>(four, four + 4)), (std::vector<int>{9, 8, 7, 3}));
}

TEST(Finger7ExtractTables, LagrangeTermsAreTruncatedSeparately) {
  // A fractional term truncates toward zero on its own.
  const Points thirds = {{0, 1}, {3, 0}};
  EXPECT_EQ(LagrangeValue(thirds, 2), 0);  // 1 * (2 - 3) / (0 - 3) = 1/3
  const Points line = {{0, 0}, {255, 255}};
  for (int x = 0; x < 256; ++x) EXPECT_EQ(LagrangeValue(line, x), x);
}

}  // namespace

namespace {

// Each case: its pixels, counted onto a table already holding counts.
TEST(Finger7ExtractTables, CountLevelsAddsOneCountPerPixel) {
  std::mt19937 random(5);
  const auto noise = [&](std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& p : v) p = static_cast<std::uint8_t>(random());
    return v;
  };
  std::vector<std::uint8_t> background(4099, 255);
  for (std::size_t i = 0; i < background.size(); i += 97) background[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"none", {}}, {"one", {7}}, {"three", {0, 255, 0}}, {"five", {9, 9, 9, 9, 9}},
      {"noise of 10007", noise(10007)}, {"a background with a few levels", background}};
  for (const auto& [name, pixels] : cases) {
    HistogramTables counted, plain;
    for (int level = 0; level < 256; ++level) counted.table[level] = plain.table[level] = 3 * level;
    counted.CountLevels(pixels.data(), pixels.size());
    for (const std::uint8_t p : pixels) ++plain.table[p];
    EXPECT_EQ(counted.table, plain.table) << name;
  }
}

}  // namespace
