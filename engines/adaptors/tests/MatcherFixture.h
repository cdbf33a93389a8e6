// Seeded random prints converted into RqF templates for the matcher tests,
// and a matcher with its protected parts opened.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "FylRqF7Matcher.h"
#include "VuntaFixture.h"

namespace rqftest {

struct OpenMatcher : RqF_7::CRqFMatcher {
  using CRqFMatcher::AutoMatcherSelect;
  using CRqFMatcher::cpuFeatures_;
  using CRqFMatcher::GetAngleSampleOffset;
  using CRqFMatcher::Match360;
  using CRqFMatcher::Match360Fast;
  using CRqFMatcher::Match360Latent;
  using CRqFMatcher::Match360MMX;
  using CRqFMatcher::Match360MMXFast;
  using CRqFMatcher::Match360SSE;
  using CRqFMatcher::Match360SSEFast;
  using CRqFMatcher::MatchStraight;
  using CRqFMatcher::MatchStraightMMX;
  using CRqFMatcher::MatchStraightSSE;
  using CRqFMatcher::palmWorkBuffer_;
};

struct Print {
  std::vector<EngineMinutia> minutiae;
  std::vector<EngineIntegral> integrals;
};

// count minutiae over a 400 x 480 area; a core near the middle.
inline Print RandomPrint(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> x(50, 450), y(50, 530), dir(0, 179), quality(10, 63);
  Print p;
  for (int i = 0; i < count; ++i) p.minutiae.push_back({x(rng), y(rng), quality(rng), dir(rng)});
  p.integrals.push_back({250, 290, rqf::kVuntaCore, dir(rng)});
  return p;
}

// The same print moved by (dx, dy), each minutia jittered by up to 3
// pixels, every tenth dropped.
inline Print Impression(const Print& from, std::mt19937& rng, int dx, int dy) {
  std::uniform_int_distribution<int> jitter(-3, 3);
  Print p;
  for (std::size_t i = 0; i < from.minutiae.size(); ++i) {
    if (i % 10 == 9) continue;
    EngineMinutia m = from.minutiae[i];
    m.x += dx + jitter(rng);
    m.y += dy + jitter(rng);
    p.minutiae.push_back(m);
  }
  for (EngineIntegral s : from.integrals) {
    s.x += dx;
    s.y += dy;
    p.integrals.push_back(s);
  }
  return p;
}

inline std::vector<std::uint8_t> Template(const Print& p, int flavor, bool probe,
                                          const rqf::EnvelopeFacts& facts = {}) {
  const VuntaFixture v(p.minutiae, p.integrals, 64, 76);
  return Convert(v.view(), facts, flavor, probe, flavor == rqf::kPalmFlavor ? 2550 : 250, 512, 608).bytes;
}

// A copy at a 16-byte aligned address, as a caller's buffer would be.
struct Aligned {
  explicit Aligned(const std::vector<std::uint8_t>& bytes) : storage(bytes.size() + 16) {
    const auto at = reinterpret_cast<std::uintptr_t>(storage.data());
    data = storage.data() + (16 - at % 16) % 16;
    std::copy(bytes.begin(), bytes.end(), data);
  }
  std::vector<std::uint8_t> storage;
  std::uint8_t* data;
};

}  // namespace rqftest
