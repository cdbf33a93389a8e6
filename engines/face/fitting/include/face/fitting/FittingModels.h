#pragma once
// The installed model data of both model types: mesh tables and appearance
// tables, read once per process; and the process-wide standard-frame
// sampling tables that selecting a model type makes current.
#include <memory>
#include <mutex>
#include <string>

#include "face/fitting/AppearanceTables.h"
#include "face/fitting/FaceModelTables.h"

namespace Calder {

struct FittingModels {
  std::unique_ptr<const FaceModelTables> model[2];
  std::unique_ptr<const AppearanceTables> appearance[2];
  std::string error;  // first missing or refused file
  bool Complete() const { return model[0] && model[1] && appearance[0] && appearance[1]; }
  const FaceModelTables* Model(int32_t type) const { return model[type == 0 ? 0 : 1].get(); }
  const AppearanceTables* Appearance(int32_t type) const { return appearance[type == 0 ? 0 : 1].get(); }
};

// Reads the four files of `directory`.
FittingModels LoadFittingModels(const std::string& directory);
// Loaded from CascadeTableDirectory() at the first call.
const FittingModels& SharedFittingModels();

// The six current sampling table references, shared by every fitter and
// renderer; null until a model type with installed tables is selected.
struct SamplingTables {
  const std::vector<SampleEntry>* frontal = nullptr;
  const std::vector<SampleEntry>* profiles[2] = {nullptr, nullptr};
  const std::vector<MirrorTriangle>* mirrors = nullptr;
  const std::vector<std::array<int32_t, 3>>* mirrorCorners = nullptr;
  const std::vector<int32_t>* sides = nullptr;
};
SamplingTables& CurrentSamplingTables();
// Makes `tables`' sampling tables current; type 0 keeps the profile tables.
void SelectSamplingTables(const FaceModelTables& tables);  // under FittingMutex()
// Serialises fits and renders of the whole process.
std::recursive_mutex& FittingMutex();

}  // namespace Calder
