// Model and appearance table files: round trips of the synthetic set, the
// readers' refusals, the built masks and bounded fuzzing of both readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include <zlib.h>

#include "SyntheticModels.h"
#include "face/fitting/AppearanceTables.h"
#include "face/fitting/FaceModelTables.h"
#include "face/fitting/FittingModels.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

// Exercises the two table formats by writing synthetic tables, damaging them in one chosen way and
// reading them back. Face model cases go through one helper that turns a refusal into its text, so
// a test can compare the reason and not just the fact. Appearance cases do the same inline, and
// the mask builders are checked by pixel counts and corner positions. The fuzz tests at the end
// edit the written bytes instead of the tables, then repair the header so that the edits get as
// far as the payload parsing.
std::string ModelError(const FaceModelTables& t, int32_t expectedType) {
  try {
    ReadFaceModelTable("m", WriteFaceModelTable(t), expectedType);
  } catch (const TableError& e) {
    return e.what();
  }
  return "";
}

// A whole set loads; without any one of its four files the load is not
// complete and its text names that file.
TEST(FittingModelSetTest, EachMissingFileIsNamed) {
  const platform::testsupport::TempDir folder;
  synthetic::WriteModelSet(folder.path().string());
  // The untouched set must load first; otherwise the refusals below could come from the synthetic
  // data and not from the removed file.
  EXPECT_TRUE(LoadFittingModels(folder.path().string()).Complete());
  for (const std::string& name :
       {FaceModelFileName(0), FaceModelFileName(1), AppearanceFileName(0), AppearanceFileName(1)}) {
    // A fresh folder for each name keeps exactly one file missing, since removals in a shared
    // folder would add up.
    const platform::testsupport::TempDir partial;
    synthetic::WriteModelSet(partial.path().string());
    std::filesystem::remove(partial.path() / name);
    const FittingModels m = LoadFittingModels(partial.path().string());
    EXPECT_FALSE(m.Complete()) << name;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m.error.rfind("not available: ", 0), 0u) << m.error;
    // The surrounding spaces make the path match as a whole word, not as part of a longer path.
    EXPECT_NE(m.error.find(" " + partial.path(name) + " ", 0), std::string::npos) << m.error;
  }
}

TEST(FaceModelTableTest, SyntheticSetsRoundTrip) {
  for (int32_t type : {0, 1}) {
    const FaceModelTables t = synthetic::ModelTables(type);
    const std::vector<uint8_t> bytes = WriteFaceModelTable(t);
    EXPECT_EQ(ReadFaceModelTable("m", bytes, type), t) << "type " << type;
    // Compares bytes as well as tables, which also shows a field lost in reading that the table
    // comparison passes over.
    EXPECT_EQ(WriteFaceModelTable(ReadFaceModelTable("m", bytes, type)), bytes);
  }
}

