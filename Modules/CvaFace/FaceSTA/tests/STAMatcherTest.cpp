// Block search on codes whose errors are known, the linked-region count and
// the grid score.
#include "StaTestSupport.h"
#include "sta/STAMatcher.h"
#include "sta/STATemplates.h"

#include "../src/STATableKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace RD;
using statest::thrownText;

namespace {

// A grid whose cells were all found with the displacement given per cell
// (nominal positions 32 apart).
STAMatchGrid gridOf(int cols, int rows, const std::vector<std::pair<int, int>>& shifts) {
  STAMatchGrid g(cols, rows);
  for (int k = 0; k < cols * rows; ++k) {
    STAMatchCell& c = g.cells[k];
    c.refX = 50 + 32 * (k % cols);
    c.refY = 60 + 32 * (k / cols);
    c.foundX = c.refX + shifts[size_t(k)].first;
    c.foundY = c.refY + shifts[size_t(k)].second;
  }
  return g;
}

// Ternary codes of a W x H face in natural layout, and the probe data the
// matcher reads: aligned and overlapped.
struct CodedProbe {
  int w, h;
  std::vector<uint8_t> natural;
  DVImage<uint8_t> aligned;
};

CodedProbe codedProbe(int w, int h, uint32_t seed) {
  CodedProbe p{w, h, std::vector<uint8_t>(size_t(w * h)), DVImage<uint8_t>(w, h)};
  std::mt19937 rng(seed);
  for (auto& c : p.natural) c = uint8_t(rng() % 3);
  AlignData(p.natural.data(), p.aligned.data(), w, h);
  packOverlapped(p.aligned.data(), w, h);
  return p;
}

// The gallery block of 8 x rows codes sampled every 4 pixels from (x, y).
STAGalleryBlock blockAt(const CodedProbe& p, int x, int y, int rows) {
  DVImage<uint8_t> codes(8, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 8; ++c) codes.at(c, r) = p.natural[size_t((y + 4 * r) * p.w + x + 4 * c)];
  STAGalleryBlock b;
  b.codes = packCodes2(codes);
  b.x = int16_t(x);
  b.y = int16_t(y);
  return b;
}

int bruteError(const CodedProbe& p, const STAGalleryBlock& b, const std::vector<uint8_t>& codes, int x, int y) {
  int e = 0;
  const int rows = b.codes.height();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 8; ++c) e += std::abs(int(codes[size_t(r * 8 + c)]) - int(p.natural[size_t((y + 4 * r) * p.w + x + 4 * c)]));
  return e;
}

}  // namespace

TEST(STAMatchGridTest, ContinuityCases) {
  // Three cells found with one displacement: one region of 3.
  EXPECT_EQ(gridOf(3, 1, {{2, 1}, {2, 1}, {2, 1}}).Continuity(3, 3), 1);
  // Two regions of two cells each.
  EXPECT_EQ(gridOf(4, 1, {{0, 0}, {1, 1}, {20, 0}, {21, 0}}).Continuity(3, 3), 0);
  // Tolerance limits: a difference of exactly spaceX links, one more does not.
  EXPECT_EQ(gridOf(3, 1, {{0, 0}, {3, 0}, {6, 0}}).Continuity(3, 3), 1);
  EXPECT_EQ(gridOf(3, 1, {{0, 0}, {4, 0}, {8, 0}}).Continuity(3, 3), 0);
  EXPECT_EQ(gridOf(3, 1, {{0, 0}, {0, 3}, {0, 7}}).Continuity(0, 4), 1);
  // Diagonal neighbours link.
  EXPECT_EQ(gridOf(3, 3, {{0, 0}, {50, 0}, {-50, 0}, {90, 0}, {0, 0}, {70, 0}, {-90, 0}, {30, 0}, {0, 0}}).Continuity(3, 3), 1);
  // Unfound cells at (0, 0) on a regular grid: their displacements differ by the spacing.
  std::vector<std::pair<int, int>> unfound;
  for (int k = 0; k < 6; ++k) unfound.push_back({-(50 + 32 * (k % 3)), -(60 + 32 * (k / 3))});
  STAMatchGrid g = gridOf(3, 2, unfound);
  EXPECT_EQ(g.Continuity(3, 3), 0);
  for (int k = 0; k < 6; ++k)
    for (int d = 0; d < 8; ++d) EXPECT_EQ(g.links[k].link[d], 0);
  EXPECT_EQ(thrownText([&] { g.Continuity(-1, 3); }), "Invalid spaceX in STAMatchGrid::Continuity ()\n");
  EXPECT_EQ(thrownText([&] { g.Continuity(3, -1); }), "Invalid spaceY in STAMatchGrid::Continuity ()\n");
}

