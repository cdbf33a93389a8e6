#include "QualityTables.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ScoreCurves.h"

namespace orlec {

namespace {

constexpr const char* kSlotNames[kLastMeasureSlot - kFirstMeasureSlot + 1] = {
    "scanCoherence",    "gazeAlignment",    "texture",           "irisResolution", "irisVisibility",
    "irisContrast",     "irisFlatness",     "irisCircularity",   "pupilCircularity", "pupilConstriction",
    "pupilContrast",    "imageFocus",       "imageExposure"};

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SharedQualityTables), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

}  // namespace

std::string QualitySlotName(int slotA) {
  if (slotA < kFirstMeasureSlot || slotA > kLastMeasureSlot) return {};
  return kSlotNames[slotA - kFirstMeasureSlot];
}

std::string QualityTablePath(const std::string& folderA, int slotA) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d-", slotA);
  return (std::filesystem::path(folderA) / (number + QualitySlotName(slotA) + ".tab")).string();
}

QualityTableSet LoadQualityTables(const std::string& folderA) {
  QualityTableSet tables;
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    std::ifstream file(QualityTablePath(folderA, slot));
    RovuZO::CurveMCSpline curve;
    if (!file || !curve.readTable(file, 2)) continue;
    std::vector<double>& numbers = tables.numbers[size_t(slot)];
    numbers.resize(3 * curve.knotCount());
    curve.parameters(numbers.data(), int(numbers.size()));
  }
  return tables;
}

const QualityTableSet& SharedQualityTables() {
  static const QualityTableSet tables = LoadQualityTables(ModuleFolder() + "/orlec-quality");
  return tables;
}

}  // namespace orlec
