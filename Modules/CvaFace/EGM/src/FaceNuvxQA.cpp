#include "EGM/FaceNuvxQA.h"

#include "NuvxFaceQuality/FaceQuality.h"
#include "core/CorvanaInformation.h"
#include "ErrorFrame.h"
#include "platform/dl.h"

#include <filesystem>
#include <mutex>

#include <dlfcn.h>

namespace {

struct NuvxRow {
  const char* name;
  int group, flag;
  int ffBit, tokenBit;      // -1: none
  int scoreLog, limitLog;   // -1: none
};

constexpr NuvxRow nuvxTableC[] = {
    {"fCompressionArtifacts", 0, 1, 37, 37, 80, 81},     {"dResolution", 1, 1, 11, 11, 19, 20},
    {"dGreyscaleDensity", 1, 2, 26, 26, 74, 75},         {"dInterlaced", 1, 8, 12, 12, 21, 22},
    {"dAliasingArtifacts", 1, 4, 13, 13, 23, 24},        {"dSensorNoise", 1, 16, 98, -1, 72, 73},
    {"pExposure", 2, 4, 14, 14, 25, 26},                 {"pOutoffocus", 2, 16, 15, 15, 27, 28},
    {"pUnnaturalColor", 2, 64, 16, 16, 29, 30},          {"pMotionblur", 2, 32, 17, 17, 31, 32},
    {"sPoseRoll", -1, -1, -1, -1, -1, -1},               {"sPosePitch", -1, -1, -1, -1, -1, -1},
    {"sPoseYaw", -1, -1, -1, -1, -1, -1},                {"sPoseEotation", -1, -1, -1, -1, -1, -1},
    {"sLightingUniform", 3, 32, 18, 18, 33, 34},         {"sLightingFacialshadows", 3, 128, 19, 19, 35, 36},
    {"sLightingShadowseyesockets", 3, 16, 20, 20, 37, 38}, {"sLightingHotspots", 3, 64, 21, 21, 39, 40},
    {"sBackgroundUniformity", 3, 256, 35, 35, 68, 69},   {"sBackgroundShadows", 3, 512, 36, 36, 70, 71},
    {"sEyesopen", 3, 8, 22, 22, 41, 42},                 {"sGlasses", 3, 1, 23, 23, 43, 44},
    {"sGlassesNoglare", 3, 2, 24, 24, 45, 46},           {"sGlassesSunglasses", 3, 4, 25, 25, 47, 48},
    {"oTexture", 4, 2, 27, 27, 76, 77},                  {"oFacelikeness", 4, 1, 28, 28, 78, 79},
};

const NuvxRow* rowOf(kqegm::NuvxCheck checkA) {
  const int index = static_cast<int>(checkA);
  return index >= 0 && index < int(std::size(nuvxTableC)) ? &nuvxTableC[index] : nullptr;
}

using CreateFunction = kqnuvx::FaceQuality* (*)();
using DestroyFunction = void (*)(kqnuvx::FaceQuality*);

// The library stays loaded for the process once loaded.
struct NuvxLibrary {
  CreateFunction create = nullptr;
  DestroyFunction destroy = nullptr;
  std::string error;
};

const NuvxLibrary& nuvxLibrary() {
  static NuvxLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string file = platform::dl::LibraryFileName("NuvxFaceQuality");
    // Beside this module first (the loader's search depends on who calls it), else the loader's path.
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(&nuvxLibrary), &module) != 0 && module.dli_fname != nullptr) {
      const std::filesystem::path beside = std::filesystem::path(module.dli_fname).parent_path() / file;
      std::error_code error;
      if (std::filesystem::exists(beside, error)) file = beside.string();
    }
    auto loaded = platform::dl::Library::Load(file);
    if (!loaded.ok()) {
      library.error = "NuvxFaceQuality not available: " + loaded.error().Text();
      return;
    }
    static platform::dl::Library keep = std::move(loaded.value());
    auto create = keep.Function<CreateFunction>("NuvxCreateFaceQuality");
    auto destroy = keep.Function<DestroyFunction>("NuvxDestroyFaceQuality");
    if (!create.ok() || !destroy.ok()) {
      library.error = "NuvxFaceQuality not available: " + (create.ok() ? destroy.error() : create.error()).Text();
      return;
    }
    library.create = create.value();
    library.destroy = destroy.value();
  });
  return library;
}

}  // namespace

