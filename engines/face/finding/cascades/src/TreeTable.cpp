#include "face/cascades/TreeTable.h"

#include <algorithm>

#include "face/cascades/TableFile.h"

namespace Calder {
namespace {

bool IsSize(int32_t v) { return v == 1 || v == 2 || v == 4 || v == 8 || v == 16; }

std::string Entry(int32_t node, size_t stage, size_t feature) {
  return "node " + std::to_string(node) + " stage " + std::to_string(stage) + " feature " + std::to_string(feature);
}

}  // namespace

std::string CheckFeatureGeometry(const FeatureSpec& f) {
  const int32_t cls = static_cast<int32_t>(f.featureClass);
  if (cls < 0 || cls > static_cast<int32_t>(FeatureClass::kCheckerboard))
    return "class " + std::to_string(cls) + " is not a stored feature class (0..4)";
  const bool three = f.featureClass == FeatureClass::kVertical3 || f.featureClass == FeatureClass::kHorizontal3;
  const bool checker = f.featureClass == FeatureClass::kCheckerboard;
  const auto size = [](const char* what, int32_t v) {
    return std::string(what) + " " + std::to_string(v) + " is not 1, 2, 4, 8 or 16";
  };
  if (!IsSize(f.width)) return size("width", f.width);
  if (!IsSize(f.height)) return size("height", f.height);
  if (checker ? f.size2 != 0 : !IsSize(f.size2)) return checker ? "size2 " + std::to_string(f.size2) + " is not 0" : size("size2", f.size2);
  if (three ? !IsSize(f.size3) : f.size3 != 0) return three ? size("size3", f.size3) : "size3 " + std::to_string(f.size3) + " is not 0";
  // Corner extents: columns x0..x1, rows y0..y1 (64-bit, so no sum wraps).
  int64_t x0 = int64_t{f.x} - f.width, x1 = f.x, y0 = int64_t{f.y} - f.height, y1 = f.y;
  switch (f.featureClass) {
    case FeatureClass::kVertical2: y1 += f.size2; break;
    case FeatureClass::kVertical3: y1 += int64_t{f.size2} + f.size3; break;
    case FeatureClass::kHorizontal2: x1 += f.size2; break;
    case FeatureClass::kHorizontal3: x1 += int64_t{f.size2} + f.size3; break;
    default: x1 += f.width, y1 += f.height; break;
  }
  if (x0 < 0 || x1 > 22) return "corner column " + std::to_string(x0 < 0 ? x0 : x1) + " is outside 0..22";
  if (y0 < 0 || y1 > 23) return "corner row " + std::to_string(y0 < 0 ? y0 : y1) + " is outside 0..23";
  return {};
}

namespace {

// One stage's output thresholds: fixed for the inner nodes and node 7,
// bounded for the other leaves.
void ReadStageThresholds(TableReader& r, int32_t node, size_t s, const std::string& stageEntry, int32_t outputs,
                         size_t& nodeThreshold, TreeTableData& data) {
  const auto given = given::InnerThresholds(node);
  for (int32_t o = 0; o < outputs; ++o, ++nodeThreshold) {
    const std::string entry = stageEntry + " threshold " + std::to_string(o);
    const int32_t t = r.I32(entry);
    if (node >= kLeafCount) {
      if (nodeThreshold >= given.size() || t != given[nodeThreshold])
        r.Fail(entry, "threshold " + std::to_string(t) + " differs from the fixed value " +
                          (nodeThreshold < given.size() ? std::to_string(given[nodeThreshold]) : "?"));
    } else if (node == 7 && t != given::kLeaf7Thresholds[s]) {
      r.Fail(entry, "threshold " + std::to_string(t) + " differs from the fixed value " +
                        std::to_string(given::kLeaf7Thresholds[s]));
    } else if (t < given::kLeafThresholdMin || t > given::kLeafThresholdMax) {
      r.Fail(entry, "threshold " + std::to_string(t) + " is outside -3189..-2078");
    }
    data.thresholds.push_back(t);
  }
}

// One feature with its vote rows, checked against its geometry, the vote
// bounds and the features whose values are fixed.
FeatureSpec ReadTreeFeature(TableReader& r, int32_t node, size_t s, int32_t i, int32_t outputs, TreeTableData& data) {
  // Entry names are formed only for a message.
  const auto entry = [&] { return Entry(node, s, static_cast<size_t>(i)); };
  const size_t need = 7 * 4 + size_t{32} * 2 * static_cast<size_t>(outputs);
  if (r.Remaining() < need) r.Require(need, entry());
  static const std::string kField = "feature";
  FeatureSpec f;
  f.featureClass = static_cast<FeatureClass>(r.I32(kField));
  f.x = r.I32(kField);
  f.y = r.I32(kField);
  f.width = r.I32(kField);
  f.height = r.I32(kField);
  f.size2 = r.I32(kField);
  f.size3 = r.I32(kField);
  f.outputCount = outputs;
  if (const std::string why = CheckFeatureGeometry(f); !why.empty()) r.Fail(entry(), why);
  const size_t first = data.votes.size();
  data.votes.resize(first + size_t{32} * static_cast<size_t>(outputs));
  r.I16Array(data.votes.data() + first, size_t{32} * static_cast<size_t>(outputs), kField);
  for (size_t v = first; v < data.votes.size(); ++v)
    if (data.votes[v] < given::kVoteMin || data.votes[v] > given::kVoteMax)
      r.Fail(entry(), "vote " + std::to_string(data.votes[v]) + " in bin " + std::to_string((v - first) % 32) +
                          " is outside -4839..3120");
  if (node == kRootNode && s == 0 && !(f == given::kRootFirstFeatures[static_cast<size_t>(i)]))
    r.Fail(entry(), "differs from the fixed feature " + std::to_string(i) + " of the root's first stage");
  if (node == 6 && s == 0 && i == 0) {
    if (!(f == given::kLeaf6FirstFeature))
      r.Fail(entry(), "differs from the fixed first feature of node 6 (class 1 at 18, 10; 2 x 2; 1, 4)");
    if (!std::equal(given::kLeaf6FirstRow.begin(), given::kLeaf6FirstRow.end(), data.votes.begin() + first))
      r.Fail(entry(), "votes differ from the fixed first row of node 6");
  }
  return f;
}

void ReadTreeNode(TableReader& r, int32_t expected, TreeTableData& data) {
  const std::string nodeEntry = "node " + std::to_string(expected);
  const int32_t node = r.I32(nodeEntry);
  if (node != expected) r.Fail(nodeEntry, "node id " + std::to_string(node) + " where " + nodeEntry + " is due");
  const CascadeNodeShape& shape = NodeShape(node);
  const int32_t stages = r.I32(nodeEntry + " stage count");
  if (stages != static_cast<int32_t>(shape.stageFeatures.size()))
    r.Fail(nodeEntry, "stage count " + std::to_string(stages) + " is not " + std::to_string(shape.stageFeatures.size()));
  size_t nodeThreshold = 0;
  std::array<int32_t, 5> classCounts{};
  for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
    const std::string stageEntry = nodeEntry + " stage " + std::to_string(s);
    const int32_t count = r.I32(stageEntry + " feature count");
    if (count != shape.stageFeatures[s])
      r.Fail(stageEntry, "feature count " + std::to_string(count) + " is not " + std::to_string(shape.stageFeatures[s]));
    const int32_t dueOutputs = s + 1 == shape.stageFeatures.size() ? LastStageOutputs(node) : 1;
    const int32_t outputs = r.I32(stageEntry + " output count");
    if (outputs != dueOutputs)
      r.Fail(stageEntry, "output count " + std::to_string(outputs) + " is not " + std::to_string(dueOutputs));
    ReadStageThresholds(r, node, s, stageEntry, outputs, nodeThreshold, data);
    for (int32_t i = 0; i < count; ++i) {
      const FeatureSpec f = ReadTreeFeature(r, node, s, i, outputs, data);
      ++classCounts[static_cast<size_t>(f.featureClass)];
      data.features.push_back(f);
    }
  }
  if (classCounts != shape.classCounts)
    r.Fail(nodeEntry, "class counts " + std::to_string(classCounts[0]) + "/" + std::to_string(classCounts[1]) + "/" +
                          std::to_string(classCounts[2]) + "/" + std::to_string(classCounts[3]) + "/" +
                          std::to_string(classCounts[4]) + " differ from the node's");
}

}  // namespace

