// Stages 3 and 5 on real prints (the ten-print card's WSQ images, decoded
// here, and the WSQ reference originals) against a numpy structure-tensor
// orientation and a local-variance foreground mask. The prints are read from
// ../shared/data at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Extraction.h"
#include "RealPrints.h"
#include "TestBytes.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/PatternClass.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Stages.h"
#include "platform/testsupport.h"
#include "wsq/Wsq.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;

using test::Grey;
using test::kPrints;
using test::ReadAll;
using test::ReadPgm;
const fs::path kReference = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/block_reference.py";
const fs::path kForegroundModel =
    fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/foreground_model.py";
const fs::path kTilePeriod = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/tile_period.py";

std::vector<std::uint8_t> Dib500(const Grey& g) { return test::GreyDib(g.width, g.height, g.pixels); }

// Counts for one print, or summed over prints. Kept as integers rather than ratios so that adding
// them weighs each block alike: a print with 400 strong blocks moves the total four times as far
// as one with 100. strongWithin is a subset of strong, and intersection of unionCount, so both
// quotients stay within 0 to 1.
struct Measure {
  int strongWithin = 0, strong = 0, intersection = 0, unionCount = 0;
};

// The driver's preparation and analysis of a print, without the later
// stages (they reuse the buffers these tests read): 0 or the first code.
std::int32_t Analyse(const Grey& g, ImageExtractor& ex) {
  const std::vector<std::uint8_t> dib = Dib500(g);
  CropBox box;
  const std::int32_t prepared = ex.PrepareImage(dib.data(), 1024, 1024, box);
  if (prepared != 0) return prepared;
  AnalysisRequest request;
  request.kind = 'F';
  request.fingerPosition = 1;
  // The extractor's height can carry a sign, which the unsigned request field cannot hold, so its
  // magnitude is taken. The request then points at the extractor's own pixels, which means ex has
  // to outlive the use of the request.
  request.width = std::uint16_t(ex.width());
  request.height = std::uint16_t(std::abs(ex.height()));
  request.resolutionA = 500;
  request.resolutionB = 350;
  request.templateSize = 17;
  request.pixels = ex.current();
  // Must come after the width and height are set, as it covers exactly width * height bytes of the
  // same buffer. Casting the first factor makes the whole product 64-bit.
  request.checksum = ImageChecksum(ex.current(), std::int64_t(request.width) * request.height);
  return AnalyseImage(ex.codex(), request, &Codex::Preset(3), 0, 0);
}

// Stages 2 to 5 of a print; 0 or the first code.
std::int32_t Extract(const Grey& g, ImageExtractor& ex) {
  const std::int32_t code = Analyse(g, ex);
  if (code != 0) return code;
  // Analyse reports failure by return value, this stage by throwing StageFailure. Turning the
  // exception into its code lets the tests compare either kind with one number. Other exception
  // types pass through and fail the test.
  try {
    RunForegroundStage(ex.codex());
  } catch (const StageFailure& f) {
    return f.code;
  }
  return 0;
}