TEST(STAMatchGridTest, LabelsSizesAndLinkOrder) {
  STAMatchGrid g = gridOf(3, 2, {{0, 0}, {0, 0}, {40, 0}, {0, 0}, {80, 0}, {40, 0}});
  EXPECT_EQ(g.Continuity(3, 3), 1);  // cells 0, 1, 3
  EXPECT_EQ(g.links[0].label, 0);
  EXPECT_EQ(g.links[0].size, 3);
  EXPECT_EQ(g.links[3].label, 0);
  EXPECT_EQ(g.links[2].label, 2);
  EXPECT_EQ(g.links[2].size, 2);  // cells 2 and 5
  EXPECT_EQ(g.links[4].size, 1);
  // Cell 0: right (1) and down (3) set; cell 4 links nowhere.
  EXPECT_EQ(std::vector<uint8_t>(g.links[0].link, g.links[0].link + 8), (std::vector<uint8_t>{0, 1, 0, 1, 0, 0, 0, 0}));
  // Cell 1 (middle top): left and down-left.
  EXPECT_EQ(std::vector<uint8_t>(g.links[1].link, g.links[1].link + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(STAMatchGridTest, StackGrowsBeyondThreeThousandPendingCells) {
  // 60 x 60 cells in one region push far more than 3,000 pending entries.
  const int n = 60;
  STAMatchGrid g = gridOf(n, n, std::vector<std::pair<int, int>>(size_t(n * n), {1, 1}));
  EXPECT_EQ(g.Continuity(0, 0), n * n - 2);
  EXPECT_EQ(g.links[0].size, n * n);
}

TEST(STAMatchGridTest, ExtraGridsAddTheirLinksAndTheScore) {
  STAMatchGrid nominal = gridOf(3, 1, {{0, 0}, {10, 0}, {20, 0}});
  std::vector<STAMatchGrid> extras{gridOf(3, 1, {{5, 5}, {5, 5}, {5, 5}})};
  EXPECT_EQ(nominal.Continuity(3, 3), 0);
  EXPECT_EQ(nominal.Continuity(3, 3, extras), 1);
  std::vector<STAMatchGrid> wrong{STAMatchGrid(2, 1)};
  EXPECT_NE(thrownText([&] { nominal.Continuity(3, 3, wrong); }), "(nothing thrown)");

  EXPECT_FLOAT_EQ(STAMatchGrid::combine(10, 14, 17), 13.0f);
  EXPECT_FLOAT_EQ(STAMatchGrid::combine(10, 14, 18), 10.0f + 2.0f + 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(STAMatchGrid::combine(0, 0, 0), 0.0f);
  // Displacements 0, 4, 8: linked at tolerance 4 (d) and 5 (e), not at 3 (c).
  STAMatchGrid spread = gridOf(3, 1, {{0, 0}, {4, 0}, {8, 0}});
  EXPECT_FLOAT_EQ(spread.score(3, 3), STAMatchGrid::combine(0, 1, 1));
  // The grid keeps the links of the last tolerance.
  EXPECT_EQ(spread.links[0].size, 3);
}

// The score against its definition, Continuity at +0, +1, +2 with the
// extra grids, on seeded displacements about the tolerances: the same value,
// and every grid left with the same links and labels.
TEST(STAMatchGridTest, ScoreEqualsThreeContinuities) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 40; ++trial) {
    const int cols = 2 + int(rng() % 6), rows = 1 + int(rng() % 5), space = int(rng() % 4);
    const auto randomGrid = [&] {
      std::vector<std::pair<int, int>> shifts;
      for (int k = 0; k < cols * rows; ++k) shifts.emplace_back(int(rng() % 9) - 4, int(rng() % 9) - 4);
      return gridOf(cols, rows, shifts);
    };
    STAMatchGrid nominal = randomGrid();
    std::vector<STAMatchGrid> extras;
    for (int e = int(rng() % 3); e > 0; --e) extras.push_back(randomGrid());
    STAMatchGrid wantNominal = nominal;
    std::vector<STAMatchGrid> wantExtras = extras;
    const int c = wantNominal.Continuity(space, space, wantExtras);
    const int d = wantNominal.Continuity(space + 1, space + 1, wantExtras);
    const int e = wantNominal.Continuity(space + 2, space + 2, wantExtras);
    EXPECT_EQ(nominal.score(space, space, extras), STAMatchGrid::combine(c, d, e)) << trial;
    const auto sameLinks = [](const STAMatchGrid& a, const STAMatchGrid& b) {
      for (int k = 0; k < a.links.size(); ++k)
        if (!std::equal(a.links[k].link, a.links[k].link + 8, b.links[k].link) || a.links[k].label != b.links[k].label ||
            a.links[k].size != b.links[k].size)
          return false;
      return true;
    };
    EXPECT_TRUE(sameLinks(nominal, wantNominal)) << trial;
    for (size_t g = 0; g < extras.size(); ++g)
      for (int k = 0; k < extras[g].links.size(); ++k)
        EXPECT_TRUE(std::equal(extras[g].links[k].link, extras[g].links[k].link + 8, wantExtras[g].links[k].link))
            << trial << " extra " << g << " cell " << k;
  }
  STAMatchGrid nominal = gridOf(3, 1, {{0, 0}, {10, 0}, {20, 0}});
  std::vector<STAMatchGrid> wrong{STAMatchGrid(2, 1)};
  EXPECT_EQ(thrownText([&] { nominal.score(3, 3, wrong); }),
            "Match grid 2x1 combined with 3x1 in STAMatchGrid::Continuity ()\n");
  EXPECT_EQ(thrownText([&] { nominal.score(-1, 3); }), "Invalid spaceX in STAMatchGrid::Continuity ()\n");
}

TEST(STALocalMatchTest, ErrorsAtEveryPositionEqualTheCodeDifferences) {
  const CodedProbe p = codedProbe(96, 88, 21);
  const STABlockMatcherCore15bitLUT core(96, 8);
  const STAGalleryBlock b = blockAt(p, 17, 9, 8);
  std::vector<uint8_t> codes;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) codes.push_back(p.natural[size_t((9 + 4 * r) * 96 + 17 + 4 * c)]);
  int wrong = 0, tried = 0;
  for (int y = 0; y + 32 <= 88; ++y)
    for (int x = 0; x + 32 <= 96; ++x, ++tried) {
      const STALocalResult r = LocalMatch(core, b.codes.data(), p.aligned, x, y, x + 1, y + 1);
      wrong += r.x != x || r.y != y || r.error != bruteError(p, b, codes, x, y);
    }
  EXPECT_EQ(wrong, 0) << tried << " positions";
  // Windows whose coarse lattice holds the true position.
  for (auto [x0, y0] : {std::pair{5, 1}, {1, 1}, {13, 5}}) {
    const STALocalResult r = LocalMatch(core, b.codes.data(), p.aligned, x0, y0, x0 + 24, y0 + 24);
    EXPECT_EQ(r.x, 17);
    EXPECT_EQ(r.y, 9);
    EXPECT_EQ(r.error, 0);
  }
  // A window clipped to 7 wide tries x = 4 at its own address.
  const STAGalleryBlock left = blockAt(p, 4, 8, 8);
  const STALocalResult r = LocalMatch(core, left.codes.data(), p.aligned, 0, 0, 7, 24);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 8);
  EXPECT_EQ(r.error, 0);
  const STALocalResult none = LocalMatch(core, b.codes.data(), p.aligned, 10, 10, 10, 30);
  EXPECT_EQ(none.x, -1);
  EXPECT_EQ(none.error, INT32_MAX);
  DVImage<uint8_t> odd(94, 88);
  EXPECT_EQ(thrownText([&] { LocalMatch(core, b.codes.data(), odd, 0, 0, 4, 4); }), "w not divisible by 4 in LocalMatch()\n");
  DVImage<uint8_t> oddH(96, 86);
  EXPECT_EQ(thrownText([&] { LocalMatch(core, b.codes.data(), oddH, 0, 0, 4, 4); }), "h not divisible by 4 in LocalMatch()\n");
}

