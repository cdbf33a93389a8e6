/*
 * Tests the tree table file from four sides: a round trip with the exact payload size, a list of
 * single defects with the message each must give, random mutations, and a comparison with the
 * bytes of a separate Python writer. Defects are made in two ways. Byte edits through PutI32 and
 * Rewrap reach fields such as node ids and counts, while edits of TreeTableData go through
 * WriteTreeTable, which supplies a matching header itself. A case that should fail on a value
 * needs a valid header, or the CRC check would answer first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "SyntheticTables.h"
#include "face/cascades/TableFile.h"
#include "face/cascades/TreeTable.h"

namespace Calder {
namespace {

TEST(TreeTableTest, WriteReadWriteIsByteIdentical) {
  const TreeTableData data = synthetic::SyntheticTree(1);
  EXPECT_EQ(data.features.size(), size_t{kStoredTreeFeatures});
  // A vote row is 32 votes, and a feature has one row per output, so there are more rows than
  // features.
  EXPECT_EQ(data.votes.size(), size_t{kStoredTreeVoteRows} * 32);
  EXPECT_EQ(data.thresholds.size(), size_t{kStoredTreeThresholds});
  const std::vector<uint8_t> bytes = WriteTreeTable(data);
  const TreeTableData read = ReadTreeTable("tree.cvtb", bytes);
  EXPECT_EQ(read.features, data.features);
  EXPECT_EQ(read.votes, data.votes);
  EXPECT_EQ(read.thresholds, data.thresholds);
  EXPECT_EQ(WriteTreeTable(read), bytes);
  // Header: magic, version 1, kind 1, payload length, then the payload;
  // 102 stored stages (81 are in mirrored nodes).
  ASSERT_GE(bytes.size(), kTableHeaderBytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CVTB");
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 1);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 1);
  // 8 bytes per node (id, stage count), 8 per stored stage (feature count, output count), 4 per
  // threshold, 28 per feature (seven 32-bit fields) and 64 per vote row: 311604 bytes in all.
  const size_t payload = 13 * 8 + (183 - 81) * 8 + 111 * 4 + size_t{3272} * 28 + size_t{3416} * 64;
  // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by
  // 24 does not fit an int.
  EXPECT_EQ(uint32_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t(bytes[11]) << 24), payload);
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + payload);
}

// Offset in the payload of node 0 stage 0 feature 0's class field.
constexpr size_t kFirstFeature = kTableHeaderBytes + 8 + 8 + 4;

// Edits the buffer in place and leaves the header alone, so a change in the payload needs Rewrap
// afterwards.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Payload edits keep the header consistent, so the value check is reached.
std::vector<uint8_t> Rewrap(const std::vector<uint8_t>& file) {
  return WrapTable(TableKind::kTree, std::span(file).subspan(kTableHeaderBytes));
}

TEST(TreeTableTest, BadFilesAreRefusedWithTheirReason) {
  const TreeTableData good = synthetic::SyntheticTree(2);
  const std::vector<uint8_t> bytes = WriteTreeTable(good);
  // Each case holds a function that builds its file, so the file is made only when its turn comes.
  // The lambdas refer to bytes and good, which must outlive the list.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* message;
  };
  // Works on a copy, so the cases do not affect each other. The writer has to accept the bad
  // value, as it is the reader that is tested.
  const auto edit = [&](std::function<void(TreeTableData&)> change) {
    TreeTableData d = good;
    change(d);
    return WriteTreeTable(d);
  };
  // Each message is the part of the error text that must appear. In the rewritten truncation the
  // last feature belongs to a stage with 3 outputs and needs 28 + 3 * 64 = 220 bytes, of which 218
  // remain. Range cases sit close to their limit where they can: a vote of 3121 against a maximum
  // of 3120, a corner column of 23 against 22.
  const Case cases[] = {
      {"empty", [&] { return std::vector<uint8_t>(); }, "shorter than the 16-byte header"},
      {"truncated header", [&] { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15); }, "16-byte header"},
      {"magic", [&] { auto b = bytes; b[0] = 'X'; return b; }, "magic is not CVTB"},
      {"version", [&] { auto b = bytes; b[4] = 2; return b; }, "version 2 is not 1"},
      {"kind", [&] { auto b = bytes; b[6] = 3; return b; }, "kind 3 where 1 is expected"},
      {"truncated", [&] { return std::vector<uint8_t>(bytes.begin(), bytes.end() - 1); }, "payload length"},
      {"truncated payload, header rewritten",
       [&] { return Rewrap(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2)); },
       "node 22 stage 2 feature 11: needs 220 bytes, 218 left (truncated)"},
      {"length", [&] { auto b = bytes; PutI32(b, 8, 1 << 30); return b; }, "payload length 1073741824"},
      {"CRC", [&] { auto b = bytes; b[100] ^= 1; return b; }, "CRC-32 of the payload does not match"},
      {"trailing bytes", [&] { auto b = bytes; b.push_back(0); return Rewrap(b); }, "end: 1 bytes after the last node"},
      {"node id", [&] { auto b = bytes; PutI32(b, kTableHeaderBytes, 3); return Rewrap(b); }, "node id 3 where node 0"},
      {"stage count", [&] { auto b = bytes; PutI32(b, kTableHeaderBytes + 4, 9); return Rewrap(b); },
       "node 0: stage count 9 is not 10"},
      {"feature count", [&] { auto b = bytes; PutI32(b, kTableHeaderBytes + 8, 17); return Rewrap(b); },
       "node 0 stage 0: feature count 17 is not 16"},
      {"class 7", [&] { auto b = bytes; PutI32(b, kFirstFeature, 7); return Rewrap(b); },
       "node 0 stage 0 feature 0: class 7 is not a stored feature class"},
      {"mirrored class stored", [&] { auto b = bytes; PutI32(b, kFirstFeature, 5); return Rewrap(b); }, "class 5"},
      {"corner 23", [&] { return edit([](TreeTableData& d) { d.features[0] = {FeatureClass::kCheckerboard, 22, 5, 1, 1, 0, 0, 1}; }); },
       "node 0 stage 0 feature 0: corner column 23 is outside 0..22"},
      {"row 24", [&] { return edit([](TreeTableData& d) { d.features[0] = {FeatureClass::kVertical2, 5, 20, 1, 1, 4, 0, 1}; }); },
       "corner row 24 is outside 0..23"},
      {"negative corner", [&] { return edit([](TreeTableData& d) { d.features[0] = {FeatureClass::kHorizontal2, 0, 5, 1, 1, 1, 0, 1}; }); },
       "corner column -1"},
      {"size 3", [&] { return edit([](TreeTableData& d) { d.features[0] = {FeatureClass::kHorizontal2, 5, 5, 3, 1, 1, 0, 1}; }); },
       "width 3 is not 1, 2, 4, 8 or 16"},
      {"size3 on two rectangles", [&] { return edit([](TreeTableData& d) { d.features[0] = {FeatureClass::kHorizontal2, 5, 5, 1, 1, 1, 2, 1}; }); },
       "size3 2 is not 0"},
      {"class counts", [&] { return edit([](TreeTableData& d) {
          // Replaces the first feature with a valid one of another class, whichever class the seed
          // gave it. The geometry check passes and the node's class counts are off by one.
          const FeatureClass c = d.features[0].featureClass;
          d.features[0] = c == FeatureClass::kCheckerboard ? FeatureSpec{FeatureClass::kVertical2, 5, 5, 1, 1, 1, 0, 1}
                                                           : FeatureSpec{FeatureClass::kCheckerboard, 5, 5, 1, 1, 0, 0, 1};
        }); },
       "node 0: class counts"},
      {"output count", [&] { auto b = bytes; PutI32(b, kTableHeaderBytes + 12, 2); return Rewrap(b); },
       "node 0 stage 0: output count 2 is not 1"},
      {"changed given threshold", [&] { return edit([](TreeTableData& d) { d.thresholds.back() += 1; }); },
       "node 22 stage 2 threshold 2: threshold -1862 differs from the fixed value -1863"},
      {"root feature", [&] { return edit([](TreeTableData& d) {
          // Only y changes, so the root's class counts still hold and the comparison with the
          // fixed feature is what fails.
          for (size_t f = 0; f < d.features.size(); ++f)  // the root is stored last
            if (d.features[f] == given::kRootFirstFeatures[3]) d.features[f].y = 21;
        }); },
       "node 22 stage 0 feature 3: differs from the fixed feature 3 of the root's first stage"},
      {"leaf threshold range", [&] { return edit([](TreeTableData& d) { d.thresholds[0] = -2000; }); },
       "node 0 stage 0 threshold 0: threshold -2000 is outside -3189..-2078"},
      {"vote range", [&] { return edit([](TreeTableData& d) { d.votes[5] = 3121; }); },
       "node 0 stage 0 feature 0: vote 3121 in bin 5 is outside -4839..3120"},
      {"leaf 6 row", [&] { return edit([](TreeTableData& d) {
          // Votes lie in one flat array without offsets, so the start is found by adding 32 per
          // output of every feature before it: three single-output features would put it at 96.
          size_t first = 0;  // votes of node 6's first feature follow nodes 0..5
          for (size_t f = 0; f < d.features.size(); ++f) {
            if (d.features[f] == given::kLeaf6FirstFeature) break;
            first += 32 * static_cast<size_t>(d.features[f].outputCount);
          }
          // -561 lies within the allowed vote range, so the range check passes and only the
          // comparison with the fixed row can refuse it.
          d.votes[first + 2] = -561;
        }); },
       "node 6 stage 0 feature 0: votes differ from the fixed first row"},
  };
  for (const Case& c : cases) {
    // Built outside the try block: an exception from the writer or from Rewrap must not pass for a
    // refusal by the reader.
    const std::vector<uint8_t> file = c.make();
    try {
      ReadTreeTable("tree.cvtb", file);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      // The message must also start from the name given to the reader, so that a user can tell
      // which file is bad.
      EXPECT_NE(std::string(e.what()).find("table file tree.cvtb: "), std::string::npos) << c.name;
    }
  }
}

// Mutations of a sound file: every one is read or refused, never a crash.
// FACE_TABLE_FUZZ_ROUNDS sets the count (the sanitizer run uses 100,000).
TEST(TreeTableTest, MutatedFilesAreReadOrRefused) {
  const std::vector<uint8_t> bytes = WriteTreeTable(synthetic::SyntheticTree(3));
  const int rounds = synthetic::FuzzRounds(2000);
  // The fixed seed repeats the same mutations on every run, so a failure can be reproduced.
  std::mt19937 rng(17);
  int refused = 0;
  for (int n = 0; n < rounds; ++n) {
    std::vector<uint8_t> b = bytes;
    switch (rng() % 4) {
      case 0: b.resize(rng() % b.size()); break;
      case 1: for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
      // Overwrites one whole aligned 32-bit word of the payload, which can hit an id, a count or a
      // size in one go. The index stays below the number of whole words, so the four bytes end
      // within the file.
      case 2: PutI32(b, kTableHeaderBytes + 4 * (rng() % ((b.size() - kTableHeaderBytes) / 4)), static_cast<int32_t>(rng())); break;
      default: b.insert(b.begin() + static_cast<ptrdiff_t>(rng() % b.size()), static_cast<uint8_t>(rng())); break;
    }
    // Mostly keep the header consistent so the payload checks are exercised.
    if (b.size() >= kTableHeaderBytes && rng() % 8 != 0) b = Rewrap(b);
    try {
      ReadTreeTable("fuzz.cvtb", b);
    } catch (const TableError&) {
      ++refused;
    }
  }
  // Truncations and insertions are refused whatever the header says and make up about half of the
  // rounds. The other two kinds must supply the rest, which they do when they hit a checked field,
  // push a vote out of range or keep a stale CRC.
  EXPECT_GT(refused, rounds / 2);
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// The layout as an independent script writes it from the same values.
TEST(TreeTableTest, PythonWriterGivesTheSameBytes) {
  // Tries the interpreter with the modules it needs; a failure skips the test instead of failing
  // it.
  if (std::system("/usr/bin/python3 -c 'import zlib, struct' 2>/dev/null") != 0)
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const TreeTableData data = synthetic::SyntheticTree(4);
  // The process id in the name keeps test runs at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tree-py-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The stream lives in its own block so that it is flushed and closed before the script opens
    // the file.
    std::ofstream dump(dir / "dump.txt");
    // The dump has three lines: features, votes, thresholds. The output count of a feature is not
    // among its seven fields.
    for (const FeatureSpec& f : data.features)
      dump << static_cast<int>(f.featureClass) << ' ' << f.x << ' ' << f.y << ' ' << f.width << ' ' << f.height << ' '
           << f.size2 << ' ' << f.size3 << ';';
    dump << '\n';
    for (int16_t v : data.votes) dump << v << ' ';
    dump << '\n';
    for (int32_t v : data.thresholds) dump << v << ' ';
    dump << '\n';
  }
  // FACE_CASCADES_TEST_DIR must be a string literal, as it is joined to its neighbours at compile
  // time.
  const std::string command = "/usr/bin/python3 " FACE_CASCADES_TEST_DIR "/write_tree.py " + (dir / "dump.txt").string() +
                              " " + (dir / "py.cvtb").string();
  // A failing script ends the test here, before the clean-up, so the dump stays in the directory.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "py.cvtb", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> python((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The output is already in memory, so the directory can go before the comparison and is removed
  // even when that fails.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(python, WriteTreeTable(data));
}

}  // namespace
}  // namespace Calder