// Hands the level 0 image to the Python reference and counts, block by block on level 3, where the
// engine's orientation and region agree with it. Call it straight after Extract: later stages
// reuse the work buffers read here. The file is overwritten for each print, so one directory
// serves them all.
Measure Compare(Codex& codex, const platform::testsupport::TempDir& dir) {
  const Level& l0 = codex.level(0);
  const fs::path raw = dir.path() / "work.raw";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it. The bytes carry no header, so the dimensions go on the command
  // line.
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(codex.FindWorkBuffer(0, WorkKey::WorkImage)), std::streamsize(l0.pixels));
  std::istringstream lines(test::CommandOutput("/usr/bin/python3 " + kReference.string() + " " + raw.string() + " " +
                                               std::to_string(l0.width) + " " + std::to_string(l0.height)));
  const Level& l3 = codex.level(3);
  const std::uint8_t* o = codex.FindWorkBuffer(3, WorkKey::Orientation);
  const std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
  Measure m;
  int rows = 0;
  // One line per level 3 pixel, holding its column and row, the reference ridge angle, its
  // coherence, the local deviation and the mask flag. Rows are counted so that a script that fails
  // or stops early shows up below.
  for (std::string line; std::getline(lines, line); ++rows) {
    std::istringstream f(line);
    int bx = 0, by = 0, mask = 0;
    double ridge = 0, coherence = 0, dev = 0;
    f >> bx >> by >> ridge >> coherence >> dev >> mask;
    // Row-major index into the level 3 buffers: with a width of 40, column 5 of row 2 is 2 * 40 +
    // 5 = 85.
    const int i = by * l3.width + bx;
    const bool ours = region[i] != 0;
    m.intersection += (ours && mask) ? 1 : 0;
    m.unionCount += (ours || mask) ? 1 : 0;
    // Blocks on the outer edge are left out of the orientation count only; they still count for
    // the foreground figures above.
    const bool inner = bx > 0 && by > 0 && bx < l3.width - 1 && by < l3.height - 1;
    // Orientation is judged just where the reference itself is sure of it. The engine's region
    // plays no part in the choice, so a block the engine calls background still counts if the
    // reference finds clear ridges there.
    if (inner && mask && coherence >= 0.5 && dev >= 15.0) {
      ++m.strong;
      // The reference angle is rounded to a whole number first, so 44.6 is compared as 45. A block
      // outside the tolerance stays in strong and lowers the ratio.
      m.strongWithin += AxialDistance(o[i], int(std::lround(ridge))) <= 15 ? 1 : 0;
    }
  }
  // Without this an empty listing would pass as a print with no blocks at all. It is an EXPECT
  // because the fatal ASSERT macros need a function that returns void.
  EXPECT_EQ(rows, l3.pixels);
  return m;
}

// Repeats the size limit in whole-number arithmetic, where the division drops the fraction: a side
// of 1461 gives 511350 / 499 = 1024 and fits, while 1462 gives 511700 / 499 = 1025 and does not.
// One side over the limit is enough.
bool TooLarge(const Grey& g) { return g.width * 350 / 499 > 1024 || g.height * 350 / 499 > 1024; }

TEST(Finger6RealPrints, OrientationAndForeground) {
  SKIP_WITHOUT_SAMPLE_DATA(kPrints);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const test::NamedPrints prints = test::LoadPrints(false);
  // The thresholds at the end were measured over this set, so a missing or additional print has to
  // stop the test rather than shift the averages.
  ASSERT_EQ(prints.size(), 24U);
  platform::testsupport::TempDir dir;
  Measure all;
  for (const auto& [name, grey] : prints) {
    ASSERT_EQ(grey.pixels.size(), std::size_t(grey.width) * grey.height) << name;
    ImageExtractor ex;
    const std::int32_t code = Extract(grey, ex);
    // Oversized prints are still run, because they must fail with this particular code. They add
    // nothing to the totals.
    if (TooLarge(grey)) {
      EXPECT_EQ(code, -212) << name;
      std::printf("%-28s %4dx%-4d -> %d (over 1024 at 350 dpi)\n", name.c_str(), grey.width, grey.height, code);
      continue;
    }
    ASSERT_EQ(code, 0) << name;
    const Measure m = Compare(ex.codex(), dir);
    // A print may have no strong block or no foreground, in which case 0 is printed instead of
    // dividing by zero. The per-print ratios are for reading only; the limits apply to the totals.
    const double agree = m.strong ? double(m.strongWithin) / m.strong : 0.0;
    const double iou = m.unionCount ? double(m.intersection) / m.unionCount : 0.0;
    std::printf("%-28s %4dx%-4d orientation %4d/%-4d = %.3f  foreground IoU %.3f\n", name.c_str(), grey.width,
                grey.height, m.strongWithin, m.strong, agree, iou);
    all.strong += m.strong;
    all.strongWithin += m.strongWithin;
    all.intersection += m.intersection;
    all.unionCount += m.unionCount;
  }
  // Guards both divisions that follow: a strong block needs the mask set, and a set mask also
  // raises unionCount, so a positive strong means a positive union.
  ASSERT_GT(all.strong, 0);
  std::printf("all: orientation %d/%d = %.3f  foreground IoU %.3f\n", all.strongWithin, all.strong,
              double(all.strongWithin) / all.strong, double(all.intersection) / all.unionCount);
  // Measured: 0.915 of the strong blocks within 15 degrees; foreground IoU
  // 0.677 over all prints (the variance mask also takes smudges and the
  // white gaps between fingers that it closes over).
  EXPECT_GE(double(all.strongWithin) / all.strong, 0.90);
  EXPECT_GE(double(all.intersection) / all.unionCount, 0.65);
}