TEST(STAMatcherTest, SearchFindsShiftedBlocksAndRefusesAmbiguousOnes) {
  const CodedProbe p = codedProbe(200, 200, 23);
  STAMatcher m;
  m.createCore(8, 8, 200);
  STAGalleryBlock b = blockAt(p, 90, 70, 8);
  b.x = 82;  // nominal position 8 left, 4 up of where it lies
  b.y = 66;
  STALocalResult r = m.searchBlock(b, p.aligned, 24, 24);
  EXPECT_EQ(r.x, 90);
  EXPECT_EQ(r.y, 70);
  EXPECT_EQ(r.error, 0);
  // Near the border the windows are clipped; the block at (1, 2) is still found.
  STAGalleryBlock corner = blockAt(p, 1, 2, 8);
  r = m.searchBlock(corner, p.aligned, 24, 24);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 2);
  // Uniform codes: every window ties, the position is given up.
  CodedProbe flat{200, 200, std::vector<uint8_t>(200 * 200, 1), DVImage<uint8_t>(200, 200)};
  AlignData(flat.natural.data(), flat.aligned.data(), 200, 200);
  packOverlapped(flat.aligned.data(), 200, 200);
  r = m.searchBlock(blockAt(flat, 90, 70, 8), flat.aligned, 24, 24);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.error, 0);
}

