/*
 * Checks how a raw matching score becomes a stored, fused, ranked and printed result. A
 * ScoreConfiguration puts the configuration text in place, ResultParameter reads mappings and
 * weights from it, and ResultIdRecord::addScore applies them before getScore fuses from algorithm
 * block up to the whole record. ResultTreeList then sorts, cuts, merges and dumps such records.
 * The configuration must exist before readFromCorvanaIni() runs, while tests that add scores with
 * mapping switched off can pass an unloaded ResultParameter.
 */
#include "ChannelCapture.h"
#include "ConfigFixture.h"
#include "core/Exception.h"
#include "framework/BioRecordImp.h"
#include "framework/ResultParameter.h"
#include "framework/ResultTree.h"
#include "framework/ScoreLibrary.h"
#include "framework/IdentityResultFuser.h"
#include "framework/CvaTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

using namespace wtidy;
using gallerytest::ScopedConfiguration;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

// Prefixes of the per-algorithm mapping file keys. The spelling differs from weightKeys (l1Zud
// here, L1Zud there), so one list cannot serve both purposes. fHgm has no entry, and the logFar
// fusion test expects a mapping error for it.
const char* const logFarFileKeys[] = {
    "l1Zud", "l1ZudSmw", "l2Zud", "l2ZudSmw", "l3Zud", "l3ZudSmw", "HGM", "HGMsmw", "HGMbyte", "HgmByteSmw",
    "HgmPyr", "HgmPyrSmw", "HgmPyrBit", "HgmPyrBitSmw", "HgmPyrByte", "HgmPyrByteSmw", "VFA", "VFA2", "VFA3",
    "LFA", "LFAg", "LFALowRes", "LFAgLowRes", "LFAIlmSb", "LFAgIlmSb", "STA", "DICAR"};
// No entry belongs to the HgmPyrBit family; the logFar fusion test expects "no weight found" for
// hgmPyrBitSmwSb.
const char* const weightKeys[] = {"VFA",   "VFA2",     "VFA3",      "L1Zud",       "L2Zud",     "L3Zud",
                                  "HGM2K", "HGM16Ksmw", "HGM16K",   "HGMPyr2Ksmw", "HGMPyr2K",  "HGMPyr16Ksmw",
                                  "HGMPyr16K", "HGM2Ksmw", "LFA",   "LFAg",        "LFALowRes", "LFAgLowRes",
                                  "LFAIlmSb", "LFAgIlmSb", "STA"};

// The configuration blocks of a mode, every mapping file the identity
// mapping, every weight 1 unless given.
class ScoreConfiguration {
public:
  // Lines in extraMultipassA must bring their own trailing newline, since the next key is appended
  // directly after them. With irisKeyA false the [IRIS] block stays empty, which makes loading
  // fail.
  explicit ScoreConfiguration(const std::string& modeA, const std::string& extraMultipassA = "",
                              bool irisKeyA = true) {
    mapping = files.path("identity.txt");
    writeFile(mapping, gallerytest::identityMappingText());
    // The extra keys go in before the next section header, so they become part of
    // [TEMPLATE_MATCHING_MULTIPASS].
    std::string text = "[TEMPLATE_MATCHING_MULTIPASS]\nfaceScoreMappingMode=" + modeA + "\n" + extraMultipassA;
    for (const char* key : logFarFileKeys) text += std::string(key) + "_logFarScoreMappingFile=" + mapping + "\n";
    text += "[TEMPLATE_MATCHING_MULTIPASS_FUSION]\n";
    for (const char* key : weightKeys) text += std::string(key) + "=1\n";
    text += "[IRIS]\n";
    if (irisKeyA) text += "scoreMappingFile=" + mapping + "\n";
    configuration = std::make_unique<ScopedConfiguration>(text);
  }
  // Members are destroyed in reverse order, so the configuration goes away before the directory
  // with the mapping file it names.
  TempDir files;
  std::string mapping;
  std::unique_ptr<ScopedConfiguration> configuration;
};