// Stages 4 and 5 on two card prints whose region differs most from the
// variance mask, against foreground_model.py, which recomputes stage 3's
// reduced strength, the cleaned strength from the raw strength and the
// region from the orientation and cleaned strength: all must agree pixel for
// pixel.
TEST(Finger6RealPrints, ForegroundFollowsItsRules) {
  SKIP_WITHOUT_SAMPLE_DATA(kPrints);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const fs::path card = kPrints / "nist_an2k_samples/tpcard_extracted";
  platform::testsupport::TempDir dir;
  for (const char* name : {"fgp02_R_index_rolled", "fgp11_R_thumb_plain"}) {
    const Grey grey = test::ReadWsq(card / (std::string(name) + ".wsq"));
    ImageExtractor ex;
    ASSERT_EQ(Extract(grey, ex), 0) << name;
    Codex& codex = ex.codex();
    const Level& l3 = codex.level(3);
    const auto n = std::streamsize(l3.pixels);
    const fs::path in = dir.path() / "in.raw", out = dir.path() / "out.raw";
    {
      // The enclosing braces end the stream's life, so the file is complete on disk before the
      // model reads it.
      std::ofstream f(in, std::ios::binary);
      // Five planes of n bytes, one after another without a header. The order of the keys is the
      // format the script reads, so a change here needs the same change there.
      for (int key : {32, 33, 112, 113, 114}) f.write(reinterpret_cast<const char*>(codex.FindWorkBuffer(3, key)), n);
    }
    test::CommandOutput("/usr/bin/python3 " + kForegroundModel.string() + " " + in.string() + " " + out.string() +
                        " " + std::to_string(l3.width) + " " + std::to_string(l3.height) + " " +
                        std::to_string(codex.ringClasses));
    const std::vector<std::uint8_t> model = ReadAll(out);
    // Checked before indexing, since the planes are found by offset alone: reduced strength from
    // 0, cleaned strength from n, region from 2n. With n = 1200, the region of pixel 5 is byte
    // 2405.
    ASSERT_EQ(model.size(), 4 * std::size_t(n)) << name;
    const std::uint8_t* reduced = codex.FindWorkBuffer(3, WorkKey::PreviousStrength);
    const std::uint8_t* cleaned = codex.FindWorkBuffer(3, WorkKey::CleanedStrength);
    const std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
    int reducedDiffer = 0, cleanedDiffer = 0, regionDiffer = 0, inRegion = 0, filled = 0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
      reducedDiffer += reduced[i] != model[i] ? 1 : 0;
      cleanedDiffer += cleaned[i] != model[std::size_t(n) + i] ? 1 : 0;
      regionDiffer += region[i] != model[2 * std::size_t(n) + i] ? 1 : 0;
      // Region values 2 and 4 are tallied separately for the printed line; the comparison above
      // takes the value as it is, so a 2 where the model has a 4 counts as a difference.
      inRegion += region[i] == 2 ? 1 : 0;
      filled += region[i] == 4 ? 1 : 0;
    }
    std::printf("%-22s %dx%d G %d: region %d, filled %d; differ: reduced %d, cleaned %d, region %d\n", name,
                l3.width, l3.height, codex.ringClasses, inRegion, filled, reducedDiffer, cleanedDiffer, regionDiffer);
    EXPECT_EQ(reducedDiffer, 0) << name;
    EXPECT_EQ(cleanedDiffer, 0) << name;
    EXPECT_EQ(regionDiffer, 0) << name;
  }
}

