// The card's prints through the generation-5 paths: engine template -> RqF
// -> FG5 (reverse converter) -> RqF again keeps each finger's mate above
// its impostors (flavour 12, plain probes against rolled galleries), and
// Fylgor6_RqF66 turns every envelope into a raw FG5 template of the
// engine's minutiae.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "CardPairs.h"
#include "CardTemplates.h"
#include "FylRqF7Matcher.h"
#include "Fylgor6_RqF66.h"
#include "rqf/Fg5Format.h"

namespace cardfg5 {

using rqfcard::Bytes;
using rqfcard::kFingers;

// Shared by both conversions and the match, which must agree on the flavour for the templates to
// be comparable.
constexpr int kFlavor = 12;

// RqF -> FG5 -> RqF of the same form and flavour.
Bytes ThroughFg5(RqF_7::CRqFConverter& converter, const Bytes& rqf, bool probe) {
  const int n = rqf::ReadU16(rqf.data() + 2);
  // Room for a 20-byte header and 108 bytes for each minutia, with the count taken from bytes 2
  // and 3 of the RqF template.
  Bytes fg5(std::size_t(20 + 108 * n));
  unsigned size = 0;
  RqF_7::CRqFReverseConverter reverse;
  // Either conversion failing yields an empty result, which the caller's assertion turns into a
  // message naming the finger.
  if (reverse.FG5_from_RqF_16Nbrs_16BitNbrIndices(rqf.data(), kFlavor, probe, fg5.data(), &size) != 0) return {};
  // Allocated for the limit of 250 minutiae that is also passed to the converter, then shrunk to
  // the size it reports.
  Bytes out(std::size_t(probe ? RqF_7::GetProbeTemplateSize(kFlavor, 250) : RqF_7::GetGalleryTemplateSize(kFlavor, 250)));
  int outSize = 0;
  if (converter.TemplateFromFG5(fg5.data(), out.data(), &outSize, kFlavor, probe, 250, 0, 0, 0, 0) != 0) return {};
  out.resize(std::size_t(outSize));
  return out;
}

TEST(RqFCardFg5, RoundTripThroughFg5KeepsEachMateAboveItsImpostors) {
  SKIP_WITHOUT_SAMPLE_DATA(rqfcard::Folder());
  const rqfcard::CardPairs& card = rqfcard::Card();
  ASSERT_TRUE(card.missing.empty()) << card.missing;
  RqF_7::CRqFConverter converter;
  std::array<Bytes, kFingers> probes, galleries;
  for (int f : card.fingers) {
    probes[f] = ThroughFg5(converter, rqfcard::Convert(converter, card.plain[f], kFlavor, true), true);
    galleries[f] = ThroughFg5(converter, rqfcard::Convert(converter, card.rolled[f], kFlavor, false), false);
    ASSERT_FALSE(probes[f].empty() || galleries[f].empty()) << "finger " << f + 1;
  }
  RqF_7::CRqFMatcher matcher;
  matcher.SetAutoMatcherSelectionEnabled(false);
  // Starting values lie outside the expected scores, so the first real score replaces them.
  float lowestGenuine = 1e30f, highestImpostor = -1;
  std::printf("flavour 12 through FG5: rows plain probes, columns rolled galleries (score / 100)\n");
  for (int p : card.fingers) {
    float genuine = 0, rowImpostor = -1;
    for (int g : card.fingers) {
      float score = -1;
      ASSERT_EQ(matcher.MatchTemplates(probes[p].data(), galleries[g].data(), RqF_7::RqF_FLAVOR(kFlavor), score, -1,
                                       2550, nullptr, nullptr),
                0);
      std::printf(" %8.2f", score / 100);
      // Probe and gallery of the same finger are the mate; the remaining columns of the row are
      // impostors.
      if (g == p) {
        genuine = score;
      } else {
        rowImpostor = std::max(rowImpostor, score);
      }
    }
    std::printf("\n");
    // An expectation, not an assertion, so the rest of the table is still printed after one finger
    // misses. Each mate is compared with its own row only; the extremes over the whole card are
    // printed but not tested.
    EXPECT_GT(genuine, rowImpostor) << "finger " << p + 1;
    lowestGenuine = std::min(lowestGenuine, genuine);
    highestImpostor = std::max(highestImpostor, rowImpostor);
  }
  std::printf("through FG5: lowest genuine %.2f, highest impostor %.2f\n", lowestGenuine / 100, highestImpostor / 100);
}

TEST(RqFCardFg5, RawFg5HoldsTheEnginesMinutiae) {
  SKIP_WITHOUT_SAMPLE_DATA(rqfcard::Folder());
  const rqfcard::CardPairs& card = rqfcard::Card();
  ASSERT_TRUE(card.missing.empty()) << card.missing;
  // Large enough for 255 minutiae of 60 bytes behind the 20-byte header: 20 + 60 * 255 = 15320.
  ASSERT_EQ(RqF66GetMaxFingerFG5RawSize(), 15328);
  int templates = 0;
  for (int f : card.fingers)
    for (const Bytes* envelope : {&card.rolled[f], &card.plain[f]}) {
      const rqftest::Unpacked u = rqftest::UnpackEnvelope(*envelope);
      ASSERT_EQ(u.result, 0);
      Bytes raw(15328);
      int length = 0;
      ASSERT_EQ(RqF66ConvertFG6ToFG5Raw(envelope->data(), raw.data(), &length), 0) << "finger " << f + 1;
      const int n = u.view.minutiaCount;
      // The reported length covers just the bytes in use, so 100 minutiae give 6020 although the
      // buffer stays at 15328.
      EXPECT_EQ(length, 20 + 60 * n);
      // The count occupies the last two bytes of the header.
      EXPECT_EQ(rqf::ReadI16(&raw[18]), n);
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* e = u.view.minutiae + std::size_t(i) * rqf::kVuntaMinutiaSize;
        const std::uint8_t* r = &raw[std::size_t(20 + 60 * i)];
        // Engine coordinates have 32 bits and raw ones 16, so the expected value is narrowed in
        // the same way. Comparing index by index also shows that the conversion keeps the engine's
        // order.
        ASSERT_EQ(rqf::ReadI16(r), std::int16_t(rqf::ReadI32(e))) << i;
        ASSERT_EQ(rqf::ReadI16(r + 2), std::int16_t(rqf::ReadI32(e + 4))) << i;
      }
      std::printf("finger %d: %d minutiae -> %d bytes\n", f + 1, n, length);
      ++templates;
    }
  // Two impressions per finger: the default three fingers must yield 6 templates.
  EXPECT_EQ(templates, 2 * int(card.fingers.size()));
}

}  // namespace cardfg5
