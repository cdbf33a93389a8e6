// CRqFMatcher: dispatch and result codes, template checks, the angle
// sample choice, the kernels on converted random prints (genuine above
// impostor, variants against their twins), palm regions, and one matcher
// shared by threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "MatcherFixture.h"
#include "rqf/RqFFormat.h"

namespace {

using namespace rqftest;
using RqF_7::RqF_FLAVOR;
using Bytes = std::vector<std::uint8_t>;

struct PrintPair {
  Print a, a2, b;  // a2: a second impression of a; b: another finger
};

PrintPair Prints(unsigned seed, int count = 40) {
  std::mt19937 rng(seed);
  PrintPair p;
  p.a = RandomPrint(rng, count);
  p.a2 = Impression(p.a, rng, 12, -8);
  p.b = RandomPrint(rng, count);
  return p;
}

int Match(RqF_7::CRqFMatcher& m, const Bytes& probe, const Bytes& gallery, int flavor, float& score,
          short rotationLimit = -1, short minutiaLimit = 2550, RqF_7::_tagRqFRegionOfInterest* region = nullptr) {
  const Aligned p(probe), g(gallery);
  return m.MatchTemplates(p.data, g.data, RqF_FLAVOR(flavor), score, rotationLimit, minutiaLimit, region, nullptr);
}

TEST(RqFMatcher, ResultCodesAndDispatch) {
  const PrintPair prints = Prints(1);
  const Bytes probe6 = Template(prints.a, 6, true), gallery = Template(prints.a2, 6, false);
  Bytes notProbe = probe6, probeAsGallery = Template(prints.a2, 6, true), palmProbeGallery = probeAsGallery;
  notProbe[rqf::kVersionAt] = 0;
  palmProbeGallery[rqf::kVersionAt] |= rqf::kVersionPalm;
  RqF_7::_tagRqFRegionOfInterest region{1, 0, 0, 50, 50};
  struct Case {
    const Bytes *probe, *gallery;
    int flavor;
    bool autoSelect;
    unsigned cpu;
    short minutiaLimit;
    int result;
  } cases[] = {
      {&notProbe, &gallery, 6, true, 5, 2550, -205},
      {&notProbe, &gallery, 8, false, 5, 2550, -205},
      {&probe6, &probeAsGallery, 6, true, 5, 2550, -206},
      {&probe6, &palmProbeGallery, 8, true, 5, 2550, -1},  // Prb and Plm: passes the gallery check
      {&probe6, &gallery, 8, true, 5, 2550, -1},
      {&probe6, &gallery, 8, false, 5, 2550, -1},
      {&probe6, &gallery, 13, true, 5, 2550, -1},
      {&probe6, &gallery, 13, false, 5, 2550, -1},
      {&probe6, &gallery, -1, true, 5, 2550, -1},
      {&probe6, &gallery, -1, false, 5, 2550, -1},
      {&probe6, &gallery, 2, true, 0, 2550, -1},  // aligned flavour with neither MMX nor SSE2
      {&probe6, &gallery, 7, true, 5, 2550, -207},
      {&probe6, &gallery, 6, true, 0, 2550, 0},
      {&probe6, &gallery, 6, false, 0, 2550, 0},
  };
  for (const Case& c : cases) {
    OpenMatcher m;
    m.cpuFeatures_ = c.cpu;
    m.SetAutoMatcherSelectionEnabled(c.autoSelect);
    float score = -5.0f;
    const int rc = c.flavor == 7 ? Match(m, *c.probe, *c.gallery, c.flavor, score, -1, c.minutiaLimit, &region)
                                 : Match(m, *c.probe, *c.gallery, c.flavor, score, -1, c.minutiaLimit);
    EXPECT_EQ(rc, c.result) << "flavour " << c.flavor << " auto " << c.autoSelect << " cpu " << c.cpu;
    if (rc != 0) {
      EXPECT_EQ(score, 0.0f) << "flavour " << c.flavor;
    }
  }
  const RqF_FLAVOR requested[] = {RqF_FLAVOR(0), RqF_FLAVOR(2), RqF_FLAVOR(5), RqF_FLAVOR(6), RqF_FLAVOR(7)};
  const int withSse[] = {9, 10, 11, 12, 7}, withMmx[] = {1, 2, 5, 6, 7}, plain[] = {0, 13, 3, 4, 7};
  OpenMatcher m;
  for (int i = 0; i < 5; ++i) {
    m.cpuFeatures_ = 5;
    EXPECT_EQ(m.AutoMatcherSelect(requested[i]), withSse[i]);
    m.cpuFeatures_ = 1;
    EXPECT_EQ(m.AutoMatcherSelect(requested[i]), withMmx[i]);
    m.cpuFeatures_ = 0;
    EXPECT_EQ(m.AutoMatcherSelect(requested[i]), plain[i]);
  }
}

TEST(RqFMatcher, SettingsAndAngleSampleOffset) {
  OpenMatcher m;
  EXPECT_EQ(m.SetMinAngleTolerance(500), 180);
  EXPECT_EQ(m.GetMinAngleTolerance(), 180);
  EXPECT_EQ(m.SetMinAngleTolerance(-5), -5);
  EXPECT_EQ(m.GetMinAngleTolerance(), -5);
  std::uint8_t probe[40] = {}, gallery[40] = {};
  struct Case {
    int probeOffset, galleryOffset, extra, threshold, offset, index;
  } cases[] = {
      {0, 0, 0, 0, 0, 22},       {0, 0, 200, 0, -160, 2}, {0, 0, 179, 0, 179, 44},  {0, 0, -179, 0, -179, 0},
      {0, 0, -540, 0, -180, 0},  {0, 100, 0, 0, -160, 2}, {100, 0, 0, 0, 160, 42},  {0, 100, 0, 1, 0, 22},
      {10, 30, 0, 0, 40, 27},    {179, 0, 0, 0, 2, 22},   {0, 4, 0, 0, 8, 23},      {4, 0, 0, 0, -8, 21},
  };
  for (const Case& c : cases) {
    probe[rqf::kAngleOffsetAt] = std::uint8_t(c.probeOffset);
    gallery[rqf::kAngleOffsetAt] = std::uint8_t(c.galleryOffset);
    m.SetAngleOffsetConfidenceThreshold(std::uint8_t(c.threshold));
    int offset = 999;
    EXPECT_EQ(m.GetAngleSampleOffset(probe, gallery, c.extra, offset), c.index)
        << c.probeOffset << " " << c.galleryOffset << " " << c.extra;
    EXPECT_EQ(offset, c.offset);
  }
}

// Every finger flavour ranks a second impression of a print above other
// prints; scores are reproducible and identical templates score highest.
TEST(RqFMatcher, GenuineAboveImpostorInEveryFingerFlavour) {
  for (int flavor : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12}) {
    for (unsigned seed = 10; seed < 14; ++seed) {
      const PrintPair prints = Prints(seed);
      const Bytes probe = Template(prints.a, flavor, true);
      RqF_7::CRqFMatcher m;
      m.SetAutoMatcherSelectionEnabled(false);
      float genuine = 0, impostor = 0, self = 0, again = 0;
      ASSERT_EQ(Match(m, probe, Template(prints.a2, flavor, false), flavor, genuine), 0);
      ASSERT_EQ(Match(m, probe, Template(prints.b, flavor, false), flavor, impostor), 0);
      ASSERT_EQ(Match(m, probe, Template(prints.a, flavor, false), flavor, self), 0);
      ASSERT_EQ(Match(m, probe, Template(prints.a2, flavor, false), flavor, again), 0);
      EXPECT_GT(genuine, impostor) << "flavour " << flavor << " seed " << seed;
      EXPECT_GE(self, genuine) << "flavour " << flavor << " seed " << seed;
      EXPECT_EQ(genuine, again);
    }
  }
}

