/*
 * Turns a seed into well-formed table data and then into file bytes, and supplies the edits that
 * damage those bytes. Each generator starts its own mt19937, so a table depends on its seed and on
 * the order of its draws: an added or moved draw changes the values after it. CompleteSet and
 * RejectAllSet pass the data through the table writers into a map of file name to bytes, which
 * WriteSet puts on disk. Rewrap, PutI32At and PutI16At return edited copies, and FuzzTableFile
 * mixes random edits with Rewrap before it calls a reader.
 */
#include "SyntheticTables.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/FinderTables.h"
#include "face/finding/FixedPoint.h"

namespace Calder::synthetic {

TreeTableData SyntheticTree(uint32_t seed, bool rejectAll) {
  std::mt19937 rng(seed);
  // Both ends are included: draw(0, 22) takes rng() % 23.
  const auto draw = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  const int32_t sizes[] = {1, 2, 4, 8};
  TreeTableData data;
  for (const int32_t node : kStoredTreeNodes) {
    const CascadeNodeShape& shape = NodeShape(node);
    std::vector<FeatureClass> classes;
    // A node must hold exact counts of the five stored classes, so the classes are laid out by
    // count and shuffled instead of being drawn per feature.
    for (int32_t c = 0; c < 5; ++c) classes.insert(classes.end(), shape.classCounts[c], static_cast<FeatureClass>(c));
    std::shuffle(classes.begin(), classes.end(), rng);
    // Node 6 starts with a fixed feature. Swapping its class to the front keeps the node's class
    // counts right when that feature takes slot 0.
    if (node == 6) std::iter_swap(classes.begin(), std::find(classes.begin(), classes.end(), FeatureClass::kVertical3));
    // The root's fixed features need their classes in the first slots, in order. Each search
    // starts at k, so slots already settled stay put.
    if (node == kRootNode)
      for (size_t k = 0; k < given::kRootFirstFeatures.size(); ++k)
        std::iter_swap(classes.begin() + static_cast<ptrdiff_t>(k),
                       std::find(classes.begin() + static_cast<ptrdiff_t>(k), classes.end(),
                                 given::kRootFirstFeatures[k].featureClass));
    const auto given = given::InnerThresholds(node);
    // Both counters run across the stages of a node: next picks the class of a feature,
    // nodeThreshold the given threshold of an output.
    size_t next = 0, nodeThreshold = 0;
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      const int32_t outputs = s + 1 == shape.stageFeatures.size() ? LastStageOutputs(node) : 1;
      for (int32_t o = 0; o < outputs; ++o, ++nodeThreshold) {
        if (node >= kLeafCount) data.thresholds.push_back(given[nodeThreshold]);
        else if (node == 7) data.thresholds.push_back(given::kLeaf7Thresholds[s]);
        else data.thresholds.push_back(rejectAll ? given::kLeafThresholdMax : draw(given::kLeafThresholdMin, given::kLeafThresholdMax));
      }
      for (int32_t i = 0; i < shape.stageFeatures[s]; ++i) {
        FeatureSpec f;
        if (node == kRootNode && s == 0) {
          f = given::kRootFirstFeatures[static_cast<size_t>(i)];
        } else if (node == 6 && s == 0 && i == 0) {
          f = given::kLeaf6FirstFeature;
        } else {
          f.featureClass = classes[next];
          const bool three = f.featureClass == FeatureClass::kVertical3 || f.featureClass == FeatureClass::kHorizontal3;
          const bool checker = f.featureClass == FeatureClass::kCheckerboard;
          // Draws again until the geometry check returns no message. Sizes a class does not use
          // must be 0: size2 for a checkerboard, size3 for everything but the three-rectangle
          // classes.
          do {
            f.width = sizes[rng() % 4];
            f.height = sizes[rng() % 4];
            f.size2 = checker ? 0 : sizes[rng() % 4];
            f.size3 = three ? sizes[rng() % 4] : 0;
            f.x = draw(0, 22);
            f.y = draw(0, 23);
          } while (!CheckFeatureGeometry(f).empty());
        }
        // Fixed features use up a slot too, the one their class was swapped into above.
        ++next;
        f.outputCount = outputs;
        data.features.push_back(f);
        // A feature has 32 votes per output, so one in a stage with 3 outputs adds 96.
        for (int32_t k = 0; k < 32 * outputs; ++k) {
          if (node == 6 && s == 0 && i == 0) data.votes.push_back(given::kLeaf6FirstRow[static_cast<size_t>(k)]);
          else data.votes.push_back(static_cast<int16_t>(rejectAll ? given::kVoteMin : draw(given::kVoteMin, given::kVoteMax)));
        }
      }
    }
  }
  return data;
}

