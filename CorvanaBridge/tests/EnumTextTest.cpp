// Enumeration texts both ways, against the tables.
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The check on the return value is non-fatal, because googletest's ASSERT macros cannot be used in
// a function that returns a value. The string is therefore built from text whatever the lookup
// answered, so the lookup has to set text even when it returns false, as it does for 255 with
// "unknown".
std::string algorithmText(int valueA, bool expectedA = true) {
  const char* text = nullptr;
  EXPECT_EQ(CvbAlgorithm2Text(valueA, &text), expectedA) << valueA;
  return text;
}

TEST(EnumTexts, AlgorithmsBothWays) {
  // Only values that convert in both directions belong here. 15 and 255 each work one way, so they
  // are checked on their own after the loop.
  const std::pair<int, const char*> table[] = {
      {1, "cvbAlgorithmHgm"}, {3, "cvbAlgorithmDicar"}, {4, "cvbAlgorithmFastHgm"}, {5, "cvbAlgorithmSta"},
      {6, "cvbAlgorithmVfa"}, {7, "cvbAlgorithmLfa"}, {8, "cvbAlgorithmLfaLowRes"}, {9, "cvbAlgorithmLfaIlmSb"},
      {10, "cvbAlgorithmHgmRaw"}, {11, "cvbAlgorithmHgmFloat"}, {12, "cvbAlgorithmHgmByte"},
      {13, "cvbAlgorithmVfa2"}, {14, "cvbAlgorithmCca"}, {16, "cvbAlgorithmHgmPyr"}, {17, "cvbAlgorithmVfa3"},
      {18, "cvbAlgorithmHgmPyrRaw"}, {19, "cvbAlgorithmHgmPyrByte"}, {20, "cvbAlgorithmHgmPyrFloat"},
      {21, "cvbAlgorithmHgmPyrBit"}, {22, "cvbAlgorithmRrZud"}, {23, "cvbAlgorithmRpZud"},
      {24, "cvbAlgorithmRqZud"}, {25, "cvbAlgorithmHgmPyrBitSmwSb"}, {150, "cvbAlgorithmFingerRpb"},
      {151, "cvbAlgorithmFingerRqf"}, {152, "cvbAlgorithmFingerRqm"}, {153, "cvbAlgorithmFingerRpv"},
      {154, "cvbAlgorithmFingerRqv"}, {200, "cvbAlgorithmCldIrisHalvekSdk"},
  };
  for (const auto& [value, text] : table) {
    // The helper returns a std::string, so EXPECT_EQ compares characters here; between two plain
    // char pointers it would compare addresses.
    EXPECT_EQ(algorithmText(value), text);
    // No row holds -1, so a lookup that returned true without writing its result would fail the
    // comparison below.
    int back = -1;
    EXPECT_TRUE(Text2CvbAlgorithm(text, &back));
    EXPECT_EQ(back, value);
  }
  // 15 has a text that does not read back; 255 reads but has no text.
  EXPECT_EQ(algorithmText(15), "cvbAlgorithmFastHgmRaw");
  // Starting from 0 makes the 255 below proof that the failed lookup wrote it.
  int value = 0;
  EXPECT_FALSE(Text2CvbAlgorithm("cvbAlgorithmFastHgmRaw", &value));
  EXPECT_EQ(value, 255);
  EXPECT_EQ(algorithmText(255, false), "unknown");
  // Gaps in the numbering and neighbours of used values: 155 to 157 follow the last finger
  // algorithm, 154, and 201 follows 200.
  for (int none : {2, 101, 155, 156, 157, 201}) EXPECT_EQ(algorithmText(none, false), "unknown");
  EXPECT_TRUE(Text2CvbAlgorithm("cvbAlgorithmUnknown", &value));
  EXPECT_EQ(value, 255);
}