// The Hgm and LfaLowRes ranges run from 0.2 to 0.6 so that scaling is visible: 0.5 becomes 0.75. A
// range of 0 to 1 returns an in-range score unchanged and shows nothing but the clamping.
std::string scalingKeys() {
  return "sMaxFhgm=1\nsMinFhgm=0\nsMaxHgm=0.6\nsMinHgm=0.2\nsMaxHgmByte=1\nsMinHgmByte=0\nsMaxHgmPyr=1\n"
         "sMinHgmPyr=0\nsMaxHgmPyrByte=1\nsMinHgmPyrByte=0\nsMaxFmf=1\nsMinFmf=0\nsMaxSta=1\nsMinSta=0\n"
         "sMaxVfa=1\nsMinVfa=0\nsMaxVfa2=1\nsMinVfa2=0\nsMaxVfa3=1\nsMinVfa3=0\nsMaxLfa=1\nsMinLfa=0\n"
         "sMaxLfaLowRes=0.6\nsMinLfaLowRes=0.2\nsMinLfaIlmSb=0.1\nsMaxLfaIlmSb=0.5\n";
}

// Returns the message of the exception thrown by callA. The fallback text matches none of the
// expected messages, so a call that wrongly succeeds fails its test. Other exception types pass
// through to the test framework.
std::string treeFailureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "no exception";
}

// Searching backwards from position 0 can match only at the very start. Expected messages end in a
// newline, so their first line has to match completely while text after it is ignored.
bool startsWith(const std::string& textA, const std::string& prefixA) { return textA.rfind(prefixA, 0) == 0; }

// The high half comes first and the low half second, as the dump test shows: KQuint128(3, 1)
// prints low 1 and high 3.
const KQuint128 sample5(0, 5);

// Sends one raw score through the mapping and reads it back. The record is new on each call and
// the query names the exact algorithm, so no fusion with other scores affects the result.
float scoreOf(ResultParameter& parametersA, Algorithm algorithmA, float rawA, Modality modalityA = face,
              Instance instanceA = faceFrontal) {
  ResultIdRecord record(1, 1);
  record.addScore(algorithmA, sample5, modalityA, instanceA, rawA, true, false, 1.0f, parametersA);
  return record.getScore(modalityA, instanceA, sample5, algorithmA);
}

TEST(ResultParameters, LoadingFailures) {
  {
    // Mode names are case sensitive: logFar is accepted further down, LogFar is not. A failed load
    // must also leave isLoaded() false.
    ScoreConfiguration config("LogFar");
    ResultParameter parameters;
    EXPECT_TRUE(startsWith(treeFailureOf([&] { parameters.readFromCorvanaIni(); }), "Unknown faceScoreMappingMode: LogFar\n"));
    EXPECT_FALSE(parameters.isLoaded());
  }
  {
    // The iris mapping file is required even when the face mode needs no mapping.
    ScoreConfiguration config("noMapping", "", false);
    ResultParameter parameters;
    EXPECT_NE(treeFailureOf([&] { parameters.readFromCorvanaIni(); }).find("scoreMappingFile"), std::string::npos);
  }
  {
    ScoreConfiguration config("logFar");
    // The configuration still names the file after it is gone, so loading gets as far as opening
    // it and fails there.
    std::remove(config.mapping.c_str());
    ResultParameter parameters;
    EXPECT_TRUE(startsWith(treeFailureOf([&] { parameters.readFromCorvanaIni(); }),
                           "Could not open logFar score mapping file: " + config.mapping + "\n"));
  }
}

