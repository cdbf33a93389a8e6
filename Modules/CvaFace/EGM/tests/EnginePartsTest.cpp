/*
 * Exercises the helper functions of the LFA, STA and VFA engines one at a time, with small
 * hand-made inputs whose results can be worked out on paper. Settings are read through an
 * in-memory configuration that also logs which keys were asked for, so the order of look-ups is
 * part of what is checked. Failures are turned into strings and compared as text, which makes the
 * wording of the messages part of the contract. Blobs, streams and basis files are written, read
 * back and then shortened or given false counts. Each test builds its own data, and only the final
 * VFA comparison depends on an external Python reference.
 */
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/EngineInput.h"
#include "EGM/LfaEngineParts.h"
#include "EGM/StaEngineParts.h"
#include "EGM/VfaEngineParts.h"
#include "SubspaceTestSupport.h"
#include "core/Exception.h"

#include <atomic>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace kqegm;
using graphtest::errorText;
using nlohmann::json;

namespace {

// Values by key; records the order of the look-ups.
class MapConfig : public EngineConfig {
public:
  // Keys have the form "block/key", joined by find().
  std::map<std::string, std::string> values;
  // Mutable because the getters are const yet must log every look-up.
  mutable std::vector<std::string> asked;

  // The key is logged before the search, so a look-up that throws still appears in asked. The
  // block name is not logged.
  std::string find(const std::string& blockA, const std::string& keyA) const {
    asked.push_back(keyA);
    auto at = values.find(blockA + "/" + keyA);
    if (at == values.end())
      throw kqxcp::Exception(("Initialization Exception Key not found: [" + blockA + ", " + keyA + "]").c_str(),
                             __FILE__, __LINE__, "test", nullptr, 0xFFFFFFFFu);
    return at->second;
  }
  float getFloat(const std::string& b, const std::string& k) const override { return std::stof(find(b, k)); }
  int getInt(const std::string& b, const std::string& k) const override { return std::stoi(find(b, k)); }
  std::string getString(const std::string& b, const std::string& k) const override { return find(b, k); }
};

// Counterpart of errorText for code that throws a bare string literal. Only const char* is caught;
// any other exception passes through and fails the calling test.
std::string plainText(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(EnginePartsTest, ImageInput) {
  const unsigned w = 4, h = 3;
  std::vector<std::uint8_t> grey(w * h), colour(w * h * 3);
  // With 12 pixels the largest values are 20 * 11 = 220 and 7 * 11 + 3 = 80, and the falling
  // channel ends at 200 - 55 = 145, so nothing wraps in a byte and the pixels stay distinct.
  for (std::size_t i = 0; i < grey.size(); ++i) {
    grey[i] = std::uint8_t(20 * i);
    colour[3 * i] = std::uint8_t(10 * i);
    colour[3 * i + 1] = std::uint8_t(7 * i + 3);
    colour[3 * i + 2] = std::uint8_t(200 - 5 * i);
  }
  wtimg::ByteImage greyImage(w, h, 1u, wtimg::channelSequenceGray, 0, grey.data(), wtimg::unitNone, 0, 0);
  wtimg::ByteImage rgb(w, h, 3u, wtimg::channelSequenceRgb, 0, colour.data(), wtimg::unitNone, 0, 0);
  // Shares the buffer with rgb and differs only in the declared channel order.
  wtimg::ByteImage bgr(w, h, 3u, wtimg::channelSequenceBgr, 0, colour.data(), wtimg::unitNone, 0, 0);
  EXPECT_EQ(greyPixels(&greyImage, "LFA", "f").bytes, grey);
  // The conversion result is owned here and serves as the expected value. The hand calculation
  // below backs it up: 3 + 5.85 + 22.425 = 31.275, which rounds to 31.
  std::unique_ptr<wtimg::Image> converted(rgb.convertToGray(0.3f, 0.585f, 0.115f));
  EnginePixels fromColour = greyPixels(&rgb, "LFA", "f");
  EXPECT_EQ(fromColour.bytes, std::vector<std::uint8_t>(converted->pixelPtr(), converted->pixelPtr() + w * h));
  EXPECT_EQ(fromColour.width, w);
  // Pixel 1: R 10, G 10, B 195 as RGB.
  EXPECT_EQ(fromColour.bytes[1], std::uint8_t(std::lround(0.3 * 10 + 0.585 * 10 + 0.115 * 195)));
  EXPECT_EQ(greyPixels(&bgr, "VFA", "f").bytes.size(), w * h);
  // STA: grey repeated three times, colour bytes as they are, either order.
  std::vector<std::uint8_t> tripled;
  for (std::uint8_t g : grey) tripled.insert(tripled.end(), 3, g);
  EXPECT_EQ(colourBlockPixels(&greyImage, "STA", "f").bytes, tripled);
  EXPECT_EQ(colourBlockPixels(&bgr, "STA", "f").bytes, colour);
  EXPECT_EQ(colourBlockPixels(&rgb, "STA", "f").bytes, colour);
  EXPECT_EQ(errorText([&] { greyPixels(nullptr, "LFA", "f"); }), "Cannot create LFA template, image type not supported.");
  // Thrown on the engine's behalf: its function and its class's source.
  for (const auto& [engine, function, origin] :
       {std::tuple{"LFA", "kqegm::LFAEngine::createTemplate", "in kqegm::LFAEngine::createTemplate[] @ EGM/src/LFAEngine("},
        std::tuple{"STA", "kqegm::STAEngine::createTemplate", "in kqegm::STAEngine::createTemplate[] @ EGM/src/STAEngine("}}) {
    try {
      std::ignore = greyPixels(nullptr, engine, function);
      // Reached only if the call above returned, since a throw jumps straight to the handler.
      ADD_FAILURE() << "no exception for " << engine;
    } catch (const kqxcp::Exception& e) {
      // The expected text stops at the opening parenthesis, so whatever follows the source name
      // may change without breaking the test.
      EXPECT_NE(std::string(e.getMessage()).find(origin), std::string::npos) << e.getMessage();
    }
  }
  wtimg::FacialFeaturePoints points;
  points.setPoint(1, {10, 20});
  points.setPoint(5, {30, 21});
  // The result is x and y of point 1 followed by x and y of point 5.
  EXPECT_EQ(eyePositions(&points, "f"), (std::vector<int>{10, 20, 30, 21}));
}

TEST(EnginePartsTest, LfaSettingsAndBasisFile) {
  MapConfig config;
  config.values = {{"TEMPLATE_MATCHING_MULTIPASS/lfaBlurNorm", "0.5"},
                   {"TEMPLATE_MATCHING_MULTIPASS/lfaNofBits", "2"},
                   {"TEMPLATE_GENERATION/LfaIlmStoredBasisFile", "/data/basis.dat"}};
  lfa::Settings s7 = lfa::settings(7, config);
  // Algorithm 7 reads exactly these two keys in this order; the basis file entry is present but
  // must not be asked for.
  EXPECT_EQ(config.asked, (std::vector<std::string>{"lfaBlurNorm", "lfaNofBits"}));
  EXPECT_EQ(s7.description.kind, lfa::DescriptionSetup::lfaKind);
  EXPECT_TRUE(s7.description.twoBit);
  EXPECT_FALSE(s7.basisDescription);
  config.asked.clear();
  lfa::Settings s8 = lfa::settings(8, config);
  // Algorithm 8 must work without consulting the configuration at all.
  EXPECT_TRUE(config.asked.empty());
  EXPECT_EQ(s8.description.kind, lfa::DescriptionSetup::lowResKind);
  lfa::Settings s9 = lfa::settings(9, config);
  // Algorithm 9 does not use the configured name as it stands: "_norm" goes in before the
  // extension.
  EXPECT_EQ(s9.basisFile, "/data/basis_norm.dat");
  EXPECT_EQ(s9.description.scales, 3);
  EXPECT_EQ(s9.basisDescription->scales, 1);
  EXPECT_EQ(s9.basisDescription->bits, 2);
  EXPECT_EQ(*s9.secondBlockWeight, 0.5f);
  EXPECT_TRUE(s9.canonical);
  EXPECT_EQ(errorText([&] { lfa::settings(5, config); }), "Unsupported algorithm: 5. Only 'lfaC' or 'lfaLowResC' allowed.");
  EXPECT_EQ(lfa::basisFileName("/data/basis.dat", 0), "/data/basis.dat");
  // A name too short to hold a ".dat" ending is kept whole and gets the full suffix.
  EXPECT_EQ(lfa::basisFileName("ab", 1), "ab_norm.dat");
  // lfaBlurNorm is still there, so the first look-up succeeds and the error has to name the second
  // key.
  config.values.erase("TEMPLATE_MATCHING_MULTIPASS/lfaNofBits");
  EXPECT_EQ(errorText([&] { lfa::settings(7, config); }),
            "Initialization Exception Key not found: [TEMPLATE_MATCHING_MULTIPASS, lfaNofBits]");

  graphtest::TempFolder folder;
  const std::string path = (folder.path / "basis.dat").string();
  // Writes a four-byte count followed by setsA sets of four bytes each. Count and sets are passed
  // separately so that the header can disagree with the content. Set numbers must stay below 10 to
  // keep each set at four bytes.
  auto basis = [&](KQint32 countA, std::size_t setsA) {
    std::string bytes;
    graphtest::appendU32(bytes, KQuint32(countA));
    for (std::size_t i = 0; i < setsA; ++i) bytes += "SET" + std::to_string(i);
    graphtest::writeFile(path, bytes);
  };
  std::vector<std::string> sets;
  // Consumes exactly one set per call; readBasisFile has to call it once per counted set, in file
  // order.
  auto readSet = [&](std::istream& in) {
    char b[4];
    if (!in.read(b, 4)) throw std::runtime_error("short set");
    sets.emplace_back(b, 4);
  };
  basis(3, 3);
  EXPECT_EQ(lfa::readBasisFile(path, readSet), 3u);
  EXPECT_EQ(sets, (std::vector<std::string>{"SET0", "SET1", "SET2"}));
  EXPECT_EQ(errorText([&] { lfa::readBasisFile(path + "x", readSet); }), "Can not open file: " + path + "x!");
  // A file with only a header is refused, so a zero count is an error and not an empty basis.
  basis(0, 0);
  EXPECT_EQ(errorText([&] { lfa::readBasisFile(path, readSet); }), "LFA basis file " + path + " holds 0 feature sets in 4 bytes");
  // The header claims 2147483647 sets but the file has 4 + 4 = 8 bytes. The expected message is
  // the one about the count, not "short set", so an absurd count has to be caught by comparing it
  // with the file size.
  basis(0x7FFFFFFF, 1);
  EXPECT_EQ(errorText([&] { lfa::readBasisFile(path, readSet); }),
            "LFA basis file " + path + " holds 2147483647 feature sets in 8 bytes");
}

TEST(EnginePartsTest, LfaBlobFraming) {
  auto writeTemplate = [](std::ostream& out) { out.write("TEMPLATE", 8); };
  std::string readBack;
  auto readTemplate = [&](std::istream& in) {
    char b[8];
    if (!in.read(b, 8)) throw std::runtime_error("short template");
    readBack.assign(b, 8);
  };
  const std::vector<float> a = {0.5f, -1.25f, 3}, b = {2, 4};
  unsigned char* blob = nullptr;
  unsigned size = 0;
  lfa::writeBlob(writeTemplate, lfa::lfaC, a, b, blob, size);
  // writeBlob hands back an array the caller must delete. Ownership is taken here because the next
  // call overwrites the raw pointer.
  std::unique_ptr<unsigned char[]> plain(blob);
  EXPECT_EQ(size, 8u);  // the template stream only
  lfa::writeBlob(writeTemplate, lfa::lfaIlmSbC, a, b, blob, size);
  std::unique_ptr<unsigned char[]> ilm(blob);
  // Template 8, count 4, three floats 12, count 4, two floats 8: 36 bytes. This is an ASSERT
  // because the fixed offsets below are only valid for that length.
  ASSERT_EQ(size, 8u + 4 + 12 + 4 + 8);
  const std::string bytes(reinterpret_cast<char*>(blob), size);
  EXPECT_EQ(graphtest::u32At(bytes, 8), 3u);
  EXPECT_EQ(graphtest::u32At(bytes, 12), std::bit_cast<KQuint32>(0.5f));
  // The second count follows the first vector: 12 + 3 * 4 = 24.
  EXPECT_EQ(graphtest::u32At(bytes, 24), 2u);
  // Filled beforehand to show that reading replaces the contents instead of appending.
  std::vector<float> ra = {9}, rb = {9};
  lfa::readBlob(ilm.get(), size, lfa::lfaIlmSbC, lfa::lfaIlmSbC, readTemplate, ra, rb);
  EXPECT_EQ(readBack, "TEMPLATE");
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rb, b);
  // Plain lfaC blobs carry no vectors, so the ones passed in must come back unchanged.
  std::vector<float> keep = {7};
  lfa::readBlob(plain.get(), 8, lfa::lfaC, lfa::lfaC, readTemplate, keep, keep);
  EXPECT_EQ(keep, std::vector<float>{7});
  EXPECT_EQ(errorText([&] { lfa::readBlob(plain.get(), 8, lfa::lfaC, lfa::lfaLowResC, readTemplate, ra, rb); }),
            "Unexpected algorithm: (exp/given)=(lfa / lfaLowRes)");
  // Every shortened lfaIlmSb blob is refused and leaves the vectors alone.
  for (unsigned cut = 8; cut < size; ++cut) {
    std::vector<float> va = {1}, vb = {1};
    EXPECT_NE(errorText([&] { lfa::readBlob(ilm.get(), cut, lfa::lfaIlmSbC, lfa::lfaIlmSbC, readTemplate, va, vb); }),
              "(nothing thrown)")
        << cut;
    EXPECT_EQ(va, std::vector<float>{1});
    EXPECT_EQ(vb, std::vector<float>{1});
  }
  // Score visualisation.
  std::vector<lfa::PatchPlacement> patches = {{-64, -32, 32, 16, 64}, {0, 8, 16, 16, 32}, {5, 5, 5, 5, 10}};
  std::vector<ApiBlock> blocks = {ApiBlock{}};
  lfa::scoreBlocks(patches, {0.25f, 0.5f, 0.75f}, blocks);
  ASSERT_EQ(blocks.size(), 3u);
  // Positions and sizes are divided by the patch's own last value: -64 / 64 = -1 and 16 / 64 =
  // 0.25 for patch 0, 8 / 32 = 0.25 for patch 1.
  EXPECT_EQ(blocks[0].x, -1.0f);
  EXPECT_EQ(blocks[0].height, 0.25f);
  EXPECT_EQ(blocks[1].y, 0.25f);
  EXPECT_EQ(blocks[2].score, 0.75f);
  EXPECT_THROW(lfa::scoreBlocks(patches, {0.25f, 0.5f}, blocks), std::out_of_range);
  // The old three blocks are gone and the two built before the missing third score remain, so the
  // output is partly filled after the throw.
  EXPECT_EQ(blocks.size(), 2u);
}

TEST(EnginePartsTest, LfaReadsAreSerialised) {
  auto writeTemplate = [](std::ostream& out) { out.write("T", 1); };
  unsigned char* blob = nullptr;
  unsigned size = 0;
  lfa::writeBlob(writeTemplate, lfa::lfaIlmSbC, {1, 2}, {3}, blob, size);
  std::unique_ptr<unsigned char[]> owned(blob);
  int inside = 0;  // plain: a second reader inside would race
  int reads = 0;
  std::atomic<bool> overlap{false};
  auto readTemplate = [&](std::istream& in) {
    // The counter is 1 only while a single thread is in the callback. readBlob itself has to
    // provide the exclusion, as the callback takes no lock.
    if (++inside != 1) overlap = true;
    // Consumes the one-byte template so that the stream stands at the first vector count.
    in.get();
    ++reads;
    --inside;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Outputs are local to each iteration, leaving the callback's counters as the state the
        // threads write in common.
        std::vector<float> a, b;
        lfa::readBlob(owned.get(), size, lfa::lfaIlmSbC, lfa::lfaIlmSbC, readTemplate, a, b);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_FALSE(overlap);
  // 8 threads times 200 reads; lost increments of the plain counter would also show up here.
  EXPECT_EQ(reads, 1600);
}

TEST(EnginePartsTest, StaGridsAndBlocks) {
  // Two grids of 5 and 3 bytes back to back; the length bounds them.
  const unsigned char blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::size_t> starts;
  // Returns the number of bytes the grid used, from which readGrids finds the start of the next
  // one.
  auto grid = [&](std::size_t g, const unsigned char* bytes, std::size_t) {
    starts.push_back(std::size_t(bytes - blob));
    return g == 0 ? std::size_t(5) : std::size_t(3);
  };
  sta::readGrids(blob, 8, 2, grid);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 5}));
  // Grid 0 takes 5 of the 7 bytes, leaving 2 where grid 1 reports 3.
  EXPECT_EQ(errorText([&] { sta::readGrids(blob, 7, 2, grid); }), "STA template blob of 7 bytes ends inside grid 1");
  // Only the addresses matter: they stand in as non-null templates.
  int gallery = 0, probe = 0;
  // The counts 1 and 1 do not fit 2 configurations either, so the null check has to come first.
  EXPECT_EQ(errorText([&] { sta::checkVisualisation(nullptr, &probe, 1, 1, 2); }), "Incompatible template type for STA.");
  EXPECT_EQ(errorText([&] { sta::checkVisualisation(&gallery, &probe, 3, 3, 2); }),
            "STA templates of 3 and 3 grids for 2 configurations");
  EXPECT_EQ(errorText([&] { sta::checkVisualisation(&gallery, &probe, 2, 1, 2); }),
            "STA templates of 2 and 1 grids for 2 configurations");
  // The matching case must return quietly; an exception here would fail the test.
  sta::checkVisualisation(&gallery, &probe, 2, 2, 2);
  // A 3 x 2 grid: one group of 4 matched cells, one of 2, one unmatched cell.
  sta::MatchGrid m(3, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      sta::MatchCell& c = m.cell(i, j);
      c = {262 + 128 * i, 270 + 64 * j, 1, 0, 0, 64, 32};
      // Entry 0 names the group by the row-wise index of its first cell: 0 for columns 0 and 1, 2
      // for the last column. The group's size is stored in entry 1 of that first cell, as set
      // below.
      m.offsetEntry(i, j)[0] = (i < 2) ? 0 : 2;
    }
  m.offsetEntry(0, 0)[1] = 4;
  m.offsetEntry(2, 0)[1] = 2;
  m.cell(1, 1).offsetA = 0;  // unmatched
  std::vector<ApiBlock> blocks;
  sta::appendScoreBlocks(m, sta::Geometry{}, blocks);
  // The left group has 2 x 2 cells less the unmatched (1, 1), which gives three blocks; the group
  // of 2 contributes none.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].x, 0.0f);
  // Positions count from the first cell in units of 256: (390 - 262) / 256 = 0.5, and for the
  // second row (334 - 270) / 256 = 0.25.
  EXPECT_EQ(blocks[1].x, 0.5f);
  EXPECT_EQ(blocks[2].y, 0.25f);
  EXPECT_EQ(blocks[0].width, 0.25f);
  EXPECT_EQ(blocks[0].score, 2.0f);
  EXPECT_EQ(plainText([&] { m.cell(3, 0); }), "Bad index i\n");
  EXPECT_EQ(plainText([&] { m.cell(0, -1); }), "Bad index j\n");
}