TEST(FaceModelTableTest, ReaderRefusesWrongCountsIndicesAndGivenValues) {
  struct Case {
    const char* name;
    int32_t type;
    std::function<void(FaceModelTables&)> change;
    // A part of the expected message, not the whole text.
    const char* error;
  };
  // Most cases sit one step past a limit: with 115 vertices the last index is 114, so 115 is
  // refused. Where one edit would upset several rules, the case changes related fields together to
  // reach the intended one. For example, "type 0 parameter 20" hands the last two records of range
  // 14 to range 20, and "mirror 0" copies triangle, vertices and corners from mirror 1 so that the
  // entry still agrees with itself.
  const std::vector<Case> cases = {
      {"type", 1, [](FaceModelTables&) {}, "model type: 1 where 0 is required"},
      {"vertex count", 0, [](FaceModelTables& t) { t.neutral.push_back({}); }, "vertex count: 116 where 115"},
      {"extents", 0, [](FaceModelTables& t) { t.neutral[1].x = -626; }, "mesh extents x -626..624"},
      {"triangle index", 0, [](FaceModelTables& t) { t.triangles[3].v[1] = 115; }, "triangle vertex: index 115 outside 0..114"},
      {"negative triangle index", 1, [](FaceModelTables& t) { t.triangles[3].v[1] = -1; }, "index -1 outside 0..353"},
      {"triangle 0", 0, [](FaceModelTables& t) { std::swap(t.triangles[0].v[0], t.triangles[0].v[1]); }, "triangle 0 is not (45, 46, 47)"},
      {"landmark index", 1, [](FaceModelTables& t) { t.landmarks[7] = 354; }, "landmark 7: index 354"},
      {"landmark position", 0, [](FaceModelTables& t) { t.neutral[112].y += 1; }, "landmark 0: neutral position"},
      {"record vertex", 0, [](FaceModelTables& t) { t.shapeRecords[5].vertex = 115; }, "shape records vertex: index 115"},
      {"displacement size", 1, [](FaceModelTables& t) { t.expressionRecords[0].dz = (1 << 19) + 1; }, "outside +-2^19"},
      {"record count", 0, [](FaceModelTables& t) { t.expressionRecords.pop_back(); }, "expression records count: 75 where 76"},
      {"range past records", 0, [](FaceModelTables& t) { t.shapeRanges[14].end = 232; }, "shape range 14"},
      {"overlapping ranges", 1, [](FaceModelTables& t) { t.shapeRanges[1].first -= 1; }, "shape range 1"},
      {"type 0 parameter 20", 0, [](FaceModelTables& t) { t.shapeRanges[14].end -= 2; t.shapeRanges[20] = {229, 231}; }, "shape range 20: not empty"},
      {"type 1 expression 1", 1, [](FaceModelTables& t) { t.expressionRanges[1] = {0, 2}; }, "expression range"},
      {"type 0 bound", 0, [](FaceModelTables& t) { t.shapeWeights[3] = {-8, 9}; }, "shape bound 3: (-8, 9) where (-8, 8)"},
      {"type 1 bound", 1, [](FaceModelTables& t) { t.shapeWeights[16] = {-1, 32}; }, "shape bound 16: (-1, 32) where (0, 32)"},
      {"render height", 1, [](FaceModelTables& t) { t.sizes.height = 126; }, "render height: 126 where 116"},
      {"sample triangle", 0, [](FaceModelTables& t) { t.frontal[100].triangle = 188; }, "frontal samples triangle: index 188"},
      {"sample weights", 1, [](FaceModelTables& t) { t.profiles[1][4000] = {5, 600, 600}; }, "profile samples 1: weights 600, 600"},
      {"profile count", 0, [](FaceModelTables& t) { t.profiles.push_back(t.frontal); }, "profile table count: 1 where 0"},
      {"mirror index", 1, [](FaceModelTables& t) { t.mirrors[9].triangle = 670; }, "mirror triangle: index 670"},
      {"mirror corners", 0, [](FaceModelTables& t) { t.mirrorCorners[9] = {1, 1, 0}; }, "mirror corners 9: not a permutation"},
      {"mirror vertices", 0, [](FaceModelTables& t) { std::swap(t.mirrors[9].v[0], t.mirrors[9].v[1]); }, "mirror 9: vertices do not match"},
      {"mirror 0", 0, [](FaceModelTables& t) { t.mirrors[0].triangle = t.mirrors[1].triangle; t.mirrors[0].v = t.mirrors[1].v; t.mirrorCorners[0] = t.mirrorCorners[1]; }, "mirror 0: not triangle 184"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one change never carries over into the next.
    FaceModelTables t = synthetic::ModelTables(c.type);
    c.change(t);
    // The first case reads a type-1 file where type 0 is wanted.
    const std::string error = ModelError(t, &c == &cases.front() ? 0 : c.type);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.rfind("table file m: ", 0), 0u) << c.name << ": " << error;
  }
}

