#include "framework/Quality.h"

#include "CvaImage/Image.h"
#include "core/Exception.h"

#include <cstring>
#include <ostream>

namespace wtcva {
namespace {

constexpr const char* sourceFileC = "..\\..\\src\\Quality";

struct NamedValue {
  int value;
  const char* text;
};

const NamedValue profilesC[] = {
    {0, "qualityProfileNoChecks"},
    {1, "qualityProfileMinChecks"},
    {2, "qualityProfileBestPracticeChecks"},
    {3, "qualityProfileAllChecks"},
    {4, "qualityProfileNuvxA"},
    {5, "qualityProfileNuvxB"},
    {20, "qualityProfileTokenChecks"},
    {21, "qualityProfileTokenGeometryChecks"},
    {22, "qualityProfileTokenCandidateChecks"},
    {23, "qualityProfileTokenCandidateBasicChecks"},
    {30, "qualityProfileFullfrontalChecks"},
    {31, "qualityProfileFullfrontalGeometryChecks"},
    {32, "qualityProfileFullfrontalCandidateChecks"},
    {33, "qualityProfileFullfrontalCandidateBasicChecks"},
    {34, "qualityProfileFullFrontalWenzA"},
    {100, "qualityProfileIrisDefaultChecks"},
    {200, "qualityProfileFingerChecksA"},
};

// Members with a text form; 45, 103, 104, 219 to 221, 300 and 400 to 406
// have none, and 217 reads as 207.
const NamedValue checkTypesC[] = {
    {1, "qualityCheckTypeImageDimensions"},
    {3, "qualityCheckTypeImageGrayValues"},
    {4, "qualityCheckTypeFaceResolution"},
    {5, "qualityCheckTypeFaceClipping"},
    {6, "qualityCheckTypeFaceGrayValues"},
    {7, "qualityCheckTypeFaceness"},
    {8, "qualityCheckTypePoseYaw"},
    {9, "qualityCheckTypePoseRoll"},
    {10, "qualityCheckTypeIllumination"},
    {11, "qualityCheckTypeSharpness"},
    {12, "qualityCheckTypeFacialAreaShadow"},
    {13, "qualityCheckTypeResolution"},
    {14, "qualityCheckTypeInterlaced"},
    {15, "qualityCheckTypeAliasingArtifacts"},
    {16, "qualityCheckTypeExposure"},
    {17, "qualityCheckTypeOutofFocus"},
    {18, "qualityCheckTypeUnnaturalColor"},
    {19, "qualityCheckTypeMotionBlur"},
    {20, "qualityCheckTypeLightingUniform"},
    {21, "qualityCheckTypeLightingFacialShadows"},
    {22, "qualityCheckTypeLightingShadowsEyeSockets"},
    {23, "qualityCheckTypeLightingHotSpots"},
    {24, "qualityCheckTypeEyesOpen"},
    {25, "qualityCheckTypeGlasses"},
    {26, "qualityCheckTypeGlassesNoGlare"},
    {27, "qualityCheckTypeGlassesSunglasses"},
    {28, "qualityCheckTypeBackgoundUniformity"},
    {29, "qualityCheckTypeBackgoundShadows"},
    {30, "qualityCheckTypeBackgoundTexture"},
    {31, "qualityCheckTypePadding"},
    {32, "qualityCheckTypeScaling"},
    {33, "qualityCheckTypeEyeDistance"},
    {34, "qualityCheckTypeWidthToHeigthRatio"},
    {35, "qualityCheckTypeSensorNoise"},
    {36, "qualityCheckTypeHorizontallyCentered"},
    {37, "qualityCheckTypeVerticalEyePosition"},
    {38, "qualityCheckTypeWidthOfHead"},
    {39, "qualityCheckTypeLengthOfHead"},
    {40, "qualityCheckTypeCropping"},
    {41, "qualityCheckTypeNuvxFaceness"},
    {42, "qualityCheckTypeGreyscaleDensity"},
    {43, "qualityCheckTypeTexture"},
    {44, "qualityCheckTypeCompressionArtifacts"},
    {100, "qualityCheckTypeFingerQualityClass"},
    {101, "qualityCheckTypeFingerGoodArea"},
    {102, "qualityCheckTypeFingerContactArea"},
    {200, "qualityCheckTypeIrisContrast"},
    {201, "qualityCheckTypePupilContrast"},
    {202, "qualityCheckTypeIrisImageExposure"},
    {203, "qualityCheckTypeIrisVisibility"},
    {204, "qualityCheckTypePupilConstriction"},
    {205, "qualityCheckTypeIrisValidBitCountDeprecatedC"},
    {206, "qualityCheckTypeIrisTexture"},
    {207, "qualityCheckTypeIrisImageFocus"},
    {208, "qualityCheckTypeIrisGazeAlignment"},
    {209, "qualityCheckTypeIrisScanCoherence"},
    {210, "qualityCheckTypeIrisResolution"},
    {211, "qualityCheckTypeIrisFlatness"},
    {212, "qualityCheckTypeIrisCircularity"},
    {213, "qualityCheckTypePupilCircularity"},
    {214, "qualityCheckTypeIsOverExposed"},
    {215, "qualityCheckTypePupilDeviationWidth"},
    {216, "qualityCheckTypePupilDeviationHeight"},
    {217, "qualityCheckTypeIrisImageFocus"},
    {218, "qualityCheckTypeIrisConfidence"},
    {222, "qualityCheckTypeIrisMatchability"},
};

std::string qualityTextOf(const NamedValue* beginA, const NamedValue* endA, int valueA) {
  for (const NamedValue* entry = beginA; entry != endA; ++entry) {
    if (entry->value == valueA) return entry->text;
  }
  return "unknown";
}

// The source and line callers and logs know for these refusals.
[[noreturn]] void raise(const std::string& messageA, unsigned lineA,
                        std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, nullptr, {.source = sourceFileC, .line = lineA}, whereA);
}

std::string missingText(QualityCheckType typeA) {
  return "Quality check result type: " + std::to_string(int(typeA)) + " does not exists.";
}

}  // namespace

