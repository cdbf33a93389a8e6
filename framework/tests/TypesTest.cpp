#include "framework/BioMetricTriple.h"
#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/TemplateKey.h"
#include "framework/Types.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace wtidy;

TEST(TypesTest, AlgorithmTextsAndTheirParsedForms) {
  struct Case {
    int code;
    const char* text;
    const char* parsedFrom;
    Modality modality;
  };
  const Case cases[] = {
      {1, "hgm", "hgm", face},
      {2, "fmf", "fmf", face},
      {3, "dicar", "dicar", face},
      {4, "fHgm", "fhgm", face},
      {5, "sta", "sta", face},
      {6, "vfa", "vfa", face},
      {7, "lfa", "lfa", face},
      {8, "lfaLowRes", "lfaLowRes", face},
      {9, "lfaIlmSb", "lfaIlmSb", face},
      {10, "hgmRaw", "hgmRaw", face},
      {11, "hgmFloat", "hgmFloat", face},
      {12, "hgmByte", "hgmByte", face},
      {13, "vfa2", "vfa2", face},
      {14, "cca", "cca", face},
      {15, "fHgmRaw", "fhgmRaw", face},
      {16, "hgmPyr", "hgmPyr", face},
      {17, "vfa3", "vfa3", face},
      {18, "hgmPyrRaw", "hgmPyrRaw", face},
      {19, "hgmPyrByte", "hgmPyrByte", face},
      {20, "hgmPyrFloat", "hgmPyrFloat", face},
      {21, "hgmPyrBit", "hgmPyrBit", face},
      {22, "l3Zud", "l3Zud", face},
      {23, "l1Zud", "l1Zud", face},
      {24, "l2Zud", "l2Zud", face},
      {25, "hgmPyrBitSmwSb", "hgmPyrBitSmwSb", face},
      {101, "fylgorSdk", "fylgorSdk", fingerprint},
      {150, "rpb", "rpb", fingerprint},
      {151, "rqf", "rqf", fingerprint},
      {152, "rqm", "rqm", fingerprint},
      {153, "rpv", "rpv", fingerprint},
      {154, "rqv", "rqv", fingerprint},
      {155, "rqf360", "rqf360", fingerprint},
      {156, "fva", "fva", fingerprint},
      {157, "rqfi", "rqfi", fingerprint},
      {200, "cldIrisHalvekSdk", "cldIrisHalvekSdk", iris},
      {201, "orlec2010", "orlec2010", iris},
  };
  for (const Case& c : cases) {
    auto algorithm = static_cast<Algorithm>(c.code);
    EXPECT_EQ(Types::algorithm2Text(algorithm), c.text) << c.code;
    EXPECT_EQ(Types::text2Algorithm(c.parsedFrom), algorithm) << c.code;
    EXPECT_EQ(Types::modalityFromAlgorithm(algorithm), c.modality) << c.code;
  }
  // Every other code has no text, and only 100 has a modality.
  for (int code : std::initializer_list<int>{-1, 0, 0xFFFF, 0x10001})
    EXPECT_EQ(Types::algorithm2Text(static_cast<Algorithm>(code)), "unknown");
  for (int code = 0; code < 512; ++code) {
    auto inTable = [&](const Case& c) { return c.code == code; };
    if (std::any_of(std::begin(cases), std::end(cases), inTable)) continue;
    auto algorithm = static_cast<Algorithm>(code);
    EXPECT_EQ(Types::algorithm2Text(algorithm), "unknown") << code;
    EXPECT_EQ(Types::modalityFromAlgorithm(algorithm), code == 100 ? fingerprint : unknownModality) << code;
  }
  EXPECT_EQ(Types::text2Algorithm("unknown"), unknownAlgorithm);
  EXPECT_EQ(Types::text2Algorithm("fHgm"), unknownAlgorithm);
  EXPECT_EQ(Types::text2Algorithm("fHgmRaw"), unknownAlgorithm);
  EXPECT_EQ(Types::text2Algorithm("Hgm"), unknownAlgorithm);
  EXPECT_EQ(Types::text2Algorithm("hgm "), unknownAlgorithm);
  EXPECT_EQ(Types::text2Algorithm(nullptr), unknownAlgorithm);
  EXPECT_EQ(Types::algorithm2Text(static_cast<Algorithm>(100)), "unknown");
  EXPECT_EQ(Types::modalityFromAlgorithm(static_cast<Algorithm>(100)), fingerprint);
  EXPECT_EQ(Types::algorithm2Text(unknownAlgorithm), "unknown");
  EXPECT_EQ(Types::modalityFromAlgorithm(unknownAlgorithm), unknownModality);
  EXPECT_EQ(Types::modalityFromAlgorithm(static_cast<Algorithm>(26)), unknownModality);
  EXPECT_EQ(Types::modalityFromAlgorithm(static_cast<Algorithm>(158)), unknownModality);
}