// Linear scaling is (raw - min) / (max - min), clamped to 0 and 1. For hgm with 0.2 to 0.6, a raw
// 0.5 gives 0.3 / 0.4 = 0.75, 0.7 is cut to 1 and 0.19 is raised to 0.
TEST(ResultParameters, ScalingRanges) {
  ScoreConfiguration config("scaling", scalingKeys());
  ResultParameter parameters;
  parameters.readFromCorvanaIni();
  ASSERT_TRUE(parameters.isLoaded());
  const struct {
    Algorithm algorithm;
    float raw;
    float expected;
  } cases[] = {{hgm, 0.5f, 0.75f},   {hgm, 0.7f, 1.0f},      {hgm, 0.2f, 0.0f},       {hgm, 0.19f, 0.0f},
               {hgmRaw, 1.7f, 1.0f}, {hgmRaw, 0.5f, 0.5f},   {hgmRaw, -3.0f, 0.0f},   {dicar, 0.4f, 0.25f},
               {lfaIlmSb, 0.5f, 0.75f}, {lfaLowRes, 0.5f, 0.75f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(scoreOf(parameters, c.algorithm, c.raw), c.expected, 1e-6) << c.algorithm << " " << c.raw;
  }
  // Fingerprint scores stay raw: none is clamped to 1 or to 0.
  for (const float raw : {6.13f, 1.7f, 0.5f, 0.0f})
    EXPECT_EQ(scoreOf(parameters, rqfi, raw, fingerprint, fingerRightIndex), raw) << raw;
}

// With mapping requested, a huge or non-finite raw score is logged and dropped, and the score
// already stored for the same sample and algorithm survives.
TEST(ResultScoreFusion, OutOfRangeRawScoresAreNotStored) {
  ScoreConfiguration config("noMapping");
  ResultParameter parameters;
  parameters.readFromCorvanaIni();
  fixtures::ChannelCapture capture;
  ResultIdRecord record(1, 1);
  record.addScore(hgm, sample5, face, faceFrontal, 0.25f, true, false, 1.0f, parameters);
  for (float raw : {20000000.0f, NAN, -INFINITY}) {
    record.addScore(hgm, sample5, face, faceFrontal, raw, true, false, 1.0f, parameters);
    EXPECT_EQ(record.getScore(face, faceFrontal, sample5, hgm), 0.25f) << raw;
  }
  // One line per rejected value; the valid 0.25 added under the same capture logs nothing.
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0].second.find("infinite raw sccore : hgm/faceFrontal/face : 2e+07"), 0u)
      << capture.lines[0].second;
  // With the mapping flag false the range check does not apply: the same huge value is stored and
  // replaces the earlier 0.25.
  record.addScore(hgm, sample5, face, faceFrontal, 20000000.0f, false, false, 1.0f, parameters);
  EXPECT_EQ(record.getScore(face, faceFrontal, sample5, hgm), 20000000.0f);
}

// The face mode noMapping does not switch off the iris mapping. Through the identity file -1 comes
// back as 0, whereas an unmapped score would stay -1, and 3.5 stays 3.5.
TEST(ResultScoreFusion, IrisScoresMapThroughTheIrisHandle) {
  ScoreConfiguration config("noMapping");
  ResultParameter parameters;
  parameters.readFromCorvanaIni();
  EXPECT_EQ(scoreOf(parameters, orlec2010, -1.0f, iris, irisLeft), 0.0f);
  EXPECT_NEAR(scoreOf(parameters, orlec2010, 3.5f, iris, irisLeft), 3.5f, 1e-6);
}

// In logFar mode the blocks of one template are combined as independent evidence: the scores are
// added and a correction for the number of blocks is subtracted. The later cases cover algorithms
// that lack a mapping or a weight.
TEST(ResultScoreFusion, FaceTemplatesFuseTheirBlocksInLogFarMode) {
  ScoreConfiguration config("logFar");
  ResultParameter parameters;
  parameters.readFromCorvanaIni();
  ResultIdRecord record(1, 1);
  record.addScore(hgm, sample5, face, faceFrontal, 3.0f, true, false, 1.0f, parameters);
  record.addScore(lfa, sample5, face, faceFrontal, 2.0f, true, false, 1.0f, parameters);
  // For two blocks with sum s the result is s - log10(1 + s ln 10). Here s = 3 + 2 = 5, so it is 5
  // - log10(12.513) = 3.903.
  const float two = 5.0f - static_cast<float>(std::log10(1.0 + 5.0 * std::log(10.0)));
  EXPECT_NEAR(record.getScore(face, faceFrontal, sample5, unknownAlgorithm), two, 1e-5);
  EXPECT_NEAR(two, 3.903f, 1e-3);

  // For three blocks the correction gains a quadratic term: with s = 6 and a = 6 ln 10 = 13.816 it
  // is log10(1 + a + a * a / 2) = 2.042, leaving 3.958. The factor 0.5 given to addScore scales
  // the fused value once, not each block before fusion.
  ResultIdRecord three(1, 2);
  for (Algorithm algorithm : {hgm, lfa, sta}) {
    three.addScore(algorithm, sample5, face, faceFrontal, 2.0f, true, false, 0.5f, parameters);
  }
  EXPECT_NEAR(three.getScore(face, faceFrontal, sample5, unknownAlgorithm), 3.958f * 0.5f, 1e-3);

  EXPECT_TRUE(startsWith(treeFailureOf([&] { record.addScore(fmf, sample5, face, faceFrontal, 1, true, false, 1, parameters); }),
                         "logFar mapping not supported for FMF.\n"));
  EXPECT_TRUE(startsWith(
      treeFailureOf([&] { record.addScore(hgmPyrBitSmwSb, sample5, face, faceFrontal, 1, true, true, 1, parameters); }),
      "logFar mapping not supported for hgmPyrBitSmwSBC + gallery norm.\n"));
  // Without mapping the call gets past the mapping error above and fails later, at the weight
  // lookup. The block is in the record by then, so a caller that catches this exception holds a
  // changed record.
  EXPECT_TRUE(startsWith(
      treeFailureOf([&] { record.addScore(hgmPyrBitSmwSb, sample5, face, faceFrontal, 1, false, true, 1, parameters); }),
      "no weight found for  hgmPyrBitSmwSBC + gallery norm.\n"));
  EXPECT_EQ(record.getScore(face, faceFrontal, sample5, hgmPyrBitSmwSb), 1.0f);  // stored before the failure

  // A failed mapping, unlike an unsupported one, does not throw: it logs a single line and keeps
  // the raw score. The capture starts here so that earlier output cannot affect the count.
  fixtures::ChannelCapture capture;
  ResultIdRecord unmapped(1, 3);
  unmapped.addScore(fHgm, sample5, face, faceFrontal, 4.0f, true, false, 1.0f, parameters);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second.find("fhgm score mapping error: 12"), 0u);
  EXPECT_EQ(unmapped.getScore(face, faceFrontal, sample5, fHgm), 4.0f);
}