TEST(RqFMatcher, TooFewMinutiaeScoreZero) {
  const PrintPair prints = Prints(3);
  Print one;
  one.minutiae = {prints.a.minutiae[0]};
  for (int flavor : {0, 2, 6, 10, 12}) {
    RqF_7::CRqFMatcher m;
    m.SetAutoMatcherSelectionEnabled(false);
    float score = -1;
    ASSERT_EQ(Match(m, Template(prints.a, flavor, true), Template(one, flavor, false), flavor, score), 0);
    EXPECT_EQ(score, 0.0f) << flavor;
    ASSERT_EQ(Match(m, Template(one, flavor, true), Template(prints.a, flavor, false), flavor, score), 0);
    EXPECT_EQ(score, 0.0f) << flavor;
    ASSERT_EQ(Match(m, Template(prints.a, flavor, true), Template(prints.a, flavor, false), flavor, score, -1, 1), 0);
    EXPECT_EQ(score, 0.0f) << flavor;
  }
}

// Direction byte 1 (358 degrees) is written as code 90 and the probe index
// takes that code as 0: the print matches itself exactly as well as the
// same print turned to 0 degrees, in the unturned sample of every layout.
TEST(RqFMatcher, DirectionCode90IsIndexedWithCode0) {
  const PrintPair prints = Prints(11);
  Print at0 = prints.a, at358 = prints.a;
  for (std::size_t i = 0; i < prints.a.minutiae.size(); i += 2) {
    at0.minutiae[i].direction = 0;
    at358.minutiae[i].direction = 1;
  }
  const Bytes written = Template(at358, 0, false);
  int ninety = 0;
  for (std::size_t i = 0; i < at358.minutiae.size(); ++i)
    ninety += (written[rqf::kGalleryHeaderSize + 4 * i + 3] & 0x7F) == 90;
  EXPECT_EQ(ninety, int(at358.minutiae.size() + 1) / 2);
  for (int flavor : {0, 2, 12}) {
    RqF_7::CRqFMatcher m;
    m.SetAutoMatcherSelectionEnabled(false);
    float turned = -1, plain = -1;
    ASSERT_EQ(Match(m, Template(at358, flavor, true), Template(at358, flavor, false), flavor, turned, 0), 0);
    ASSERT_EQ(Match(m, Template(at0, flavor, true), Template(at0, flavor, false), flavor, plain, 0), 0);
    EXPECT_GT(plain, 0.0f) << flavor;
    EXPECT_EQ(turned, plain) << flavor;
  }
}

