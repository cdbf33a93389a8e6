/*
 * Checks that the plain, SSE2 and level-4 evaluations of a window network return the same integer,
 * so that any of them can stand in for the others. The first two tests use networks with hand-set
 * biases and known answers, which pins down the rounding and the accept rule. The third compares
 * the forms on seeded random data, also against a separate reference from the synthetic helpers,
 * and the last one guards a vector load that crosses a row end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SyntheticTables.h"
#include "face/cascades/WindowNet.h"
#include "face/detectors/WindowNetEval.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

// One network whose hidden weights are all 0, in the three layouts.
struct QuietNet {
  std::vector<int16_t> plain = std::vector<int16_t>(kWindowNetValues, 0);
  // Units 8..39 hold their bias at index 25 of their block, the other units at index 100; a wrong
  // index would set a weight, which a zero window hides.
  void SetBias(int32_t unit, int16_t v) { plain[PlainUnitOffset(unit) + (unit >= 8 && unit < 40 ? 25 : 100)] = v; }
  void SetOutputWeight(int32_t unit, int16_t v) { plain[kPlainOutputWeights + static_cast<size_t>(unit)] = v; }
  void SetOutputBias(int16_t v) { plain[kPlainOutputBias] = v; }
};

// The three forms on one window, the vector layouts copied to 16-byte boundaries.
std::array<int32_t, 3> AllForms(const std::vector<int16_t>& plain, const WindowPatch& window) {
  // Both layouts are copied into this one size, so neither may exceed kWindowNetSse2Values + 8
  // values.
  struct alignas(16) Buffer {
    int16_t v[kWindowNetSse2Values + 8];
  };
  // make_unique value-initialises the buffer, so the values behind the copied layout are 0, not
  // indeterminate.
  auto sse2 = std::make_unique<Buffer>();
  auto level4 = std::make_unique<Buffer>();
  const auto s = BuildSse2Layout(plain);
  const auto l = BuildLevel4Layout(plain);
  std::copy(s.begin(), s.end(), sse2->v);
  std::copy(l.begin(), l.end(), level4->v);
  return {EvaluateWindowNetPlain(plain.data(), window), EvaluateWindowNetSse2(sse2->v, window),
          EvaluateWindowNetLevel4(level4->v, window)};
}

TEST(WindowNetEvalTest, ZeroWindowGivesEachUnitTheFlooredQuarterOfItsNegatedBias) {
  // a = floor(-bias / 4); at +-7168 the sigmoid jumps, so floor and
  // truncation give different outputs for the odd biases.
  struct Case {
    int16_t bias;
    int32_t a;
  };
  // Bias 28673 gives -7168.25, which floors to -7169 but truncates to -7168; bias 7 gives -1.75,
  // so -2 and not -1.
  const Case cases[] = {{28673, -7169}, {28672, -7168}, {-28676, 7169}, {-28675, 7168}, {7, -2}, {-7, 1}, {0, 0}};
  const WindowPatch zero{};
  for (const Case& c : cases) {
    // Unit 9 has its bias at index 25, units 0 and 45 at index 100, so both block sizes are
    // covered.
    for (const int32_t unit : {0, 9, 45}) {
      QuietNet net;
      net.SetBias(unit, c.bias);
      net.SetOutputWeight(unit, 4096);  // y = the unit's activation
      const int32_t expected = BipolarSigmoid(BipolarSigmoid(c.a));
      for (const int32_t out : AllForms(net.plain, zero)) EXPECT_EQ(out, expected) << c.bias << " unit " << unit;
    }
  }
  EXPECT_EQ(std::floor(-28673 / 4.0), -7169);
}

TEST(WindowNetEvalTest, OutputAndAcceptRuleAtTheEdgesOfTheSigmoid) {
  // With no hidden contribution y = floor(-outputBias / 4).
  struct Case {
    int16_t outputBias;
    int32_t y, output;
    bool accepted;
  };
  // Acceptance is output >= 0, not > 0: y = 1 and y = 2 still give output 0 and pass, while y = -1
  // gives -1 and fails.
  const Case cases[] = {{-28672, 7168, 1022, true}, {-28676, 7169, 1024, true}, {0, 0, 0, true},
                        {-4, 1, 0, true},          {-8, 2, 0, true},          {4, -1, -1, false},
                        {28676, -7169, -1024, false}};
  const WindowPatch zero{};
  for (const Case& c : cases) {
    QuietNet net;
    net.SetOutputBias(c.outputBias);
    EXPECT_EQ(BipolarSigmoid(c.y), c.output);
    for (const int32_t out : AllForms(net.plain, zero)) EXPECT_EQ(out, c.output) << "y " << c.y;
    // No case yields 99, so the check below shows that the output is written on rejection too.
    int32_t output = 99;
    EXPECT_EQ(TestWindowNet(0, net.plain.data(), zero, output), c.accepted) << "y " << c.y;
    EXPECT_EQ(output, c.output);
  }
}

TEST(WindowNetEvalTest, ThreeFormsEqualOnSeededRandomWindowsAndNetworks) {
  if (!__builtin_cpu_supports("ssse3")) GTEST_SKIP() << "the level-4 form needs SSSE3";
  // 100,100 windows: 100 random network sets of 7, 143 windows per network
  // (values -127..127, a sixth of them at the extremes only).
  std::mt19937 rng(92);
  // One set covers 7 x 143 = 1001 windows, so the loop ends after 100 sets with 100,100.
  WindowPatch window, mirrored;
  int windows = 0, accepted = 0;
  for (uint32_t set = 0; windows < 100000; ++set) {
    const WindowNetworks nets(synthetic::SyntheticWindowNets(set));
    for (int32_t n = 0; n < kWindowNetCount; ++n) {
      for (int w = 0; w < 143; ++w, ++windows) {
        for (int16_t& v : window.values)
          v = w % 6 == 5 ? static_cast<int16_t>(rng() % 2 ? 127 : -127)
                     : static_cast<int16_t>(static_cast<int32_t>(rng() % 255) - 127);
        const int32_t plain = EvaluateWindowNetPlain(nets.Plain(n), window);
        ASSERT_EQ(plain, synthetic::PlainWindowNetOutput(nets.Plain(n), window.values)) << set << "/" << n;
        ASSERT_EQ(EvaluateWindowNetSse2(nets.Sse2(n), window), plain) << set << "/" << n;
        ASSERT_EQ(EvaluateWindowNetLevel4(nets.Level4(n), window), plain) << set << "/" << n;
        accepted += plain >= 0;
        if (n == 2 || n == 1) {
          for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) mirrored.values[20 * r + c] = window.values[20 * r + 19 - c];
          // Networks 4 and 5 are the left-right mirrors of 2 and 1: on the mirrored window they
          // must return what the original returned on the unmirrored one.
          const int32_t partner = n == 2 ? 4 : 5;
          ASSERT_EQ(EvaluateWindowNetLevel4(nets.Level4(partner), mirrored), plain);
          ASSERT_EQ(EvaluateWindowNetSse2(nets.Sse2(partner), mirrored), plain);
        }
      }
    }
  }
  // Both verdicts occur, so the comparison covers the whole range.
  EXPECT_GT(accepted, windows / 20);
  EXPECT_LT(accepted, windows - windows / 20);
}

TEST(WindowNetEvalTest, Level4BlockGroupRunningIntoTheNextRowIgnoresThoseValues) {
  // Unit 14 (block row 0, column 3) reads values 15..22 for its first row.
  std::mt19937 rng(3);
  const WindowNetworks nets(synthetic::SyntheticWindowNets(7));
  QuietNet net;
  net.plain.assign(nets.Plain(0), nets.Plain(0) + kWindowNetValues);
  // Other units may legitimately read values 20..22, so their output weights are cleared and only
  // unit 14 can change the result.
  for (int32_t u = 0; u < kWindowNetUnits; ++u)
    if (u != 14) net.SetOutputWeight(u, 0);
  WindowPatch window;
  for (int16_t& v : window.values) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 255) - 127);
  const auto before = AllForms(net.plain, window);
  // Values 15..19 end row 0; 20..22 are the first three of row 1 and fill up the group of eight.
  for (int i = 20; i <= 22; ++i) window.values[i] = static_cast<int16_t>(-window.values[i]);
  EXPECT_EQ(AllForms(net.plain, window), before);
}

}  // namespace
}  // namespace Calder