// Each block below isolates one fusion rule in its own record, and asks for the whole-record score
// by passing both wildcards.
TEST(ResultScoreFusion, RecordRules) {
  ScoreConfiguration config("noMapping");
  ResultParameter parameters;
  parameters.readFromCorvanaIni();

  // Outside logFar mode the blocks of a face template are summed with their weights, all 1 here:
  // 0.4 + 0.3 = 0.7.
  ResultIdRecord sum(1, 1);
  sum.addScore(hgm, sample5, face, faceFrontal, 0.4f, true, false, 1.0f, parameters);
  sum.addScore(lfa, sample5, face, faceFrontal, 0.3f, true, false, 1.0f, parameters);
  EXPECT_NEAR(sum.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 0.7f, 1e-6);

  // Face and iris are not added: the larger weighted score wins. Iris gives 2.0 * 0.5 = 1.0
  // against 0.8 for the face, where a sum would be 1.8.
  ResultIdRecord faceAndIris(1, 2);
  faceAndIris.addScore(hgm, sample5, face, faceFrontal, 0.8f, false, false, 1.0f, parameters);
  faceAndIris.addScore(orlec2010, sample5, iris, irisLeft, 2.0f, false, false, 0.5f, parameters);
  EXPECT_NEAR(faceAndIris.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 1.0f, 1e-6);

  // Two eyes fuse like two independent blocks: s = 2 + 2 = 4 gives 4 - log10(1 + 4 ln 10) =
  // 2.99096. The weight 2 is applied after that, to the fused value.
  ResultIdRecord twoIrises(1, 3);
  twoIrises.addScore(orlec2010, sample5, iris, irisLeft, 2.0f, false, false, 1.0f, parameters);
  twoIrises.addScore(orlec2010, sample5, iris, irisRight, 2.0f, false, false, 2.0f, parameters);
  EXPECT_NEAR(twoIrises.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 2.0f * 2.99096f, 1e-4);

  // Fingerprint scores take precedence over the face, whose 50 is ignored, and the best finger
  // counts: 12 rather than 10 or a sum.
  ResultIdRecord fingers(1, 4);
  fingers.addScore(rqf, sample5, fingerprint, fingerRightThumb, 10.0f, false, false, 1.0f, parameters);
  fingers.addScore(rqf360, sample5, fingerprint, fingerRightIndex, 12.0f, false, false, 1.0f, parameters);
  fingers.addScore(hgm, sample5, face, faceFrontal, 50.0f, false, false, 1.0f, parameters);
  EXPECT_EQ(fingers.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 12.0f);

  // Several samples of one finger give the best score less log10 of the number of samples, here 30
  // - log10(3) = 29.523, because more attempts make a high score by chance likelier.
  ResultIdRecord maxed(1, 5);
  int sample = 1;
  for (float score : {10.0f, 20.0f, 30.0f}) {
    maxed.addScore(rqm, KQuint128(0, sample++), fingerprint, fingerRightThumb, score, false, false, 1.0f, parameters);
  }
  EXPECT_NEAR(maxed.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 30.0f - std::log10(3.0f), 1e-5);

  // Fusing two fingerprint samples needs loaded parameters. Without them the record score is 0 and
  // no exception is thrown, although both raw scores were accepted.
  ResultParameter unloaded;
  ResultIdRecord noHandle(1, 6);
  noHandle.addScore(rqm, KQuint128(0, 1), fingerprint, fingerRightThumb, 10, false, false, 1.0f, unloaded);
  noHandle.addScore(rqm, KQuint128(0, 2), fingerprint, fingerRightThumb, 20, false, false, 1.0f, unloaded);
  EXPECT_EQ(noHandle.getScore(anyModality, anyInstance, {}, unknownAlgorithm), 0.0f);
}