TEST(EnumTexts, ModalitiesAndInstances) {
  const char* text = nullptr;
  // The element type is spelled out because nested braces alone give the loop no type to deduce.
  // The elements are const, so value can be passed by address only because the modality lookup
  // takes a pointer to const.
  for (const auto& [value, name] : std::initializer_list<std::pair<int, const char*>>{
           {1, "cvbModalityFace"}, {2, "cvbModalityFingerprint"}, {3, "cvbModalityIris"}, {4, "cvbModalityPalm"},
           {65535, "cvbModalityAny"}}) {
    EXPECT_TRUE(CvbModality2Text(&value, &text));
    EXPECT_STREQ(text, name);
    int back = -1;
    EXPECT_TRUE(Text2CvbModality(name, &back));
    EXPECT_EQ(back, value);
  }
  // The modality lookup takes its value by address, so the number needs a named variable; the
  // instance lookup further down takes a plain int.
  const int unknown = 9;
  EXPECT_FALSE(CvbModality2Text(&unknown, &text));
  // A failed modality lookup gives a text of its own kind, not the bare "unknown" of the algorithm
  // lookup.
  EXPECT_STREQ(text, "cvbModalityUnknown");
  int value = 7;
  // The text handed out for an unknown modality is not accepted back. The failure overwrites the 7
  // with 0, where the algorithm lookup would write 255.
  EXPECT_FALSE(Text2CvbModality("cvbModalityUnknown", &value));
  EXPECT_EQ(value, 0);

  const std::pair<int, const char*> instances[] = {
      {11, "cvbInstanceFaceFrontal"}, {100, "cvbInstanceFingerUnknown"}, {101, "cvbInstanceFingerRightThumb"},
      {102, "cvbInstanceFingerRightIndex"}, {103, "cvbInstanceFingerRightMiddle"},
      {104, "cvbInstanceFingerRightRing"}, {105, "cvbInstanceFingerRightLittle"},
      {106, "cvbInstanceFingerLeftThumb"}, {107, "cvbInstanceFingerLeftIndex"},
      {108, "cvbInstanceFingerLeftMiddle"}, {109, "cvbInstanceFingerLeftRing"},
      {110, "cvbInstanceFingerLeftLittle"}, {111, "cvbInstanceFingerPlainRightThumb"},
      {112, "cvbInstanceFingerPlainLeftThumb"}, {113, "cvbInstanceFingerPlainRightSlap"},
      {114, "cvbInstanceFingerPlainLeftSlap"}, {115, "cvbInstanceFingerPlainThumbs"}, {200, "cvbInstanceIrisLeft"},
      {201, "cvbInstanceIrisRight"}, {300, "cvbInstancePalmRightFull"}, {301, "cvbInstancePalmRightWriters"},
      {302, "cvbInstancePalmLeftFull"}, {303, "cvbInstancePalmLeftWriters"}, {304, "cvbInstancePalmRightLower"},
      {305, "cvbInstancePalmRightUpper"}, {306, "cvbInstancePalmLeftLower"}, {307, "cvbInstancePalmLeftUpper"},
      {308, "cvbInstancePalmRightOther"}, {309, "cvbInstancePalmLeftOther"},
      {310, "cvbInstancePalmRightInterdigital"}, {311, "cvbInstancePalmRightThenar"},
      {312, "cvbInstancePalmRightHypothenar"}, {313, "cvbInstancePalmLeftInterdigital"},
      {314, "cvbInstancePalmLeftThenar"}, {315, "cvbInstancePalmLeftHypothenar"}, {65535, "cvbInstanceAny"},
  };
  for (const auto& [inst, name] : instances) {
    EXPECT_TRUE(CvbInstance2Text(inst, &text));
    EXPECT_STREQ(text, name);
    int back = -1;
    EXPECT_TRUE(Text2CvbInstance(name, &back));
    EXPECT_EQ(back, inst);
  }
  // 0 and 12 give the same text, but 0 counts as a success and 12 as a failure, so only the return
  // value tells a caller which of the two it had.
  EXPECT_TRUE(CvbInstance2Text(0, &text));
  EXPECT_STREQ(text, "cvbInstanceUnknown");
  EXPECT_FALSE(CvbInstance2Text(12, &text));
  EXPECT_STREQ(text, "cvbInstanceUnknown");
  value = 5;
  // The round trip of 0 is not closed: its text is refused on the way back. The output still
  // becomes 0, so again the return value has to be looked at.
  EXPECT_FALSE(Text2CvbInstance("cvbInstanceUnknown", &value));
  EXPECT_EQ(value, 0);
}