namespace kqegm {

FaceNuvxQA::FaceNuvxQA() {
  const NuvxLibrary& library = nuvxLibrary();
  if (library.create == nullptr) kqegm::throwError(library.error, nullptr);
  qualityM = library.create();
}

FaceNuvxQA::~FaceNuvxQA() { nuvxLibrary().destroy(qualityM); }

void FaceNuvxQA::setImage(unsigned char* pixelsA, int channelsA, int widthA, int heightA, int eye1XA, int eye1YA,
                          int eye2XA, int eye2YA) {
  kqnuvx::FaceImage& image = qualityM->image;
  image.pixels = pixelsA;
  image.reserved = 0.0f;
  image.width = widthA;
  image.height = heightA;
  image.channels = channelsA;
  image.eye1X = float(eye1XA);
  image.eye1Y = float(eye1YA);
  image.eye2X = float(eye2XA);
  image.eye2Y = float(eye2YA);
}

void FaceNuvxQA::setAllQualityMetrics(bool onA) {
  qualityM->ResetQualityScores();
  qualityM->SetAllQualityMetrics(onA);
}

void FaceNuvxQA::mapEnum(NuvxCheck checkA, int& groupA, int& flagA) {
  groupA = flagA = -1;
  if (const NuvxRow* row = rowOf(checkA)) groupA = row->group, flagA = row->flag;
}

void FaceNuvxQA::setQualityMetrics(NuvxCheck checkA, bool onA) {
  int group, flag;
  mapEnum(checkA, group, flag);
  if (group != -1 && flag != -1) qualityM->SetQualityMetrics(group, flag, onA);
}

float FaceNuvxQA::getQualityScore(NuvxCheck checkA) const {
  int group, flag;
  mapEnum(checkA, group, flag);
  return (group == -1 || flag == -1) ? 0.0f : qualityM->GetQualityScore(group, flag);
}

float FaceNuvxQA::apply() {
  const int result = qualityM->CheckQuality();
  if (result != 0) {
    const std::string text = "CheckQuality failed (error code = " + std::to_string(result) + ").";
    // Placed as callers and logs know it; the revision slot carries the
    // framework's version.
    kqegm::throwError(text, kqutl::CorvanaInformation::corvanaVersionS, {.source = "EGM/src/FaceNuvxQA", .line = 103});
  }
  return 0.0f;
}

void FaceNuvxQA::mapEnum(NuvxCheck checkA, FfIqcBitPos& bitA) {
  const NuvxRow* row = rowOf(checkA);
  if (row != nullptr && row->ffBit >= 0) bitA = static_cast<FfIqcBitPos>(row->ffBit);
}

void FaceNuvxQA::mapEnum(NuvxCheck checkA, TokenIqcBitPos& bitA) {
  const NuvxRow* row = rowOf(checkA);
  if (row != nullptr && row->tokenBit >= 0) bitA = static_cast<TokenIqcBitPos>(row->tokenBit);
}

void FaceNuvxQA::mapEnum(NuvxCheck checkA, FfIqcLogDataPos& scoreA, FfIqcLogDataPos& thresholdA) {
  const NuvxRow* row = rowOf(checkA);
  if (row == nullptr || row->scoreLog < 0) return;
  scoreA = static_cast<FfIqcLogDataPos>(row->scoreLog);
  thresholdA = static_cast<FfIqcLogDataPos>(row->limitLog);
}

void FaceNuvxQA::mapEnum(NuvxCheck checkA, TokenIqcLogDataPos& scoreA, TokenIqcLogDataPos& thresholdA) {
  const NuvxRow* row = rowOf(checkA);
  if (row == nullptr || row->scoreLog < 0 || checkA == dSensorNoise) return;
  scoreA = static_cast<TokenIqcLogDataPos>(row->scoreLog);
  thresholdA = static_cast<TokenIqcLogDataPos>(row->limitLog);
}

std::string FaceNuvxQA::toString(NuvxCheck checkA) {
  const NuvxRow* row = rowOf(checkA);
  return row != nullptr ? row->name : "";
}

}  // namespace kqegm
