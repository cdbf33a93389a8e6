#include "face/cascades/NestedSet.h"

#include "face/cascades/TableFile.h"

namespace Calder {

NestedSet ReadNestedSet(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kNestedSet));
  NestedSet set;
  for (size_t f = 0; f < kNestedHaarFeatures; ++f)
    r.I16Array(set.haar[f].data(), kNestedHaarBins, "feature " + std::to_string(f) + " table");
  for (size_t f = 0; f < kNestedCensusFeatures; ++f)
    r.I16Array(set.census[f].data(), kNestedCensusCodes, "census feature " + std::to_string(f) + " table");
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last census table");
  return set;
}

std::vector<uint8_t> WriteNestedSet(const NestedSet& set) {
  TableWriter w;
  for (const auto& table : set.haar)
    for (int16_t v : table) w.I16(v);
  for (const auto& table : set.census)
    for (int16_t v : table) w.I16(v);
  return WrapTable(TableKind::kNestedSet, w.Bytes());
}

}  // namespace Calder
