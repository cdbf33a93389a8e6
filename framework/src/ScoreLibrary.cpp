#include "framework/ScoreLibrary.h"

#include "framework/ScoreFusion.h"
#include "framework/ScoreMapper.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

const char* errorMessage(int codeA) {
  switch (codeA) {
    case scoreLibNoError: return "No error";
    case scoreLibInputNull: return "Error: input parameter is null";
    case scoreLibOutputNull: return "Error: output parameter is null";
    case scoreLibHandleNull: return "Error: handle is null";
    case scoreLibCannotCreate: return "Error: unable to create handle";
    case scoreLibCannotDestroy: return "Error: unable to destroy handle";
    case scoreLibCannotOpen: return "Error: unable to open data file";
    case scoreLibCannotRead: return "Error: unable to read data file";
    case scoreLibOpenException: return "Error: exception thrown when opening data file";
    case scoreLibCopyException: return "Error: exception thrown when copying array";
    case scoreLibInvalidValue: return "Error: input parameter's value is invalid";
    default: return "Unknown error";
  }
}

ScoreMapper* mapperOf(void* handleA) { return static_cast<ScoreMapper*>(handleA); }
ScoreFusion* fusionOf(void* handleA) { return static_cast<ScoreFusion*>(handleA); }

bool isValidValue(float valueA) { return std::isfinite(valueA) && valueA >= 0.0f; }

// Fusion codes for probabilities and ratios of the item setters.
int itemSetterCode(int resultA) {
  if (resultA == 0) return scoreLibNoError;
  return resultA == 1 ? scoreLibInvalidValue : scoreLibException;
}

template <class Object>
int destroyHandle(void* handleA) {
  if (handleA == nullptr) return scoreLibNoError;
  try {
    delete static_cast<Object*>(handleA);
  } catch (...) {
    return scoreLibCannotDestroy;
  }
  return scoreLibNoError;
}

template <class Object>
int setFactorOf(void* handleA, float valueA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (!isValidValue(valueA)) return scoreLibInvalidValue;
  try {
    static_cast<Object*>(handleA)->setFactor(valueA);
  } catch (...) {
    return scoreLibException;
  }
  return scoreLibNoError;
}

template <class Object>
int getFactorOf(void* handleA, float* valueA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (valueA == nullptr) return scoreLibOutputNull;
  *valueA = static_cast<Object*>(handleA)->factor();
  return scoreLibNoError;
}
}  // namespace