// Period codes of stages 14 and 15 against the FFT peak of 32 x 32 tiles
// (card, WSQ reference originals and the synthetic SFinGe prints).
// The whole chain: the extractor runs the singular-point stage, the period
// stage pulls in the candidate map, orientation fill, refinement, curvature
// and period responses. Records and class bits are printed per print.
TEST(Finger6RealPrints, RidgePeriod) {
  SKIP_WITHOUT_SAMPLE_DATA(kPrints);
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  platform::testsupport::TempDir dir;
  int allWithin = 0, allTiles = 0;
  const test::NamedPrints prints = test::BoundedPrints(test::LoadPrints(true));
  for (const auto& [name, grey] : prints) {
    // Such a print would come back from Analyse with an error code and stop the whole test at the
    // next ASSERT.
    if (TooLarge(grey)) continue;
    ImageExtractor ex;
    ASSERT_EQ(Analyse(grey, ex), 0) << name;
    Codex& codex = ex.codex();
    RunSingularStage(codex, 1);
    // The flag tells a stage that has run from one that found nothing: an empty record list is a
    // valid result and just prints no points.
    ASSERT_TRUE(codex.singularRecordsMade) << name;
    std::string points;
    for (const SingularRecord& r : codex.singularRecords) {
      // A record of type 1 at (120, 88) with direction 40 and score 7 prints as 1@120,88/40/s7.
      points += " " + std::to_string(r.type) + "@" + std::to_string(r.x) + "," + std::to_string(r.y) + "/" +
                std::to_string(r.direction) + "/s" + std::to_string(r.score);
    }
    std::printf("%-28s class bits %4d byte %3d:%s\n", name.c_str(), codex.classBits, ClassByte(codex.classBits),
                points.c_str());
    RunPeriodStage(codex, 1);
    const Level& l0 = codex.level(0);
    const Level& l3 = codex.level(3);
    const fs::path raw = dir.path() / "work.raw";
    // By now the later stages have run, and they reuse work buffers, so the reference gets
    // WorkImageCopy here, whereas Compare reads WorkImage directly after stage 5.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(codex.FindWorkBuffer(0, WorkKey::WorkImageCopy)),
               std::streamsize(l0.pixels));
    std::istringstream lines(test::CommandOutput("/usr/bin/python3 " + kTilePeriod.string() + " " + raw.string() +
                                                 " " + std::to_string(l0.width) + " " + std::to_string(l0.height)));
    const std::uint8_t* code = codex.FindWorkBuffer(3, WorkKey::RidgePeriod);
    const std::uint8_t* region = codex.FindWorkBuffer(3, WorkKey::RegionMap);
    int within = 0, tiles = 0;
    // The script decides which tiles it lists, so no row count is checked here; the check on
    // allTiles after the loop catches a run without output.
    for (std::string line; std::getline(lines, line);) {
      std::istringstream f(line);
      int tx = 0, ty = 0;
      double period = 0;
      f >> tx >> ty >> period;
      bool foreground = true;
      // A 32-pixel tile spans 4 x 4 level 3 blocks of 8 pixels. Tile (2, 1) covers block columns 8
      // to 11 and rows 4 to 7, and one background block among them drops the tile.
      for (int by = 4 * ty; by < 4 * ty + 4; ++by)
        for (int bx = 4 * tx; bx < 4 * tx + 4; ++bx) foreground = foreground && region[by * l3.width + bx] != 0;
      if (!foreground) continue;
      ++tiles;
      // One block stands for the tile, the one just right of and below its centre: column 10, row
      // 6 for tile (2, 1). The tile's period is fractional, so a code of 9 matches 8.0 to 10.0
      // inclusive.
      within += std::abs(code[(4 * ty + 2) * l3.width + 4 * tx + 2] - period) <= 1.0 ? 1 : 0;
    }
    std::printf("%-28s period within one code on %4d/%-4d tiles = %.3f\n", name.c_str(), within, tiles,
                tiles ? double(within) / tiles : 0.0);
    allWithin += within;
    allTiles += tiles;
  }
  ASSERT_GT(allTiles, 0);
  std::printf("all: period within one code on %d/%d tiles = %.3f\n", allWithin, allTiles,
              double(allWithin) / allTiles);
  // Measured with the whole chain: see the closing figures printed above.
  EXPECT_GE(double(allWithin) / allTiles, 0.85);
}

}  // namespace
}  // namespace finger6
