#pragma once
// Every trained table set of the face finder, read from one folder. Each set
// loads or fails on its own, so a finder that needs only some of them works
// when those are installed. Loaded once per process and read-only afterwards;
// any thread may read them.
#include <memory>
#include <string>
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/LandmarkNetworks.h"
#include "face/cascades/NestedSet.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"

namespace Calder {

inline constexpr const char* kWindowNetFile = "windows.cvtb";
inline constexpr const char* kYawSetFile = "yaw.cvtb";
inline constexpr const char* kNestedSetFile = "nested.cvtb";
inline constexpr const char* kLandmarkNetFile = "landmarks.cvtb";

// A set, or null with the reason ("not available: ..." when not installed).
struct FinderTables {
  std::unique_ptr<const CascadeTables> tree;
  std::string treeError;
  std::unique_ptr<const WindowNetworks> windowNets;
  std::string windowNetsError;
  std::unique_ptr<const YawSet> yaw;
  std::string yawError;
  std::unique_ptr<const NestedSet> nested;
  std::string nestedError;
  std::unique_ptr<const std::vector<PatchNet>> landmarkNets;
  std::string landmarkNetsError;
};

FinderTables LoadFinderTables(const std::string& directory);

// Loaded from CascadeTableDirectory() at the first call (std::call_once); the
// same sets and reasons for every later call.
const FinderTables& SharedFinderTables();

// The shared detector tree, or null with `error` set.
const CascadeTables* SharedCascadeTables(std::string* error);

}  // namespace Calder
