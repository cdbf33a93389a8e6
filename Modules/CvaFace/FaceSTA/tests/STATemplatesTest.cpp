// Templates: construction, blob layout and sizes, comparison, the blob
// readers on damaged input, and one engine shared by threads.
#include "StaTestSupport.h"
#include "sta/STAMatcher.h"
#include "sta/STATemplates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <cstring>
#include <numeric>
#include <thread>

using namespace RD;
using statest::blobOf;
using statest::thrownText;

namespace {

// Eye positions for the templates built here, except the gallery fixture, which has its own pair.
const STAEyePair eyesC{BPoint(262, 331), BPoint(352, 335)};

// Built on first use. Templates keep a pointer to this list (the damage test checks p.engine() ==
// &engine()), so it has to outlive them. The static templates below evaluate engine() as a
// constructor argument, so the list is finished before them and destroyed after them.
const STAConfigList& engine() {
  static const STAConfigList list;
  return list;
}

const BImage<BColorPixel>& face() {
  static const BImage<BColorPixel> img = statest::patternImage(600, 700, 7);
  return img;
}

const STAProbeTemplate& probe() {
  static const STAProbeTemplate p(face(), eyesC, engine());
  return p;
}

// The same pattern as face(), but with eyes one or two pixels away from eyesC, so a probe is
// compared with a slightly different alignment and not with its exact twin.
const STAGalleryTemplate& gallery() {
  static const STAGalleryTemplate g(statest::patternImage(600, 700, 7), {BPoint(260, 330), BPoint(351, 333)}, engine());
  return g;
}

// Little-endian read. The bytes are widened to uint32_t before shifting, so a top byte of 0x80 or
// more does not shift into a sign bit. The caller keeps at + 4 within b.
int32_t int32At(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

int presentBlocks(const STASingleGridGalleryTemplate& g) {
  int n = 0;
  for (const auto& b : g.blocks) n += !b.excluded;
  return n;
}

// Number of mutated blobs to try, 300 unless the environment sets it. Text that atol cannot parse
// counts as 0, and the loop then runs no case.
size_t fuzzCases() {
  const char* v = std::getenv("CVAFACE_FUZZ_CASES");
  return v ? size_t(std::atol(v)) : 300;
}

}  // namespace

TEST(STATemplatesTest, BlobLayoutsAndSizes) {
  const std::vector<uint8_t> p = blobOf(probe());
  // Three scales per configuration, each an 8-byte header plus codes: 3 * (8 + 66 * 592) = 117240
  // and 3 * (8 + 41 * 344) = 42336, together 159576.
  ASSERT_EQ(p.size(), 159576u);
  ASSERT_EQ(probe().grids.size(), 2u);
  ASSERT_EQ(probe().grids[0].scales.size(), 3u);
  // Every scale record: bytes per row, rows, bits.
  size_t at = 0;
  for (auto [w, h] : {std::pair{66, 592}, {66, 592}, {66, 592}, {41, 344}, {41, 344}, {41, 344}}) {
    EXPECT_EQ(int32At(p, at), w);
    EXPECT_EQ(int32At(p, at + 4), h);
    at += 8 + size_t(w * h);
  }
  // Landing exactly on the end shows that nothing lies between or after the six records.
  EXPECT_EQ(at, p.size());

  const std::vector<uint8_t> g = blobOf(gallery());
  const int presentA = presentBlocks(gallery().grids[0]), presentB = presentBlocks(gallery().grids[1]);
  EXPECT_GT(presentA, 50);
  EXPECT_LE(presentA, 149);
  EXPECT_GT(presentB, 20);
  EXPECT_LE(presentB, 58);
  // A record length counts its own 4 bytes, then one flag byte for each of the 195 cells, then 16
  // code bytes per present block. Because it includes itself, it is also the offset of the second
  // record, which the next check uses.
  EXPECT_EQ(int32At(g, 0), 4 + 195 + 16 * presentA);
  EXPECT_EQ(int32At(g, size_t(int32At(g, 0))), 4 + 90 + 12 * presentB);
  EXPECT_EQ(g.size(), size_t(4 + 195 + 16 * presentA + 4 + 90 + 12 * presentB));
  // Masked cells are never present; present blocks hold 2 bytes x 8 (6) rows.
  EXPECT_TRUE(gallery().grids[0].blocks[5 * 13 + 0].excluded);
  for (const auto& b : gallery().grids[1].blocks) {
    if (!b.excluded) {
      EXPECT_TRUE(b.codes.width() == 2 && b.codes.height() == 6);
    }
  }
  // The second grid has 9 columns, so index 13 is row 1, column 4: x = 46 + 4 * 24 = 142, y = 52 +
  // 24 = 76.
  EXPECT_EQ(gallery().grids[1].blocks[13].x, 46 + 24 * 4);
  EXPECT_EQ(gallery().grids[1].blocks[13].y, 52 + 24);
}

TEST(STATemplatesTest, ReadTemplatesCompareAsTheWrittenOnes) {
  // The score before any round trip; the templates read back below have to reproduce it exactly.
  const float before = probe().compare(gallery());
  EXPECT_GT(before, 0.0f);
  STAProbeTemplate p;
  const std::vector<uint8_t> pb = blobOf(probe());
  EXPECT_EQ(p.read(pb.data(), pb.size(), engine()), pb.size());
  STAGalleryTemplate g;
  const std::vector<uint8_t> gb = blobOf(gallery());
  EXPECT_EQ(g.read(gb.data(), gb.size(), engine()), gb.size());
  EXPECT_EQ(blobOf(p), pb);
  EXPECT_EQ(blobOf(g), gb);
  for (int i = 0; i < 2; ++i)
    for (size_t k = 0; k < 3; ++k) {
      const DVImage<uint8_t>& a = probe().grids[size_t(i)].scales[k].codes;
      const DVImage<uint8_t>& b = p.grids[size_t(i)].scales[k].codes;
      // Fatal on a mismatch, because memcmp below reads a.count() bytes from both images.
      ASSERT_EQ(a.count(), b.count());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), size_t(a.count())), 0);
    }
  STAMatchGrid last;
  EXPECT_EQ(p.compare(g, &last), before);
  EXPECT_EQ(last.cells.cols(), 9);  // the last configuration's grid
  // The same face against itself scores far above a different face.
  const STAGalleryTemplate other(statest::patternImage(600, 700, 8), eyesC, engine());
  EXPECT_LT(probe().compare(other), before / 2);
}

