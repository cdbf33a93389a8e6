#include "face/fitting/FittingModels.h"

#include "face/cascades/CascadeTables.h"

namespace Calder {

FittingModels LoadFittingModels(const std::string& directory) {
  FittingModels m;
  auto note = [&m](const std::string& error) {
    if (m.error.empty()) m.error = error;
  };
  for (int32_t type = 0; type < 2; ++type) {
    std::string error;
    const std::string modelFile = FaceModelFileName(type);
    if (!LoadInstalledTable(
            directory, modelFile.c_str(), "3D face model " + std::to_string(type), false,
            [&](const std::string& path, std::span<const uint8_t> bytes) {
              m.model[type] = std::make_unique<const FaceModelTables>(ReadFaceModelTable(path, bytes, type));
            },
            &error))
      note(error);
    const std::string appearanceFile = AppearanceFileName(type);
    if (!LoadInstalledTable(
            directory, appearanceFile.c_str(), "face appearance tables " + std::to_string(type), true,
            [&](const std::string& path, std::span<const uint8_t> bytes) {
              m.appearance[type] = std::make_unique<const AppearanceTables>(ReadAppearanceTable(path, bytes, type));
            },
            &error))
      note(error);
  }
  return m;
}

const FittingModels& SharedFittingModels() {
  static std::once_flag once;
  static FittingModels models;
  std::call_once(once, [] { models = LoadFittingModels(CascadeTableDirectory()); });
  return models;
}

SamplingTables& CurrentSamplingTables() {
  static SamplingTables current;
  return current;
}

void SelectSamplingTables(const FaceModelTables& tables) {
  std::lock_guard lock(FittingMutex());
  SamplingTables& s = CurrentSamplingTables();
  s.frontal = &tables.frontal;
  if (tables.profiles.size() == 2) {
    s.profiles[0] = &tables.profiles[0];
    s.profiles[1] = &tables.profiles[1];
  }
  s.mirrors = &tables.mirrors;
  s.mirrorCorners = &tables.mirrorCorners;
  s.sides = &tables.sides;
}

std::recursive_mutex& FittingMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace Calder