TEST(TypesTest, InstanceAndImpressionTables) {
  struct InstanceCase {
    int code;
    const char* text;
    Modality modality;
  };
  const InstanceCase instances[] = {
      {0, "unknown", unknownModality},
      {11, "faceFrontal", face},
      {100, "fingerUnknown", fingerprint},
      {101, "fingerRightThumb", fingerprint},
      {102, "fingerRightIndex", fingerprint},
      {103, "fingerRightMiddle", fingerprint},
      {104, "fingerRightRing", fingerprint},
      {105, "fingerRightLittle", fingerprint},
      {106, "fingerLeftThumb", fingerprint},
      {107, "fingerLeftIndex", fingerprint},
      {108, "fingerLeftMiddle", fingerprint},
      {109, "fingerLeftRing", fingerprint},
      {110, "fingerLeftLittle", fingerprint},
      {111, "unknown", fingerprint},
      {115, "unknown", fingerprint},
      {200, "irisLeft", iris},
      {201, "irisRight", iris},
      {116, "unknown", unknownModality},
      {300, "unknown", unknownModality},
      {0xFFFF, "unknown", unknownModality},
  };
  for (const InstanceCase& c : instances) {
    auto instance = static_cast<Instance>(c.code);
    EXPECT_EQ(Types::instance2Text(instance), c.text) << c.code;
    EXPECT_EQ(Types::modalityFromInstance(instance), c.modality) << c.code;
    if (std::string(c.text) != "unknown") {
      EXPECT_EQ(Types::text2Instance(c.text), instance) << c.code;
    }
  }
  const char* const impressions[] = {"livePlain",     "liveRolled",       "nonlivePlain",
                                     "nonliveRolled", "latentImpression", "latentTracing",
                                     "latentPhoto",   "latentLift",       "swipe"};
  for (int code = 0; code < 9; ++code) {
    EXPECT_EQ(Types::fingerImpressionType2Text(static_cast<FingerImpressionType>(code)), impressions[code]);
    EXPECT_EQ(Types::text2FingerImpressionType(impressions[code]), code);
  }
  EXPECT_EQ(Types::fingerImpressionType2Text(static_cast<FingerImpressionType>(-1)), "unknown");
}

