// The handle functions of the score library: score mappers (raw score to
// logFar) and score fusion objects (several logFar values to one). Every
// function returns one of the codes below, never throws, and writes its
// out-parameters only on success. A handle is owned by whoever created it
// and is freed only by its destroy function. Handles are not locked.
#pragma once

extern "C" {

enum ScoreLibCode {
  scoreLibNoError = 0,
  scoreLibException = 1,
  scoreLibInputNull = 10,
  scoreLibOutputNull = 11,
  scoreLibHandleNull = 12,
  scoreLibCannotCreate = 13,
  scoreLibCannotDestroy = 14,
  scoreLibCannotOpen = 15,
  scoreLibCannotRead = 16,
  scoreLibOpenException = 17,
  scoreLibCopyException = 18,
  scoreLibInvalidValue = 19,
};

// Creates a spline mapper with clamping from a logFar score-mapping file.
// A file that opens but does not read gives 16 and still a mapper.
int scoreMapCreateFromFile(void** handleA, const char* fileNameA);
int scoreMapDestroy(void* handleA);
int scoreMapSetFactor(void* handleA, float valueA);
int scoreMapGetFactor(void* handleA, float* valueA);
int scoreMapApply(void* handleA, float scoreA, float* logFarA);
int scoreMapApplyInverse(void* handleA, float logFarA, float* scoreA);
// Copies at most sizeA characters of the code's message into *bufferA,
// without a terminating zero.
void scoreLibErrorText(int codeA, char** bufferA, int sizeA);

// Without a file name a default object (LFARWS rule, no weights); with one,
// the factor and weights read from that weights file.
int fusionCreate(void** handleA, const char* fileNameA, int countA);
int fusionDestroy(void* handleA);
int fusionSetFactor(void* handleA, float valueA);
int fusionGetFactor(void* handleA, float* valueA);
int fusionGetItemCount(void* handleA, int* countA);
int fusionGetMissingMarker(void* handleA, float* valueA);
int fusionGetWeights(void* handleA, float* weightsA, int countA);
int fusionSetWeights(void* handleA, const float* weightsA, int countA);
int fusionSetItemLogFar(void* handleA, int indexA, float logFarA);
int fusionSetItemProbabilities(void* handleA, int indexA, float pA, float qA);
int fusionSetItemProbability(void* handleA, int indexA, float pA);
int fusionFuse(void* handleA, const float* valuesA, int countA, float* resultA);

// The same component under the names the result tree knows it by: create
// from a logFar mapping file, map, destroy; fusion objects (the kind is not
// used without a file), their weight (the fusion factor), fuse, destroy.
int scoreMappingCreate(void** handleA, const char* fileNameA);
int scoreMappingMap(void* handleA, float scoreA, float* logFarA);
int scoreMappingDestroy(void* handleA);
int scoreFusionCreate(void** handleA, const char* fileNameA, int kindA);
int scoreFusionSetWeight(void* handleA, float weightA);
int scoreFusionFuse(void* handleA, const float* valuesA, int countA, float* resultA);
int scoreFusionDestroy(void* handleA);

}
