// Result lists through the C interface: candidates, ids, SIDs, scores and
// the XML, CSV and miss-analysis texts.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ResultListStruct.h"

#include "framework/ResultParameter.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// Exercises the result list calls of the C interface on an empty list and on one holding two
// candidates. The fixture fills the C++ list behind the handle directly, so no matcher runs and
// the tests know each id, sample and score in advance. The calls then read those values back,
// either as numbers or, through textOf, as whole texts that csvFields can split. A refused call
// leaves its code and text on the list handle, where lastError finds them until a later call
// succeeds.
const std::string csvHeaderC =
    "pid, transId, fused, hgm, fHgm, fmf, sta, vfa, dicar, lfa, lfaLowRes, lfaIlmSb, cldIrisHalvekSdk, "
    "cldIrisHalvekSdk, \n";

// Collects the text in front of each ", ", so anything after the last separator is dropped. "11,
// 12, " gives "11" and "12": the separators are found at 2 and 6, and the search from 8 finds no
// more. A line must therefore end in a separator for its last field to count.
std::vector<std::string> csvFields(const std::string& lineA) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at; (at = lineA.find(", ", start)) != std::string::npos; start = at + 2) {
    fields.push_back(lineA.substr(start, at - start));
  }
  return fields;
}

// Takes the writing call as a function pointer, so one helper serves the XML, CSV and
// miss-analysis calls. It must use EXPECT, since ASSERT needs a function returning void; after a
// failure the blob is still read and destroyed.
std::string textOf(bool (*writeA)(CvbResultListHandle, CvbBlobHandle), CvbResultListHandle listA) {
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_TRUE(writeA(listA, blob)) << lastError(listA).second;
  std::string text = blobBytes(blob);
  cvbDestroyBlob(&blob);
  return text;
}

TEST(ResultList, NewListIsEmpty) {
  CvbResultListHandle list = cvbCreateResultList();
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int count = -1;
  ASSERT_TRUE(cvbResultListNumberResults(list, &count));
  EXPECT_EQ(count, 0);
  uint64_t person = 0, transaction = 0;
  // On an empty list even index 0 is past the end.
  EXPECT_FALSE(cvbResultListGetIds(list, 0, &person, &transaction));
  int code = 0, severity = 0;
  const char* message = nullptr;
  const char* text = nullptr;
  cvbGetLastErrorVerbose(list, &code, &message, &text, &severity);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(severity, 3);
  EXPECT_NE(std::string(text).find("index is out of range"), std::string::npos) << text;
  EXPECT_EQ(textOf(cvbResultListToString, list), "<results></results>") << "a failed call does not stick";
  EXPECT_EQ(textOf(cvbResultListToCsvString, list), csvHeaderC);
  // Having no miss analysis is not an error: textOf expects the call to return true, and the text
  // is empty.
  EXPECT_EQ(textOf(cvbProbeAnalysisGetXmlFormatedResultString, list), "");
  cvbDestroyResultList(&list);
}

// Two candidates: a face one with a SID and two face algorithms on sample 5,
// an iris one with two left-iris samples.
class FilledList : public ::testing::Test {
protected:
  void SetUp() override {
    list = cvbCreateResultList();
    // The cast is to a reference, so a handle of another kind throws std::bad_cast here instead of
    // giving a null pointer.
    auto& held = *dynamic_cast<cvb::TemplateMatcherResultStruct&>(*cvb::findHandle(list)).resultListPtrM;
    wtidy::ResultParameter parameters;
    wtidy::ResultIdRecord face(11, 12);
    face.setSID("abc", 3);
    // KQuint128 takes the high half first, so this is sample id 5. The scores 0.5, 0.25 and 0.75
    // are exact in binary, which lets the CSV test compare them as text.
    face.addScore(wtidy::hgm, KQuint128(0, 5), wtidy::face, wtidy::faceFrontal, 0.5f, false, false, 1.0f, parameters);
    face.addScore(wtidy::lfa, KQuint128(0, 5), wtidy::face, wtidy::faceFrontal, 0.25f, false, false, 1.0f, parameters);
    wtidy::ResultIdRecord iris(21, 22);
    // The values 3 and 200 are cast directly because the tests pass the same plain numbers through
    // the C interface. Sample 8 gets the higher score and also comes first, and sample 9 shares
    // its instance.
    iris.addScore(wtidy::Algorithm(200), KQuint128(0, 8), wtidy::Modality(3), wtidy::Instance(200), 0.75f, false, false,
                  1.0f, parameters);
    iris.addScore(wtidy::Algorithm(200), KQuint128(0, 9), wtidy::Modality(3), wtidy::Instance(200), 0.5f, false, false,
                  1.0f, parameters);
    // The order of insertion fixes the candidate indices used by the tests: 0 is the face, 1 the
    // iris.
    held.push_back(face);
    held.push_back(iris);
  }
  void TearDown() override { cvbDestroyResultList(&list); }

