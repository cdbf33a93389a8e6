// The card's ten fingers through the converter and the matcher: each plain
// impression (probe) against every rolled print (gallery), for the
// engines' flavours 2 and 6 and the kernels they run as (10 and 12).
// Full rotation ranks every finger's mate first, and every mate but finger
// 5's above all of the card's impostors: that print is bent (of its 12 mates
// 4 lie outside the probe index's direction window and only 4 of the others
// agree in two or more neighbour bytes), so its mate scores below the card's
// best impostor.
// The aligned flavours read the sample nearest the recorded orientations;
// the card records none, so they read the unturned sample, while most mates
// lie turned by 8 to 40 degrees (best sample). Fingers 2 and 10 (and 7 with
// flavour 2) fall below an impostor there; the test excuses 2, 7 and 10 only
// for that reason: the best sample lies two or more away and scores above
// the row's impostors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CardPairs.h"
#include "FylRqF7Matcher.h"
#include "MatcherFixture.h"
#include "rqf/RqFFormat.h"

namespace {

using rqfcard::Bytes;
using rqfcard::kFingers;

// The aligned kernel's score on each probe sample; returns the best
// sample's index and writes its score and the selected sample's.
int BestAlignedSample(rqftest::OpenMatcher& m, const Bytes& probe, const Bytes& gallery, int flavor, int& selected,
                      float& selectedScore, float& bestScore) {
  int offset = 0;
  selected = m.GetAngleSampleOffset(probe.data(), gallery.data(), 0, offset);
  const std::size_t stride = probe.size() / rqf::kPreRotatedSamples;
  int best = 0;
  bestScore = -1;
  for (int k = 0; k < rqf::kPreRotatedSamples; ++k) {
    const unsigned char* sample = probe.data() + std::size_t(k) * stride;
    const float score = flavor == 10 ? m.MatchStraightSSE(sample, gallery.data(), 0, true, 2550)
                                     : m.MatchStraightMMX(sample, gallery.data(), 0, true, 2550);
    if (k == selected) selectedScore = score;
    if (score > bestScore) bestScore = score, best = k;
  }
  return best;
}

TEST(RqFMatcherCard, EachFingersMateScoresAboveItsImpostors) {
  SKIP_WITHOUT_SAMPLE_DATA(rqfcard::Folder());
  const rqfcard::CardPairs& card = rqfcard::Card();
  ASSERT_TRUE(card.missing.empty()) << card.missing;
  RqF_7::CRqFConverter converter;
  for (int flavor : {10, 12, 2, 6}) {
    std::array<Bytes, kFingers> probes, galleries;
    for (int f : card.fingers) {
      probes[f] = rqfcard::Convert(converter, card.plain[f], flavor, true);
      galleries[f] = rqfcard::Convert(converter, card.rolled[f], flavor, false);
      ASSERT_FALSE(probes[f].empty() || galleries[f].empty()) << "finger " << f + 1 << " flavour " << flavor;
    }
    rqftest::OpenMatcher matcher;
    matcher.SetAutoMatcherSelectionEnabled(false);
    float lowestGenuine = 1e30f, highestImpostor = -1, lowestGenuineBut5 = 1e30f;
    int separated = 0;
    std::printf("flavour %d: rows plain probes, columns rolled galleries (score / 100)\n", flavor);
    const bool fullRotation = flavor == 6 || flavor == 12;
    for (int p : card.fingers) {
      float genuine = 0, rowImpostor = -1;
      for (int g : card.fingers) {
        float score = -1;
        ASSERT_EQ(matcher.MatchTemplates(probes[p].data(), galleries[g].data(), RqF_7::RqF_FLAVOR(flavor), score, -1,
                                         2550, nullptr, nullptr),
                  0);
        std::printf(" %8.2f", score / 100);
        if (g == p) genuine = score;
        else rowImpostor = std::max(rowImpostor, score);
      }
      std::printf("\n");
      separated += genuine > rowImpostor;
      lowestGenuine = std::min(lowestGenuine, genuine);
      if (p != 4) lowestGenuineBut5 = std::min(lowestGenuineBut5, genuine);
      highestImpostor = std::max(highestImpostor, rowImpostor);
      if (fullRotation) {
        EXPECT_GT(genuine, rowImpostor) << "finger " << p + 1 << " flavour " << flavor;
        continue;
      }
      int selected = 0;
      float selectedScore = 0, bestScore = 0;
      const int best = BestAlignedSample(matcher, probes[p], galleries[p], flavor, selected, selectedScore, bestScore);
      ASSERT_EQ(selectedScore, genuine);
      if (p != 1 && p != 6 && p != 9) {
        EXPECT_GT(genuine, rowImpostor) << "finger " << p + 1 << " flavour " << flavor;
        continue;
      }
      // Fingers 2, 7 and 10: the mate lies turned, and on its best sample
      // it scores above the row's impostors.
      std::printf("  finger %d: mate %.2f on the selected sample (%d degrees), %.2f on its best (%d degrees)\n",
                  p + 1, genuine / 100, -176 + 8 * selected, bestScore / 100, -176 + 8 * best);
      EXPECT_GE(std::abs(best - selected), 2) << "finger " << p + 1 << " flavour " << flavor;
      EXPECT_GT(bestScore, rowImpostor) << "finger " << p + 1 << " flavour " << flavor;
    }
    std::printf("flavour %d: %d/%zu separated; lowest genuine %.2f (%.2f without finger 5), highest impostor %.2f\n",
                flavor, separated, card.fingers.size(), lowestGenuine / 100, lowestGenuineBut5 / 100,
                highestImpostor / 100);
    if (fullRotation) {
      EXPECT_GT(lowestGenuineBut5, highestImpostor) << "flavour " << flavor;
    }
  }
}

}  // namespace
