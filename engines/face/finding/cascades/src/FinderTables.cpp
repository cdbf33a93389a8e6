#include "face/cascades/FinderTables.h"

#include <mutex>

#include "face/cascades/TableFile.h"

namespace Calder {
namespace {

// Reads one set with `read` (name, bytes -> value) into `out`.
template <class T, class Read>
void LoadSet(const std::string& directory, const char* file, const std::string& what, bool plural, Read read,
             std::unique_ptr<const T>& out, std::string& error) {
  LoadInstalledTable(
      directory, file, what, plural,
      [&](const std::string& path, std::span<const uint8_t> bytes) { out = std::make_unique<const T>(read(path, bytes)); },
      &error);
}

}  // namespace

FinderTables LoadFinderTables(const std::string& directory) {
  FinderTables t;
  t.tree = LoadCascadeTables(directory, &t.treeError);
  LoadSet<WindowNetworks>(directory, kWindowNetFile, "face window networks", true, ReadWindowNets, t.windowNets,
                          t.windowNetsError);
  LoadSet<YawSet>(directory, kYawSetFile, "face yaw set", false, ReadYawSet, t.yaw, t.yawError);
  LoadSet<NestedSet>(directory, kNestedSetFile, "nested face cascade tables", true, ReadNestedSet, t.nested,
                     t.nestedError);
  LoadSet<std::vector<PatchNet>>(directory, kLandmarkNetFile, "face landmark networks", true, ReadLandmarkNetworks,
                                 t.landmarkNets, t.landmarkNetsError);
  return t;
}

const FinderTables& SharedFinderTables() {
  static std::once_flag once;
  static FinderTables tables;
  std::call_once(once, [] { tables = LoadFinderTables(CascadeTableDirectory()); });
  return tables;
}

const CascadeTables* SharedCascadeTables(std::string* error) {
  const FinderTables& t = SharedFinderTables();
  if (!t.tree && error) *error = t.treeError;
  return t.tree.get();
}

}  // namespace Calder