  CvbResultListHandle list = nullptr;
};

TEST_F(FilledList, IdsSidAndScores) {
  int count = 0;
  cvbResultListNumberResults(list, &count);
  ASSERT_EQ(count, 2);
  uint64_t person = 0, transaction = 0;
  ASSERT_TRUE(cvbResultListGetIds(list, 1, &person, &transaction));
  EXPECT_EQ(person, 21u);
  EXPECT_EQ(transaction, 22u);

  // Different starting values, so the two can only be equal if the calls wrote them.
  float first = -1, second = -2;
  ASSERT_TRUE(cvbResultListGetScore(list, 0, 0, &first));
  ASSERT_TRUE(cvbResultListGetScore(list, 0, -77, &second));
  EXPECT_EQ(first, second) << "the third argument is not read";

  float score = 0;
  // After the candidate index come modality 1, instance 11, sample id 5 and algorithm 1. Changing
  // only the last number to 7 reaches the lfa score of the same sample.
  ASSERT_TRUE(cvbResultListGetAlgorithmScore(list, 0, 1, 11, 5, 1, &score));
  EXPECT_FLOAT_EQ(score, 0.5f);
  ASSERT_TRUE(cvbResultListGetAlgorithmScore(list, 0, 1, 11, 5, 7, &score));
  EXPECT_FLOAT_EQ(score, 0.25f);
  // A missing algorithm still counts as success, so a caller cannot tell this 0 from a real score
  // of 0.
  ASSERT_TRUE(cvbResultListGetAlgorithmScore(list, 0, 1, 11, 5, 9, &score));
  EXPECT_EQ(score, 0.0f) << "no score of that algorithm";

  uint64_t best = 0;
  ASSERT_TRUE(cvbResultListGetBestSampleScore(list, 1, 3, 200, &best, &score)) << lastError(list).second;
  EXPECT_EQ(best, 8u);
  // Nonzero values show that the failing call below clears both outputs.
  best = 3;
  score = 3;
  // False with code 0 and no text means that nothing was found, unlike a bad index, which sets an
  // error code. Callers have to look at both.
  EXPECT_FALSE(cvbResultListGetBestSampleScore(list, 1, 3, 0, &best, &score));
  EXPECT_EQ(lastError(list), std::make_pair(0, std::string()));
  EXPECT_EQ(best, 0u);
  EXPECT_EQ(score, 0.0f);
  EXPECT_FALSE(cvbResultListGetSampleScore(list, 1, 0, 200, 8, &score));
  EXPECT_EQ(lastError(list).first, 0);

  EXPECT_FALSE(cvbResultListGetScore(list, unsigned(-1), 0, &score)) << "a negative index is very large";
  EXPECT_EQ(lastError(list).first, 1);
}

TEST_F(FilledList, SidCopiesAtMostTheSid) {
  int size = 0;
  ASSERT_TRUE(cvbResultListGetSIDSize(list, 0, &size));
  EXPECT_EQ(size, 3);
  struct Case {
    int count;
    std::string expected;
  };
  for (const Case& c : {Case{2, "ab"}, Case{3, "abc"}, Case{10, "abc"}, Case{0, ""}}) {
    SCOPED_TRACE(c.count);
    char buffer[12];
    // Every byte the call leaves alone stays '#', which shows a write past the SID as well as a
    // missing one.
    std::memset(buffer, '#', sizeof buffer);
    const int count = c.count;
    // The count is the room the caller offers; the copy length is the smaller of it and the SID
    // size. With 10 offered, 3 bytes are written and the other 9 of the buffer stay '#', so no
    // terminating zero is added.
    ASSERT_TRUE(cvbResultListGetSID(list, 0, buffer, &count));
    EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected + std::string(sizeof buffer - c.expected.size(), '#'));
  }
  char buffer[4] = {'#', '#', '#', '#'};
  const int count = 4;
  ASSERT_TRUE(cvbResultListGetSID(list, 1, buffer, &count)) << "a candidate without SID";
  EXPECT_EQ(std::string(buffer, 4), "####");
  // Zero is a valid count that copies nothing, but a negative one is refused.
  const int negative = -1;
  EXPECT_FALSE(cvbResultListGetSID(list, 0, buffer, &negative));
  EXPECT_EQ(lastError(list).first, 1);
}