TEST(FaceModelTableTest, TruncatedAndTrailingBytesAreRefused) {
  const FaceModelTables t = synthetic::ModelTables(0);
  std::vector<uint8_t> file = WriteFaceModelTable(t);
  // Only the payload is kept; WrapTable then puts a new header on each altered version.
  std::vector<uint8_t> payload(file.begin() + kTableHeaderBytes, file.end());
  payload.push_back(0);
  EXPECT_THROW(ReadFaceModelTable("m", WrapTable(kFaceModelTableKind, payload), 0), TableError);
  // One byte was added above, so taking off 9 leaves the payload 8 bytes short of the valid one.
  payload.resize(payload.size() - 9);
  EXPECT_THROW(ReadFaceModelTable("m", WrapTable(kFaceModelTableKind, payload), 0), TableError);
  EXPECT_THROW(ReadFaceModelTable("m", WrapTable(kAppearanceTableKind, payload), 0), TableError);
}

int CountMask(const std::vector<uint8_t>& mask) {
  int n = 0;
  // Only 255 counts as inside; another nonzero value would lower the total and fail the
  // comparison.
  for (uint8_t v : mask) n += v == 255;
  return n;
}

TEST(AppearanceTableTest, BuiltMasksHaveTheConfiguredGeometry) {
  struct Case {
    int32_t type;
    int rows, oval, lastRow, eye, mouth, nose;
    int noseTop;
  };
  // The last row is not always rows - 1: type 0 fills row 125 of 126, but type 1 ends at row 114
  // of 116 and leaves row 115 empty.
  for (const Case& c : {Case{0, 126, 8303, 125, 432, 320, 144, 77}, Case{1, 116, 7534, 114, 408, 320, 144, 63}}) {
    const std::vector<uint8_t> oval = BuildFaceOval(c.type);
    // An assertion that stops the test, because the loops below index 80 * rows bytes without
    // further checks.
    ASSERT_EQ(oval.size(), size_t(80 * c.rows));
    EXPECT_EQ(CountMask(oval), c.oval);
    int first = -1, last = -1, widest = 0;
    for (int y = 0; y < c.rows; ++y) {
      int n = 0;
      for (int x = 0; x < 80; ++x) n += oval[size_t(y * 80 + x)] == 255;
      // The -1 start marks "no filled row yet", so only the first row with pixels is stored here,
      // while last is overwritten by each later one.
      if (n && first < 0) first = y;
      if (n) last = y;
      widest = std::max(widest, n);
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, c.lastRow);
    EXPECT_EQ(widest, 80);
    EXPECT_EQ(CountMask(BuildEyeMask(c.type)), c.eye);
    EXPECT_EQ(CountMask(BuildMouthMask(c.type)), c.mouth);
    const std::vector<uint8_t> nose = BuildNoseMask(c.type), eye = BuildEyeMask(c.type);
    EXPECT_EQ(CountMask(nose), c.nose);
    // Region masks are 40 pixels wide, half the oval's 80. These three probes pin the top left
    // corner of the nose: for type 0, index 77 * 40 + 28 = 3108 is inside, 3107 to its left is
    // outside, and so is 3079 at the end of the row above.
    EXPECT_EQ(nose[size_t(c.noseTop * 40 + 28)], 255);
    EXPECT_EQ(nose[size_t(c.noseTop * 40 + 27)], 0);
    EXPECT_EQ(nose[size_t((c.noseTop - 1) * 40 + 39)], 0);
    for (size_t i = 0; i < nose.size(); ++i)
      if (nose[i]) {
        EXPECT_EQ(eye[i], 255) << "the eye region holds the nose region";
      }
  }
}

