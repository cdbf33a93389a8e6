/*
 * Converts the yaw set between its table file and memory. Reading and writing walk the same
 * sequence of 16-bit values, templates first, then the yaw net, then the quick-check tables, so a
 * change to one order has to be made in the other as well.
 */
#include "face/cascades/YawSet.h"

#include "face/cascades/TableFile.h"

namespace Calder {

YawSet ReadYawSet(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kYawSet));
  YawSet set;
  set.templates.resize(kFaceTemplates);
  for (size_t t = 0; t < kFaceTemplates; ++t) {
    const std::string entry = "template " + std::to_string(t);
    r.I16Array(set.templates[t].values, kPatchSize, entry);
    // The range is symmetric: -127 and 127 pass, while -128 is refused although an int8_t could
    // hold it.
    for (int i = 0; i < kPatchSize; ++i)
      if (const int16_t v = set.templates[t].values[i]; v < -127 || v > 127)
        r.Fail(entry, "value " + std::to_string(i) + " is " + std::to_string(v) + ", outside -127..127");
  }
  r.I16Array(set.yawNet.data(), set.yawNet.size(), "yaw net");
  for (size_t t = 0; t < kQuickCheckTables; ++t)
    r.I16Array(set.quickCheck[t].data(), kQuickCheckBins, "quick-check table " + std::to_string(t));
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last quick-check table");
  return set;
}

std::vector<uint8_t> WriteYawSet(const YawSet& set) {
  TableWriter w;
  for (const WindowPatch& t : set.templates)
    for (int16_t v : t.values) w.I16(v);
  for (int16_t v : set.yawNet) w.I16(v);
  for (const auto& table : set.quickCheck)
    for (int16_t v : table) w.I16(v);
  return WrapTable(TableKind::kYawSet, w.Bytes());
}

}  // namespace Calder