TEST(EnginePartsTest, VfaSettingsStreamsAndVerify) {
  struct Case {
    std::map<std::string, std::string> names;
    std::string outcome;
  };
  // Every file name key gets an entry even when the case leaves it out, so the outcome depends on
  // the combination of names and not on a failed look-up.
  auto config = [](const std::map<std::string, std::string>& namesA, const char* prefixA = "vfa") {
    MapConfig c;
    for (const char* key : {"SubSpaceDataFilenameLfa", "BasisDataFilenameLfa", "SubSpaceDataFilenameHgm",
                            "BasisDataFilenameHgm"}) {
      auto at = namesA.find(key);
      c.values[std::string("TEMPLATE_GENERATION/") + prefixA + key] = at == namesA.end() ? "" : at->second;
    }
    c.values[std::string("TEMPLATE_GENERATION/") + prefixA + "NumberOfBlocks"] = "4";
    c.values[std::string("TEMPLATE_GENERATION/") + prefixA + "NumberOfThreads"] = "0";
    return c;
  };
  // The configured block count of 4 applies when only the LFA part is used; with both parts
  // lfaBlocks() gives 1.
  const std::vector<Case> cases = {
      {{}, "Subspace and basis data filenames inconsistent."},
      {{{"SubSpaceDataFilenameLfa", "s"}}, "Subspace and basis data filenames inconsistent."},
      {{{"SubSpaceDataFilenameLfa", "s"}, {"BasisDataFilenameLfa", "b"}}, "lfa 4"},
      {{{"SubSpaceDataFilenameHgm", "s"}}, "hgm"},
      {{{"BasisDataFilenameLfa", "b"}, {"BasisDataFilenameHgm", "h"}}, "both 1"},
  };
  for (const Case& c : cases) {
    MapConfig cfg = config(c.names);
    // A successful result is thrown as well, so accepted and refused configurations both arrive as
    // text and share one comparison.
    std::string outcome = errorText([&] {
      vfa::Settings s = vfa::settings(6, cfg);
      EXPECT_EQ(s.numberOfThreads, 1);  // fewer than one worker runs one
      throw kqxcp::Exception((s.mode == vfa::Mode::lfaOnly   ? "lfa " + std::to_string(s.lfaBlocks())
                              : s.mode == vfa::Mode::hgmOnly ? std::string("hgm")
                                                             : "both " + std::to_string(s.lfaBlocks()))
                                 .c_str(),
                             __FILE__, __LINE__, "test", nullptr, 0);
    });
    EXPECT_EQ(outcome, c.outcome);
  }
  MapConfig cfg3 = config({{"SubSpaceDataFilenameHgm", "s"}}, "vfa3");
  // Algorithm 17 reads its keys under the "vfa3" prefix, whereas 6 uses "vfa".
  EXPECT_EQ(vfa::settings(17, cfg3).algorithm, 17);
  EXPECT_EQ(cfg3.asked, (std::vector<std::string>{"vfa3SubSpaceDataFilenameLfa", "vfa3BasisDataFilenameLfa",
                                                  "vfa3SubSpaceDataFilenameHgm", "vfa3BasisDataFilenameHgm",
                                                  "vfa3NumberOfBlocks", "vfa3NumberOfThreads"}));
  EXPECT_EQ(errorText([&] { vfa::settings(7, cfg3); }), "Unsupported algorithm: \"lfa\".");
  // A configuration without the model's keys: the data is not available.
  EXPECT_EQ(errorText([&] { vfa::settings(6, MapConfig()); }).rfind(
                "VFA data not available: the configuration does not name it: Initialization Exception Key not found: "
                "[TEMPLATE_GENERATION, vfaSubSpaceDataFilenameLfa]",
                0),
            0u)
      << errorText([&] { vfa::settings(6, MapConfig()); });
  EXPECT_EQ(errorText([&] { vfa::hgmFeatures(vfa::Mode::hgmOnly, nullptr, 0); }),
            "VFA template needs HGM float features: 0 bytes given");
  const float f[2] = {1.5f, -2};
  EXPECT_EQ(vfa::hgmFeatures(vfa::Mode::bothParts, reinterpret_cast<const unsigned char*>(f), 8),
            (std::vector<float>{1.5f, -2}));
  // Without an HGM part, missing features are fine and yield an empty vector, unlike the hgmOnly
  // case above.
  EXPECT_TRUE(vfa::hgmFeatures(vfa::Mode::lfaOnly, nullptr, 0).empty());

  // Stream form and comparison.
  std::mt19937 rng(29);
  std::vector<signed char> a(64), b(64);
  // The generator has a fixed seed and a standardised sequence, so the templates are the same on
  // every run.
  for (auto& v : a) v = static_cast<signed char>(rng());
  for (auto& v : b) v = static_cast<signed char>(rng());
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  vfa::write(a, stream);
  // A four-byte header plus 64 template bytes.
  EXPECT_EQ(stream.str().size(), 68u);
  EXPECT_EQ(vfa::read(stream), a);
  // A header of all ones, a header followed by just three bytes, and a header cut off after two.
  // Lengths are given explicitly because the literals contain zero bytes.
  for (std::string bad : {std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x10\0\0\0abc", 7), std::string("\x01\0", 2)}) {
    std::istringstream in(bad, std::ios::binary);
    EXPECT_NE(errorText([&] { vfa::read(in); }), "(nothing thrown)");
  }
  EXPECT_EQ(errorText([&] { vfa::verify(a, std::vector<signed char>(48)); }), "VFA templates of 64 and 48 bytes");
  // At most 64 * 128 * 128 = 1048576, which fits an int and converts to float exactly, so the
  // comparison with the score can be exact.
  int self = 0;
  for (signed char v : a) self += v * v;
  EXPECT_EQ(vfa::verify(a, a), float(self) / 16129.0f);
  graphtest::TempFolder folder;
  json out = subspacetest::reference(
      json::array({{{"op", "vfa_verify"}, {"a", std::vector<int>(a.begin(), a.end())},
                    {"b", std::vector<int>(b.begin(), b.end())}}}),
      folder.path);
  // Skipping ends the test here, but all checks above have already run; only the comparison with
  // the reference is lost.
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  EXPECT_EQ(vfa::verify(a, b), out[0].get<float>());
}
