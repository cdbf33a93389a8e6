/*
 * Checks that the required face finder tables are loaded and throws a runtime_error naming the
 * first missing one with its load error; the landmark networks are optional and pass on as a bare
 * pointer that may be null.
 */
#include "face/progressive/FinderTableSet.h"

#include <stdexcept>
#include <string>

namespace Calder {

FinderTableSet RequireFinderTables(const FinderTables& loaded) {
  const auto need = [](const void* set, const char* name, const std::string& reason) {
    if (set == nullptr) throw std::runtime_error(std::string("face finder tables: ") + name + ": " + reason);
  };
  need(loaded.tree.get(), "detector tree", loaded.treeError);
  need(loaded.windowNets.get(), "window networks", loaded.windowNetsError);
  need(loaded.yaw.get(), "yaw set", loaded.yawError);
  need(loaded.nested.get(), "nested cascade", loaded.nestedError);
  return {*loaded.tree, *loaded.windowNets, *loaded.yaw, *loaded.nested, loaded.landmarkNets.get()};
}

}  // namespace Calder