TEST(AppearanceTableTest, SyntheticSetsRoundTrip) {
  for (int32_t type : {0, 1}) {
    const AppearanceTables t = synthetic::Appearance(type);
    const std::vector<uint8_t> bytes = WriteAppearanceTable(t);
    EXPECT_EQ(ReadAppearanceTable("a", bytes, type), t);
  }
  // Sizes from the masks, means and modes: the type-0 face table is
  // 20,160 + 322,560 bytes and each region 10,080 + 161,280.
  EXPECT_EQ(WriteAppearanceTable(synthetic::Appearance(0)).size(), 16u + 20 + 20160 + 322560 + 3 * (10080 + 161280));
  // Type 1 has 80 * 116 = 9280 face pixels: mask and mean take 18,560 bytes, and 32 modes of
  // two-byte values take 593,920. Each region is half as wide, which halves both figures.
  EXPECT_EQ(WriteAppearanceTable(synthetic::Appearance(1)).size(), 16u + 20 + 18560 + 593920 + 3 * (9280 + 296960));
}

TEST(AppearanceTableTest, ReaderRefusesValuesOutsideTheirRanges) {
  struct Case {
    const char* name;
    int32_t type;
    std::function<void(AppearanceTables&)> change;
    const char* error;
  };
  // Finds a pixel where a mean is allowed, so that the range check is what refuses the value and
  // not the outside-mask check. The mask must hold at least one nonzero pixel, as the search has
  // no other end.
  auto firstInside = [](const AppearanceModel& m) {
    size_t i = 0;
    while (m.mask[i] == 0) ++i;
    return i;
  };
  // 15 and 483 lie just outside the accepted 16..482. The length cases scale the values, by half
  // for face mode 3, which starts at 10080 * 3, and by two for all mouth modes, so mode 0 is the
  // first one reported.
  const std::vector<Case> cases = {
      {"mean below 16", 0, [&](AppearanceTables& t) { t.face.mean[firstInside(t.face)] = 15; }, "face mean: pixel"},
      {"mean above 482", 1, [&](AppearanceTables& t) { t.mouth.mean[firstInside(t.mouth)] = 483; }, "outside 16..482"},
      {"mean outside mask", 0, [](AppearanceTables& t) { t.eye.mean[0] = 100; }, "eye region mean: pixel 0 value 100 outside the mask"},
      {"mode outside mask", 1, [](AppearanceTables& t) { t.nose.modes[0] = 1; }, "nose region mode 0: pixel 0 not 0"},
      {"mode length", 0, [](AppearanceTables& t) { for (size_t i = 0; i < t.face.mask.size(); ++i) t.face.modes[10080 * 3 + i] /= 2; }, "face mode 3: length"},
      {"mouth bits", 1, [](AppearanceTables& t) { for (int16_t& v : t.mouth.modes) v = static_cast<int16_t>(v * 2); }, "mouth region mode 0: length"},
  };
  for (const Case& c : cases) {
    AppearanceTables t = synthetic::Appearance(c.type);
    c.change(t);
    std::string error;
    try {
      ReadAppearanceTable("a", WriteAppearanceTable(t), c.type);
    } catch (const TableError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  // A type-1 file where type 0 is wanted, and a type-0 payload claiming 32 modes.
  EXPECT_THROW(ReadAppearanceTable("a", WriteAppearanceTable(synthetic::Appearance(1)), 0), TableError);
  std::vector<uint8_t> file = WriteAppearanceTable(synthetic::Appearance(0));
  std::vector<uint8_t> payload(file.begin() + kTableHeaderBytes, file.end());
  // Changes the count alone; the payload still carries the data of 16 modes.
  payload[4] = 32;
  EXPECT_THROW(ReadAppearanceTable("a", WrapTable(kAppearanceTableKind, payload), 0), TableError);
}

// Sets the header's payload length and CRC-32 after the payload changed.
void RewrapInPlace(std::vector<uint8_t>& file) {
  // Stores the low byte first: 0x1234 becomes 34 12 00 00.
  const auto put = [&file](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The file must be at least as long as the header, or this unsigned subtraction wraps to a huge
  // length.
  const size_t length = file.size() - kTableHeaderBytes;
  put(8, static_cast<uint32_t>(length));
  // The inner call returns zlib's starting value; the sum then covers the payload only, not the
  // header.
  put(12, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), file.data() + kTableHeaderBytes, static_cast<uInt>(length))));
}