TreeTableData ReadTreeTable(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kTree));
  TreeTableData data;
  data.features.reserve(kStoredTreeFeatures);
  data.votes.reserve(size_t{kStoredTreeVoteRows} * 32);
  data.thresholds.reserve(kStoredTreeThresholds);
  for (const int32_t expected : kStoredTreeNodes) ReadTreeNode(r, expected, data);
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last node");
  return data;
}

std::vector<uint8_t> WriteTreeTable(const TreeTableData& data) {
  TableWriter w;
  size_t feature = 0, vote = 0, threshold = 0;
  for (const int32_t node : kStoredTreeNodes) {
    const CascadeNodeShape& shape = NodeShape(node);
    w.I32(node);
    w.I32(static_cast<int32_t>(shape.stageFeatures.size()));
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      const int32_t outputs = s + 1 == shape.stageFeatures.size() ? LastStageOutputs(node) : 1;
      w.I32(shape.stageFeatures[s]);
      w.I32(outputs);
      for (int32_t o = 0; o < outputs; ++o) w.I32(data.thresholds.at(threshold++));
      for (int32_t i = 0; i < shape.stageFeatures[s]; ++i) {
        const FeatureSpec& f = data.features.at(feature++);
        for (int32_t v : {static_cast<int32_t>(f.featureClass), f.x, f.y, f.width, f.height, f.size2, f.size3}) w.I32(v);
        for (int32_t k = 0; k < 32 * outputs; ++k) w.I16(data.votes.at(vote++));
      }
    }
  }
  return WrapTable(TableKind::kTree, w.Bytes());
}

}  // namespace Calder