TEST(EnumTexts, QualityProfiles) {
  // Case matters in these names: most rows write "Fullfrontal", but 34 writes "FullFrontal". The
  // lookup tells letter cases apart, as the refused "Minchecks" below shows, so evening out the
  // spelling would break the round trip.
  const std::pair<int, const char*> table[] = {
      {0, "cvbQualityProfileNoChecks"}, {1, "cvbQualityProfileMinChecks"},
      {2, "cvbQualityProfileBestPracticeChecks"}, {4, "cvbQualityProfileNuvxA"}, {5, "cvbQualityProfileNuvxB"},
      {20, "cvbQualityProfileTokenChecks"}, {21, "cvbQualityProfileTokenGeometryChecks"},
      {22, "cvbQualityProfileTokenCandidateChecks"}, {23, "cvbQualityProfileTokenCandidateBasicChecks"},
      {30, "cvbQualityProfileFullfrontalChecks"}, {31, "cvbQualityProfileFullfrontalGeometryChecks"},
      {32, "cvbQualityProfileFullfrontalCandidateChecks"},
      {33, "cvbQualityProfileFullfrontalCandidateBasicChecks"}, {34, "cvbQualityProfileFullFrontalWenzA"},
      {100, "cvbQualityProfileIrisDefaultChecks"}, {200, "cvbQualityProfileFingerChecksA"},
  };
  const char* text = nullptr;
  for (const auto& [value, name] : table) {
    EXPECT_TRUE(CvbQualityProfile2Text(&value, &text));
    EXPECT_STREQ(text, name);
    int back = -1;
    EXPECT_TRUE(Text2CvbQualityProfile(name, &back));
    EXPECT_EQ(back, value);
  }
  for (int none : {3, 201}) {
    EXPECT_FALSE(CvbQualityProfile2Text(&none, &text));
    // The fallback text is also the proper text of profile 0, so a caller that ignores the return
    // value would take 3 or 201 for a profile without checks.
    EXPECT_STREQ(text, "cvbQualityProfileNoChecks");
  }
  // Unlike the algorithm, modality and instance lookups, which write a fallback value, this one
  // leaves the output as it was, both for null and for a wrong letter case.
  int untouched = 77;
  EXPECT_FALSE(Text2CvbQualityProfile(nullptr, &untouched));
  EXPECT_FALSE(Text2CvbQualityProfile("cvbQualityProfileMinchecks", &untouched));
  EXPECT_EQ(untouched, 77);
}