// Damaged templates are refused with -208 and score 0 before any kernel
// reads them; direction codes 90..127 are read modulo 90.
TEST(RqFMatcher, TemplatesCheckedBeforeUse) {
  const PrintPair prints = Prints(4);
  const int flavor = 12;
  const Bytes probe = Template(prints.a, flavor, true), gallery = Template(prints.a2, flavor, false);
  const int n = rqf::ReadU16(probe.data() + rqf::kMntCountAt);
  const int stride = 796 + 12 * n;
  auto setU16 = [](Bytes& b, int at, unsigned v) { rqf::WriteU16(b.data() + at, v); };
  struct Damage {
    const char* what;
    bool onProbe;
    std::function<void(Bytes&)> apply;
  } damages[] = {
      {"gallery count above the limit", false, [&](Bytes& b) { setU16(b, rqf::kMntCountAt, 251); }},
      {"gallery pad 16", false, [](Bytes& b) { b[rqf::kExtraOffsetAt] = 16; }},
      {"probe count above the limit", true, [&](Bytes& b) { setU16(b, rqf::kMntCountAt, 300); }},
      {"index first past the count", true, [&](Bytes& b) { setU16(b, rqf::kNarrowFirstAt + 20, n); }},
      {"index last past the count in sample 30", true,
       [&](Bytes& b) {
         setU16(b, 30 * stride + rqf::kNarrowFirstAt + 40, 0);
         setU16(b, 30 * stride + rqf::kNarrowLastAt + 40, 0xFFFE);
       }},
      {"sample 44 with another count", true, [&](Bytes& b) { setU16(b, 44 * stride + rqf::kMntCountAt, n - 1); }},
      {"probe pad 200", true, [&](Bytes& b) { b[7 * stride + rqf::kExtraOffsetAt] = 200; }},
  };
  RqF_7::CRqFMatcher m;
  for (const Damage& d : damages) {
    Bytes p = probe, g = gallery;
    d.apply(d.onProbe ? p : g);
    float score = -1;
    EXPECT_EQ(Match(m, p, g, flavor, score), -208) << d.what;
    EXPECT_EQ(score, 0.0f) << d.what;
  }
  // Codes below 38 raised by 90 stay within seven bits and read as before.
  float before = 0, after = 0;
  ASSERT_EQ(Match(m, probe, gallery, flavor, before), 0);
  Bytes raised = gallery;
  const int ng = rqf::ReadU16(gallery.data() + rqf::kMntCountAt);
  int changed = 0;
  for (int k = 0; k < ng; ++k) {
    std::uint8_t& code = raised[rqf::kGalleryHeaderSize + 4 * k + 3];
    if ((code & 0x7F) < 38) code += 90, ++changed;
  }
  ASSERT_GT(changed, 0);
  ASSERT_EQ(Match(m, probe, raised, flavor, after), 0);
  EXPECT_EQ(before, after);
  EXPECT_GT(after, 0.0f);
}

