// The enumeration texts against the full tables: every code from 0 to 260
// gives its table text or "unknown".
#include "framework/Quality.h"
#include "framework/Types.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Codes have gaps, such as 26 to 100 and 102 to 149, and a code in a gap must give "unknown".
// Entries 22 to 24 are replaced in the test before any comparison, so an edit to those three here
// changes nothing.
const std::pair<int, const char*> algorithmTexts[] = {{1, "hgm"}, {2, "fmf"}, {3, "dicar"}, {4, "fHgm"}, {5, "sta"}, {6, "vfa"}, {7, "lfa"}, {8, "lfaLowRes"}, {9, "lfaIlmSb"}, {10, "hgmRaw"}, {11, "hgmFloat"}, {12, "hgmByte"}, {13, "vfa2"}, {14, "cca"}, {15, "fHgmRaw"}, {16, "hgmPyr"}, {17, "vfa3"}, {18, "hgmPyrRaw"}, {19, "hgmPyrByte"}, {20, "hgmPyrFloat"}, {21, "hgmPyrBit"}, {22, "rrZud"}, {23, "rpZud"}, {24, "rqZud"}, {25, "hgmPyrBitSmwSb"}, {101, "fylgorSdk"}, {150, "rpb"}, {151, "rqf"}, {152, "rqm"}, {153, "rpv"}, {154, "rqv"}, {155, "rqf360"}, {156, "fva"}, {157, "rqfi"}, {200, "cldIrisHalvekSdk"}, {201, "orlec2010"}};
// Here 0 is a real entry, while in the other two tables it must give "unknown". The texts all
// differ, which the lookup from text back to code depends on. Entry 34 is overwritten in the test.
const std::pair<int, const char*> profileTexts[] = {{0, "qualityProfileNoChecks"}, {1, "qualityProfileMinChecks"}, {2, "qualityProfileBestPracticeChecks"}, {3, "qualityProfileAllChecks"}, {4, "qualityProfileNuvxA"}, {5, "qualityProfileNuvxB"}, {20, "qualityProfileTokenChecks"}, {21, "qualityProfileTokenGeometryChecks"}, {22, "qualityProfileTokenCandidateChecks"}, {23, "qualityProfileTokenCandidateBasicChecks"}, {30, "qualityProfileFullfrontalChecks"}, {31, "qualityProfileFullfrontalGeometryChecks"}, {32, "qualityProfileFullfrontalCandidateChecks"}, {33, "qualityProfileFullfrontalCandidateBasicChecks"}, {34, "qualityProfileFullFrontalTeskA"}, {100, "qualityProfileIrisDefaultChecks"}, {200, "qualityProfileFingerChecksA"}};
// Codes 207 and 217 share one text, so a check text does not identify its code; this table is
// tested only from code to text. Code 2 is absent and must give "unknown". The comparison is
// exact, so each spelling has to agree letter for letter with what qualityCheckType2Text returns.
const std::pair<int, const char*> checkTexts[] = {{1, "qualityCheckTypeImageDimensions"}, {3, "qualityCheckTypeImageGrayValues"}, {4, "qualityCheckTypeFaceResolution"}, {5, "qualityCheckTypeFaceClipping"}, {6, "qualityCheckTypeFaceGrayValues"}, {7, "qualityCheckTypeFaceness"}, {8, "qualityCheckTypePoseYaw"}, {9, "qualityCheckTypePoseRoll"}, {10, "qualityCheckTypeIllumination"}, {11, "qualityCheckTypeSharpness"}, {12, "qualityCheckTypeFacialAreaShadow"}, {13, "qualityCheckTypeResolution"}, {14, "qualityCheckTypeInterlaced"}, {15, "qualityCheckTypeAliasingArtifacts"}, {16, "qualityCheckTypeExposure"}, {17, "qualityCheckTypeOutofFocus"}, {18, "qualityCheckTypeUnnaturalColor"}, {19, "qualityCheckTypeMotionBlur"}, {20, "qualityCheckTypeLightingUniform"}, {21, "qualityCheckTypeLightingFacialShadows"}, {22, "qualityCheckTypeLightingShadowsEyeSockets"}, {23, "qualityCheckTypeLightingHotSpots"}, {24, "qualityCheckTypeEyesOpen"}, {25, "qualityCheckTypeGlasses"}, {26, "qualityCheckTypeGlassesNoGlare"}, {27, "qualityCheckTypeGlassesSunglasses"}, {28, "qualityCheckTypeBackgoundUniformity"}, {29, "qualityCheckTypeBackgoundShadows"}, {30, "qualityCheckTypeBackgoundTexture"}, {31, "qualityCheckTypePadding"}, {32, "qualityCheckTypeScaling"}, {33, "qualityCheckTypeEyeDistance"}, {34, "qualityCheckTypeWidthToHeigthRatio"}, {35, "qualityCheckTypeSensorNoise"}, {36, "qualityCheckTypeHorizontallyCentered"}, {37, "qualityCheckTypeVerticalEyePosition"}, {38, "qualityCheckTypeWidthOfHead"}, {39, "qualityCheckTypeLengthOfHead"}, {40, "qualityCheckTypeCropping"}, {41, "qualityCheckTypeNuvxFaceness"}, {42, "qualityCheckTypeGreyscaleDensity"}, {43, "qualityCheckTypeTexture"}, {44, "qualityCheckTypeCompressionArtifacts"}, {100, "qualityCheckTypeFingerQualityClass"}, {101, "qualityCheckTypeFingerGoodArea"}, {102, "qualityCheckTypeFingerContactArea"}, {200, "qualityCheckTypeIrisContrast"}, {201, "qualityCheckTypePupilContrast"}, {202, "qualityCheckTypeIrisImageExposure"}, {203, "qualityCheckTypeIrisVisibility"}, {204, "qualityCheckTypePupilConstriction"}, {205, "qualityCheckTypeIrisValidBitCountDeprecatedC"}, {206, "qualityCheckTypeIrisTexture"}, {207, "qualityCheckTypeIrisImageFocus"}, {208, "qualityCheckTypeIrisGazeAlignment"}, {209, "qualityCheckTypeIrisScanCoherence"}, {210, "qualityCheckTypeIrisResolution"}, {211, "qualityCheckTypeIrisFlatness"}, {212, "qualityCheckTypeIrisCircularity"}, {213, "qualityCheckTypePupilCircularity"}, {214, "qualityCheckTypeIsOverExposed"}, {215, "qualityCheckTypePupilDeviationWidth"}, {216, "qualityCheckTypePupilDeviationHeight"}, {217, "qualityCheckTypeIrisImageFocus"}, {218, "qualityCheckTypeIrisConfidence"}, {222, "qualityCheckTypeIrisMatchability"}};