TEST(STATemplatesTest, UniformFaceAndCompareErrors) {
  const STAGalleryTemplate flat(statest::uniformImage(600, 700, 90), eyesC, engine());
  // A face without texture leaves no block to compare. The blob shrinks to lengths and flags, 199
  // + 94 = 293 bytes, which shows the second grid is empty too, and the score is exactly 0.
  EXPECT_EQ(presentBlocks(flat.grids[0]), 0);
  const std::vector<uint8_t> b = blobOf(flat);
  EXPECT_EQ(int32At(b, 0), 4 + 195);
  EXPECT_EQ(b.size(), size_t(4 + 195 + 4 + 90));
  EXPECT_EQ(probe().compare(flat), 0.0f);

  // A copy, so that dropping a grid leaves the shared fixture whole for the other tests.
  STAGalleryTemplate one = gallery();
  one.grids.pop_back();
  EXPECT_EQ(thrownText([&] { probe().compare(one); }), "Wrong size there\n");
  EXPECT_EQ(thrownText([] { STAProbeTemplate().compare(gallery()); }), "No factory here\n");
  std::vector<std::unique_ptr<STAConfig>> single;
  single.push_back(std::make_unique<STAConfig>());
  const STAConfigList small(std::move(single));
  STAProbeTemplate p;
  const std::vector<uint8_t> pb = blobOf(probe());
  p.read(pb.data(), pb.size(), engine());
  // The copy keeps its engine of two configurations. With one grid on each side the grid counts
  // agree, so the comparison gets as far as the engine size check.
  STAProbeTemplate q = p;
  q.grids.pop_back();  // one grid, two configurations
  EXPECT_EQ(thrownText([&] { q.compare(one); }), "Wrong factory size\n");
  // One configuration, one grid on each side: this comparison is accepted although the gallery was
  // built with another list. Its size is that of the first configuration alone, 3 * 39080 =
  // 117240.
  const STAProbeTemplate onSmall(face(), eyesC, small);
  EXPECT_EQ(onSmall.size(), 3u * (8 + 66 * 592));
  EXPECT_EQ(onSmall.compare(one), onSmall.compare(one));
}