TEST(RqFMatcher, FullRotationFindsATurnedPrint) {
  // The same print with the probe made from a copy turned about its core:
  // the search still finds it, above the impostor.
  const PrintPair prints = Prints(5);
  Print turned = prints.a;
  const double angle = 24.0 * 3.14159265358979 / 180.0;
  for (EngineMinutia& mn : turned.minutiae) {
    const double dx = mn.x - 250, dy = mn.y - 290;
    mn.x = int(250 + dx * std::cos(angle) - dy * std::sin(angle));
    mn.y = int(290 + dx * std::sin(angle) + dy * std::cos(angle));
  }
  for (int sign : {1, -1}) {
    Print t = turned;
    for (EngineMinutia& mn : t.minutiae) mn.direction = ((mn.direction + sign * 12) % 180 + 180) % 180;
    float best = 0, impostor = 0;
    RqF_7::CRqFMatcher m;
    for (int flavor : {3, 12}) {
      float genuine = 0;
      ASSERT_EQ(Match(m, Template(t, flavor, true), Template(prints.a, flavor, false), flavor, genuine), 0);
      ASSERT_EQ(Match(m, Template(t, flavor, true), Template(prints.b, flavor, false), flavor, impostor), 0);
      best = std::max(best, genuine - impostor);
    }
    if (best > 0) return;
  }
  ADD_FAILURE() << "a print turned by 24 degrees is not found in either direction sense";
}

TEST(RqFMatcher, ZeroHalfWidthSearchesTheCentreSampleAlone) {
  // The probe turned by 8 degrees: its best sample is a neighbour of the
  // centre. With no minimum and rotation limit 0 (half-width 0) the score is
  // the centre sample's, as from a probe whose 45 slots all hold it; with
  // limit 8 (half-width 1) the neighbour wins.
  const PrintPair prints = Prints(8);
  Print turned = prints.a;
  const double angle = 8.0 * 3.14159265358979 / 180.0;
  for (EngineMinutia& mn : turned.minutiae) {
    const double dx = mn.x - 250, dy = mn.y - 290;
    mn.x = int(std::lround(250 + dx * std::cos(angle) - dy * std::sin(angle)));
    mn.y = int(std::lround(290 + dx * std::sin(angle) + dy * std::cos(angle)));
    mn.direction = (mn.direction + 176) % 180;
  }
  RqF_7::CRqFMatcher m;
  m.SetAutoMatcherSelectionEnabled(false);
  ASSERT_EQ(m.SetMinAngleTolerance(0), 0);
  for (int flavor : {3, 4, 11, 12}) {
    const Bytes probe = Template(turned, flavor, true), gallery = Template(prints.a, flavor, false);
    const std::size_t stride = probe.size() / rqf::kPreRotatedSamples;
    Bytes centreOnly(probe.size());
    for (std::size_t k = 0; k < rqf::kPreRotatedSamples; ++k)
      std::copy_n(probe.begin() + std::ptrdiff_t(22 * stride), stride, centreOnly.begin() + std::ptrdiff_t(k * stride));
    float centre = -1, zero = -1, one = -1;
    ASSERT_EQ(Match(m, centreOnly, gallery, flavor, centre, 0), 0);
    ASSERT_EQ(Match(m, probe, gallery, flavor, zero, 0), 0);
    ASSERT_EQ(Match(m, probe, gallery, flavor, one, 8), 0);
    EXPECT_EQ(zero, centre) << "flavour " << flavor;
    EXPECT_GT(one, zero) << "flavour " << flavor;
  }
}