TEST(ResultScoreFusion, FaceFuserReadsItsParameters) {
  ScoreConfiguration config("noMapping");
  // The fuser loads its own parameters while it is constructed, so the configuration has to be in
  // place before this line.
  const IdentityResultFuserFaceFuser fuser(2);
  EXPECT_TRUE(fuser.parameter.isLoaded());
  // The expected result is the value at index 2, not the maximum 9 or a sum.
  const float scores[4] = {9.0f, -1.0f, 0.25f, 7.0f};
  EXPECT_EQ(fuser.fuse(scores), 0.25f);
}

// Builds a one-score record for the list tests. The parameters can stay unloaded because mapping
// is off and a single face block comes back unchanged.
ResultIdRecord scored(KQuint64 personA, KQuint64 transactionA, float scoreA) {
  ResultParameter parameters;
  ResultIdRecord record(personA, transactionA);
  record.addScore(hgm, sample5, face, faceFrontal, scoreA, false, false, 1.0f, parameters);
  return record;
}

// Reduces a list to person and record score in list order, so one comparison checks ranking and
// values together. Transaction ids are left out.
std::vector<std::pair<KQuint64, float>> contentOf(const ResultTreeList& listA) {
  std::vector<std::pair<KQuint64, float>> content;
  for (unsigned i = 0; i < listA.size(); ++i) content.emplace_back(listA[i].personId(), listA[i].getScore());
  return content;
}

// Covers the operations that reorder or resize a list. Sorting puts the highest score first, which
// is what gives the later cuts their meaning as "best".
TEST(ResultTreeList, SortCutFuseAndMerge) {
  ResultTreeList list;
  list.push_back(scored(1, 1, 0.2f));
  list.push_back(scored(2, 2, 0.9f));
  list.push_back(scored(3, 3, 0.5f));
  list.sort();
  EXPECT_EQ(contentOf(list), (std::vector<std::pair<KQuint64, float>>{{2, 0.9f}, {3, 0.5f}, {1, 0.2f}}));
  ResultTreeList copy = list;
  copy.reduceAbsolute(10);
  EXPECT_EQ(copy.size(), 3u);
  // Fractions of 1 or more, of 0 or less, and NaN leave the list untouched. Contrast
  // reduceAbsolute(0) below, which empties it.
  for (float fraction : {1.0f, 0.0f, -0.5f, NAN}) {
    copy.reduceBestNPercent(fraction);
    EXPECT_EQ(copy.size(), 3u);
  }
  // The argument is a fraction, not a percentage, and the number kept is rounded down: 3 * 0.5 =
  // 1.5 keeps 1.
  copy.reduceBestNPercent(0.5f);
  EXPECT_EQ(copy.size(), 1u);
  copy.reduceAbsolute(0);
  EXPECT_EQ(copy.size(), 0u);
  ResultTreeList fifty;
  // Rounding down has no minimum of one record: 50 * 0.01 = 0.5 keeps none.
  for (int i = 0; i < 50; ++i) fifty.push_back(scored(i, i, 0.1f));
  fifty.reduceBestNPercent(0.01f);
  EXPECT_EQ(fifty.size(), 0u);

  // Person 5 occurs twice, with 0.3 and 0.8, and ends up once with 0.8. Person 7 then leads
  // although person 5 was inserted first, so the result is ordered by score.
  ResultTreeList persons;
  persons.push_back(scored(5, 1, 0.3f));
  persons.push_back(scored(7, 2, 0.9f));
  persons.push_back(scored(5, 3, 0.8f));
  persons.fuseByPersonId();
  EXPECT_EQ(contentOf(persons), (std::vector<std::pair<KQuint64, float>>{{7, 0.9f}, {5, 0.8f}}));

  ResultParameter parameters;
  ResultTreeList target = persons;
  ResultTreeList other;
  other.push_back(scored(9, 9, 0.4f));
  // The flag decides what happens to records missing from the target: false ignores person 9, true
  // adds it at the end together with its hgm score.
  target.mergeWithSpecificAlgorithm(other, face, faceFrontal, hgm, false, parameters);
  EXPECT_EQ(contentOf(target), contentOf(persons));
  target.mergeWithSpecificAlgorithm(other, face, faceFrontal, hgm, true, parameters);
  ASSERT_EQ(target.size(), 3u);
  EXPECT_EQ(target[2].personId(), 9u);
  EXPECT_EQ(target[2].getScore(face, faceFrontal, sample5, hgm), 0.4f);

  ResultTreeList appended;
  appended.append(persons);
  appended.append(other);
  EXPECT_EQ(appended.size(), 3u);
}

