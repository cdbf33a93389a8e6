// Mutated probes and galleries of every flavour through MatchTemplates: any
// result code, no fault (run under the sanitizer build). Buffers are sized
// by the mutated headers, as a caller's would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "MatcherFixture.h"
#include "rqf/RqFFormat.h"

namespace {

using namespace rqftest;
using Bytes = std::vector<std::uint8_t>;

// Room for what the header states: every sample of a probe, or the gallery
// with its largest pad and the extra record.
std::size_t StatedSize(const Bytes& t, bool probeLayout, int samples) {
  const int n = rqf::ReadU16(t.data() + rqf::kMntCountAt);
  if (probeLayout) return std::size_t(samples) * std::size_t(796 + 12 * n) + 16;
  return std::size_t(rqf::kGalleryHeaderSize + 12 * n + 8 + 16);
}

Bytes Mutate(const Bytes& from, std::mt19937& rng, bool probeLayout, int samples, int limit) {
  Bytes t = from;
  std::uniform_int_distribution<int> kind(0, 5), byte(0, 255);
  const int changes = 1 + int(rng() % 4);
  for (int c = 0; c < changes; ++c) {
    switch (kind(rng)) {
      case 0:  // a minutia count around the limit, in one sample
        rqf::WriteU16(t.data() + rqf::kMntCountAt, unsigned(rng() % unsigned(limit + 4)));
        break;
      case 1:  // pad byte
        t[rqf::kExtraOffsetAt] = std::uint8_t(byte(rng));
        break;
      case 2:  // header bytes (version, tolerance, offset, core, singular points)
        t[std::size_t(rng() % 36)] = std::uint8_t(byte(rng));
        break;
      case 3:  // a direction index entry
        if (probeLayout) rqf::WriteU16(t.data() + rqf::kNarrowFirstAt + 2 * (rng() % 180), unsigned(rng() % 300));
        break;
      default:  // anywhere
        t[std::size_t(rng() % t.size())] = std::uint8_t(byte(rng));
        break;
    }
  }
  t.resize(std::max(t.size(), StatedSize(t, probeLayout, samples)), 0);
  return t;
}

TEST(RqFMatcherFuzz, MutatedTemplatesOfEveryFlavour) {
  const int iterations = std::getenv("RQF_MATCH_FUZZ") ? std::atoi(std::getenv("RQF_MATCH_FUZZ")) : 40;
  std::mt19937 rng(81);
  RqF_7::_tagRqFRegionOfInterest region{1, 10, 10, 90, 90};
  for (int flavor = 0; flavor <= 12; ++flavor) {
    if (flavor == 8) continue;
    int narrow, wide, samples;
    rqf::AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);
    const int limit = rqf::GetMinutiaLimitForFlavor(flavor);
    std::mt19937 prints{unsigned(flavor)};
    const Print a = RandomPrint(prints, flavor == 7 ? 90 : 40), b = Impression(a, prints, 5, 5);
    const Bytes probe = Template(a, flavor, true), gallery = Template(b, flavor, false);
    const bool palmGallery = flavor == 7;
    RqF_7::CRqFMatcher matcher;
    std::set<int> results;
    for (int i = 0; i < iterations; ++i) {
      const bool onProbe = i % 2 == 0;
      const Bytes p = onProbe ? Mutate(probe, rng, true, samples, limit) : probe;
      const Bytes g = onProbe ? gallery : Mutate(gallery, rng, palmGallery, 1, limit);
      float score = -1;
      const int rc = matcher.MatchTemplates(p.data(), g.data(), RqF_7::RqF_FLAVOR(flavor), score, -1,
                                            flavor == 7 ? -1 : 2550, &region, nullptr);
      results.insert(rc);
      if (rc != 0) {
        EXPECT_EQ(score, 0.0f);
      }
      EXPECT_GE(score, 0.0f);
    }
    std::string seen;
    for (int r : results) seen += " " + std::to_string(r);
    std::printf("flavour %d results:%s\n", flavor, seen.c_str());
  }
}

}  // namespace