TEST_F(FilledList, InstancesAndSamples) {
  int count = -1;
  ASSERT_TRUE(cvbResultListNumberInstances(list, 1, 3, &count));
  // Both iris samples belong to instance 200, which is counted once.
  EXPECT_EQ(count, 1);
  int instance = 0;
  ASSERT_TRUE(cvbResultListGetInstance(list, 1, 3, 0, &instance));
  EXPECT_EQ(instance, 200);
  // An instance or sample index past the end gives 401, whereas a candidate index past the end
  // gives 1.
  EXPECT_FALSE(cvbResultListGetInstance(list, 1, 3, 1, &instance));
  EXPECT_EQ(lastError(list).first, 401);

  ASSERT_TRUE(cvbResultListNumberSamples(list, 1, 3, 200, &count));
  EXPECT_EQ(count, 2);
  // Counting the samples of an unknown instance succeeds with 0, yet asking for its sample 0 below
  // fails with 401.
  ASSERT_TRUE(cvbResultListNumberSamples(list, 1, 3, 201, &count));
  EXPECT_EQ(count, 0);
  uint64_t low = 1, high = 1;
  ASSERT_TRUE(cvbResultListGetSampleId128(list, 1, 3, 200, 1, &low, &high));
  EXPECT_EQ(low, 9u);
  EXPECT_EQ(high, 0u);
  EXPECT_FALSE(cvbResultListGetSampleId128(list, 1, 3, 201, 0, &low, &high));
  EXPECT_EQ(lastError(list).first, 401);
  // The failed call reset the 9 left over from the successful one.
  EXPECT_EQ(low, 0u);
  EXPECT_FALSE(cvbResultListGetSampleId(list, 1, 3, 200, 2, &low));
  EXPECT_EQ(lastError(list).first, 401);
}

TEST_F(FilledList, CsvLines) {
  std::istringstream lines(textOf(cvbResultListToCsvString, list));
  std::string header, face, iris, rest;
  std::getline(lines, header);
  std::getline(lines, face);
  std::getline(lines, iris);
  EXPECT_FALSE(std::getline(lines, rest)) << "one line per candidate";
  EXPECT_EQ(header + "\n", csvHeaderC);
  const auto faceFields = csvFields(face);
  // Two ids and twelve further columns. Each field, the last included, is followed by ", ", so
  // csvFields finds all 14.
  ASSERT_EQ(faceFields.size(), 14u) << face;
  EXPECT_EQ(faceFields[0], "11");
  EXPECT_EQ(faceFields[1], "12");
  // Column 3 is hgm and column 9 is lfa, counting from 0 in the header.
  EXPECT_EQ(faceFields[3], "0.5");
  EXPECT_EQ(faceFields[9], "0.25");
  EXPECT_EQ(faceFields[12], "0");
  EXPECT_EQ(faceFields[13], "0");
  EXPECT_EQ(face.substr(face.size() - 2), ", ");
  const auto irisFields = csvFields(iris);
  ASSERT_EQ(irisFields.size(), 14u);
  EXPECT_EQ(irisFields[12], "0.75") << "sample id 0 takes the first sample's score";
  EXPECT_EQ(irisFields[3], "0");
}

TEST_F(FilledList, XmlIsWellFormed) {
  const std::string xml = textOf(cvbResultListToString, list);
  // rfind with position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(xml.rfind("<results>", 0), 0u);
  EXPECT_NE(xml.find("personId"), std::string::npos) << xml;
  // The skip leaves the test here, after the checks that need no outside tool have run.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  platform::testsupport::TempDir dir;
  platform::testsupport::writeFile(dir.path() / "results.xml", xml);
  const std::string command = "xmllint --noout '" + (dir.path() / "results.xml").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << xml;
}

TEST_F(FilledList, MissAnalysisText) {
  EXPECT_EQ(textOf(cvbProbeAnalysisGetXmlFormatedResultString, list), "");
  dynamic_cast<cvb::TemplateMatcherResultStruct&>(*cvb::findHandle(list))
      .resultListPtrM->setMissAnalysisResult("<miss>none</miss>");
  EXPECT_EQ(textOf(cvbProbeAnalysisGetXmlFormatedResultString, list), "<miss>none</miss>");
  // The list is valid here; the null blob alone causes the refusal, with code 2.
  EXPECT_FALSE(cvbResultListToString(list, nullptr));
  EXPECT_EQ(lastError(list).first, 2);
}

}  // namespace