// Covers what copying and clearing do to a list's extra text, and how records are found by the
// pair of person and transaction id.
TEST(ResultTreeList, LookupsAndTexts) {
  ResultTreeList list;
  list.setMissAnalysisResult("miss");
  list.push_back(scored(4, 8, 0.5f));
  // The miss analysis text is not copied with the records, but it does survive clear() on the list
  // that owns it.
  const ResultTreeList copy(list);
  EXPECT_EQ(copy.missAnalysisResult(), "");
  list.clear();
  EXPECT_EQ(list.missAnalysisResult(), "miss");
  list.push_back(scored(4, 8, 0.5f));
  // Comparing addresses proves that the existing record is returned, not an equal copy. The next
  // call differs only in the transaction id and therefore adds an empty record with score 0.
  EXPECT_EQ(&list.getResultIdRecordIfExistsOrAddNew(4, 8), &list[0]);
  EXPECT_EQ(list.getResultIdRecordIfExistsOrAddNew(4, 9).getScore(), 0.0f);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(startsWith(treeFailureOf([&] { list.getResultIdRecord(5, 8); }), "IdRecord not found (5, 8)\n"));

  // A default record has both ids 0, score 0 and a null string id; its dump still prints the
  // opening and closing tags.
  ResultIdRecord plain;
  std::ostringstream text;
  plain.info(text, 3);
  EXPECT_EQ(text.str(), "<idRecord personId = \"0\" transId = \"0\" score = \"0\" >\n</idRecord>\n");
  EXPECT_EQ(plain.getSID(), nullptr);
}