namespace {

// searchBlock by its definition: LocalMatch through the core's virtual
// error in each of the 16 windows, and the tie rule.
STALocalResult plainSearch(const STABlockMatcherCore& core, const STAGalleryBlock& b, const DVImage<uint8_t>& probe) {
  const int xLimit = probe.width() - 32, yLimit = probe.height() - 4 * b.codes.height();
  STALocalResult best;
  int errors[16];
  for (int k = 0; k < 16; ++k) {
    const int left = b.x - 48 + 24 * (k % 4), top = b.y - 48 + 24 * (k / 4);
    const STALocalResult r = LocalMatch(core, b.codes.data(), probe, std::max(0, left), std::max(0, top),
                                        std::min(left + 24, xLimit), std::min(top + 24, yLimit));
    errors[k] = r.error;
    if (r.error < best.error) best = r;
  }
  if (std::count(errors, errors + 16, best.error) >= 3) best.x = best.y = 0;
  return best;
}

// Codes repeating every `period` pixels each way (0: not repeating), so
// that positions and windows tie.
CodedProbe periodicProbe(int w, int h, int period, uint32_t seed) {
  CodedProbe p = codedProbe(w, h, seed);
  if (period > 0)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.natural[size_t(y * w + x)] = p.natural[size_t((y % period) * w + x % period)];
  AlignData(p.natural.data(), p.aligned.data(), w, h);
  packOverlapped(p.aligned.data(), w, h);
  return p;
}

}  // namespace

namespace {

[[gnu::target("avx2")]] void thirtyTwoErrors(const uint8_t* block, const uint8_t* at, int rows, int stride,
                                             uint8_t* out) {
  const __m256i e = stakernels::errorsAtThirtyTwo(STABlockMatcherCore15bitLUT::table().data(), rows, stride, block, at);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), e);
}

}  // namespace