TEST(EnumTexts, QualityCheckTypes) {
  const char* text = nullptr;
  int readable = 0;
  int written = 0;
  // Sweeps a range instead of a table, so a value that gains or loses its text shows up in the
  // counts below. Types numbered above 500 would not be counted.
  for (int value = -1; value <= 500; ++value) {
    if (!CvbQualityCheckType2Text(value, &text)) {
      EXPECT_STREQ(text, "unknown") << value;
      continue;
    }
    ++written;
    int back = -1;
    // A plain condition rather than an expectation, since some texts are known not to read back.
    // Those that do must return the value they came from.
    if (Text2CvbQualityCheckType(text, &back)) {
      ++readable;
      EXPECT_EQ(back, value) << text;
    }
  }
  EXPECT_EQ(written, 80);
  // The 13 are two (103, 104), three (215 to 217), one (300) and seven (400 to 406), which leaves
  // 67. A new check type changes the count of written texts, and this one too if its text reads
  // back.
  EXPECT_EQ(readable, 80 - 13) << "103, 104, 215 to 217, 300 and 400 to 406 do not read back";

  // The sweep shows only that the two directions agree, not what the texts say. These rows pin
  // exact wording, letter for letter, including the unusual spellings.
  const std::pair<int, const char*> spotChecks[] = {
      {1, "cvbQualityCheckTypeImageDimensions"}, {28, "cvbQualityCheckTypeBackgoundUniformity"},
      {42, "cvbQualityCheckTypeGreyscaledensity"}, {45, "cvbQualityCheckTypeFaceDetectionConfidence"},
      {205, "cvbQualityCheckTypeValidIrisEnrollBitsDeprecated"}, {214, "cvbQualityCheckTypeIrisIsOverExposed"},
      {300, "cvbQualityCheckTypePalmQualityClassC"}, {406, "cvbQualityCheckTypeFingerSlapDrynessC"},
  };
  for (const auto& [value, name] : spotChecks) {
    EXPECT_TRUE(CvbQualityCheckType2Text(value, &text));
    EXPECT_STREQ(text, name);
  }
  // Texts that are read but not written for their value. 300 is written with a final C and read
  // only without it, while 205 is read both from this text and from the one ending in "Deprecated"
  // that is written for it.
  const std::pair<const char*, int> aliases[] = {
      {"cvbQualityCheckTypePalmQualityClass", 300}, {"cvbQualityCheckTypeFingerSlapPlacement", 400},
      {"cvbQualityCheckTypeFingerSlapFingerCount", 401}, {"cvbQualityCheckTypeFingerSlapPressHeavy", 402},
      {"cvbQualityCheckTypeFingerSlapPressLight", 403}, {"cvbQualityCheckTypeFingerSlapCentering", 404},
      {"cvbQualityCheckTypeFingerSlapWetness", 405}, {"cvbQualityCheckTypeFingerSlapDryness", 406},
      {"cvbQualityCheckTypeIrisScleraContrast", 200}, {"cvbQualityCheckTypePupilBoundaryContrast", 201},
      {"cvbQualityCheckTypeAverageIrisIntensity", 202}, {"cvbQualityCheckTypeVisibleIrisArea", 203},
      {"cvbQualityCheckTypePupilToIrisDiameterRatio", 204}, {"cvbQualityCheckTypeValidIrisEnrollBits", 205},
      {"cvbQualityCheckTypeIrisTextureEnergy", 206}, {"cvbQualityCheckTypeIrisFocus", 207},
      {"cvbQualityCheckTypeIrisOnAxis", 208}, {"cvbQualityCheckTypeIrisInterlacing", 209},
  };
  for (const auto& [name, value] : aliases) {
    int back = -1;
    EXPECT_TRUE(Text2CvbQualityCheckType(name, &back)) << name;
    EXPECT_EQ(back, value);
  }
  int untouched = 9;
  // The first entry is the very text written for 300; the next two differ from the text of 8 by
  // one letter's case and by a trailing blank.
  for (const char* near : {"cvbQualityCheckTypePalmQualityClassC", "cvbQualityCheckTypeposeYaw",
                           "cvbQualityCheckTypePoseYaw ", ""}) {
    EXPECT_FALSE(Text2CvbQualityCheckType(near, &untouched)) << near;
  }
  EXPECT_EQ(untouched, 9);
  // This variant returns the text directly and has no success flag, so "unknown" is the only sign
  // that a value such as 2 has no text.
  EXPECT_STREQ(_CvbQualityCheckType2Text(8), "cvbQualityCheckTypePoseYaw");
  EXPECT_STREQ(_CvbQualityCheckType2Text(2), "unknown");
}

// Texts are matched whole and case-sensitively: a lower-case letter or a trailing blank is enough
// to refuse them, and null is refused as well. Only the return values are checked here.
TEST(EnumTexts, NearMissesMatchNothing) {
  int value = 0;
  EXPECT_FALSE(Text2CvbAlgorithm("cvbalgorithmHgm", &value));
  EXPECT_FALSE(Text2CvbAlgorithm("cvbAlgorithmHgm ", &value));
  EXPECT_FALSE(Text2CvbModality("cvbModalityface", &value));
  EXPECT_FALSE(Text2CvbInstance("cvbInstanceAny ", &value));
  EXPECT_FALSE(Text2CvbAlgorithm(nullptr, &value));
  EXPECT_FALSE(Text2CvbModality(nullptr, &value));
}