// Random byte changes, truncations and insertions of valid files (header
// rewritten so the CRC passes): the readers only ever throw TableError.
// FACE_TABLE_FUZZ_ROUNDS sets the rounds (the normal suite runs few) and
// FACE_TABLE_FUZZ_SEED is added to the seeds (long runs split into processes
// with different seeds). One buffer serves every round, so a round costs the
// read and little else.
template <class Read>
void Fuzz(const std::vector<uint8_t>& file, TableKind kind, uint32_t seed, Read read) {
  const char* env = std::getenv("FACE_TABLE_FUZZ_ROUNDS");
  const int rounds = env ? std::atoi(env) : 60;
  const char* offset = std::getenv("FACE_TABLE_FUZZ_SEED");
  // Steps of 1000 keep split runs apart from the base seeds: with an offset of 2, seed 96 becomes
  // 2096.
  if (offset) seed += 1000u * static_cast<uint32_t>(std::atoi(offset));
  // Confirms that the unedited file unwraps, so the rounds start from valid input.
  ASSERT_EQ(UnwrapTable("valid", file, kind).size(), file.size() - kTableHeaderBytes);
  // The standard fixes this generator's output, so a failing seed can be replayed.
  std::mt19937 random(seed);
  std::vector<uint8_t> p;
  // A round makes at most four edits and each adds no more than one byte, so 8 spare bytes avoid
  // reallocation.
  p.reserve(file.size() + 8);
  int accepted = 0;
  for (int round = 0; round < rounds; ++round) {
    p.assign(file.begin(), file.end());
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // Picks a payload position, never a header byte. The payload must not be empty, or the
      // remainder would divide by zero.
      const size_t at = kTableHeaderBytes + random() % (p.size() - kTableHeaderBytes);
      switch (random() % 4) {
        case 0: p[at] = static_cast<uint8_t>(random()); break;
        // Clearing the two low bits rounds down to a multiple of four, 23 to 20 for example, and
        // only that one byte is replaced.
        case 1: p[at & ~size_t{3}] = static_cast<uint8_t>(random() % 8); break;  // small counts and indices
        case 2: p.resize(at); break;
        default: p.insert(p.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
      }
      // Truncation can cut at the first payload byte; one byte is put back so that the next edit
      // has a position to pick.
      if (p.size() == kTableHeaderBytes) p.push_back(0);
    }
    // Without new length and CRC values the edits would be refused at the header and the payload
    // checks would hardly run.
    RewrapInPlace(p);
    try {
      read(p);
      // An edited file may still be valid, so acceptance is counted and is not a failure. An
      // exception of another type leaves the function and fails the test.
      ++accepted;
    } catch (const TableError&) {
    }
  }
  ::testing::Test::RecordProperty("accepted", accepted);
}

TEST(TableFuzzTest, ModelReaderThrowsOnlyTableErrors) {
  for (int32_t type : {0, 1})
    Fuzz(WriteFaceModelTable(synthetic::ModelTables(type)), kFaceModelTableKind, 96u + type,
         [type](const std::vector<uint8_t>& f) { ReadFaceModelTable("m", f, type); });
}

TEST(TableFuzzTest, AppearanceReaderThrowsOnlyTableErrors) {
  // Seeds 196 and 197 differ from the model reader's 96 and 97, so the two tests draw different
  // edit sequences.
  for (int32_t type : {0, 1})
    Fuzz(WriteAppearanceTable(synthetic::Appearance(type)), kAppearanceTableKind, 196u + type,
         [type](const std::vector<uint8_t>& f) { ReadAppearanceTable("a", f, type); });
}

}  // namespace
}  // namespace Calder