// The vector kernels' errors at consecutive references against the core's
// scalar error at each, for every row count they take.
TEST(STAMatcherTest, TableKernelsEqualTheCoreErrorAtEachReference) {
  const int w = 96, h = 88;
  const CodedProbe p = codedProbe(w, h, 61);
  const uint8_t* table = STABlockMatcherCore15bitLUT::table().data();
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (int rows = 1; rows <= 8; ++rows) {
    const STABlockMatcherCore15bitLUT core(w, rows);
    std::mt19937 rng(static_cast<uint32_t>(rows));
    uint8_t block[16];
    for (uint8_t& b : block) b = uint8_t(rng());
    alignas(16) uint8_t repeated[8 * 32], pairs[7 * 32];
    core.prepareRepeated(block, repeated);
    core.prepareRowPairs(block, pairs);
    int wrong16 = 0, wrong8 = 0, wrong32 = 0;
    for (int start : {0, 5, 37, 2 * w + 11, 30 * w + 50}) {
      const uint8_t* at = p.aligned.data() + start;
      alignas(16) uint8_t sixteen[16], eight[16], thirtyTwo[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(sixteen), stakernels::errorsAtSixteen(table, rows, w, repeated, at));
      _mm_store_si128(reinterpret_cast<__m128i*>(eight), stakernels::errorsAtEight(table, rows, w, pairs, at));
      if (avx2) thirtyTwoErrors(block, at, rows, w, thirtyTwo);
      for (int i = 0; i < 32; ++i) {
        const int32_t want = core.error(block, at + i);
        if (i < 16) wrong16 += sixteen[i] != want;
        if (i < 8 && rows % 2 == 0) wrong8 += eight[i] != want;
        if (avx2) wrong32 += thirtyTwo[i] != want;
      }
    }
    EXPECT_EQ(wrong16, 0) << rows << " rows";
    EXPECT_EQ(wrong8, 0) << rows << " rows";
    EXPECT_EQ(wrong32, 0) << rows << " rows";
  }
  if (!avx2) GTEST_SKIP() << "no AVX2 here: the 32-reference kernel was not tried";
}

TEST(STAMatcherTest, ColumnsOfTransposesTheProbeCodes) {
  for (auto [w, h] : {std::pair{24, 16}, {20, 12}, {36, 28}, {4, 4}}) {
    const CodedProbe p = codedProbe(w, h, 50u + uint32_t(w));
    std::vector<uint8_t> columns(size_t(w * h) + 16, 0xAB);
    STABlockMatcherCore15bitLUT::columnsOf(p.aligned.data(), w, h, columns.data());
    int wrong = 0;
    for (int t = 0; t < h; ++t)
      for (int c = 0; c < w; ++c) wrong += columns[size_t(c * h + t)] != p.aligned.at(c, t);
    EXPECT_EQ(wrong, 0) << w << " x " << h;
    EXPECT_EQ(std::count(columns.end() - 16, columns.end(), 0), 16) << w << " x " << h;
  }
}

// Probe sides that are not multiples of 8, with and without the probe by columns.
TEST(STAMatcherTest, SearchEqualsItsDefinitionInsideAndAtTheBorders) {
  const int w = 204, h = 172;
  for (int rows : {8, 6}) {
    STAMatcher m;
    m.createCore(8, rows, w);
    for (int period : {0, 8, 24, 12}) {
      const CodedProbe p = periodicProbe(w, h, period, 40u + uint32_t(period));
      std::vector<uint8_t> columns(size_t(w * h) + 16);
      STABlockMatcherCore15bitLUT::columnsOf(p.aligned.data(), w, h, columns.data());
      int differ = 0, differByColumns = 0, searched = 0;
      for (int y = 0; y + 4 * (rows - 1) < h; y += 5)
        for (int x = 0; x + 28 < w; x += 7, ++searched) {
          STAGalleryBlock b = blockAt(p, x, y, rows);
          b.x = int16_t(std::max(0, x - 3 * (searched % 5)));  // nominal positions off the true ones
          b.y = int16_t(std::max(0, y - 2 * (searched % 7)));
          const STALocalResult want = plainSearch(*m.core(), b, p.aligned);
          const STALocalResult got = m.searchBlock(b, p.aligned, 24, 24);
          const STALocalResult byColumns = m.searchBlock(b, p.aligned, 24, 24, columns.data());
          differ += got.x != want.x || got.y != want.y || got.error != want.error;
          differByColumns += byColumns.x != want.x || byColumns.y != want.y || byColumns.error != want.error;
        }
      EXPECT_EQ(differ, 0) << rows << " rows, period " << period << ", " << searched << " blocks";
      EXPECT_EQ(differByColumns, 0) << rows << " rows, period " << period << ", " << searched << " blocks";
    }
  }
}