QualityResultStruct::QualityResultStruct(const QualityResultStruct& otherA)
    : appliedChecksM(otherA.appliedChecksM),
      passedChecksM(otherA.passedChecksM),
      failedChecksM(otherA.failedChecksM),
      qualityResultsM(otherA.qualityResultsM),
      qualityImageM(otherA.qualityImageM != nullptr ? otherA.qualityImageM->deepCopy() : nullptr),
      overallQualityM(otherA.overallQualityM),
      overallPassedM(otherA.overallPassedM) {}

QualityResultStruct& QualityResultStruct::operator=(const QualityResultStruct& otherA) {
  if (this == &otherA) return *this;
  wtimg::Image* image = otherA.qualityImageM != nullptr ? otherA.qualityImageM->deepCopy() : nullptr;
  delete qualityImageM;
  qualityImageM = image;
  appliedChecksM = otherA.appliedChecksM;
  passedChecksM = otherA.passedChecksM;
  failedChecksM = otherA.failedChecksM;
  qualityResultsM = otherA.qualityResultsM;
  overallQualityM = otherA.overallQualityM;
  overallPassedM = otherA.overallPassedM;
  return *this;
}

QualityResultStruct::~QualityResultStruct() { delete qualityImageM; }

void QualityResultStruct::addQualityResult(QualityCheckType typeA, bool passedA, float valueA) {
  if (isApplied(typeA)) {
    raise("Quality check result type: " + std::to_string(int(typeA)) + " already exists.", 68);
  }
  SingleQcheckResult result;
  result.passedM = passedA;
  result.valueM = valueA;
  qualityResultsM[typeA] = result;
  appliedChecksM.push_back(typeA);
  (passedA ? passedChecksM : failedChecksM).push_back(typeA);
}

void QualityResultStruct::addRawQualityData(QualityCheckType typeA, const std::string& nameA, float valueA) {
  const auto found = qualityResultsM.find(typeA);
  if (found == qualityResultsM.end()) raise(missingText(typeA), 193);
  found->second.rawNamesM.push_back(nameA);
  found->second.rawValuesM.push_back(valueA);
}

const QualityResultStruct::SingleQcheckResult& QualityResultStruct::getQualityResult(QualityCheckType typeA) const {
  const auto found = qualityResultsM.find(typeA);
  if (found == qualityResultsM.end()) raise(missingText(typeA), 225);
  return found->second;
}

void QualityResultStruct::info(std::ostream& outA) const {
  outA << "<quality " << "appliedChecks = \"" << appliedChecksM.size() << "\" " << "passedChecks = \""
       << passedChecksM.size() << "\" " << "failedChecks = \"" << failedChecksM.size() << "\" >";
  for (QualityCheckType type : appliedChecksM) {
    const SingleQcheckResult& result = qualityResultsM.at(type);
    outA << "\n\t<qCheck " << "passed = \"" << (result.passedM ? "true\"  " : "false\" ");
    outA << "value = \"" << result.valueM << "\"\t";
    for (std::size_t i = 0; i < result.rawValuesM.size(); ++i) {
      outA << result.rawNamesM[i] << " = \"" << result.rawValuesM[i] << "\" ";
    }
    outA << " />";
  }
  outA << "\n</quality>" << std::endl;
}

void QualityResultStruct::infoCsv(std::ostream& outA, bool withRawDataA) const {
  for (QualityCheckType type : appliedChecksM) {
    const SingleQcheckResult& result = qualityResultsM.at(type);
    outA << QualityTypes::qualityCheckType2Text(type) << ", " << (result.passedM ? "true, " : "false, ")
         << result.valueM << ", ";
    if (withRawDataA) {
      for (std::size_t i = 0; i < result.rawValuesM.size(); ++i) {
        outA << result.rawNamesM[i] << " : " << result.rawValuesM[i] << ", ";
      }
    }
    outA << "\n";
  }
}

std::string QualityTypes::qualityProfile2Text(QualityProfile profileA) {
  return qualityTextOf(std::begin(profilesC), std::end(profilesC), profileA);
}

std::string QualityTypes::qualityCheckType2Text(QualityCheckType typeA) {
  return qualityTextOf(std::begin(checkTypesC), std::end(checkTypesC), typeA);
}

QualityProfile QualityTypes::text2QualityProfile(const char* textA) {
  if (textA != nullptr) {
    for (const NamedValue& entry : profilesC) {
      if (std::strcmp(entry.text, textA) == 0) return QualityProfile(entry.value);
    }
  }
  return qualityProfileNoChecks;
}

}  // namespace wtcva