LinearCheckData SyntheticChecks(uint32_t seed) {
  std::mt19937 rng(seed);
  LinearCheckData d;
  for (int32_t leaf = 0; leaf < kStoredLinearChecks; ++leaf) {
    // The cast comes before the subtraction, so the result can be negative: the range is
    // -10000..9999.
    d.thresholds[static_cast<size_t>(leaf)] = static_cast<int32_t>(rng() % 20000) - 10000;
    for (int32_t i = 0; i < LeafPathLength(leaf); ++i)
      d.weights[static_cast<size_t>(leaf)].push_back(static_cast<int16_t>(rng()));
  }
  return d;
}

YawSet SyntheticYawSet(uint32_t seed) {
  std::mt19937 rng(seed);
  YawSet set;
  set.templates.resize(kFaceTemplates);
  // rng() % 255 is 0..254, which gives -127..127. The reader refuses -128, so a plain 16-bit or
  // 8-bit draw would not do.
  for (WindowPatch& t : set.templates)
    for (int16_t& v : t.values) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 255) - 127);
  for (int16_t& v : set.yawNet) v = static_cast<int16_t>(rng());
  for (auto& table : set.quickCheck)
    for (int16_t& v : table) v = static_cast<int16_t>(rng());
  return set;
}

NestedSet SyntheticNestedSet(uint32_t seed) {
  std::mt19937 rng(seed);
  NestedSet set;
  for (auto& table : set.haar)
    for (int16_t& v : table) v = static_cast<int16_t>(rng());
  for (auto& table : set.census)
    for (int16_t& v : table) v = static_cast<int16_t>(rng());
  return set;
}

std::vector<PatchNet> SyntheticLandmarkNets(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<PatchNet> nets(kLandmarkNetworks);
  // Words from kPadding on must be zero or the reader refuses the network.
  for (PatchNet& net : nets)
    for (size_t k = 0; k < PatchNet::kWords; ++k) net.words[k] = k < PatchNet::kPadding ? static_cast<int16_t>(rng()) : 0;
  return nets;
}

WindowNetData SyntheticWindowNets(uint32_t seed) {
  std::mt19937 rng(seed);
  const auto draw = [&](int32_t lo, int32_t hi) {
    return static_cast<int16_t>(lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1)));
  };
  WindowNetData data;
  // The order is that of the plain form PlainWindowNetOutput reads: for each unit its rectangle's
  // weights and then its bias, after the units one output weight per unit, and the output bias
  // last.
  for (auto& net : data.plain) {
    for (int32_t u = 0; u < kWindowNetUnits; ++u) {
      const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
      for (int32_t i = 0; i < (r.x1 - r.x0) * (r.y1 - r.y0); ++i) net.push_back(draw(-17938, 16513));
      net.push_back(draw(-20170, 18234));
    }
    for (int32_t u = 0; u < kWindowNetUnits; ++u) net.push_back(draw(-30516, 25436));
    net.push_back(draw(-7655, 18786));
  }
  return data;
}

std::map<std::string, std::vector<uint8_t>> CompleteSet(uint32_t seed) {
  return {{kTreeTableFile, WriteTreeTable(SyntheticTree(seed))},
          {kLinearCheckFile, WriteLinearChecks(SyntheticChecks(seed))},
          {kWindowNetFile, WriteWindowNets(SyntheticWindowNets(seed))},
          {kYawSetFile, WriteYawSet(SyntheticYawSet(seed))},
          {kNestedSetFile, WriteNestedSet(SyntheticNestedSet(seed))},
          {kLandmarkNetFile, WriteLandmarkNetworks(SyntheticLandmarkNets(seed))}};
}

