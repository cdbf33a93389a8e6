#include "CorvanaBridge.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  int value;
  const char* text;
  bool acceptedAsText;
};

struct Alias {
  const char* text;
  int value;
};

const Entry algorithmsC[] = {
    {1, "cvbAlgorithmHgm", true},           {3, "cvbAlgorithmDicar", true},
    {4, "cvbAlgorithmFastHgm", true},       {5, "cvbAlgorithmSta", true},
    {6, "cvbAlgorithmVfa", true},           {7, "cvbAlgorithmLfa", true},
    {8, "cvbAlgorithmLfaLowRes", true},     {9, "cvbAlgorithmLfaIlmSb", true},
    {10, "cvbAlgorithmHgmRaw", true},       {11, "cvbAlgorithmHgmFloat", true},
    {12, "cvbAlgorithmHgmByte", true},      {13, "cvbAlgorithmVfa2", true},
    {14, "cvbAlgorithmCca", true},          {15, "cvbAlgorithmFastHgmRaw", false},
    {16, "cvbAlgorithmHgmPyr", true},       {17, "cvbAlgorithmVfa3", true},
    {18, "cvbAlgorithmHgmPyrRaw", true},    {19, "cvbAlgorithmHgmPyrByte", true},
    {20, "cvbAlgorithmHgmPyrFloat", true},  {21, "cvbAlgorithmHgmPyrBit", true},
    {22, "cvbAlgorithmRrZud", true},        {23, "cvbAlgorithmRpZud", true},
    {24, "cvbAlgorithmRqZud", true},        {25, "cvbAlgorithmHgmPyrBitSmwSb", true},
    {150, "cvbAlgorithmFingerRpb", true},   {151, "cvbAlgorithmFingerRqf", true},
    {152, "cvbAlgorithmFingerRqm", true},   {153, "cvbAlgorithmFingerRpv", true},
    {154, "cvbAlgorithmFingerRqv", true},   {200, "cvbAlgorithmCldIrisHalvekSdk", true},
};
const Alias algorithmAliasesC[] = {{"cvbAlgorithmUnknown", 255}};

const Entry modalitiesC[] = {
    {1, "cvbModalityFace", true}, {2, "cvbModalityFingerprint", true}, {3, "cvbModalityIris", true},
    {4, "cvbModalityPalm", true}, {65535, "cvbModalityAny", true},
};

const Entry instancesC[] = {
    {0, "cvbInstanceUnknown", false},
    {11, "cvbInstanceFaceFrontal", true},
    {100, "cvbInstanceFingerUnknown", true},
    {101, "cvbInstanceFingerRightThumb", true},
    {102, "cvbInstanceFingerRightIndex", true},
    {103, "cvbInstanceFingerRightMiddle", true},
    {104, "cvbInstanceFingerRightRing", true},
    {105, "cvbInstanceFingerRightLittle", true},
    {106, "cvbInstanceFingerLeftThumb", true},
    {107, "cvbInstanceFingerLeftIndex", true},
    {108, "cvbInstanceFingerLeftMiddle", true},
    {109, "cvbInstanceFingerLeftRing", true},
    {110, "cvbInstanceFingerLeftLittle", true},
    {111, "cvbInstanceFingerPlainRightThumb", true},
    {112, "cvbInstanceFingerPlainLeftThumb", true},
    {113, "cvbInstanceFingerPlainRightSlap", true},
    {114, "cvbInstanceFingerPlainLeftSlap", true},
    {115, "cvbInstanceFingerPlainThumbs", true},
    {200, "cvbInstanceIrisLeft", true},
    {201, "cvbInstanceIrisRight", true},
    {300, "cvbInstancePalmRightFull", true},
    {301, "cvbInstancePalmRightWriters", true},
    {302, "cvbInstancePalmLeftFull", true},
    {303, "cvbInstancePalmLeftWriters", true},
    {304, "cvbInstancePalmRightLower", true},
    {305, "cvbInstancePalmRightUpper", true},
    {306, "cvbInstancePalmLeftLower", true},
    {307, "cvbInstancePalmLeftUpper", true},
    {308, "cvbInstancePalmRightOther", true},
    {309, "cvbInstancePalmLeftOther", true},
    {310, "cvbInstancePalmRightInterdigital", true},
    {311, "cvbInstancePalmRightThenar", true},
    {312, "cvbInstancePalmRightHypothenar", true},
    {313, "cvbInstancePalmLeftInterdigital", true},
    {314, "cvbInstancePalmLeftThenar", true},
    {315, "cvbInstancePalmLeftHypothenar", true},
    {65535, "cvbInstanceAny", true},
};