// Sample 9 holds hgm 0.6 and lfa 0.3, sample 5 only hgm 0.6. Sample 9 is added first so that
// lookup by order of id can be told from lookup by order of insertion.
TEST(ResultIdRecord, ScoreQueries) {
  ResultParameter parameters;
  ResultIdRecord record(7, 1);
  record.addScore(hgm, KQuint128(0, 9), face, faceFrontal, 0.6f, false, false, 1.0f, parameters);
  record.addScore(hgm, KQuint128(0, 5), face, faceFrontal, 0.6f, false, false, 1.0f, parameters);
  record.addScore(lfa, KQuint128(0, 9), face, faceFrontal, 0.3f, false, false, 1.0f, parameters);
  // With both modality and instance as wildcards the sample and algorithm arguments are ignored
  // and the record score is returned. A wildcard in just one of the two, as in the next lines,
  // yields 0.
  EXPECT_NEAR(record.getScore(anyModality, anyInstance, sample5, lfa), 0.9f, 1e-6);
  EXPECT_EQ(record.getScore(anyModality, faceFrontal, sample5, lfa), 0.0f);
  EXPECT_EQ(record.getScore(face, anyInstance, sample5, lfa), 0.0f);
  EXPECT_EQ(record.getScore(face, faceFrontal, {}, hgm), 0.6f);  // the first template (id 5)
  EXPECT_EQ(record.getScore(face, faceFrontal, {}, lfa), 0.0f);  // template 5 has no lfa block
  EXPECT_NEAR(record.getScore(face, faceFrontal, {}, unknownAlgorithm), 0.9f, 1e-6);
  EXPECT_EQ(record.getScore(face, faceFrontal, KQuint128(0, 6), unknownAlgorithm), 0.0f);
  EXPECT_EQ(record.getScore(iris, irisLeft, {}, unknownAlgorithm), 0.0f);

  // Sample 9 wins with 0.6 + 0.3 = 0.9 over 0.6, and its id is handed back through the last
  // argument.
  KQuint128 best;
  EXPECT_NEAR(record.getBestSampleScore(face, faceFrontal, best), 0.9f, 1e-6);
  EXPECT_EQ(best, KQuint128(0, 9));
  // On equal scores the lower sample id wins, regardless of insertion order.
  ResultIdRecord ties(1, 1);
  ties.addScore(hgm, KQuint128(0, 9), face, faceFrontal, 0.6f, false, false, 1.0f, parameters);
  ties.addScore(hgm, KQuint128(0, 5), face, faceFrontal, 0.6f, false, false, 1.0f, parameters);
  EXPECT_EQ(ties.getBestSampleScore(face, faceFrontal, best), 0.6f);
  EXPECT_EQ(best, KQuint128(0, 5));
  // Unlike getScore, which answers 0 for missing data, this query throws when the instance has no
  // score or a wildcard is passed.
  EXPECT_TRUE(startsWith(treeFailureOf([&] { record.getBestSampleScore(iris, irisLeft, best); }),
                         "No score found for this modality/instace.\n"));
  EXPECT_TRUE(startsWith(treeFailureOf([&] { record.getBestSampleScore(anyModality, irisLeft, best); }),
                         "modality and instance has to be specified.\n"));

  const KQuint32 irisKey = BioRecordImp::calculateHashKey(iris, irisLeft);
  EXPECT_FALSE(record.hasBioRecord(irisKey));
  EXPECT_TRUE(startsWith(treeFailureOf([&] { record.getBioRecord(irisKey, false); }), "getBioRecord() bioRecord not exist\n"));
  // Passing true creates the missing entry. It is empty, so the record score stays 0.9, yet it
  // counts in the lookups by index below.
  record.getBioRecord(irisKey, true);
  EXPECT_TRUE(record.hasBioRecord(irisKey));
  EXPECT_NEAR(record.getScore(), 0.9f, 1e-6);
  // Instances are counted, not samples: the two face samples share one instance.
  EXPECT_EQ(record.getNumResultInstancesPerModality(face), 1u);
  EXPECT_EQ(record.getResultInstancePerModalityByIndex(iris, 0), irisLeft);
  EXPECT_TRUE(startsWith(treeFailureOf([&] { record.getResultInstancePerModalityByIndex(iris, 1); }),
                         "getResultBioRecordByIndex() bioRecord not exist for this index and modality\n"));
  const ResultBioRecord& bio = record.getBioRecord(BioRecordImp::calculateHashKey(face, faceFrontal), false);
  // Templates are indexed by ascending id, so index 0 is sample 5 and index 1 is sample 9.
  EXPECT_EQ(bio.getResultTemplateIdByIndex(1), KQuint128(0, 9));
  // This throw also writes a line to stderr; capturing begins just before it so that nothing else
  // is compared.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(startsWith(treeFailureOf([&] { bio.getResultTemplateIdByIndex(2); }),
                         "getResultTemplateIdByIndex() There does not exist a ResultTemplate for this (sample)index\n"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "throw kqxcp::Exception\n");
}

TEST(ResultIdRecord, KeepsItsOwnStringId) {
  ResultIdRecord record(1, 2);
  {
    std::string source = "ABC-123";
    // Only the first 3 characters are taken, and they must be copied: the source is overwritten
    // and then destroyed before the record is read.
    record.setSID(source.data(), 3);
    source.assign("XXXXXXX");
  }
  ASSERT_EQ(record.getSIDSize(), 3u);
  // The length is passed explicitly, so the check does not depend on a terminating null.
  EXPECT_EQ(std::string(record.getSID(), 3), "ABC");
}