std::map<std::string, std::vector<uint8_t>> RejectAllSet() {
  // Leaf checks pass only below their threshold: none is below INT32_MIN.
  LinearCheckData checks = SyntheticChecks(1);
  checks.thresholds.fill(std::numeric_limits<int32_t>::min());
  // Zero hidden and output weights leave y = -1024 x 18786 >> 12 < 0.
  WindowNetData nets;
  // With all else zero the output sum is 0, and -1024 * 18786 = -19236864 shifts down to -4697.
  // The bias is the largest that SyntheticWindowNets draws.
  for (auto& net : nets.plain) {
    net.assign(kWindowNetValues, 0);
    net[kPlainOutputBias] = 18786;
  }
  // Every response far below the first stage's limit of -1600.
  YawSet yaw = SyntheticYawSet(1);
  // Only the quick check has to reject; the templates and the yaw net keep their drawn values.
  for (auto& table : yaw.quickCheck) table.fill(-32768);
  NestedSet nested;
  for (auto& table : nested.haar) table.fill(-32768);
  for (auto& table : nested.census) table.fill(-32768);
  std::vector<PatchNet> landmarks(kLandmarkNetworks);
  for (PatchNet& net : landmarks) {
    std::fill(std::begin(net.words), std::end(net.words), int16_t{0});
    net.words[PatchNet::kThreshold3] = 32767;
  }
  return {{kTreeTableFile, WriteTreeTable(SyntheticTree(1, true))},
          {kLinearCheckFile, WriteLinearChecks(checks)},
          {kWindowNetFile, WriteWindowNets(nets)},
          {kYawSetFile, WriteYawSet(yaw)},
          {kNestedSetFile, WriteNestedSet(nested)},
          {kLandmarkNetFile, WriteLandmarkNetworks(landmarks)}};
}

// The directory must exist, since ofstream does not create it. A file already there under the same
// name is replaced.
void WriteSet(const std::string& directory, const std::map<std::string, std::vector<uint8_t>>& set) {
  for (const auto& [file, bytes] : set)
    std::ofstream(directory + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t PlainWindowNetOutput(const int16_t* net, const int16_t* window) {
  int32_t out = 0;
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
    const int16_t* weight = net + PlainUnitOffset(u);
    int32_t sum = 0;
    // Weights are stored row by row over the half-open rectangle, while the window has a stride of
    // 20.
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) sum += *weight++ * window[20 * y + x];
    // The loops have moved weight past the rectangle's last weight, so it now points at the unit's
    // bias.
    out += BipolarSigmoid((sum - 128 * *weight) >> 9) * net[kPlainOutputWeights + static_cast<size_t>(u)];
  }
  return BipolarSigmoid((out - 1024 * net[kPlainOutputBias]) >> 12);
}

// Drops the old header unread and wraps the rest anew, so the file must hold at least
// kTableHeaderBytes bytes.
std::vector<uint8_t> Rewrap(TableKind kind, const std::vector<uint8_t>& file) {
  return WrapTable(kind, std::span(file).subspan(kTableHeaderBytes));
}

std::vector<uint8_t> PutI32At(std::vector<uint8_t> file, size_t at, int32_t v) {
  // Shifting the unsigned value keeps the byte order plain for negatives: -2 is stored as FE FF FF
  // FF. The header is not updated, so a payload edit needs Rewrap to get past the CRC.
  for (size_t i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  return file;
}

std::vector<uint8_t> PutI16At(std::vector<uint8_t> file, size_t at, int16_t v) {
  file[at] = static_cast<uint8_t>(v);
  file[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  return file;
}

int FuzzTableFile(const std::vector<uint8_t>& file, TableKind kind, int rounds, uint32_t seed,
                  const std::function<void(std::span<const uint8_t>)>& read) {
  std::mt19937 rng(seed);
  int refused = 0;
  for (int n = 0; n < rounds; ++n) {
    std::vector<uint8_t> b = file;
    switch (rng() % 3) {
      // The new size is below the old one, so this shortens the file, down to empty at the
      // extreme. The input itself must not be empty, as its size is the divisor.
      case 0: b.resize(rng() % b.size()); break;
      case 1: for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
      default: b.insert(b.begin() + static_cast<ptrdiff_t>(rng() % b.size()), static_cast<uint8_t>(rng())); break;
    }
    // About one file in eight keeps its stale header. Files too short to hold a header go to the
    // reader as they are, because Rewrap could not skip one.
    if (b.size() >= kTableHeaderBytes && rng() % 8 != 0) b = Rewrap(kind, b);
    // Any other exception leaves the loop and fails the calling test.
    try {
      read(b);
    } catch (const TableError&) {
      ++refused;
    }
  }
  return refused;
}

int FuzzRounds(int normal) {
  // A set variable is used as it is, without the division below; text that is not a number gives 0
  // rounds.
  if (const char* env = std::getenv("FACE_TABLE_FUZZ_ROUNDS"); env && *env) return std::atoi(env);
#if defined(__SANITIZE_ADDRESS__)
  // 2000 becomes 200, and a count below 10 still gives one round.
  return std::max(normal / 10, 1);
#else
  return normal;
#endif
}

}  // namespace Calder::synthetic