// The last-score fields describe the winning rotation of the last
// full-rotation match: total = pair + 3 translation, halved.
TEST(RqFMatcher, InternalScoreModesDescribeTheLastFullRotationMatch) {
  const PrintPair prints = Prints(6);
  RqF_7::CRqFMatcher m;
  float score = 0;
  ASSERT_EQ(Match(m, Template(prints.a, 11, true), Template(prints.a2, 11, false), 11, score), 0);
  int singular = -1, translation = -1, pair = -1;
  EXPECT_EQ(m.GetInternalScoreModes(singular, translation, pair), score);
  EXPECT_EQ(float((pair + 3 * translation) >> 1), score);
  EXPECT_GT(translation, 0);
  // An aligned match leaves them alone.
  float aligned = 0;
  ASSERT_EQ(Match(m, Template(prints.b, 10, true), Template(prints.a2, 10, false), 10, aligned), 0);
  int s2, t2, p2;
  EXPECT_EQ(m.GetInternalScoreModes(s2, t2, p2), score);
  EXPECT_EQ(t2, translation);
}

TEST(RqFMatcher, PalmRegionAndBuffers) {
  std::mt19937 rng(7);
  const Print a = RandomPrint(rng, 120);
  const Print a2 = Impression(a, rng, 6, 4);
  const Print b = RandomPrint(rng, 120);
  const Bytes probe = Template(a, 7, true), gallery = Template(a2, 7, false), other = Template(b, 7, false);
  ASSERT_TRUE(gallery[rqf::kVersionAt] & rqf::kVersionPalm);
  OpenMatcher m;
  float plain = 0, all = 0, off = 0, left = 0, impostor = 0;
  ASSERT_EQ(Match(m, probe, gallery, 7, plain, -1, -1), 0);
  const auto* buffer = m.palmWorkBuffer_;
  ASSERT_NE(buffer, nullptr);
  RqF_7::_tagRqFRegionOfInterest whole{1, 0, 0, 100, 100}, disabled{0, 0, 0, 10, 10}, half{1, 0, 0, 40, 100};
  ASSERT_EQ(Match(m, probe, gallery, 7, all, -1, -1, &whole), 0);
  ASSERT_EQ(Match(m, probe, gallery, 7, off, -1, -1, &disabled), 0);
  ASSERT_EQ(Match(m, probe, gallery, 7, left, -1, -1, &half), 0);
  ASSERT_EQ(Match(m, probe, other, 7, impostor, -1, -1), 0);
  EXPECT_EQ(m.palmWorkBuffer_, buffer);  // reused
  EXPECT_EQ(all, plain);
  EXPECT_EQ(off, plain);
  EXPECT_LT(left, plain);
  EXPECT_GT(plain, impostor);
  // Copies have their own buffers and free them apart.
  {
    OpenMatcher copy(m);
    EXPECT_EQ(copy.palmWorkBuffer_, nullptr);
    float again = 0;
    ASSERT_EQ(Match(copy, probe, gallery, 7, again, -1, -1), 0);
    EXPECT_EQ(again, plain);
    EXPECT_NE(copy.palmWorkBuffer_, buffer);
    OpenMatcher assigned;
    assigned = m;
    EXPECT_EQ(assigned.palmWorkBuffer_, nullptr);
    ASSERT_EQ(Match(assigned, probe, gallery, 7, again, -1, -1), 0);
  }
  float after = 0;
  ASSERT_EQ(Match(m, probe, gallery, 7, after, -1, -1), 0);
  EXPECT_EQ(after, plain);
}

// Finger matches on one matcher from 8 threads give the serial scores.
TEST(RqFMatcher, ThreadsShareOneMatcher) {
  std::vector<Bytes> probes, galleries;
  for (unsigned seed = 20; seed < 24; ++seed) {
    const PrintPair p = Prints(seed);
    probes.push_back(Template(p.a, 12, true));
    galleries.push_back(Template(p.a2, 12, false));
    galleries.push_back(Template(p.b, 12, false));
  }
  RqF_7::CRqFMatcher m;
  std::vector<float> serial;
  for (const Bytes& p : probes)
    for (const Bytes& g : galleries) {
      for (int flavor : {6, 2}) {
        float s = 0;  // 45-sample probes serve both flavours
        EXPECT_EQ(Match(m, p, g, flavor, s), 0);
        serial.push_back(s);
      }
    }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round) {
        std::size_t i = 0;
        for (const Bytes& p : probes)
          for (const Bytes& g : galleries)
            for (int flavor : {6, 2}) {
              float s = 0;
              if (Match(m, p, g, flavor, s) != 0 || s != serial[i]) ++mismatches[t];
              ++i;
            }
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