// Fixes the exact bytes of both dump formats, separators and tabs included. Scores such as 0.25,
// 0.5 and 2 have exact binary forms and print without rounding noise.
TEST(ResultTreeList, TextAndCsvDumpsAreByteExact) {
  ResultParameter parameters;
  ResultTreeList list;
  // The reference is used only until the next record is added, so the test does not depend on it
  // staying valid while the list grows.
  ResultIdRecord& record = list.getResultIdRecordIfExistsOrAddNew(7, 1);
  record.addScore(hgm, KQuint128(0, 42), face, faceFrontal, 0.25f, false, false, 1.0f, parameters);
  record.addScore(lfa, KQuint128(0, 42), face, faceFrontal, 0.25f, false, false, 1.0f, parameters);
  record.addScore(orlec2010, KQuint128(3, 1), iris, irisLeft, 2.0f, false, false, 1.0f, parameters);
  // The file name is registered through a static function, not on this list. Only the iris sample
  // has one, so only that sample prints an image field.
  ResultTreeList::addTemplateKeyMapFilename(TemplateKey(iris, irisLeft, KQuint128(3, 1)), "left.png");
  // A record without scores still gets its line, with score 0 and nothing after it.
  list.getResultIdRecordIfExistsOrAddNew(8, 2);

  std::ostringstream csv;
  list.infoCsv(csv, 3);
  // The CSV prints modality, instance and algorithm as numbers, where the text form prints names:
  // bioRec_1_11 is face and faceFrontal, alg_7 is lfa. The low half of a sample id comes before
  // the high half.
  EXPECT_EQ(csv.str(),
            "pid,7,transId,1,IdRecScore,2,bioRec_1_11_score,0.5,samplelId.low,42,samplelId.high,0,tplScore,0.5,"
            "alg_1_score,0.25,alg_7_score,0.25,bioRec_3_200_score,2,samplelId.low,1,samplelId.high,3,image,left.png,"
            "tplScore,2,alg_201_score,2\n"
            "pid,8,transId,2,IdRecScore,0\n");
  // Depth 0 stops after the record itself, while 3 goes down to the single algorithm scores.
  std::ostringstream shallow;
  list.infoCsv(shallow, 0);
  EXPECT_EQ(shallow.str(), "pid,7,transId,1,IdRecScore,2\npid,8,transId,2,IdRecScore,0\n");

  std::ostringstream text;
  list[0].info(text, 3);
  EXPECT_EQ(text.str(),
            "<idRecord personId = \"7\" transId = \"1\" score = \"2\" >\n"
            "\t<bioRecord modality = \"face\" instance = \"faceFrontal\" score = \"0.5\" >\n"
            "\t\t<sample sampleId.low = \"42\" sampleId.high = \"0\"\tscore = \"0.5\" >\n"
            "\t\t\t<templateBlock\talgorithm = \"hgm\"\tscore = \"0.25\" />\n"
            "\t\t\t<templateBlock\talgorithm = \"lfa\"\tscore = \"0.25\" />\n"
            "\t\t</sample>\n"
            "\t</bioRecord>\n"
            "\t<bioRecord modality = \"iris\" instance = \"irisLeft\" score = \"2\" >\n"
            "\t\t<sample sampleId.low = \"1\" sampleId.high = \"3\"\timage = \"left.png\"\tscore = \"2\" >\n"
            "\t\t\t<templateBlock\talgorithm = \"orlec2010\"\tscore = \"2\" />\n"
            "\t\t</sample>\n"
            "\t</bioRecord>\n"
            "</idRecord>\n");
}

}  // namespace

namespace {

TEST(CreationTypes, Texts) {
  EXPECT_EQ(wtcva::Types::templateCreationType2Text(wtcva::TemplateCreationTypeGallery), "TemplateCreationTypeGallery");
  EXPECT_EQ(wtcva::Types::templateCreationType2Text(wtcva::TemplateCreationTypeProbe), "TemplateCreationTypeProbe");
  EXPECT_EQ(wtcva::Types::templateCreationType2Text(wtcva::TemplateCreationTypeGalleryAndProbe),
            "TemplateCreationTypeGalleryAndProbe");
  // Zero is none of the named values, so this reaches the fallback text.
  EXPECT_EQ(wtcva::Types::templateCreationType2Text(static_cast<wtcva::TemplateCreationType>(0)), "unknown");
}

TEST(ResultParameters, CopiesShareTheHandles) {
  ScoreConfiguration config("noMapping");
  auto original = std::make_unique<ResultParameter>();
  original->readFromCorvanaIni();
  const ResultParameter copy = *original;
  EXPECT_EQ(copy.irisFusionHandle(), original->irisFusionHandle());
  // Destroying the original must not release the handles while a copy still holds them. The call
  // below would otherwise work on a destroyed mapper.
  original.reset();
  float out = 0.0f;
  EXPECT_EQ(scoreMapApply(copy.irisLogFarHandle(), 2.5f, &out), 0);
  EXPECT_EQ(out, 2.5f);
}

}  // namespace