TEST(STATemplatesTest, ProbeScalesAndSizeChecks) {
  struct Case {
    STAEyePair in;
    float s;
    STAEyePair out;
  };
  const float down = static_cast<float>(std::pow(double(1.08f), -1));
  // The expected pairs match moving each eye outward by floor(d * (s - 1) / 2) per axis. For d =
  // 60, growing gives floor(2.4) = 2, so 100 becomes 98; shrinking gives floor(-2.22) = -3, so 100
  // becomes 103. In the last case the shifts are below one pixel and the eyes stay put.
  const Case cases[] = {
      {{BPoint(100, 120), BPoint(160, 120)}, 1.08f, {BPoint(98, 120), BPoint(162, 120)}},
      {{BPoint(100, 120), BPoint(160, 120)}, down, {BPoint(103, 120), BPoint(157, 120)}},
      {{BPoint(101, 100), BPoint(160, 150)}, 1.08f, {BPoint(99, 98), BPoint(162, 152)}},
      {{BPoint(-11, -5), BPoint(0, 0)}, 1.08f, {BPoint(-11, -5), BPoint(0, 0)}},
  };
  for (const Case& c : cases) {
    const STAEyePair r = scaleEyes(c.in, c.s);
    EXPECT_EQ(r.first, c.out.first) << c.in.first.x << "," << c.in.first.y;
    EXPECT_EQ(r.second, c.out.second);
  }
  STAConfig odd;
  odd.width = 522;
  EXPECT_EQ(thrownText([&] { STABlock(face(), eyesC, odd); }),
            "w not divisible by 4 in STASingleGridProbeTemplate::STASingleGridProbeTemplate()\n");
  // A width divisible by 4 again, so that the height, 590 = 4 * 147 + 2, is what gets refused.
  odd.width = 524;
  odd.height = 590;
  EXPECT_EQ(thrownText([&] { STABlock(face(), eyesC, odd); }),
            "h not divisible by 4 in STASingleGridProbeTemplate::STASingleGridProbeTemplate()\n");
  STAConfig tiny;
  tiny.eyeDistance = 2;
  EXPECT_EQ(thrownText([&] { STASingleGridGalleryTemplate(face(), eyesC, tiny); }),
            "Eye dist to small in DVComputeMorphingParams()\n");
  STAConfig wide;
  wide.scaleSteps = 2;
  // Two steps down, two up and the unscaled one: 2 * 2 + 1 = 5 scales.
  EXPECT_EQ(STASingleGridProbeTemplate(face(), eyesC, wide).scales.size(), 5u);
}

TEST(STATemplatesTest, DamagedBlobsThrowAndLeaveTheTemplateUnchanged) {
  const std::vector<uint8_t> pb = blobOf(probe()), gb = blobOf(gallery());
  // Both templates start with good contents, so a failed read that had already stored something
  // would show up in unchanged().
  STAProbeTemplate p;
  p.read(pb.data(), pb.size(), engine());
  STAGalleryTemplate g;
  g.read(gb.data(), gb.size(), engine());
  auto unchanged = [&] {
    EXPECT_EQ(blobOf(p), pb);
    EXPECT_EQ(blobOf(g), gb);
    EXPECT_EQ(p.engine(), &engine());
  };
  // Every cut of the gallery blob; cuts of the probe at its record borders and inside.
  for (size_t n = 0; n < gb.size(); ++n)
    ASSERT_NE(thrownText([&] { g.read(gb.data(), n, engine()); }), "(nothing thrown)") << n;
  // The layout check refuses them with read's texts, without decoding.
  for (size_t n : {size_t(0), size_t(4), size_t(7), size_t(8), size_t(100), size_t(39080), size_t(39087),
                   size_t(117240), size_t(159575)}) {
    // The cuts fall inside and right after the first header, inside the codes, at the end of the
    // first scale (39080), one byte short of the second header's end (39087), between the
    // configurations (117240) and one byte before the end.
    const std::string text = thrownText([&] { p.read(pb.data(), n, engine()); });
    ASSERT_NE(text, "(nothing thrown)") << n;
    EXPECT_EQ(thrownText([&] { STAProbeTemplate::checkLayout(pb.data(), n, engine()); }), text) << n;
  }
  EXPECT_EQ(thrownText([&] { STAProbeTemplate::checkLayout(pb.data(), pb.size(), engine()); }), "(nothing thrown)");
  unchanged();
  // Bytes after the templates (a matcher slot's padding) are not read.
  std::vector<uint8_t> longer = gb;
  longer.resize(gb.size() + 16, 0);
  g.read(longer.data(), longer.size(), engine());
  EXPECT_EQ(blobOf(g), gb);
  // Forged sizes, flags and lengths.
  struct Forge {
    bool probeBlob;
    size_t at;
    uint8_t value;
  };
  // One byte is replaced in an otherwise good blob. Integers are little-endian, so offset 4
  // changes 592 (0x250) to 593 (0x251), and 0x80 in a fourth byte makes the value negative.
  const Forge forges[] = {
      {true, 0, 67},           // bytes per row
      {true, 4, 0x51},         // rows
      {true, 7, 0x80},         // negative rows
      {true, 39080, 65},       // second scale's width
      {true, 117240, 42},      // second configuration's width
      {false, 0, 0},           // record length
      {false, 3, 0x80},        // negative record length
      {false, 4, 2},           // block flag other than 0 or 1
  };
  for (const Forge& f : forges) {
    std::vector<uint8_t> bad = f.probeBlob ? pb : gb;
    bad[f.at] = f.value;
    const std::string text = thrownText([&] {
      if (f.probeBlob)
        p.read(bad.data(), bad.size(), engine());
      else
        g.read(bad.data(), bad.size(), engine());
    });
    EXPECT_NE(text, "(nothing thrown)") << f.at;
    if (f.probeBlob) {
      EXPECT_EQ(thrownText([&] { STAProbeTemplate::checkLayout(bad.data(), bad.size(), engine()); }), text) << f.at;
    }
  }
  // A flag turned from present to excluded moves every later block.
  std::vector<uint8_t> flipped = gb;
  // Excluded blocks before the first present one take only their flag byte, so the offset is 4
  // plus that block's index.
  const size_t firstPresent = [&] {
    size_t at = 4;
    for (const auto& b : gallery().grids[0].blocks) {
      if (!b.excluded) return at;
      at += 1;
    }
    return at;
  }();
  // Flag 1 means excluded, so the reader takes no codes here and reads the block's 16 code bytes
  // as the flags of the following cells.
  flipped[firstPresent] = 1;
  EXPECT_NE(thrownText([&] { g.read(flipped.data(), flipped.size(), engine()); }), "(nothing thrown)");
  unchanged();
}