TEST(TypesTest, ModalityInstanceAndImpressionTexts) {
  EXPECT_EQ(Types::modality2Text(anyModality), "unknown");
  EXPECT_EQ(Types::text2Modality("anyModality"), anyModality);
  EXPECT_EQ(Types::text2Modality("iris"), iris);
  EXPECT_EQ(Types::text2Modality("Face"), unknownModality);
  EXPECT_EQ(Types::instance2Text(static_cast<Instance>(113)), "unknown");
  EXPECT_EQ(Types::modalityFromInstance(static_cast<Instance>(113)), fingerprint);
  EXPECT_EQ(Types::modalityFromInstance(static_cast<Instance>(300)), unknownModality);
  EXPECT_EQ(Types::modalityFromInstance(anyInstance), unknownModality);
  EXPECT_EQ(Types::instance2Text(fingerLeftLittle), "fingerLeftLittle");
  EXPECT_EQ(Types::text2Instance("irisRight"), irisRight);
  EXPECT_EQ(Types::text2Instance("nothing"), unknownInstance);
  EXPECT_EQ(Types::fingerImpressionType2Text(swipe), "swipe");
  EXPECT_EQ(Types::fingerImpressionType2Text(static_cast<FingerImpressionType>(9)), "unknown");
  EXPECT_EQ(Types::text2FingerImpressionType("rolled"), latentImpression);
  EXPECT_EQ(Types::text2FingerImpressionType("liveRolled"), liveRolled);
  EXPECT_EQ(Types::bioTriple2Text({face, faceFrontal, hgm}), "(face/faceFrontal/hgm)");
}

TEST(TypesTest, AlgorithmMaps) {
  const Algorithm algorithms[] = {hgm, lfa, hgm};
  AlgorithmMap map = Types::algorithmVector2Map(algorithms, 3, wtcva::TemplateCreationTypeProbe);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, hgm);
  EXPECT_EQ(map.rbegin()->first, lfa);
  EXPECT_EQ(map.begin()->second, wtcva::TemplateCreationTypeProbe);
  AlgorithmMap defaults = Types::createDefaultAlgorithmMap(map, wtcva::TemplateCreationTypeGallery);
  EXPECT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults.at(lfa), wtcva::TemplateCreationTypeGallery);
  for (auto [array, count] : {std::pair<const Algorithm*, unsigned>{nullptr, 3}, {algorithms, 0}}) {
    try {
      Types::algorithmVector2Map(array, count, wtcva::TemplateCreationTypeGallery);
      FAIL();
    } catch (const kqxcp::Exception& e) {
      std::string text = e.getMessage();
      EXPECT_EQ(text.rfind("Invalid input argument.\nin wtidy::Types::algorithmVector2Map[", 0), 0u) << text;
    }
  }
}

TEST(TypesTest, KeyOrdering) {
  EXPECT_TRUE(KQuint128(0, 1) < KQuint128(0, 2));
  EXPECT_TRUE(KQuint128(0, ~0ull) < KQuint128(1, 0));
  EXPECT_FALSE(KQuint128(1, 0) < KQuint128(0, ~0ull));
  EXPECT_TRUE(IdRecordKey(1, 9) < IdRecordKey(2, 0));
  EXPECT_FALSE(IdRecordKey(2, 0) < IdRecordKey(1, 9));
  EXPECT_TRUE(IdRecordKey(1, 1) < IdRecordKey(1, 2));
  // Template keys: sample id first, then instance, then modality (signed).
  EXPECT_TRUE(TemplateKey(iris, irisRight, {0, 1}) < TemplateKey(face, faceFrontal, {0, 2}));
  EXPECT_TRUE(TemplateKey(iris, faceFrontal, {0, 1}) < TemplateKey(face, irisLeft, {0, 1}));
  EXPECT_TRUE(TemplateKey(face, faceFrontal, {0, 1}) < TemplateKey(iris, faceFrontal, {0, 1}));
  EXPECT_FALSE(TemplateKey(face, faceFrontal, {1, 7}) == TemplateKey(face, faceFrontal, {0, 7}));
  EXPECT_TRUE(TemplateKey(face, faceFrontal, {0, 7}) == TemplateKey(face, faceFrontal, {0, 7}));
}

TEST(TypesTest, KeyTexts) {
  std::ostringstream out;
  out << TemplateKey(face, faceFrontal, {0, 7});
  EXPECT_EQ(out.str(), "(1, 11, 7, 0)\n");
  std::ostringstream keyText;
  printIdRecordKey(keyText, IdRecordKey(18446744073709551615ull, 2));
  EXPECT_EQ(keyText.str(), "personId : 18446744073709551615, transactionId : 2\n");
}