// The named constants an integrator passes are the values the boundary's own
// text tables give those names.
TEST(EnumTexts, NamedConstantsAreTheTablesValues) {
  using Lookup = bool (*)(const char*, int*);
  // The four text readers share one signature, so a function pointer in each row lets a single
  // loop cover them all.
  struct Case {
    Lookup lookup;
    const char* text;
    int constant;
  };
  // A selection from each group of constants. Comparison goes through the text, so the two names
  // need not match word for word: CVB_ALGORITHM_RQF belongs to "cvbAlgorithmFingerRqf". A constant
  // added to the header is checked only once it has a row here.
  const Case cases[] = {
      {Text2CvbModality, "cvbModalityFace", CVB_MODALITY_FACE},
      {Text2CvbModality, "cvbModalityFingerprint", CVB_MODALITY_FINGERPRINT},
      {Text2CvbModality, "cvbModalityIris", CVB_MODALITY_IRIS},
      {Text2CvbModality, "cvbModalityPalm", CVB_MODALITY_PALM},
      {Text2CvbModality, "cvbModalityAny", CVB_MODALITY_ANY},
      {Text2CvbInstance, "cvbInstanceFaceFrontal", CVB_INSTANCE_FACE_FRONTAL},
      {Text2CvbInstance, "cvbInstanceFingerUnknown", CVB_INSTANCE_FINGER_UNKNOWN},
      {Text2CvbInstance, "cvbInstanceFingerRightThumb", CVB_INSTANCE_FINGER_RIGHT_THUMB},
      {Text2CvbInstance, "cvbInstanceFingerRightIndex", CVB_INSTANCE_FINGER_RIGHT_INDEX},
      {Text2CvbInstance, "cvbInstanceFingerLeftLittle", CVB_INSTANCE_FINGER_LEFT_LITTLE},
      {Text2CvbInstance, "cvbInstanceFingerPlainRightThumb", CVB_INSTANCE_FINGER_PLAIN_RIGHT_THUMB},
      {Text2CvbInstance, "cvbInstanceFingerPlainThumbs", CVB_INSTANCE_FINGER_PLAIN_THUMBS},
      {Text2CvbInstance, "cvbInstanceIrisLeft", CVB_INSTANCE_IRIS_LEFT},
      {Text2CvbInstance, "cvbInstanceIrisRight", CVB_INSTANCE_IRIS_RIGHT},
      {Text2CvbInstance, "cvbInstancePalmRightFull", CVB_INSTANCE_PALM_RIGHT_FULL},
      {Text2CvbInstance, "cvbInstancePalmLeftHypothenar", CVB_INSTANCE_PALM_LEFT_HYPOTHENAR},
      {Text2CvbInstance, "cvbInstanceAny", CVB_INSTANCE_ANY},
      {Text2CvbAlgorithm, "cvbAlgorithmHgm", CVB_ALGORITHM_HGM},
      {Text2CvbAlgorithm, "cvbAlgorithmSta", CVB_ALGORITHM_STA},
      {Text2CvbAlgorithm, "cvbAlgorithmLfa", CVB_ALGORITHM_LFA},
      {Text2CvbAlgorithm, "cvbAlgorithmHgmRaw", CVB_ALGORITHM_HGM_RAW},
      {Text2CvbAlgorithm, "cvbAlgorithmHgmPyrBitSmwSb", CVB_ALGORITHM_HGM_PYR_BIT_SMW_SB},
      {Text2CvbAlgorithm, "cvbAlgorithmFingerRpb", CVB_ALGORITHM_RPB},
      {Text2CvbAlgorithm, "cvbAlgorithmFingerRqf", CVB_ALGORITHM_RQF},
      {Text2CvbAlgorithm, "cvbAlgorithmFingerRqm", CVB_ALGORITHM_RQM},
      {Text2CvbAlgorithm, "cvbAlgorithmFingerRqv", CVB_ALGORITHM_RQV},
      {Text2CvbAlgorithm, "cvbAlgorithmCldIrisHalvekSdk", CVB_ALGORITHM_CLD_IRIS_HALVEK_SDK},
      {Text2CvbQualityProfile, "cvbQualityProfileNoChecks", CVB_QUALITY_PROFILE_NO_CHECKS},
      {Text2CvbQualityProfile, "cvbQualityProfileNuvxB", CVB_QUALITY_PROFILE_NUVX_B},
      {Text2CvbQualityProfile, "cvbQualityProfileTokenChecks", CVB_QUALITY_PROFILE_TOKEN_CHECKS},
      {Text2CvbQualityProfile, "cvbQualityProfileFullfrontalCandidateBasicChecks",
       CVB_QUALITY_PROFILE_FULL_FRONTAL_CANDIDATE_BASIC_CHECKS},
      {Text2CvbQualityProfile, "cvbQualityProfileFullFrontalWenzA", CVB_QUALITY_PROFILE_FULL_FRONTAL_WENZ_A},
      {Text2CvbQualityProfile, "cvbQualityProfileIrisDefaultChecks", CVB_QUALITY_PROFILE_IRIS_DEFAULT_CHECKS},
      {Text2CvbQualityProfile, "cvbQualityProfileFingerChecksA", CVB_QUALITY_PROFILE_FINGER_CHECKS_A},
  };
  for (const Case& c : cases) {
    // Must not start at 0: the constant for no quality checks is 0, and a lookup that wrote
    // nothing would then pass for that row.
    int value = -1;
    EXPECT_TRUE(c.lookup(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.constant) << c.text;
  }
}

}  // namespace