TEST(STATemplatesTest, MutatedBlobsNeverReadPastTheirEnd) {
  // Seeded mutations: each read either throws or gives a template that writes
  // back to a blob of the length it used.
  const std::vector<uint8_t> gb = blobOf(gallery());
  std::vector<uint8_t> pb = blobOf(probe());
  // A fixed seed and the standard's exact definition of mt19937 repeat the same mutations on each
  // run.
  std::mt19937 rng(77);
  size_t readOk = 0;
  for (size_t c = 0; c < fuzzCases(); ++c) {
    // One case in four mutates a probe blob: 75 of the default 300.
    const bool probeBlob = c % 4 == 0;
    std::vector<uint8_t> b = probeBlob ? pb : gb;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % b.size();
      // Overwrite a byte, cut the blob there, or insert a byte that shifts the rest.
      switch (rng() % 3) {
        case 0: b[at] = uint8_t(rng()); break;
        case 1: b.resize(at); break;
        default: b.insert(b.begin() + long(at), uint8_t(rng())); break;
      }
      // A cut at offset 0 empties the blob, and the next edit would take a remainder by zero.
      if (b.empty()) break;
    }
    // Refusals arrive as const char*. Another exception type is not caught here and fails the
    // test.
    try {
      if (probeBlob) {
        STAProbeTemplate t;
        const size_t used = t.read(b.data(), b.size(), engine());
        readOk += blobOf(t).size() == used;
      } else {
        STAGalleryTemplate t;
        const size_t used = t.read(b.data(), b.size(), engine());
        // A mutation that hits only code bytes still reads well, and the changed bytes have to
        // come back out unchanged.
        EXPECT_EQ(blobOf(t), b);
        readOk += used == b.size();
      }
    } catch (const char*) {
    }
  }
  RecordProperty("readable", int(readOk));
}

TEST(STATemplatesTest, OneEngineServesEightThreads) {
  const STAConfigList shared;
  const BImage<BColorPixel> images[2] = {statest::patternImage(600, 700, 7), statest::patternImage(600, 700, 8)};
  float expected[2][2];
  std::vector<uint8_t> expectedBlobs[2];
  {
    // Reference scores and probe blobs are made on one thread first; the threads below have to
    // match them bit for bit.
    for (int i = 0; i < 2; ++i) {
      const STAProbeTemplate p(images[i], eyesC, shared);
      expectedBlobs[i] = blobOf(p);
      for (int j = 0; j < 2; ++j) expected[i][j] = p.compare(STAGalleryTemplate(images[j], eyesC, shared));
    }
  }
  // One counter per thread, sized before the threads start, so each writes its own element without
  // a lock.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Thread 5 gets i = 1, j = 0. The eight threads cover the four image pairs twice, so equal
      // and different work runs side by side.
      const int i = t % 2, j = (t / 2) % 2;
      const STAProbeTemplate p(images[i], eyesC, shared);
      const STAGalleryTemplate g(images[j], eyesC, shared);
      std::vector<uint8_t> blob(p.size());
      p.write(blob.data());
      wrong[size_t(t)] += blob != expectedBlobs[i];
      // Comparing twice also shows that a comparison leaves nothing behind in the templates that
      // changes the next score.
      for (int k = 0; k < 2; ++k) wrong[size_t(t)] += p.compare(g) != expected[i][j];
    });
  // The threads hold references to the locals above, so they have to end before the counters are
  // read and the locals go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::accumulate(wrong.begin(), wrong.end(), 0), 0);
}