// N is deduced from the array reference, so a row can be added to a table without changing a
// count. Storing std::string makes later comparisons go by content, not by pointer.
template <std::size_t N>
std::map<int, std::string> mapOf(const std::pair<int, const char*> (&tableA)[N]) {
  std::map<int, std::string> result;
  // A code listed twice raises no error: the later row overwrites the earlier one.
  for (const auto& [code, text] : tableA) result[code] = text;
  return result;
}

TEST(EnumerationTexts, EveryCodeGivesItsTableTextOrUnknown) {
  const auto checks = mapOf(checkTexts);
  auto algorithms = mapOf(algorithmTexts);
  auto profiles = mapOf(profileTexts);
  // Profile 34 and the three pyramid LDA algorithms keep the texts that
  // stored configurations, score-mapping keys and peers already use.
  profiles[34] = "qualityProfileFullFrontalWenzA";
  // Replaces "rrZud" from the table. The digits run 3, 1, 2 over codes 22, 23 and 24, not in
  // ascending order.
  algorithms[22] = "l3Zud";
  algorithms[23] = "l1Zud";
  algorithms[24] = "l2Zud";
  // The range passes the highest code of each table (201, 200 and 222), so it covers the gaps and
  // the codes beyond the end. Negative codes are not tried.
  for (int code = 0; code <= 260; ++code) {
    // Looks up the current code in the table passed in. Code 2 gives "fmf" for algorithms,
    // "unknown" for checks and "qualityProfileBestPracticeChecks" for profiles.
    const auto text = [code](const std::map<int, std::string>& tableA) {
      const auto found = tableA.find(code);
      return found != tableA.end() ? found->second : std::string("unknown");
    };
    EXPECT_EQ(wtidy::Types::algorithm2Text(wtidy::Algorithm(code)), text(algorithms)) << code;
    EXPECT_EQ(wtcva::QualityTypes::qualityCheckType2Text(wtcva::QualityCheckType(code)), text(checks)) << code;
    EXPECT_EQ(wtcva::QualityTypes::qualityProfile2Text(wtcva::QualityProfile(code)), text(profiles)) << code;
  }
  // Goes back from text to code over the replaced map, so 34 is looked up by
  // "qualityProfileFullFrontalWenzA", not by the text in profileTexts. The result for an unlisted
  // text is not tested.
  for (const auto& [code, text] : profiles) {
    EXPECT_EQ(int(wtcva::QualityTypes::text2QualityProfile(text.c_str())), code) << text;
  }
  // Modalities have no table here; only one known code and the one after it are checked.
  EXPECT_EQ(wtidy::Types::modality2Text(wtidy::Modality(3)), "iris");
  EXPECT_EQ(wtidy::Types::modality2Text(wtidy::Modality(4)), "unknown");
}

}  // namespace