const Entry qualityProfilesC[] = {
    {0, "cvbQualityProfileNoChecks", true},
    {1, "cvbQualityProfileMinChecks", true},
    {2, "cvbQualityProfileBestPracticeChecks", true},
    {4, "cvbQualityProfileNuvxA", true},
    {5, "cvbQualityProfileNuvxB", true},
    {20, "cvbQualityProfileTokenChecks", true},
    {21, "cvbQualityProfileTokenGeometryChecks", true},
    {22, "cvbQualityProfileTokenCandidateChecks", true},
    {23, "cvbQualityProfileTokenCandidateBasicChecks", true},
    {30, "cvbQualityProfileFullfrontalChecks", true},
    {31, "cvbQualityProfileFullfrontalGeometryChecks", true},
    {32, "cvbQualityProfileFullfrontalCandidateChecks", true},
    {33, "cvbQualityProfileFullfrontalCandidateBasicChecks", true},
    {34, "cvbQualityProfileFullFrontalWenzA", true},
    {100, "cvbQualityProfileIrisDefaultChecks", true},
    {200, "cvbQualityProfileFingerChecksA", true},
};

// Check types by value with the name after "cvbQualityCheckType"; the
// palm and slap names lose their final "C" as texts to read.
struct CheckName {
  int value;
  const char* name;
  bool accepted;
};

const CheckName checkNamesC[] = {
    {1, "ImageDimensions", true},        {3, "ImageGrayValues", true},
    {4, "FaceResolution", true},         {5, "FaceClipping", true},
    {6, "FaceGrayValues", true},         {7, "Faceness", true},
    {8, "PoseYaw", true},                {9, "PoseRoll", true},
    {10, "Illumination", true},          {11, "Sharpness", true},
    {12, "FacialAreaShadow", true},      {13, "Resolution", true},
    {14, "Interlaced", true},            {15, "AliasingArtifacts", true},
    {16, "Exposure", true},              {17, "OutofFocus", true},
    {18, "UnnaturalColor", true},        {19, "MotionBlur", true},
    {20, "LightingUniform", true},       {21, "LightingFacialShadows", true},
    {22, "LightingShadowsEyeSockets", true}, {23, "LightingHotSpots", true},
    {24, "EyesOpen", true},              {25, "Glasses", true},
    {26, "GlassesNoGlare", true},        {27, "GlassesSunglasses", true},
    {28, "BackgoundUniformity", true},   {29, "BackgoundShadows", true},
    {30, "BackgoundTexture", true},      {31, "Padding", true},
    {32, "Scaling", true},               {33, "EyeDistance", true},
    {34, "WidthToHeigthRatio", true},    {35, "SensorNoise", true},
    {36, "HorizontallyCentered", true},  {37, "VerticalEyePosition", true},
    {38, "WidthOfHead", true},           {39, "LengthOfHead", true},
    {40, "Cropping", true},              {41, "NuvxFaceness", true},
    {42, "Greyscaledensity", true},      {43, "Texture", true},
    {44, "CompressionArtifacts", true},  {45, "FaceDetectionConfidence", true},
    {100, "FingerQualityClass", true},   {101, "FingerGoodArea", true},
    {102, "FingerContactArea", true},    {103, "FingerMinutiaCount", false},
    {104, "FingerRqmQuality", false},    {200, "IrisContrast", true},
    {201, "PupilContrast", true},        {202, "IrisImageExposure", true},
    {203, "IrisVisibility", true},       {204, "PupilConstriction", true},
    {205, "ValidIrisEnrollBitsDeprecated", true}, {206, "IrisTexture", true},
    {207, "IrisImageFocus", true},       {208, "IrisGazeAlignment", true},
    {209, "IrisScanCoherence", true},    {210, "IrisResolution", true},
    {211, "IrisFlatness", true},         {212, "IrisCircularity", true},
    {213, "PupilCircularity", true},     {214, "IrisIsOverExposed", true},
    {215, "PupilDeviationWidth", false}, {216, "PupilDeviationHeight", false},
    {217, "IrisImageFocus2006", false},  {218, "IrisConfidence", true},
    {219, "Irisness", true},             {220, "IrisFidelity", true},
    {221, "IrisCharacter", true},        {222, "IrisMatchability", true},
    {300, "PalmQualityClassC", false},   {400, "FingerSlapPlacementC", false},
    {401, "FingerSlapFingerCountC", false}, {402, "FingerSlapPressHeavyC", false},
    {403, "FingerSlapPressLightC", false},  {404, "FingerSlapCenteringC", false},
    {405, "FingerSlapWetnessC", false},  {406, "FingerSlapDrynessC", false},
};

