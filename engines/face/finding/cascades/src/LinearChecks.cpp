#include "face/cascades/LinearChecks.h"

#include "face/cascades/CascadeTree.h"
#include "face/cascades/TableFile.h"

namespace Calder {

int32_t LeafPathLength(int32_t leaf) {
  // Walk up from the leaf through the parents' chains.
  int32_t length = static_cast<int32_t>(NodeShape(leaf).stageFeatures.size());
  int32_t node = leaf;
  for (bool found = true; found;) {
    found = false;
    for (int32_t parent = kLeafCount; parent < kNodeCount; ++parent)
      for (int32_t child : NodeShape(parent).children)
        if (child == node) {
          length += static_cast<int32_t>(NodeShape(parent).stageFeatures.size());
          node = parent;
          found = true;
        }
  }
  return length;
}

int32_t LinearCheckShift(int32_t leaf) { return leaf >= 6 && leaf <= 8 ? 13 : 11; }

LinearCheckData ReadLinearChecks(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kLinearChecks));
  LinearCheckData data;
  for (int32_t leaf = 0; leaf < kStoredLinearChecks; ++leaf) {
    const std::string entry = "check " + std::to_string(leaf);
    const int32_t stored = r.I32(entry);
    if (stored != leaf) r.Fail(entry, "leaf " + std::to_string(stored) + " where leaf " + std::to_string(leaf) + " is due");
    const int32_t count = r.I32(entry);
    if (count != LeafPathLength(leaf))
      r.Fail(entry, "count " + std::to_string(count) + " is not the path length " + std::to_string(LeafPathLength(leaf)));
    const int32_t shift = r.I32(entry);
    if (shift != LinearCheckShift(leaf))
      r.Fail(entry, "shift " + std::to_string(shift) + " is not " + std::to_string(LinearCheckShift(leaf)));
    data.thresholds[static_cast<size_t>(leaf)] = r.I32(entry);
    auto& w = data.weights[static_cast<size_t>(leaf)];
    w.resize(static_cast<size_t>(count));
    r.I16Array(w.data(), w.size(), entry + " weights");
  }
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last check");
  return data;
}

std::vector<uint8_t> WriteLinearChecks(const LinearCheckData& data) {
  TableWriter w;
  for (int32_t leaf = 0; leaf < kStoredLinearChecks; ++leaf) {
    const auto& weights = data.weights[static_cast<size_t>(leaf)];
    w.I32(leaf);
    w.I32(static_cast<int32_t>(weights.size()));
    w.I32(LinearCheckShift(leaf));
    w.I32(data.thresholds[static_cast<size_t>(leaf)]);
    for (int16_t v : weights) w.I16(v);
  }
  return WrapTable(TableKind::kLinearChecks, w.Bytes());
}

std::array<LinearCheck, 15> LeafLinearChecks(const LinearCheckData& data) {
  std::array<LinearCheck, 15> checks;
  for (int32_t leaf = 0; leaf < kLeafCount; ++leaf) {
    const size_t owner = static_cast<size_t>(leaf < kStoredLinearChecks ? leaf : 14 - leaf);
    const auto& w = data.weights[owner];
    checks[static_cast<size_t>(leaf)] = {w.data(), static_cast<int32_t>(w.size()), LinearCheckShift(leaf),
                                         data.thresholds[owner]};
  }
  return checks;
}

}  // namespace Calder