namespace {

// A gallery grid of configuration A cut from the probe codes with the whole
// face moved by (4, -4); block 7 excluded.
STASingleGridGalleryTemplate movedGallery(const STAConfig& a, const CodedProbe& p) {
  STASingleGridGalleryTemplate gallery;
  gallery.cols = a.grid.cols();
  gallery.rows = a.grid.rows();
  for (int k = 0; k < a.grid.size(); ++k) {
    const STAGridCell& cell = a.grid[k];
    STAGalleryBlock b = blockAt(p, cell.x + 4, cell.y - 4, 8);
    b.x = int16_t(cell.x);
    b.y = int16_t(cell.y);
    if (k == 7) {
      b.excluded = 1;
      b.codes = DVImage<uint8_t>();
    }
    gallery.blocks.push_back(std::move(b));
  }
  return gallery;
}

STASingleGridProbeTemplate probeOf(const CodedProbe& p) {
  STASingleGridProbeTemplate probe;
  probe.scales.resize(3);
  for (auto& s : probe.scales) s.codes = p.aligned;
  return probe;
}

}  // namespace

TEST(STAMatcherTest, MatchGridOnSyntheticTemplates) {
  STAConfigList engine;
  const STAConfig& a = engine.config(0);
  const CodedProbe p = codedProbe(524, 592, 29);
  const STASingleGridGalleryTemplate gallery = movedGallery(a, p);
  const STASingleGridProbeTemplate probe = probeOf(p);
  STAMatchGrid out;
  const float score = a.matcher->matchGrid(gallery, probe, a, &out, 0);
  // Every block but the excluded one joins one region.
  EXPECT_FLOAT_EQ(score, float(a.grid.size() - 1 - 2));
  EXPECT_EQ(out.cells.at(7, 0).foundX, 0);
  EXPECT_EQ(out.cells.at(7, 0).error, INT32_MAX);
  EXPECT_EQ(out.cells.at(0, 0).foundX, a.grid.at(0, 0).x + 4);
  EXPECT_EQ(out.cells.at(0, 0).foundY, a.grid.at(0, 0).y - 4);
  EXPECT_EQ(out.cells.at(0, 0).blockWidth, 32);
  EXPECT_EQ(out.cells.at(0, 0).error, 0);
  // A threshold above the nominal score returns it without the other scales.
  EXPECT_FLOAT_EQ(a.matcher->matchGrid(gallery, probe, a, nullptr, 1000), score);

  // Probe codes of another width would be read with the wrong stride.
  STASingleGridProbeTemplate narrow;
  narrow.scales.resize(1);
  narrow.scales[0].codes = DVImage<uint8_t>(324, 592);
  EXPECT_NE(thrownText([&] { a.matcher->matchGrid(gallery, narrow, a, nullptr, 0); }), "(nothing thrown)");

  testing::internal::CaptureStderr();
  EXPECT_EQ(a.matcher->matchGrid(STASingleGridGalleryTemplate(), probe, a, nullptr, 0), 0.0f);
  EXPECT_EQ(a.matcher->matchGrid(gallery, STASingleGridProbeTemplate(), a, nullptr, 0), 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ref empty\ntpl empty\n");
}

TEST(STAMatcherTest, FirstMatchesOnEightThreadsMakeOneCore) {
  // A configuration outside a list has no core until its first match.
  STAConfig a;
  ASSERT_EQ(a.matcher->core(), nullptr);
  const CodedProbe p = codedProbe(524, 592, 31);
  const STASingleGridGalleryTemplate gallery = movedGallery(a, p);
  const STASingleGridProbeTemplate probe = probeOf(p);
  std::vector<float> scores(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { scores[t] = a.matcher->matchGrid(gallery, probe, a, nullptr, 0); });
  for (auto& th : threads) th.join();
  for (float s : scores) EXPECT_EQ(s, float(a.grid.size() - 3));
  EXPECT_EQ(a.matcher->coreStride(), 524);
}
