/*
 * Tests the loaded cascade tables, first as objects built in memory from seeded synthetic data,
 * then through files. The in-memory tests share one tree and check its links and the relation
 * between mirrored nodes and their twins. The file tests run on a fixture with its own temporary
 * directory, write whole sets there, and check what loads, what is refused and with which message.
 * The last tests cover the process-wide copies and the choice of directory.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "SyntheticTables.h"
#include "face/cascades/CascadeTables.h"
#include "face/cascades/FinderTables.h"
#include "face/finding/IntegralImages.h"

namespace Calder {
namespace {

// Built on the first call and then shared by the tests that use it, which is sound because they
// get a const reference. The tree and the leaf checks take the same seed.
const CascadeTables& Synthetic() {
  static const CascadeTables tables(synthetic::SyntheticTree(5), synthetic::SyntheticChecks(5));
  return tables;
}

TEST(CascadeTablesTest, TreeBuiltFromTheStoredHalf) {
  const CascadeTables& t = Synthetic();
  EXPECT_EQ(t.FeatureCount(), size_t{kTreeFeatureCount});
  ASSERT_EQ(t.AllStages().size(), size_t{kStageCount});
  std::map<const SCascadeStage*, int> reached;
  std::vector<const SCascadeStage*> pending = {t.Root()};
  std::map<int32_t, int32_t> featuresByOutputs;
  // Depth-first walk along the successor pointers with an explicit stack. Every stage has to be
  // met, so the feature totals below are totals over the linked tree and not over the storage
  // order.
  while (!pending.empty()) {
    const SCascadeStage* s = pending.back();
    pending.pop_back();
    // A stage met again is counted but not expanded. A shared or circular link therefore ends here
    // and shows up as a count above 1 in the check after the walk, instead of looping forever.
    if (++reached[s] > 1) continue;
    for (int32_t i = 0; i < s->featureCount; ++i) {
      EXPECT_EQ(s->features[i]->OutputCount(), s->outputCount);
      ++featuresByOutputs[s->outputCount];
    }
    // A stage without successors has to be the last stage of a leaf node. Comparing addresses
    // shows that the links point into the stage storage itself and not at copies.
    if (s->successorCount == 0) {
      EXPECT_EQ(s->successors, nullptr);
      EXPECT_LT(s->nodeId, kLeafCount);
      EXPECT_EQ(&t.NodeStages(s->nodeId).back(), s);
    }
    for (int32_t i = 0; i < s->successorCount; ++i) pending.push_back(s->successors[i]);
  }
  EXPECT_EQ(reached.size(), size_t{kStageCount});
  for (const auto& [stage, times] : reached) EXPECT_EQ(times, 1) << "node " << stage->nodeId;
  // Together the three widths make 5784 + 32 + 96 = 5912 features.
  EXPECT_EQ(featuresByOutputs[1], 5784);
  EXPECT_EQ(featuresByOutputs[2], 32);
  EXPECT_EQ(featuresByOutputs[3], 96);
  EXPECT_EQ(t.Root()->nodeId, kRootNode);
  EXPECT_EQ(t.Root()->featureCount, 4);
  // An inner node branches from its last stage, whose successor at index i belongs to output i.
  // Output 0 of node 17 leads to node 11, and output 2 of node 18 to node 12.
  EXPECT_EQ(t.NodeStages(17).back().successors[0]->nodeId, 11);
  EXPECT_EQ(t.NodeStages(18).back().successors[2]->nodeId, 12);
}

TEST(CascadeTablesTest, TwinsShareTablesAndThresholdsAndMirrorFeatures) {
  const CascadeTables& t = Synthetic();
  int rebuilt = 0;
  for (int32_t node = 0; node < kNodeCount; ++node) {
    // The unmirrored nodes are skipped because they serve as the reference here: each mirrored
    // node is compared with its twin, stage by stage and feature by feature.
    if (!IsMirroredNode(node)) continue;
    const int32_t twin = NodeShape(node).twin;
    const auto a = t.NodeStages(node), b = t.NodeStages(twin);
    ASSERT_EQ(a.size(), b.size());
    for (size_t s = 0; s < a.size(); ++s) {
      EXPECT_EQ(a[s].thresholds, b[s].thresholds);
      ASSERT_EQ(a[s].featureCount, b[s].featureCount);
      for (int32_t i = 0; i < a[s].featureCount; ++i) {
        EXPECT_EQ(a[s].features[i]->Table(), b[s].features[i]->Table());
        EXPECT_EQ(t.Spec(node, s, static_cast<size_t>(i)), MirrorFeature(t.Spec(twin, s, static_cast<size_t>(i))));
        const FeatureClass c = t.Spec(node, s, static_cast<size_t>(i)).featureClass;
        // Mirroring turns these two classes into their mirrored variants. Finding neither one in a
        // mirrored node also shows that its twin holds no mirrored variant, since that would have
        // turned back into the plain class.
        EXPECT_NE(c, FeatureClass::kHorizontal2);
        EXPECT_NE(c, FeatureClass::kCheckerboard);
        ++rebuilt;
      }
    }
  }
  // The features found in mirrored nodes have to account for exactly the part of the tree that is
  // not stored.
  EXPECT_EQ(rebuilt, kTreeFeatureCount - kStoredTreeFeatures);
}

// 24 x 24 window and its left-right mirror.
struct WindowPair {
  // Integral images, not pixels: 576 = 24 x 24 running sums each, row after row.
  std::vector<uint32_t> plain, mirrored;
};

// Each random byte is written to column x of one image and column 23 - x of the other, so column 0
// lands in column 23. The squared sums are an output IntegralImages fills as well; nothing here
// needs them, so the second call overwrites the first.
WindowPair MirroredWindows(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> a(24 * 24), b(24 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) a[y * 24 + x] = b[y * 24 + 23 - x] = static_cast<uint8_t>(rng());
  WindowPair w{std::vector<uint32_t>(576), std::vector<uint32_t>(576)};
  std::vector<uint32_t> squares(576);
  IntegralImages(a.data(), 24, 24, w.plain.data(), squares.data());
  IntegralImages(b.data(), 24, 24, w.mirrored.data(), squares.data());
  return w;
}

// A mirrored feature on the mirrored window gives its twin's bin, except the
// three-rectangle pairs where one of the two size orders lies outside the
// weight table (that one answers bin 16 always).
TEST(CascadeTablesTest, TwinFeaturesAgreeOnMirroredWindows) {
  const CascadeTables& t = Synthetic();
  int same = 0, outside = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const WindowPair w = MirroredWindows(seed);
    // Scale and area factor are fixed-point numbers with 10 fraction bits, so 1024 stands for 1
    // and features are read at their stored size. The window starts at (0, 0) and the norm is 100.
    const FeatureWindow plain{w.plain.data(), 24, 1024, 1024, 0, 0, 100};
    const FeatureWindow mirrored{w.mirrored.data(), 24, 1024, 1024, 0, 0, 100};
    for (int32_t node = 0; node < kNodeCount; ++node) {
      if (!IsMirroredNode(node)) continue;
      const auto a = t.NodeStages(node), b = t.NodeStages(NodeShape(node).twin);
      for (size_t s = 0; s < a.size(); ++s)
        for (int32_t i = 0; i < a[s].featureCount; ++i) {
          const RivetFeature& mine = *a[s].features[i];
          const RivetFeature& twin = *b[s].features[i];
          if (t.Spec(node, s, static_cast<size_t>(i)).featureClass == FeatureClass::kHorizontal3) {
            const auto& m = static_cast<const RivetFeatureThreeAdjacent&>(mine);
            const auto& o = static_cast<const RivetFeatureThreeAdjacent&>(twin);
            // A first weight of 0 marks a size combination outside the weight table. The response
            // is then 0 for any pixels, and 0 falls in bin 16.
            if (m.WeightA() == 0) {
              EXPECT_EQ(mine.ComputeBin(mirrored), 16);
              if (o.WeightA() != 0) ++outside;
              continue;
            }
            // A twin outside the table answers 16 where its mirror need not.
            if (o.WeightA() == 0) continue;
            // Both inside the table: the mirror's weights are its twin's reversed.
            const FeatureSpec& ts = t.Spec(NodeShape(node).twin, s, static_cast<size_t>(i));
            // Mirroring swaps the first and third rectangles, so the outer weights trade places,
            // and the sum of the first two weights becomes the sum of the last two.
            ASSERT_EQ(m.WeightA(), o.WeightC()) << ts.width << " " << ts.size2 << " " << ts.size3 << " twin A " << o.WeightA();
            ASSERT_EQ(m.WeightC(), o.WeightA());
            ASSERT_EQ(m.WeightAB(), o.WeightBC());
          }
          ASSERT_EQ(mine.ComputeBin(mirrored), twin.ComputeBin(plain)) << "node " << node << " stage " << s << " " << i;
          ++same;
        }
    }
  }
  // Guards against a loop that passes by skipping. More than 2000 comparisons per window on
  // average must have run, and the exception for sizes outside the table must have come up at
  // least once.
  EXPECT_GT(same, 20 * 2000);
  EXPECT_GT(outside, 0);
}

// Gives each test a directory of its own. The name holds the process id and the test name, so
// tests running at the same time in separate processes do not overwrite each other's files.
class TableDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cascades-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Removing a directory that is already gone is not an error for remove_all, so a test may delete
  // it early.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const char* file, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and a load on the next line sees all the bytes. Opening it replaces an existing file.
    std::ofstream(dir_ / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  void WriteAll(const std::map<std::string, std::vector<uint8_t>>& set) { synthetic::WriteSet(dir_.string(), set); }
  std::string Path(const char* file) const { return (dir_ / file).string(); }
  std::filesystem::path dir_;
};

// In an empty directory each of the five sets stays null and carries its own message with the full
// path of the file it lacks.
TEST_F(TableDirectory, MissingTablesAreNotAvailable) {
  FinderTables t = LoadFinderTables(dir_.string());
  EXPECT_FALSE(t.tree || t.windowNets || t.yaw || t.nested || t.landmarkNets);
  EXPECT_EQ(t.treeError, "not available: the face detector tree table " + Path(kTreeTableFile) + " is not installed");
  EXPECT_EQ(t.windowNetsError, "not available: the face window networks " + Path(kWindowNetFile) + " are not installed");
  EXPECT_EQ(t.yawError, "not available: the face yaw set " + Path(kYawSetFile) + " is not installed");
  EXPECT_EQ(t.nestedError,
            "not available: the nested face cascade tables " + Path(kNestedSetFile) + " are not installed");
  EXPECT_EQ(t.landmarkNetsError,
            "not available: the face landmark networks " + Path(kLandmarkNetFile) + " are not installed");
  // The tree without its leaf checks is not loaded either.
  Write(kTreeTableFile, WriteTreeTable(synthetic::SyntheticTree(6)));
  std::string error;
  EXPECT_EQ(LoadCascadeTables(dir_.string(), &error), nullptr);
  EXPECT_EQ(error, "not available: the face detector leaf check table " + Path(kLinearCheckFile) + " is not installed");
}

TEST_F(TableDirectory, InstalledSetsLoadAndABadFileFailsOnlyItsSet) {
  const auto set = synthetic::CompleteSet(6);
  WriteAll(set);
  {
    const FinderTables t = LoadFinderTables(dir_.string());
    ASSERT_TRUE(t.tree && t.windowNets && t.yaw && t.nested && t.landmarkNets)
        << t.treeError << t.windowNetsError << t.yawError << t.nestedError << t.landmarkNetsError;
    EXPECT_EQ(t.tree->FeatureCount(), size_t{kTreeFeatureCount});
    const LinearCheckData checks = synthetic::SyntheticChecks(6);
    // Leaf 13 uses the record of its twin, 14 - 13 = 1. Leaf 7 is its own mirror and has the
    // longest path, 21.
    EXPECT_EQ(t.tree->LeafChecks()[13].threshold, checks.thresholds[1]);
    EXPECT_EQ(t.tree->LeafChecks()[7].count, 21);
    const std::vector<int16_t> net2(t.windowNets->Plain(2), t.windowNets->Plain(2) + kWindowNetValues);
    // Network 4 has to equal network 2 after mirroring, value for value.
    EXPECT_EQ(std::vector<int16_t>(t.windowNets->Plain(4), t.windowNets->Plain(4) + kWindowNetValues),
              MirrorWindowNet(net2));
    EXPECT_EQ(t.yaw->templates.size(), kFaceTemplates);
    EXPECT_EQ(t.landmarkNets->size(), kLandmarkNetworks);
  }
  // Each damaged file refuses its own set and no other.
  for (const auto& [file, bytes] : set) {
    std::vector<uint8_t> damaged = bytes;
    // Flips one bit in the sixth payload byte and leaves the header alone, so the stored CRC-32 no
    // longer fits and the load stops there, before the content is parsed.
    damaged[kTableHeaderBytes + 5] ^= 0x10;
    Write(file.c_str(), damaged);
    const FinderTables t = LoadFinderTables(dir_.string());
    const std::pair<bool, std::string> sets[] = {{t.tree != nullptr, t.treeError},
                                                 {t.windowNets != nullptr, t.windowNetsError},
                                                 {t.yaw != nullptr, t.yawError},
                                                 {t.nested != nullptr, t.nestedError},
                                                 {t.landmarkNets != nullptr, t.landmarkNetsError}};
    int refused = 0;
    for (const auto& [loaded, error] : sets)
      if (!loaded) {
        ++refused;
        EXPECT_EQ(error, "table file " + Path(file.c_str()) + ": header: CRC-32 of the payload does not match");
      }
    // Exactly one set fails for each file, although the tree set needs two of them, the tree table
    // and the leaf checks.
    EXPECT_EQ(refused, 1) << file;
    // The good bytes go back before the next round. Otherwise the damage would add up and more
    // than one set would be refused.
    Write(file.c_str(), bytes);
  }
}

// The only test that reaches the process-wide tables: threads racing to the
// first call all get the one loaded copy.
// The reject-all set loads, and on any window every stage of the tree stays
// at or below its thresholds and every window network answers below 0.
TEST_F(TableDirectory, RejectAllSetRejectsEveryWindow) {
  WriteAll(synthetic::RejectAllSet());
  const FinderTables t = LoadFinderTables(dir_.string());
  ASSERT_TRUE(t.tree && t.windowNets && t.yaw && t.nested && t.landmarkNets)
      << t.treeError << t.windowNetsError << t.yawError << t.nestedError << t.landmarkNetsError;
  std::mt19937 rng(9);
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    const WindowPair w = MirroredWindows(seed);
    const FeatureWindow window{w.plain.data(), 24, 1024, 1024, 0, 0, static_cast<int32_t>(rng() % 400)};
    // Each stage is evaluated directly instead of walking the tree, where a rejection at the root
    // would leave the later stages untested. A sum equal to its threshold still counts as
    // rejected.
    for (const SCascadeStage& stage : t.tree->AllStages()) {
      int32_t sums[3] = {0, 0, 0}, out[3];
      for (int32_t i = 0; i < stage.featureCount; ++i) {
        stage.features[i]->LookupAll(window, out);
        for (int32_t o = 0; o < stage.outputCount; ++o) sums[o] += out[o];
      }
      for (int32_t o = 0; o < stage.outputCount; ++o)
        ASSERT_LE(sums[o], stage.thresholds[o]) << "node " << stage.nodeId << " output " << o;
    }
    std::array<int16_t, 400> patch;
    // The remainder is 0..254, giving -127..127. The inner cast to a signed type comes before the
    // subtraction, which would otherwise be done on unsigned numbers.
    for (auto& v : patch) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 255) - 127);
    for (int32_t n = 0; n < kWindowNetCount; ++n) EXPECT_LT(synthetic::PlainWindowNetOutput(t.windowNets->Plain(n), patch.data()), 0);
  }
  // One table entry decides the first nested stage and the quick check's
  // first term; both limits are -1600.
  for (int16_t v : t.nested->haar[0]) EXPECT_LT(v, -1600);
  for (int16_t v : t.yaw->quickCheck[0]) EXPECT_LT(v, -1600);
}

TEST_F(TableDirectory, SharedTablesLoadOnceForAllThreads) {
  // The files and the environment variable have to be in place before the first thread starts,
  // because the first call decides what is loaded. The variable is removed again after the threads
  // have joined, as changing the environment while another thread reads it is a data race.
  WriteAll(synthetic::CompleteSet(8));
  ::setenv("CLDVOLTRA_TABLES", dir_.c_str(), 1);
  std::vector<const CascadeTables*> seen(8);
  std::vector<const FinderTables*> sets(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, &sets, i] {
      // Each thread writes to its own index, and both vectors got their full size beforehand, so
      // the slots need no lock.
      std::string error;
      seen[i] = SharedCascadeTables(&error);
      sets[i] = &SharedFinderTables();
    });
  for (auto& t : threads) t.join();
  ::unsetenv("CLDVOLTRA_TABLES");
  ASSERT_NE(seen[0], nullptr);
  // Equal addresses, not equal contents, show that a single copy was loaded.
  for (const CascadeTables* t : seen) EXPECT_EQ(t, seen[0]);
  for (const FinderTables* t : sets) EXPECT_EQ(t->windowNets.get(), sets[0]->windowNets.get());
  ASSERT_NE(sets[0]->windowNets, nullptr);
  ASSERT_NE(sets[0]->landmarkNets, nullptr);
  std::filesystem::remove_all(dir_);  // later calls keep the loaded copy
  EXPECT_EQ(SharedCascadeTables(nullptr), seen[0]);
  EXPECT_EQ(seen[0]->FeatureCount(), size_t{kTreeFeatureCount});
}

TEST(CascadeTableDirectoryTest, EnvironmentSettingComesFirst) {
  ::setenv("CLDVOLTRA_TABLES", "/opt/tables", 1);
  EXPECT_EQ(CascadeTableDirectory(), "/opt/tables");
  ::unsetenv("CLDVOLTRA_TABLES");
  // Without the variable just the ending of the path is checked, so the test does not depend on
  // where the program is installed.
  const std::string beside = CascadeTableDirectory();
  EXPECT_TRUE(beside.ends_with("/cascades")) << beside;
}

}  // namespace
}  // namespace Calder
