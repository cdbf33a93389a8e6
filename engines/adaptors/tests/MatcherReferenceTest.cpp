// The full-rotation and aligned kernels (Match360, Match360Fast,
// Match360SSE, Match360SSEFast, MatchStraight, MatchStraightMMX,
// MatchStraightSSE, Match360Latent) against tools/rqf_match_reference.py, a plain-loop
// Python reference of the same integer rules, on seeded random
// pairs converted from random prints (mates and strangers, singular points
// of every kind, recorded angles, settings and limits varied). The MMX
// variants of the full-rotation kernel are checked against their twins on
// the same pairs. The normal suite takes 120 pairs;
// RQF_MATCH_REFERENCE_PAIRS=<n> takes n (1,000 for the full check).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MatcherFixture.h"

namespace {

using namespace rqftest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kReference = fs::path(STATION_SOURCE_DIR) / "engines/adaptors/tests/tools/rqf_match_reference.py";

struct Case {
  int kernel;  // as the reference numbers them
  short rotationLimit, minutiaLimit;
  bool twoPass;
  std::uint8_t defaultTolerance;
  int minAngle;
  std::uint8_t threshold;
  Bytes probe, gallery;
};

Case RandomCase(std::mt19937& rng) {
  auto pick = [&](auto... values) {
    const int v[] = {int(values)...};
    return v[rng() % sizeof...(values)];
  };
  Case c;
  c.kernel = int(rng() % 8);
  c.rotationLimit = short(pick(-1, -1, 0, 30, 200));
  c.minutiaLimit = short(pick(2550, 2550, 25, 2, 1));
  c.twoPass = rng() % 4 != 0;
  c.defaultTolerance = std::uint8_t(pick(25, 0, 90, 181));
  c.minAngle = pick(50, 50, 0, 8, 180, -5);
  c.threshold = std::uint8_t(rng() % 4);
  Print a = RandomPrint(rng, pick(1, 2, 3, 12, 40, 60, 90));
  a.integrals.clear();
  const int kinds[] = {rqf::kVuntaCore, rqf::kVuntaDelta, rqf::kVuntaWhorl};
  for (int s = int(rng() % 4); s > 0; --s)
    a.integrals.push_back({int(150 + rng() % 200), int(150 + rng() % 300), kinds[rng() % 3], int(rng() % 180)});
  const Print b = rng() % 2 ? Impression(a, rng, int(rng() % 40) - 20, int(rng() % 40) - 20) : RandomPrint(rng, 40);
  auto facts = [&] {
    rqf::EnvelopeFacts f;
    f.angleUsed = std::uint8_t(rng() % 2);
    f.angleTolerance = std::uint8_t(rng() % 200);
    f.angleOffset = std::int16_t(int(rng() % 720) - 360);
    f.angleConfidence = std::uint8_t(rng() % 4);
    return f;
  };
  const bool aligned = c.kernel == 1 || c.kernel == 5 || c.kernel == 6;
  const int flavor = aligned ? 0 : 3;
  c.probe = Template(a, flavor, true, facts());
  c.gallery = Template(b, flavor, false, facts());
  return c;
}

void Put(std::ofstream& out, const void* p, std::size_t n) { out.write(static_cast<const char*>(p), std::streamsize(n)); }

TEST(RqFMatcherReference, KernelsEqualThePythonReference) {
  if (std::system("/usr/bin/python3 -c 'pass' 2>/dev/null") != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const char* count = std::getenv("RQF_MATCH_REFERENCE_PAIRS");
  const int pairs = count ? std::atoi(count) : 120;
  std::mt19937 rng(2026);
  const fs::path dir = fs::temp_directory_path() / ("rqf_match_reference_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream out(dir / "pairs.bin", std::ios::binary);
  std::vector<int> ours;
  int positive = 0, twinMismatches = 0, perKernel[8] = {};
  for (int i = 0; i < pairs; ++i) {
    const Case c = RandomCase(rng);
    OpenMatcher m;
    m.SetDefaultRotationTolerance(c.defaultTolerance);
    m.SetMinAngleTolerance(c.minAngle);
    m.SetAngleOffsetConfidenceThreshold(c.threshold);
    const Aligned p(c.probe), g(c.gallery);
    float score;
    const short r = c.rotationLimit, l = c.minutiaLimit;
    switch (c.kernel) {
      case 0:
        score = m.Match360(p.data, g.data, r, l);
        twinMismatches += m.Match360MMX(p.data, g.data, r, l) != score;
        break;
      case 1: score = m.MatchStraight(p.data, g.data, r, c.twoPass, l); break;
      case 2: score = m.Match360SSE(p.data, g.data, r, l); break;
      case 3: score = m.Match360SSEFast(p.data, g.data, r, l); break;
      case 4:
        score = m.Match360Fast(p.data, g.data, r, l);
        twinMismatches += m.Match360MMXFast(p.data, g.data, r, l) != score;
        break;
      case 5: score = m.MatchStraightMMX(p.data, g.data, r, c.twoPass, l); break;
      case 7: score = m.Match360Latent(p.data, g.data, r, l); break;
      default: score = m.MatchStraightSSE(p.data, g.data, r, c.twoPass, l); break;
    }
    ++perKernel[c.kernel];
    ours.push_back(int(score));
    positive += score > 0;
    const std::uint8_t kernel = std::uint8_t(c.kernel), two = c.twoPass;
    Put(out, &kernel, 1), Put(out, &c.rotationLimit, 2), Put(out, &c.minutiaLimit, 2), Put(out, &two, 1);
    Put(out, &c.defaultTolerance, 1), Put(out, &c.minAngle, 4), Put(out, &c.threshold, 1);
    const std::uint32_t pl = std::uint32_t(c.probe.size()), gl = std::uint32_t(c.gallery.size());
    Put(out, &pl, 4), Put(out, c.probe.data(), pl), Put(out, &gl, 4), Put(out, c.gallery.data(), gl);
  }
  out.close();
  const std::string command =
      "/usr/bin/python3 " + kReference.string() + " " + (dir / "pairs.bin").string() + " > " + (dir / "scores").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir / "scores");
  int mismatches = 0;
  for (int i = 0; i < pairs; ++i) {
    int reference = -1;
    ASSERT_TRUE(in >> reference) << "reference gave fewer scores than pairs";
    if (reference != ours[std::size_t(i)] && ++mismatches <= 5)
      ADD_FAILURE() << "pair " << i << ": ours " << ours[std::size_t(i)] << ", reference " << reference;
  }
  fs::remove_all(dir);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(twinMismatches, 0);
  EXPECT_GT(positive, pairs / 4);  // the pairs exercise the votes, not only the early returns
  for (int k = 0; k < 8; ++k) EXPECT_GT(perKernel[k], 0) << "kernel " << k;
  std::printf("%d pairs, %d with a positive score, %d mismatches\n", pairs, positive, mismatches);
}

}  // namespace