extern "C" {

int scoreMapCreateFromFile(void** handleA, const char* fileNameA) {
  if (handleA == nullptr) return scoreLibOutputNull;
  *handleA = nullptr;
  if (fileNameA == nullptr) return scoreLibInputNull;
  try {
    std::ifstream in(fileNameA);
    if (!in) return scoreLibCannotOpen;
    ScoreMapper* mapper = new (std::nothrow) ScoreMapper(ScoreMapper::splineKind, true);
    if (mapper == nullptr) return scoreLibCannotCreate;
    *handleA = mapper;
    return mapper->read(in) ? scoreLibNoError : scoreLibCannotRead;
  } catch (...) {
    return scoreLibOpenException;
  }
}

int scoreMapDestroy(void* handleA) { return destroyHandle<ScoreMapper>(handleA); }

int scoreMapSetFactor(void* handleA, float valueA) { return setFactorOf<ScoreMapper>(handleA, valueA); }

int scoreMapGetFactor(void* handleA, float* valueA) { return getFactorOf<ScoreMapper>(handleA, valueA); }

int scoreMapApply(void* handleA, float scoreA, float* logFarA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (!std::isfinite(scoreA)) return scoreLibInvalidValue;
  if (logFarA == nullptr) return scoreLibOutputNull;
  try {
    *logFarA = mapperOf(handleA)->map(scoreA);
  } catch (...) {
    return scoreLibException;
  }
  return scoreLibNoError;
}

int scoreMapApplyInverse(void* handleA, float logFarA, float* scoreA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (!isValidValue(logFarA)) return scoreLibInvalidValue;
  if (scoreA == nullptr) return scoreLibOutputNull;
  try {
    *scoreA = mapperOf(handleA)->mapInverse(logFarA);
  } catch (...) {
    return scoreLibException;
  }
  return scoreLibNoError;
}

void scoreLibErrorText(int codeA, char** bufferA, int sizeA) {
  if (bufferA == nullptr || *bufferA == nullptr || sizeA <= 0) return;
  const char* message = errorMessage(codeA);
  const std::size_t count = std::min(std::strlen(message), static_cast<std::size_t>(sizeA));
  std::memcpy(*bufferA, message, count);
}

int fusionCreate(void** handleA, const char* fileNameA, int countA) {
  if (handleA == nullptr) return scoreLibOutputNull;
  *handleA = nullptr;
  if (fileNameA == nullptr) {
    ScoreFusion* fusion = new (std::nothrow) ScoreFusion();
    if (fusion == nullptr) return scoreLibCannotCreate;
    *handleA = fusion;
    return scoreLibNoError;
  }
  try {
    std::ifstream in(fileNameA);
    if (!in) return scoreLibCannotOpen;
    ScoreFusion* fusion = new (std::nothrow) ScoreFusion();
    if (fusion == nullptr) return scoreLibCannotCreate;
    *handleA = fusion;
    return fusion->readWeights(in, countA) > 0 ? scoreLibNoError : scoreLibCannotRead;
  } catch (...) {
    return scoreLibOpenException;
  }
}

int fusionDestroy(void* handleA) { return destroyHandle<ScoreFusion>(handleA); }

int fusionSetFactor(void* handleA, float valueA) { return setFactorOf<ScoreFusion>(handleA, valueA); }

int fusionGetFactor(void* handleA, float* valueA) { return getFactorOf<ScoreFusion>(handleA, valueA); }

int fusionGetItemCount(void* handleA, int* countA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (countA == nullptr) return scoreLibOutputNull;
  *countA = fusionOf(handleA)->itemCount();
  return scoreLibNoError;
}

int fusionGetMissingMarker(void* handleA, float* valueA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (valueA == nullptr) return scoreLibOutputNull;
  *valueA = ScoreFusion::missingMarkerC;
  return scoreLibNoError;
}

int fusionGetWeights(void* handleA, float* weightsA, int countA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (countA <= 0) return scoreLibInvalidValue;
  if (weightsA == nullptr) return scoreLibOutputNull;
  try {
    const std::vector<float> weights = fusionOf(handleA)->weights();
    if (weights.size() != static_cast<std::size_t>(countA)) return scoreLibInvalidValue;
    std::copy(weights.begin(), weights.end(), weightsA);
  } catch (...) {
    return scoreLibCopyException;
  }
  return scoreLibNoError;
}

int fusionSetWeights(void* handleA, const float* weightsA, int countA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (weightsA == nullptr) return scoreLibInputNull;
  if (countA <= 0) return scoreLibInvalidValue;
  for (int index = 0; index < countA; ++index) {
    if (!isValidValue(weightsA[index])) return scoreLibInvalidValue;
  }
  std::vector<float> weights;
  try {
    weights.assign(weightsA, weightsA + countA);
  } catch (...) {
    return scoreLibCopyException;
  }
  try {
    fusionOf(handleA)->setWeights(weights, false);
  } catch (...) {
    return scoreLibException;
  }
  return scoreLibNoError;
}

int fusionSetItemLogFar(void* handleA, int indexA, float logFarA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (indexA <= 0 || !isValidValue(logFarA)) return scoreLibInvalidValue;
  try {
    return fusionOf(handleA)->setItemLogFar(indexA, logFarA) == 0 ? scoreLibNoError : scoreLibException;
  } catch (...) {
    return scoreLibException;
  }
}

int fusionSetItemProbabilities(void* handleA, int indexA, float pA, float qA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (indexA <= 0 || !(pA >= 0.0f && pA <= 1.0f) || !(qA >= 0.0f && qA <= 1.0f)) return scoreLibInvalidValue;
  try {
    return itemSetterCode(fusionOf(handleA)->setItemProbabilities(indexA, pA, qA));
  } catch (...) {
    return scoreLibException;
  }
}

int fusionSetItemProbability(void* handleA, int indexA, float pA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (indexA <= 0 || !(pA >= 0.0f && pA <= 1.0f)) return scoreLibInvalidValue;
  try {
    return itemSetterCode(fusionOf(handleA)->setItemProbability(indexA, pA));
  } catch (...) {
    return scoreLibException;
  }
}

int fusionFuse(void* handleA, const float* valuesA, int countA, float* resultA) {
  if (handleA == nullptr) return scoreLibHandleNull;
  if (countA <= 0) return scoreLibInvalidValue;
  if (resultA == nullptr) return scoreLibOutputNull;
  if (valuesA == nullptr) return scoreLibInputNull;
  for (int index = 0; index < countA; ++index) {
    if (!isValidValue(valuesA[index])) return scoreLibInvalidValue;
  }
  std::vector<float> values;
  try {
    values.assign(valuesA, valuesA + countA);
  } catch (...) {
    return scoreLibCopyException;
  }
  try {
    *resultA = fusionOf(handleA)->fuse(values);
  } catch (...) {
    return scoreLibException;
  }
  return scoreLibNoError;
}

int scoreMappingCreate(void** handleA, const char* fileNameA) { return scoreMapCreateFromFile(handleA, fileNameA); }
int scoreMappingMap(void* handleA, float scoreA, float* logFarA) { return scoreMapApply(handleA, scoreA, logFarA); }
int scoreMappingDestroy(void* handleA) { return scoreMapDestroy(handleA); }
int scoreFusionCreate(void** handleA, const char* fileNameA, int kindA) { return fusionCreate(handleA, fileNameA, kindA); }
int scoreFusionSetWeight(void* handleA, float weightA) { return fusionSetFactor(handleA, weightA); }
int scoreFusionFuse(void* handleA, const float* valuesA, int countA, float* resultA) {
  return fusionFuse(handleA, valuesA, countA, resultA);
}
int scoreFusionDestroy(void* handleA) { return fusionDestroy(handleA); }

}  // extern "C"
