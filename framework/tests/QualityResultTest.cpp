// The quality result record: recording rules, text forms and their XML.
#include "framework/Quality.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using wtcva::QualityCheckType;
using wtcva::QualityResultStruct;

std::string messageOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(e.errorCode(), kqxcp::Exception::noCodeC);
    return e.getMessage();
  }
  return "<no exception>";
}

QualityResultStruct twoChecks() {
  QualityResultStruct result;
  result.addQualityResult(QualityCheckType(11), false, 2.5f);
  result.addRawQualityData(QualityCheckType(11), "edge", 0.125f);
  result.addRawQualityData(QualityCheckType(11), "blur", 3.0f);
  result.addQualityResult(QualityCheckType(8), true, 7.0f);
  return result;
}

TEST(QualityResult, RecordingKeepsOrderAndRefusesRepeats) {
  QualityResultStruct result = twoChecks();
  EXPECT_EQ(result.appliedChecksM, (std::vector<QualityCheckType>{QualityCheckType(11), QualityCheckType(8)}));
  EXPECT_EQ(result.passedChecksM, (std::vector<QualityCheckType>{QualityCheckType(8)}));
  EXPECT_EQ(result.failedChecksM, (std::vector<QualityCheckType>{QualityCheckType(11)}));

  const std::string repeat = messageOf([&] { result.addQualityResult(QualityCheckType(8), false, 1.0f); });
  EXPECT_EQ(repeat.rfind("Quality check result type: 8 already exists.\nin wtcva::QualityResultStruct::addQualityResult", 0), 0u)
      << repeat;
  EXPECT_EQ(result.appliedChecksM.size(), 2u);
  EXPECT_TRUE(result.getQualityResult(QualityCheckType(8)).passedM);

  for (const auto& call : std::initializer_list<std::function<void()>>{
           [&] { result.addRawQualityData(QualityCheckType(9), "x", 1.0f); },
           [&] { (void)result.getQualityResult(QualityCheckType(9)); }}) {
    const std::string missing = messageOf(call);
    EXPECT_EQ(missing.rfind("Quality check result type: 9 does not exists.", 0), 0u) << missing;
  }
}

TEST(QualityResult, XmlAndCsvTextsByteExact) {
  const QualityResultStruct result = twoChecks();
  std::ostringstream xml;
  result.info(xml);
  EXPECT_EQ(xml.str(),
            "<quality appliedChecks = \"2\" passedChecks = \"1\" failedChecks = \"1\" >"
            "\n\t<qCheck passed = \"false\" value = \"2.5\"\tedge = \"0.125\" blur = \"3\"  />"
            "\n\t<qCheck passed = \"true\"  value = \"7\"\t />"
            "\n</quality>\n");
  std::ostringstream csv;
  result.infoCsv(csv, false);
  EXPECT_EQ(csv.str(), "qualityCheckTypeSharpness, false, 2.5, \nqualityCheckTypePoseYaw, true, 7, \n");
  std::ostringstream raw;
  result.infoCsv(raw, true);
  EXPECT_EQ(raw.str(),
            "qualityCheckTypeSharpness, false, 2.5, edge : 0.125, blur : 3, \nqualityCheckTypePoseYaw, true, 7, \n");

  std::ostringstream empty;
  QualityResultStruct().info(empty);
  EXPECT_EQ(empty.str(), "<quality appliedChecks = \"0\" passedChecks = \"0\" failedChecks = \"0\" >\n</quality>\n");
  std::ostringstream emptyCsv;
  QualityResultStruct().infoCsv(emptyCsv, true);
  EXPECT_EQ(emptyCsv.str(), "");
}

TEST(QualityResult, XmlIsWellFormedForXmllint) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  platform::testsupport::TempDir dir;
  std::ostringstream xml;
  twoChecks().info(xml);
  const auto file = dir.path() / "quality.xml";
  platform::testsupport::writeFile(file, xml.str());
  EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
}

TEST(QualityResult, TypeAndProfileTexts) {
  using T = wtcva::QualityTypes;
  EXPECT_EQ(T::qualityCheckType2Text(QualityCheckType(217)), "qualityCheckTypeIrisImageFocus");
  EXPECT_EQ(T::qualityCheckType2Text(QualityCheckType(42)), "qualityCheckTypeGreyscaleDensity");
  EXPECT_EQ(T::qualityCheckType2Text(QualityCheckType(205)), "qualityCheckTypeIrisValidBitCountDeprecatedC");
  for (int none : {2, 45, 103, 104, 219, 220, 221, 300, 400, 406}) {
    EXPECT_EQ(T::qualityCheckType2Text(QualityCheckType(none)), "unknown") << none;
  }
  EXPECT_EQ(T::qualityProfile2Text(wtcva::QualityProfile(201)), "unknown");
  EXPECT_EQ(T::qualityProfile2Text(wtcva::QualityProfile(34)), "qualityProfileFullFrontalWenzA");
  EXPECT_EQ(T::text2QualityProfile("qualityProfileFingerChecksA"), 200);
  EXPECT_EQ(T::text2QualityProfile("qualityProfileAllChecks"), 3);
  EXPECT_EQ(T::text2QualityProfile("qualityProfileAllChecksX"), wtcva::qualityProfileNoChecks);
}

TEST(QualityResult, CopiesOwnTheirImage) {
  QualityResultStruct result = twoChecks();
  const std::uint8_t pixels[4] = {1, 2, 3, 4};
  result.qualityImageM = new wtimg::ByteImage(2, 2, 0, 0, pixels, wtimg::unitNone, 0, 0);
  QualityResultStruct copy(result);
  ASSERT_NE(copy.qualityImageM, nullptr);
  EXPECT_NE(copy.qualityImageM, result.qualityImageM);
  QualityResultStruct assigned;
  assigned = copy;
  EXPECT_NE(assigned.qualityImageM, copy.qualityImageM);
  EXPECT_EQ(assigned.qualityImageM->pixelPtr()[3], 4);
  EXPECT_EQ(assigned.appliedChecksM, result.appliedChecksM);
}

}  // namespace
