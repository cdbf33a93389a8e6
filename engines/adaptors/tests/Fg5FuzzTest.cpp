// Every generation-5, gallery, reverse, log and circle operation and the
// raw FG5 library on mutated inputs held in buffers sized exactly by what
// their headers state (bounded: a few thousand seeded variants): only the
// operations' own result codes. Run under -DSANITIZE=ON for the memory
// checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "CardTemplates.h"
#include "Fg5Builders.h"
#include "FylRqF7.h"
#include "Fylgor6_RqF66.h"
#include "rqf/CircumCircles.h"
#include "rqf/Fg5Conversion.h"
#include "rqf/GalleryOperations.h"
#include "rqf/ReverseConversion.h"
#include "rqf/TemplateLogs.h"

namespace fg5fuzz {

using namespace rqf;
using namespace rqftest;

// The draws come from one generator in sequence, so a seed fixes the whole run and the variant
// number in a failure message is enough to find the input again. Adding, removing or reordering a
// draw changes all the variants after it.
struct Fuzz {
  std::mt19937 rng;
  explicit Fuzz(unsigned seed) : rng(seed) {}
  int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // XOR with 1 to 255 changes the byte on each flip, though two flips on one position can cancel
  // out. Bytes before from stay as they are, which lets a caller keep a header intact.
  void Mutate(Bytes& b, int from, int flips) {
    // With no byte at or after from, the range handed to the distribution would have its upper end
    // below its lower one, which the standard library does not allow.
    if (int(b.size()) <= from) return;
    for (int i = 0; i < flips; ++i) b[std::size_t((*this)(from, int(b.size()) - 1))] ^= std::uint8_t((*this)(1, 255));
  }
};

// Positions and angles run outside an image on purpose, negative ones included. The braced lists
// evaluate from left to right, so the order of the draws is fixed.
Bytes RandomFg5(Fuzz& u, int n) {
  std::vector<Fg5Minutia> m;
  for (int i = 0; i < n; ++i) m.push_back({u(-40, 700), u(-40, 700), u(0, 255), u(-128, 127), u(0, 255)});
  return Fg5Template16({u(-50, 600), u(-50, 600), u(-300, 300), u(0, 255), u(0, 255)}, m);
}

// Resizes a gallery buffer to what its header states.
void SizeGalleryByHeader(Bytes& g) { g.resize(std::size_t(GalleryTemplateBytes(g.data()))); }

// A probe's buffer: every sample the flavour has, each as long as its own
// header states.
void SizeProbeByHeaders(Bytes& p, int samples) {
  // The first sample's count sets the distance between all samples: a count of 10 gives 12 * 10 +
  // 796 = 916 bytes, and sample 2 starts at byte 1832.
  const std::size_t stride = std::size_t(12 * ReadU16(&p[2]) + 796);
  // A lone sample ends after its records and the padding stated in byte 31. With 10 minutiae and 4
  // bytes of padding that is 780 + 120 + 4 = 904 bytes, less than a stride.
  std::size_t need = samples == 1 ? std::size_t(780 + 12 * ReadU16(&p[2]) + p[31]) : samples * stride;
  for (int k = 0; k < samples; ++k) {
    const std::size_t at = std::size_t(k) * stride;
    // A mutated first count can put a later sample past the end of the buffer, so its 32 header
    // bytes must exist, as zeros, before its count and padding are read.
    if (at + 32 > p.size()) p.resize(at + 32, 0);
    // A sample's own count may exceed the first one's and reach beyond its stride. With a stride
    // of 916, sample 1 claiming 200 minutiae and 4 bytes of padding ends at 916 + 780 + 2400 + 4 =
    // 4100, so the furthest end of any sample decides.
    need = std::max(need, at + 780 + 12 * std::size_t(ReadU16(&p[at + 2])) + p[at + 31]);
  }
  // This may also shrink the buffer. It has to end exactly there, since spare bytes would hide a
  // read past the stated size from the memory checks.
  p.resize(need, 0);
}

// Mutated minutia counts above 300 are cut back below it: the searches
// are quadratic in the count, and the suite's time is bounded.
void BoundCounts(Bytes& rqf) {
  // The remainder keeps the count within 0 to 300, so 1000 becomes 97. Counts of up to 300 are
  // left alone, and an offset too near the end is skipped.
  const auto bound = [&](std::size_t at) {
    if (at + 4 <= rqf.size() && ReadU16(&rqf[at + 2]) > 300) WriteU16(&rqf[at + 2], ReadU16(&rqf[at + 2]) % 301);
  };
  // The first count has to be cut before the stride is computed from it, or the loop would look
  // for the later samples in the wrong places.
  bound(0);
  const std::size_t stride = std::size_t(12 * ReadU16(&rqf[2]) + 796);
  for (std::size_t at = stride; at < rqf.size(); at += stride) bound(at);
}

TEST(Fg5Fuzz, ConversionsTrimmingAndLogsGiveOnlyTheirCodes) {
  Fuzz u(82);
  Fg5Work work;
  std::map<std::string, std::map<int, int>> seen;
  const std::filesystem::path log = std::filesystem::temp_directory_path() / ("fg5-fuzz-" + std::to_string(::getpid()));
  for (int variant = 0; variant < 1500; ++variant) {
    // A quarter of the variants have 0 to 3 minutiae, where neighbours are scarce or absent.
    const int n = u(0, 3) == 0 ? u(0, 3) : u(4, 60);
    Bytes fg5 = RandomFg5(u, n);
    // Flips start at byte 0, so the count at byte 18 can change too; the buffer is therefore
    // resized afterwards.
    u.Mutate(fg5, 0, u(0, 6));
    // The buffer holds what the (mutated) count states.
    const int count = ReadI16(&fg5[18]);
    // A negative count leaves just the 20-byte header, 7 gives 20 + 756 = 776 bytes, and anything
    // above 400 gets room for 400 records.
    fg5.resize(std::size_t(20 + 108 * std::clamp(count, 0, 400)), 0);
    // A count above 400 is replaced by 400, which the buffer already holds, or by 5200, for which
    // the next line makes room. The variable count keeps the mutated value, so later uses clamp it
    // again.
    if (count > 400) WriteU16(&fg5[18], unsigned(u(0, 1) ? 400 : 5200));
    if (ReadI16(&fg5[18]) > 400) fg5.resize(20 + 108 * 5200, 0);
    const int flavor = u(-1, 15);
    const bool probe = u(0, 1);
    const int maxMinutiae = std::array{0, 1, 3, 40, 250, 2550, 65535}[std::size_t(u(0, 6))];
    const int limit = GetMinutiaLimitForFlavor(flavor);
    // The number of minutiae a template may keep: a maximum of 0 counts as 250, 1 is raised to 3
    // and 65535 falls to the flavour's limit. The buffer size rests on this, so it must agree with
    // the converter's own clamping.
    const int kept = std::clamp(maxMinutiae == 0 ? 250 : maxMinutiae, 3, limit);
    const int size = probe ? GetProbeTemplateSize(flavor, kept) : GetGalleryTemplateSize(flavor, kept);
    // A flavour without a size still needs a real buffer to be refused with, so a flavour 0
    // probe's size is used.
    Bytes out(std::size_t(size > 0 ? size : GetProbeTemplateSize(0, kept)));
    int outSize = -7;
    const int result = TemplateFromFG5(fg5.data(), {flavor, probe, maxMinutiae, std::int16_t(u(-400, 400)),
                                                    std::uint8_t(u(0, 1) ? 255 : 0), u(-5, 5000), u(-5, 5000)},
                                       work, out.data(), &outSize);
    ++seen["TemplateFromFG5"][result];
    ASSERT_TRUE(result == 0 || result == -1) << variant << ": " << result;
    if (result != 0) continue;
    ASSERT_LE(std::size_t(outSize), out.size());
    // Cut to the length written, so that the later steps cannot read the unused tail of the buffer
    // unnoticed.
    out.resize(std::size_t(outSize));

    // Trimming the working copy form: methods -1..5, any max and offsets.
    Bytes eight(std::size_t(20 + 60 * std::max(0, std::min(count, 400))), 0);
    std::copy_n(fg5.begin(), 20, eight.begin());
    WriteU16(&eight[18], unsigned(std::max(0, std::min(count, 400))));
    // Only the first 12 bytes of each 108-byte record are carried into a 60-byte one; the rest
    // stays zero. Record 2, for instance, moves from byte 236 to byte 140.
    for (std::size_t i = 20, j = 20; i + 60 <= eight.size(); i += 60, j += 108) std::copy_n(fg5.begin() + long(j), 12, eight.begin() + long(i));
    Bytes trimmed(eight.size());
    TrimFG5(eight.data(), trimmed.data(), u(-600, 600), u(-600, 600), u(-5, 300), u(-1, 5), u(0, 1));
    ASSERT_LE(ReadI16(&trimmed[18]), std::max(0, std::min(count, 400)));

    // The made template, mutated, through the gallery operations, the
    // reverse converter and the logs.
    Bytes rqf = out;
    u.Mutate(rqf, 0, u(0, 4));
    // Counts are bounded before the buffer is sized, because both sizing helpers work from them.
    BoundCounts(rqf);
    // The layout is read from the mutated byte, not from what was requested: a flip can turn a
    // gallery into a probe or the reverse, and the buffer must fit what the header now says.
    const bool probeLayout = rqf[0] & 8;
    // More than one sample is assumed only where a probe was made and its size exceeds that of a
    // flavour 0 probe with the same number kept.
    const int samples = probe && (size > 0 && size > GetProbeTemplateSize(0, kept)) ? 45 : 1;
    if (probeLayout) {
      SizeProbeByHeaders(rqf, samples);
    } else {
      SizeGalleryByHeader(rqf);
    }
    const int target = u(-1, 15);
    const int rn = ReadU16(&rqf[2]);
    // The second size, one sample with 16 bytes of padding, keeps the buffer usable when the
    // target flavour has no size of its own.
    Bytes probeOut(std::size_t(std::max(GetProbeTemplateSize(target, rn), 780 + 12 * rn + 16)));
    const int g2p = ConvertGalleryToProbe(rqf.data(), target, probeOut.data(), &outSize);
    ++seen["ConvertGalleryToProbe"][g2p];
    ASSERT_TRUE(g2p == 0 || g2p == -106);
    Bytes trimmedRqf(rqf.size() + 16);
    const int trim = TrimRqFTemplate(rqf.data(), u(-3, 300), trimmedRqf.data(), &outSize);
    ++seen["TrimRqFTemplate"][trim];
    ASSERT_TRUE(trim == 0 || trim == -3);

    int sourceCount = 0;
    const bool asProbe = probeLayout && u(0, 3) != 0;
    // Flavour 2 serves here for any 45-sample probe, whichever flavour made it; everything else is
    // read as flavour 0.
    const int sourceFlavor = asProbe && samples == 45 ? 2 : 0;
    // A mutated sample 22 may claim more minutiae than its sample holds:
    // refused, and only then.
    const bool oversized = sourceFlavor == 2 && ReadU16(&rqf[22 * (12 * std::size_t(ReadU16(&rqf[2])) + 796) + 2]) >
                                                    ReadU16(&rqf[2]);
    if (oversized) {
      EXPECT_THROW(ReverseSourceMinutiae(rqf.data(), sourceFlavor, asProbe, sourceCount), std::invalid_argument);
      ++seen["Reverse"][-1];
    } else {
      // This call supplies the count that sizes the output, and the conversion below must then
      // fill exactly that many records.
      ReverseSourceMinutiae(rqf.data(), sourceFlavor, asProbe, sourceCount);
      Bytes back(std::size_t(20 + 108 * sourceCount));
      std::uint32_t backSize = 0;
      ASSERT_EQ(FG5_from_RqF_16Nbrs_16BitNbrIndices(rqf.data(), sourceFlavor, asProbe, back.data(), &backSize), 0);
      ASSERT_EQ(backSize, back.size());
      ++seen["Reverse"][0];
    }

    if (variant % 10 == 0) {
      const int logResult = probeLayout ? LogProbeTemplateToFile(log.c_str(), rqf.data(), samples == 45 ? u(2, 13) : 0)
                                        : LogGalleryTemplateToFile(log.c_str(), rqf.data());
      ++seen["Log"][logResult];
      ASSERT_TRUE(logResult == 0 || logResult == -1);
    }
  }
  std::filesystem::remove(log);
  for (const auto& [what, codes] : seen) {
    std::string line;
    for (auto [code, times] : codes) line += " " + std::to_string(code) + ":" + std::to_string(times);
    std::printf("%s (code:count):%s\n", what.c_str(), line.c_str());
  }
  // Refused variants skip every later step, so without a floor on successes the test could pass
  // while hardly running the other operations.
  EXPECT_GT(seen["TemplateFromFG5"][0], 500);
}

TEST(Fg5Fuzz, CirclesAndRingDescriptorsOnRandomArguments) {
  Fuzz u(109);
  CircleList list;
  for (int variant = 0; variant < 300; ++variant) {
    const int n = u(0, 24);
    Bytes m(std::size_t(4 * n));
    for (auto& b : m) b = std::uint8_t(u(0, 255));
    const int count = CreateCircumCircles(list, m.data(), n, u(-10, 200), u(-5, 3000), u(-5, 100));
    // The list is reused and may still hold a circle added by the previous variant, so the
    // returned count must match the list's full size.
    ASSERT_EQ(count, int(list.size()));
    int marked = -1;
    const int cells = u(-2, 40), bins = u(-2, 400);
    // Without a bitmap the call only gives the number of bytes needed, which sizes the buffer for
    // the second call.
    const int bytes = BuildMntNbrDescriptor(u(-100, 4200), u(-100, 4200), u(-720, 720), m.data(), n, u(-100, 100000),
                                            cells, bins, nullptr, marked);
    Bytes bitmap(std::size_t(std::max(bytes, 0)));
    // Position, angle and distance are drawn anew while the minutiae, cells and bins stay the
    // same: the byte count must not depend on the redrawn values, or the buffer would not fit.
    ASSERT_EQ(BuildMntNbrDescriptor(u(-100, 4200), u(-100, 4200), u(-720, 720), m.data(), n, u(-100, 100000), cells,
                                    bins, bitmap.empty() ? nullptr : bitmap.data(), marked),
              bytes);
    ASSERT_LE(marked, n);
    ASSERT_EQ(AddCircumCircle(list, u(-5000, 5000), u(-5000, 5000), u(-5000, 5000), u(-5000, 5000), u(-5000, 5000),
                              u(-5000, 5000), 0.0f, u(0, 10000), u(0, 100)) >= -1,
              true);
  }
}

TEST(Fg5Fuzz, RawConversionOfMutatedEnvelopes) {
  Fuzz u(140);
  std::map<int, int> seen;
  for (int variant = 0; variant < 3000; ++variant) {
    const int n = u(0, 5) == 0 ? u(0, 2) : u(3, 80);
    std::vector<PackedMinutia> m;
    for (int i = 0; i < n; ++i) m.push_back({u(0, 1023), u(0, 1023), u(0, 1), u(0, 3), u(0, 255), u(0, 255)});
    EnvelopeParts p;
    p.subVersion = u(0, 3);
    p.integralSection = Bytes(std::size_t(u(0, 30)), 0x33);
    p.minutiaSection = MinutiaSection(m, {10, 10, 1, 2, 8, 8});
    if (p.subVersion < 2)
      for (int i = 0; i < 16 * n; ++i) p.table.push_back(std::uint8_t(u(0, 255)));
    Bytes e = Envelope(p, n);
    // One variant in three can have its header changed from byte 8 on; the others keep the first
    // 29 bytes. Byte 3, which decides below whether a table follows, is never touched.
    u.Mutate(e, variant % 3 == 0 ? 8 : 29, u(1, 8));
    // The CRC at byte 4 covers the 21 bytes 8 to 28. It goes stale only if flips hit that range
    // and this step is skipped, which is possible in about 3000 / 3 / 4 = 250 variants; hence the
    // low floor for -4 at the end.
    if (u(0, 3) != 0) WriteU32(&e[4], std::uint32_t(crc32(0L, &e[8], 21)));  // mostly past the CRC
    // The buffer holds what the headers state.
    const std::uint32_t length = std::uint32_t(ReadI32(&e[8]));
    // A negative length becomes a huge unsigned one and, like any above 122880, leaves the buffer
    // as built instead of asking for gigabytes.
    if (length <= 122880) {
      std::size_t need = 8 + length;
      // Sub-versions below 2 carry 16 table bytes per counted minutia after the stated length, so
      // a count of 10 adds 160 bytes.
      if (e[3] < 2) need += 16 * std::size_t(std::clamp<int>(ReadI16(&e[8 + 11]), 0, 255));
      e.resize(std::max<std::size_t>(need, 29), 0);
    }
    Bytes out(15328);
    int outLen = -7;
    const int result = RqF66ConvertFG6ToFG5Raw(e.data(), out.data(), &outLen);
    ++seen[result];
    ASSERT_TRUE(result == 0 || result == -3 || result == -4) << variant << ": " << result;
    if (result == 0) {
      ASSERT_EQ(outLen, 20 + 60 * ReadI16(&out[18]));
    } else {
      // A refusal must leave the length untouched, which the starting value of -7 makes visible.
      ASSERT_EQ(outLen, -7);
    }
  }
  std::string line;
  for (auto [code, times] : seen) line += " " + std::to_string(code) + ":" + std::to_string(times);
  std::printf("RqF66ConvertFG6ToFG5Raw (code:count):%s\n", line.c_str());
  EXPECT_GT(seen[0], 100);
  EXPECT_GT(seen[-3], 100);
  EXPECT_GT(seen[-4], 30);
}


// The text logs of the card's templates as probes (one and 45 samples) and
// galleries, each in a buffer of exactly its size, with forged counts and
// offsets: a template whose records do not fit its bytes is refused (-1, no
// file); one that fits is logged. Run under -DSANITIZE=ON for the reads.
TEST(Fg5Fuzz, LogsReadOnlyTheBytesTheyAreGiven) {
  SKIP_WITHOUT_SAMPLE_DATA(CardFolder());
  const CardSet& card = Card();
  ASSERT_TRUE(card.missing.empty()) << card.missing;
  RqF_7::CRqFConverter converter;
  struct Seed {
    Bytes bytes;
    int flavor;  // -2: a gallery
  };
  std::vector<Seed> seeds;
  for (const CardTemplate& print : card.prints)
    for (int flavor : {0, 2, 5, -2}) {
      const bool probe = flavor >= 0;
      const int f = probe ? flavor : 0;
      Bytes out(std::size_t(probe ? GetProbeTemplateSize(f, 0) : GetGalleryTemplateSize(f, 0)));
      int size = 0;
      ASSERT_EQ(converter.TemplateFromFG7(print.envelope.data(), out.data(), &size, f, probe, 0, 0, 0), 0);
      out.resize(std::size_t(size));
      seeds.push_back({out, flavor});
    }
  const std::filesystem::path log = std::filesystem::temp_directory_path() / ("rqf-log-fuzz-" + std::to_string(::getpid()));
  const auto logged = [&](const Bytes& b, int flavor) {
    // The old file goes first, so that finding one afterwards proves this call wrote it.
    std::filesystem::remove(log);
    const int r = flavor == -2 ? converter.LogGalleryTemplateToFile(log.c_str(), b.data(), b.size())
                               : converter.LogProbeTemplateToFile(log.c_str(), b.data(), flavor, b.size());
    EXPECT_EQ(std::filesystem::exists(log), r == 0);
    return r;
  };

  // Whole templates log as the forms without a length do; forged ones are refused.
  for (const Seed& seed : seeds) {
    ASSERT_EQ(logged(seed.bytes, seed.flavor), 0);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string own = seed.flavor == -2 ? GalleryTemplateLog(seed.bytes.data()) : "";
    if (seed.flavor != -2) {
      ASSERT_TRUE(ProbeTemplateLog(seed.bytes.data(), seed.flavor, own));
    }
    EXPECT_EQ(text, own);
    const bool gallery = seed.flavor == -2;
    const std::size_t stride = gallery ? seed.bytes.size() : std::size_t(12 * ReadU16(&seed.bytes[2]) + 796);
    const std::size_t last = gallery || seed.flavor == 0 ? 0 : seed.flavor == 5 ? 22 : 44;  // the last sample logged
    // The end of the last logged sample's records and padding. A gallery with 20 minutiae and 12
    // bytes of padding gives 36 + 240 + 12 = 288, so a buffer of 287 bytes cuts into what the
    // header states.
    const std::size_t recordsEnd = last * stride + (gallery ? 36 : 772) + 12 * ReadU16(&seed.bytes[last * stride + 2]) +
                                   seed.bytes[last * stride + 31];
    // Each entry changes a fresh copy so that its headers ask for more than its bytes hold. One
    // more minutia in the first sample needs 12 bytes and also moves the start of each later
    // sample by 12.
    const std::vector<std::function<void(Bytes&)>> forgeries = {
        [&](Bytes& b) { b.resize(recordsEnd - 1); },
        [](Bytes& b) { WriteU16(&b[2], ReadU16(&b[2]) + 1u); },
        [&](Bytes& b) { WriteU16(&b[last * stride + 2], ReadU16(&b[last * stride + 2]) + 3u); },
        [&](Bytes& b) { b[last * stride + 31] = 255; },
        [](Bytes& b) { WriteU16(&b[2], 65535); },
    };
    for (std::size_t k = 0; k < forgeries.size(); ++k) {
      Bytes forged = seed.bytes;
      forgeries[k](forged);
      EXPECT_EQ(logged(forged, seed.flavor), -1) << "forgery " << k << " of flavour " << seed.flavor;
    }
  }

  // Seeded mutations: only 0 or -1.
  Fuzz u(131);
  std::map<int, int> codes;
  for (int variant = 0; variant < 3000; ++variant) {
    const Seed& seed = seeds[std::size_t(u(0, int(seeds.size()) - 1))];
    Bytes b = seed.bytes;
    switch (u(0, 3)) {
      case 0: u.Mutate(b, 0, u(1, 8)); break;
      case 1: b.resize(std::size_t(u(0, int(b.size())))); break;
      case 2: {
        const std::size_t stride = std::size_t(12 * ReadU16(&b[2]) + 796);
        // The index can be one past the last whole sample; the check below then leaves the
        // template unchanged, so some variants stay whole.
        const std::size_t at = seed.flavor == -2 ? 0 : stride * std::size_t(u(0, int(b.size() / stride)));
        if (at + 32 <= b.size()) {
          WriteU16(&b[at + 2], unsigned(std::array{0, 1, 255, 256, 32767, 65535}[std::size_t(u(0, 5))]));
          b[at + 31] = std::uint8_t(u(0, 255));
        }
        break;
      }
      default: b.resize(b.size() + std::size_t(u(1, 40)), std::uint8_t(u(0, 255)));
    }
    // Probes are also logged under flavours they were not made for. The draw cannot give -2, so a
    // probe does not reach the gallery log.
    const int flavor = seed.flavor == -2 ? -2 : std::array{seed.flavor, 13, u(-1, 14)}[std::size_t(u(0, 2))];
    const int r = logged(b, flavor);
    ++codes[r];
    ASSERT_TRUE(r == 0 || r == -1) << variant;
  }
  std::filesystem::remove(log);
  EXPECT_GT(codes[0], 0);
  EXPECT_GT(codes[-1], 0);
}

}  // namespace fg5fuzz