const Alias checkAliasesC[] = {
    {"cvbQualityCheckTypePalmQualityClass", 300},
    {"cvbQualityCheckTypeFingerSlapPlacement", 400},
    {"cvbQualityCheckTypeFingerSlapFingerCount", 401},
    {"cvbQualityCheckTypeFingerSlapPressHeavy", 402},
    {"cvbQualityCheckTypeFingerSlapPressLight", 403},
    {"cvbQualityCheckTypeFingerSlapCentering", 404},
    {"cvbQualityCheckTypeFingerSlapWetness", 405},
    {"cvbQualityCheckTypeFingerSlapDryness", 406},
    {"cvbQualityCheckTypeIrisScleraContrast", 200},
    {"cvbQualityCheckTypePupilBoundaryContrast", 201},
    {"cvbQualityCheckTypeAverageIrisIntensity", 202},
    {"cvbQualityCheckTypeVisibleIrisArea", 203},
    {"cvbQualityCheckTypePupilToIrisDiameterRatio", 204},
    {"cvbQualityCheckTypeValidIrisEnrollBits", 205},
    {"cvbQualityCheckTypeIrisTextureEnergy", 206},
    {"cvbQualityCheckTypeIrisFocus", 207},
    {"cvbQualityCheckTypeIrisOnAxis", 208},
    {"cvbQualityCheckTypeIrisInterlacing", 209},
};

// The check type table with full texts, built once.
const std::vector<Entry>& checkTypes() {
  static const std::vector<Entry> tableS = [] {
    static std::vector<std::string> textsS;
    textsS.reserve(std::size(checkNamesC));
    std::vector<Entry> table;
    for (const CheckName& name : checkNamesC) {
      textsS.push_back(std::string("cvbQualityCheckType") + name.name);
      table.push_back({name.value, textsS.back().c_str(), name.accepted});
    }
    return table;
  }();
  return tableS;
}

[[maybe_unused]] const auto& checkTypesAtLoad = checkTypes();

template <class Table>
bool valueToText(const Table& tableA, int valueA, const char* fallbackA, const char** textA) {
  if (textA == nullptr) return false;
  *textA = fallbackA;
  for (const Entry& entry : tableA) {
    if (entry.value == valueA) {
      *textA = entry.text;
      return true;
    }
  }
  return false;
}

template <class Table, class Aliases>
bool textToValue(const Table& tableA, const Aliases& aliasesA, const char* textA, int* valueA) {
  if (textA == nullptr || valueA == nullptr) return false;
  for (const Entry& entry : tableA) {
    if (entry.acceptedAsText && std::strcmp(entry.text, textA) == 0) {
      *valueA = entry.value;
      return true;
    }
  }
  for (const Alias& alias : aliasesA) {
    if (std::strcmp(alias.text, textA) == 0) {
      *valueA = alias.value;
      return true;
    }
  }
  return false;
}

const Alias* const noAliasesC = nullptr;
struct NoAliases {
  const Alias* begin() const { return noAliasesC; }
  const Alias* end() const { return noAliasesC; }
};

}  // namespace

extern "C" {

bool CvbAlgorithm2Text(int valueA, const char** textA) { return valueToText(algorithmsC, valueA, "unknown", textA); }

bool Text2CvbAlgorithm(const char* textA, int* valueA) {
  if (textToValue(algorithmsC, algorithmAliasesC, textA, valueA)) return true;
  if (valueA != nullptr) *valueA = 255;
  return false;
}

bool CvbModality2Text(const int* valueA, const char** textA) {
  if (valueA == nullptr) {
    if (textA != nullptr) *textA = "cvbModalityUnknown";
    return false;
  }
  return valueToText(modalitiesC, *valueA, "cvbModalityUnknown", textA);
}

bool Text2CvbModality(const char* textA, int* valueA) {
  if (valueA != nullptr) *valueA = 0;
  return textToValue(modalitiesC, NoAliases{}, textA, valueA);
}

bool CvbInstance2Text(int valueA, const char** textA) {
  return valueToText(instancesC, valueA, "cvbInstanceUnknown", textA);
}

bool Text2CvbInstance(const char* textA, int* valueA) {
  if (valueA != nullptr) *valueA = 0;
  return textToValue(instancesC, NoAliases{}, textA, valueA);
}

bool CvbQualityProfile2Text(const int* valueA, const char** textA) {
  if (valueA == nullptr) {
    if (textA != nullptr) *textA = "cvbQualityProfileNoChecks";
    return false;
  }
  return valueToText(qualityProfilesC, *valueA, "cvbQualityProfileNoChecks", textA);
}

bool Text2CvbQualityProfile(const char* textA, int* valueA) {
  return textToValue(qualityProfilesC, NoAliases{}, textA, valueA);
}

bool CvbQualityCheckType2Text(int valueA, const char** textA) {
  return valueToText(checkTypes(), valueA, "unknown", textA);
}

bool Text2CvbQualityCheckType(const char* textA, int* valueA) {
  return textToValue(checkTypes(), checkAliasesC, textA, valueA);
}

// A buffer per thread: callers on several threads each keep their own text
// until their next call.
const char* _CvbQualityCheckType2Text(int valueA) {
  thread_local char bufferS[100];
  const char* text = "unknown";
  CvbQualityCheckType2Text(valueA, &text);
  std::strncpy(bufferS, text, 99);
  bufferS[99] = '\0';
  return bufferS;
}

}  // extern "C"
