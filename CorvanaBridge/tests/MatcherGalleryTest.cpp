// The stored gallery through the C interface: records read back from the
// gallery, the master checksum, the validation report, recovery of an
// enrolled gallery by a new matcher, and the refusals of these functions.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "GalleryFixture.h"
#include "IdRecordStruct.h"
#include "IrisCodes.h"
#include "TemplateMatcherStruct.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// These must name the same template that personRecord adds with the wtidy constants, because
// galleryFeatures uses them to look that template up.
constexpr int irisC = 3;
constexpr int irisLeftC = 200;
constexpr int cldIrisC = 200;

// Left-eye templates in memory and in storage "irisStore" on disk; the
// pipeline "iris" keeps the best five.
class StoredGallerySetup {
 public:
  // Both XML files are written before the configuration that names their paths is built.
  StoredGallerySetup() {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(xml, gallerytest::leftEyePipelineXml());
    platform::testsupport::writeFile(storage, gallerytest::leftEyeMemoryAndDiskStorage(200, "unused"));
    // The third argument is the attribute count. Eight lets the matcher initialise, while the size
    // test further down uses ten and its init fails.
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage + "\nmaxAlgorithmMatchCount=10\n" +
            gallerytest::diskGalleryLines());
  }
  std::string folder() const { return files.path("gallery"); }

  // Declared before the configuration, so the folder is created first and removed last, after the
  // configuration that refers to its files is gone.
  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

gallerytest::IrisCode codeOf(unsigned personA) {
  // The seed depends on the person alone, 7003 for person 3, so a test can produce the same code
  // again for a probe or a comparison without keeping the enrolled one.
  std::mt19937_64 random(7000 + personA);
  return gallerytest::randomIrisCode(random);
}

// A C record of person p: transaction 2000 + p, sample id 3000 + p, SID "p<p>".
CvbIdRecordHandle personRecord(unsigned personA, const gallerytest::IrisCode& codeA) {
  CvbIdRecordHandle handle = cvbCreateIdRecord();
  auto& record = *dynamic_cast<cvb::IdRecordStruct&>(*cvb::findHandle(handle)).idRecordPtrM;
  // Other helpers rely on these offsets: persons() subtracts 2000 from a transaction to get the
  // person, and galleryFeatures adds 3000 to find the sample. Change them together.
  record.setIdRecordKey(wtidy::IdRecordKey(personA, 2000 + personA));
  // This block is only the input of the transformation and is freed on return. The record gets the
  // transformed block and takes ownership of it.
  std::unique_ptr<wtidy::TemplateBlockImp> plain(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
  plain->setData(codeA.data(), gallerytest::irisCodeSizeC, codeA.data(), gallerytest::irisCodeSizeC, false);
  record.addTemplateBlock(wtidy::TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode(), wtidy::iris,
                          wtidy::irisLeft, KQuint128(0, 3000 + personA));
  const std::string sid = "p" + std::to_string(personA);
  EXPECT_TRUE(cvbIdRecordSetSID(handle, sid.c_str(), int(sid.size())));
  return handle;
}

std::string galleryFeatures(CvbIdRecordHandle recordA, unsigned personA) {
  CvbBlobHandle blob = nullptr;
  // A failure comes back as text instead of failing the test here. Two failures could give equal
  // texts, so a caller comparing two results should also check that one of them holds real
  // features.
  if (!cvbIdRecordGetTemplateBlockFeatures(recordA, irisC, irisLeftC, 3000 + personA, cldIrisC, 1, &blob)) {
    return "<none: " + lastError(recordA).second + ">";
  }
  const std::string bytes = blobBytes(blob);
  cvbDestroyBlob(&blob);
  return bytes;
}

class MatcherGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    matcher = open(0);
    results = cvbCreateResultList();
  }
  // Runs before the members are destroyed, so the matcher is closed while its gallery folder still
  // exists. It destroys whichever matcher the variable holds by then, since a test may have
  // replaced the first.
  void TearDown() override {
    cvbDestroyResultList(&results);
    cvbDestroyTemplateMatcher(&matcher);
  }

  // The pipeline is added after init on both paths, so a recovered matcher gets it again too. The
  // handle is returned even if a check fails, so that TearDown can still destroy it.
  CvbTemplateMatcherHandle open(uint8_t recoverA) {
    CvbTemplateMatcherHandle made = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(made, "irisGallery", setup.folder().c_str(), recoverA))
        << lastError(made).second;
    EXPECT_TRUE(cvbTemplateMatcherAddMatchingPipeline(made, "iris")) << lastError(made).second;
    return made;
  }
  // The upper bound is excluded: enrol(0, 3) adds persons 0, 1 and 2, and enrol(3, 4) adds just
  // person 3.
  void enrol(unsigned fromA, unsigned toA) {
    for (unsigned person = fromA; person < toA; ++person) {
      CvbIdRecordHandle record = personRecord(person, codeOf(person));
      ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
      // The gallery does not depend on the caller's record, which can go as soon as the add
      // returns.
      cvbDestroyIdRecord(&record);
    }
  }
  uint64_t checksum() {
    // Starts with all 64 bits set, so a call that reports success without writing a value fails
    // the 32-bit bound below.
    uint64_t value = ~uint64_t{0};
    EXPECT_TRUE(cvbTemplateMatcherGetMasterChecksum(matcher, &value)) << lastError(matcher).second;
    EXPECT_LE(value, 0xFFFFFFFFu);
    return value;
  }
  std::string status(int intensityA) {
    CvbBlobHandle blob = nullptr;
    EXPECT_TRUE(cvbTemplateMatcherGenerateMatcherStatus(matcher, intensityA, &blob)) << lastError(matcher).second;
    const std::string text = blobBytes(blob);
    cvbDestroyBlob(&blob);
    return text;
  }
  // The candidates of a probe near person p's code, best first.
  std::vector<uint64_t> identify(unsigned personA) {
    // Seeding with the person makes the 30 flipped bits the same on each call, so the results
    // before and after a recovery can be compared directly.
    std::mt19937_64 random(personA);
    // The probe for person 17 carries person id 917, outside the enrolled range, so a 17 in the
    // results can only come from the gallery.
    CvbIdRecordHandle probe = personRecord(900 + personA, gallerytest::flipValidBits(codeOf(personA), random, 30));
    EXPECT_TRUE(cvbTemplateMatcherIdentify(matcher, probe, nullptr, results, 0)) << lastError(matcher).second;
    cvbDestroyIdRecord(&probe);
    int count = 0;
    EXPECT_TRUE(cvbResultListNumberResults(results, &count));
    std::vector<uint64_t> persons;
    for (int i = 0; i < count; ++i) {
      uint64_t person = 0, transaction = 0;
      EXPECT_TRUE(cvbResultListGetIds(results, unsigned(i), &person, &transaction));
      persons.push_back(person);
    }
    return persons;
  }

  StoredGallerySetup setup;
  CvbTemplateMatcherHandle matcher = nullptr;
  CvbResultListHandle results = nullptr;
};

TEST_F(MatcherGalleryTest, StoredRecordsComeBackWithIdsSidAndGalleryFeatures) {
  enrol(0, 5);
  CvbIdRecordHandle stored = cvbCreateIdRecord();  // replaced by the call
  ASSERT_TRUE(cvbTemplateMatcherGetIdRecord(matcher, &stored, 2003)) << lastError(matcher).second;
  uint64_t id = 0;
  ASSERT_TRUE(cvbIdRecordGetPersonId(stored, &id));
  EXPECT_EQ(id, 3u);
  ASSERT_TRUE(cvbIdRecordGetTransactionId(stored, &id));
  EXPECT_EQ(id, 2003u);
  char sid[32] = {};
  // Passes the buffer's capacity in; the call gets a pointer and may change it.
  int sidSize = sizeof sid;
  ASSERT_TRUE(cvbIdRecordGetSID(stored, sid, &sidSize)) << lastError(stored).second;
  EXPECT_EQ(std::string(sid), "p3");
  // The expected features come from a record built anew from the same seed, so the stored copy is
  // compared with something that never went through the gallery.
  CvbIdRecordHandle enrolled = personRecord(3, codeOf(3));
  const std::string features = galleryFeatures(enrolled, 3);
  // Rules out a short or empty result, which could make the comparison below pass with nothing in
  // it.
  EXPECT_GT(features.size(), 100u) << features;
  EXPECT_EQ(galleryFeatures(stored, 3), features);
  cvbDestroyIdRecord(&enrolled);

  // An unknown transaction: the variable is emptied, the lookup's failure recorded.
  EXPECT_FALSE(cvbTemplateMatcherGetIdRecord(matcher, &stored, 2099));
  // The variable held a valid record before this call, so null shows that a failed lookup does not
  // leave the old record behind to be mistaken for the answer.
  EXPECT_EQ(stored, nullptr);
  EXPECT_EQ(lastError(matcher).first, 401);
  EXPECT_EQ(lastError(matcher).second.rfind("IdRecord with transactionId : 2099 does not exist in the gallery.", 0), 0u)
      << lastError(matcher).second;

  // A reference copy in the variable is refused and stays.
  CvbIdRecordHandle copy = cvbCreateIdRecord();
  // The flag is set by hand to make an ordinary record look like a handed-out copy, and it is
  // cleared again before the destroy so that the record is released as an ordinary one.
  cvb::findHandle(copy)->referenceCopyM = true;
  CvbIdRecordHandle variable = copy;
  EXPECT_FALSE(cvbTemplateMatcherGetIdRecord(matcher, &variable, 2003));
  EXPECT_EQ(lastError(matcher).first, 5);
  EXPECT_EQ(variable, copy);
  cvb::findHandle(copy)->referenceCopyM = false;
  cvbDestroyIdRecord(&copy);
  // A null pointer to the variable is an error, unlike a variable that holds null, which the
  // misuse test below passes with success.
  EXPECT_FALSE(cvbTemplateMatcherGetIdRecord(matcher, nullptr, 2003));
  EXPECT_EQ(lastError(matcher).first, 1);
}

TEST_F(MatcherGalleryTest, MasterChecksumFollowsEnrolmentsAndDeletions) {
  // A new disk gallery writes its empty metadata file at once: it has a checksum before any enrolment.
  const uint64_t empty = checksum();
  enrol(0, 3);
  const uint64_t three = checksum();
  EXPECT_NE(three, empty);
  enrol(3, 4);
  const uint64_t four = checksum();
  EXPECT_NE(four, three);
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecord(matcher, 2003)) << lastError(matcher).second;
  // Transaction 2003 is the record added last. The test asks only that the sum changes, not that
  // it returns to the value it had with three records.
  EXPECT_NE(checksum(), four);
  EXPECT_FALSE(cvbTemplateMatcherGetMasterChecksum(matcher, nullptr));
  EXPECT_EQ(lastError(matcher).first, 1);
}

TEST_F(MatcherGalleryTest, StatusReportIsWellFormedXmlAndAFailureCarriesItAsTheErrorText) {
  enrol(0, 4);
  // 1 to 5 are the valid intensities; 6 is used below as the first one refused.
  for (int intensity = 1; intensity <= 5; ++intensity) {
    const std::string text = status(intensity);
    EXPECT_EQ(text.rfind("<validation>\n<level1 target=\"disk\">\n<storage id=\"irisStore\">", 0), 0u) << text;
    // Without xmllint on the machine this check is skipped and the test still passes on the text
    // comparisons alone.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
      const std::string file = setup.files.path("status" + std::to_string(intensity) + ".xml");
      platform::testsupport::writeFile(file, text);
      EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << text;
    }
  }
  // Whitespace and line breaks are part of the match, so a change in the report's layout breaks
  // these two checks even if the counts stay right.
  EXPECT_NE(status(5).find("     <goodDataFidRecords count=\"4\"/>\n"), std::string::npos);
  EXPECT_NE(status(2).find("     recordCount=\"4\"\n/>\n"), std::string::npos);

  const std::string invalid =
      "<error     reason=\"invalid intensity\">\n     <intensity     validValues=\"1,2,3,4,5\"/>\n</error>\n";
  CvbBlobHandle blob = cvbCreateBlob();  // replaced by the call
  // The failed call still fills the blob, with the same XML that it records as error text, so a
  // caller has to destroy the blob after a failure too.
  EXPECT_FALSE(cvbTemplateMatcherGenerateMatcherStatus(matcher, 6, &blob));
  EXPECT_EQ(blobBytes(blob), invalid);
  EXPECT_EQ(lastError(matcher), std::make_pair(401, invalid));
  cvbDestroyBlob(&blob);
  EXPECT_FALSE(cvbTemplateMatcherGenerateMatcherStatus(matcher, 1, nullptr));
  EXPECT_EQ(lastError(matcher).first, 1);
}

TEST_F(MatcherGalleryTest, ANewMatcherRecoversTheEnrolledGallery) {
  enrol(0, 40);
  // Removes person 11, leaving 39 of the 40 records. Person 11 is still probed below, to show that
  // the deletion holds both before and after the recovery.
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecord(matcher, 2011)) << lastError(matcher).second;
  std::vector<std::vector<uint64_t>> before;
  for (unsigned person : {0, 11, 17, 39}) before.push_back(identify(person));
  // The index follows the order of the probe list: 0 is person 0, 1 the deleted person 11, 2
  // person 17 and 3 person 39.
  EXPECT_EQ(before[2].at(0), 17u);
  EXPECT_EQ(std::count(before[1].begin(), before[1].end(), 11u), 0);
  const uint64_t sum = checksum();
  const std::string report = status(5);
  // The first matcher has to be gone before the next one opens, because a gallery folder serves
  // one matcher at a time.
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));

  matcher = open(1);
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, 39u);
  std::vector<std::vector<uint64_t>> after;
  for (unsigned person : {0, 11, 17, 39}) after.push_back(identify(person));
  // Compares whole candidate lists, so the order and number of the candidates must survive the
  // recovery, not just the best match.
  EXPECT_EQ(after, before);
  EXPECT_EQ(checksum(), sum);
  EXPECT_EQ(status(5), report);
  uint64_t transaction = 0;
  // The 3 is the length of "p17"; the expected transaction is 2000 + 17.
  ASSERT_TRUE(cvbTemplateMatcherGetTransactionIDFromSID(matcher, "p17", 3, &transaction));
  EXPECT_EQ(transaction, 2017u);

  // Without recover the gallery starts empty again.
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  matcher = open(0);
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  // The folder held 39 records a moment ago, so opening without recover discards what is stored
  // there.
  EXPECT_EQ(count, 0u);
}

// Null, destroyed and wrong-kind handles, and a matcher busy with another call.
TEST_F(MatcherGalleryTest, MisusedAndBusyMatchersAreRefused) {
  // Adds persons 0 and 1, so transaction 2001 exists and the record call can succeed on the good
  // matcher.
  enrol(0, 2);
  CvbTemplateMatcherHandle gone = cvbCreateTemplateMatcher();
  // Keeps the old handle value, because the destroy below empties the variable it is given.
  CvbTemplateMatcherHandle destroyed = gone;
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&gone));
  CvbBlobHandle other = cvbCreateBlob();
  const auto wrongKind = reinterpret_cast<CvbTemplateMatcherHandle>(other);
  // The calls get valid arguments apart from the handle, so a refusal can only be due to the
  // handle or the busy state. They clean up their own output before returning, on success and on
  // failure.
  const std::pair<const char*, std::function<bool(CvbTemplateMatcherHandle)>> calls[] = {
      {"record", [](CvbTemplateMatcherHandle hA) {
         CvbIdRecordHandle record = nullptr;
         const bool done = cvbTemplateMatcherGetIdRecord(hA, &record, 2001);
         cvbDestroyIdRecord(&record);
         return done;
       }},
      {"checksum", [](CvbTemplateMatcherHandle hA) {
         uint64_t value = 0;
         return cvbTemplateMatcherGetMasterChecksum(hA, &value);
       }},
      {"status", [](CvbTemplateMatcherHandle hA) {
         CvbBlobHandle blob = nullptr;
         const bool done = cvbTemplateMatcherGenerateMatcherStatus(hA, 1, &blob);
         cvbDestroyBlob(&blob);
         return done;
       }},
  };
  // Direct access to the object behind the handle, needed to play a running call without a second
  // thread.
  auto& handle = dynamic_cast<cvb::TemplateMatcherStruct&>(*cvb::findHandle(matcher));
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call(nullptr)) << name;
    EXPECT_FALSE(call(destroyed)) << name;
    EXPECT_FALSE(call(wrongKind)) << name;
    // The handle value really names the blob, so the wrong-kind error, code 2, is recorded on the
    // blob.
    EXPECT_EQ(lastError(other).first, 2) << name;
    EXPECT_TRUE(call(matcher)) << name << ": " << lastError(matcher).second;
    // Busy: false, and the error state of the running call stays.
    handle.inUseM = true;
    // An arbitrary marker for the running call's error state. If the refused call recorded an
    // error of its own, the 77 would be overwritten.
    handle.errorCodeM = 77;
    EXPECT_FALSE(call(matcher)) << name;
    EXPECT_EQ(handle.errorCodeM, 77) << name;
    // Put back so that the next function in the list starts with an idle matcher and no old error.
    handle.inUseM = false;
    handle.errorCodeM = 0;
  }
  cvbDestroyBlob(&other);
}

}  // namespace

namespace {

using testing::HasSubstr;

// A record whose only template is a face block of any bytes.
CvbIdRecordHandle faceRecord() {
  CvbIdRecordHandle handle = cvbCreateIdRecord();
  auto& record = *dynamic_cast<cvb::IdRecordStruct&>(*cvb::findHandle(handle)).idRecordPtrM;
  record.setIdRecordKey(wtidy::IdRecordKey(77, 7700));
  const std::vector<unsigned char> bytes(64, 0x5A);
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::sta));
  block->setData(bytes.data(), unsigned(bytes.size()), bytes.data(), unsigned(bytes.size()), false);
  // The release hands the block over to the record; keeping it in the unique_ptr as well would
  // free it twice.
  record.addTemplateBlock(block.release(), wtidy::face, wtidy::faceFrontal, KQuint128(0, 7701));
  return handle;
}

// Mistakes an integrator makes with a matcher: the text names the cause
// beside the framework's own.
class MatcherCauseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cvbDestroyIdRecord(&record);
    cvbDestroyResultList(&results);
    cvbDestroyTemplateMatcher(&matcher);
  }
  StoredGallerySetup setup;
  // Created but not initialised, so that a test can decide whether init is missing, fails or
  // succeeds. The setup is declared first, so the configuration exists before these handles are
  // made.
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  CvbResultListHandle results = cvbCreateResultList();
  CvbIdRecordHandle record = personRecord(1, codeOf(1));
};

TEST_F(MatcherCauseTest, IdentifyBeforeInitSaysTheMatcherIsNotInitialised) {
  EXPECT_FALSE(cvbTemplateMatcherIdentify(matcher, record, nullptr, results, 0));
  EXPECT_EQ(lastError(matcher).first, 200);
  EXPECT_EQ(lastError(matcher).second,
            "The template matcher is not initialised: cvbTemplateMatcherInit has not been called.");
}

TEST_F(MatcherCauseTest, AfterAFailedInitAddIsRefusedAndIdentifyNamesTheFailure) {
  // The storage XML has no such id, so init fails after the handle was created, and the matcher
  // stays usable for another attempt.
  ASSERT_FALSE(cvbTemplateMatcherInit(matcher, "noSuchStorage", setup.folder().c_str(), 0));
  const std::string failure = "Unknown storage id 'noSuchStorage'";
  EXPECT_EQ(lastError(matcher).first, 1);
  EXPECT_THAT(lastError(matcher).second, HasSubstr(failure));

  EXPECT_FALSE(cvbTemplateMatcherAdd(matcher, record, nullptr));
  EXPECT_EQ(lastError(matcher).first, 200);
  EXPECT_THAT(lastError(matcher).second, HasSubstr("the record was not added"));
  EXPECT_THAT(lastError(matcher).second, HasSubstr("its cvbTemplateMatcherInit failed"));
  // The matcher keeps the text of its failed init and repeats it in later refusals, so the cause
  // is still visible when only the add or identify error is looked at.
  EXPECT_THAT(lastError(matcher).second, HasSubstr(failure));

  EXPECT_FALSE(cvbTemplateMatcherIdentify(matcher, record, nullptr, results, 0));
  EXPECT_EQ(lastError(matcher).second.rfind("The template matcher is not initialised: its cvbTemplateMatcherInit failed", 0),
            0u) << lastError(matcher).second;
  EXPECT_THAT(lastError(matcher).second, HasSubstr(failure));

  // A good init afterwards clears the cause.
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "irisGallery", setup.folder().c_str(), 0)) << lastError(matcher).second;
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  // Provokes an unrelated failure, whose text must no longer carry the cause left by the earlier
  // init.
  EXPECT_FALSE(cvbTemplateMatcherAddMatchingPipeline(matcher, "noSuchPipeline"));
  EXPECT_THAT(lastError(matcher).second, testing::Not(HasSubstr("not initialised")));
}

TEST_F(MatcherCauseTest, AProbeOfAnotherModalityThanThePipelineIsRefused) {
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "irisGallery", setup.folder().c_str(), 0)) << lastError(matcher).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, "iris")) << lastError(matcher).second;
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  CvbIdRecordHandle face = faceRecord();
  // The mismatch is reported as an error with code 1, not as a successful search with no
  // candidates, and the text names both modalities.
  EXPECT_FALSE(cvbTemplateMatcherIdentify(matcher, face, nullptr, results, 0));
  EXPECT_EQ(lastError(matcher).first, 1);
  EXPECT_EQ(lastError(matcher).second, "The probe holds no templates of the pipeline's modalities: the pipeline "
                                       "compares iris, the probe holds face.");
  cvbDestroyIdRecord(&face);
  // The iris probe itself still finds its person.
  EXPECT_TRUE(cvbTemplateMatcherIdentify(matcher, record, nullptr, results, 0)) << lastError(matcher).second;
}

// A gallery whose metadata records do not fit the configured sizes names the
// call that sets the attribute count.
TEST(MatcherSizeCauseTest, ARecordTooLargeForTheConfiguredSizesNamesTheAttributeCall) {
  platform::testsupport::TempDir files;
  platform::testsupport::writeFile(files.path("multipass.xml"), gallerytest::leftEyePipelineXml());
  platform::testsupport::writeFile(files.path("storage.xml"), gallerytest::leftEyeMemoryAndDiskStorage(20, "unused"));
  // Ten attributes of 60 query bytes: 22 + 40 + 16 bytes for 76.
  gallerytest::GalleryConfiguration gallery(60, 16, 10,
                                            "XmlFile=" + files.path("multipass.xml") + "\nTemplateStorageXml=" +
                                                files.path("storage.xml") + "\nmaxAlgorithmMatchCount=10\n" +
                                                gallerytest::diskGalleryLines());
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  // The sizes already clash at init, before any record is added: 78 bytes are needed and 76 are
  // available.
  EXPECT_FALSE(cvbTemplateMatcherInit(matcher, "irisGallery", files.path("gallery").c_str(), 0));
  EXPECT_THAT(lastError(matcher).second, HasSubstr("a metaData record of 78 bytes"));
  EXPECT_THAT(lastError(matcher).second, HasSubstr("cvbSetQueryLanguageSize"));
  cvbDestroyTemplateMatcher(&matcher);
}

// A template longer than every slot of its disk storage: the failure names
// the storage, its slot size and the blocks.
TEST(MatcherSizeCauseTest, ATemplateLongerThanTheDiskSlotsNamesStorageSlotAndBlocks) {
  platform::testsupport::TempDir files;
  platform::testsupport::writeFile(files.path("multipass.xml"), gallerytest::leftEyePipelineXml());
  std::string storage = gallerytest::leftEyeMemoryAndDiskStorage(20, "unused");
  // The 12 is the length of sizes="1024" with its quotes. If the storage text no longer holds that
  // string, find returns npos and replace throws, so the test cannot go on with the large slots.
  storage.replace(storage.find("sizes=\"1024\""), 12, "sizes=\"64\"");
  platform::testsupport::writeFile(files.path("storage.xml"), storage);
  gallerytest::GalleryConfiguration gallery(60, 16, 8,
                                            "XmlFile=" + files.path("multipass.xml") + "\nTemplateStorageXml=" +
                                                files.path("storage.xml") + "\nmaxAlgorithmMatchCount=10\n" +
                                                gallerytest::diskGalleryLines());
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  // Init accepts the small slots, as no template has been measured against them yet. The failure
  // comes with the add below.
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "irisGallery", files.path("gallery").c_str(), 0))
      << lastError(matcher).second;
  CvbIdRecordHandle record = personRecord(1, codeOf(1));
  // A 64-byte slot cannot hold the iris template, whose features alone are over 100 bytes long.
  EXPECT_FALSE(cvbTemplateMatcherAdd(matcher, record, nullptr));
  EXPECT_THAT(lastError(matcher).second,
              HasSubstr("addIdRecord - unabled to add template blocks to disk: storage 'irisStore' (largest slot"));
  EXPECT_THAT(lastError(matcher).second, HasSubstr("took no entry of the blocks (iris/irisLeft/cldIrisHalvekSdk)"));
  cvbDestroyIdRecord(&record);
  cvbDestroyTemplateMatcher(&matcher);
}

}  // namespace

namespace {

using testing::HasSubstr;

// A gallery folder serves one matcher at a time: a second one, in this
// process or another, is refused with code 9 and a text naming the folder,
// and the holder's records all survive it. The lock goes with the holder,
// also when it is killed.
class GalleryFolderLockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cvbDestroyResultList(&results);
    // Either variable may still be null here, since not every test opens both matchers.
    for (CvbTemplateMatcherHandle* matcher : {&first, &second}) cvbDestroyTemplateMatcher(matcher);
  }
  // Has no checks of its own: if the folder is refused, the handle still comes back with the error
  // in it, and the caller sees the failure at its next step.
  CvbTemplateMatcherHandle opened(uint8_t recoverA) {
    CvbTemplateMatcherHandle made = cvbCreateTemplateMatcher();
    if (cvbTemplateMatcherInit(made, "irisGallery", setup.folder().c_str(), recoverA)) {
      cvbTemplateMatcherAddMatchingPipeline(made, "iris");
    }
    return made;
  }
  // Returns the result instead of asserting, because it also runs in forked children, which can
  // report only through their exit status.
  static bool enrolled(CvbTemplateMatcherHandle matcherA, unsigned personA) {
    CvbIdRecordHandle record = personRecord(personA, codeOf(personA));
    const bool added = cvbTemplateMatcherAdd(matcherA, record, nullptr);
    cvbDestroyIdRecord(&record);
    return added;
  }
  // The refusal a second opener gets; holderA names who holds the folder.
  void expectRefused(CvbTemplateMatcherHandle matcherA, uint8_t recoverA, const std::string& holderA) {
    // Takes both recover values, because opening without recover would empty the folder and must
    // be refused as firmly as a recovery.
    EXPECT_FALSE(cvbTemplateMatcherInit(matcherA, "irisGallery", setup.folder().c_str(), recoverA));
    const auto [code, text] = lastError(matcherA);
    EXPECT_EQ(code, 9) << text;
    EXPECT_THAT(text, HasSubstr("The gallery folder " + setup.folder() + " is open in another matcher: " + holderA +
                                " holds its lock file " + setup.folder() + "/gallery.lock."));
  }
  // The persons the gallery holds, read back one by one.
  std::vector<uint64_t> persons(CvbTemplateMatcherHandle matcherA) {
    unsigned count = 0;
    EXPECT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcherA, &count)) << lastError(matcherA).second;
    std::vector<uint64_t> held;
    for (unsigned i = 0; i < count; ++i) {
      uint64_t transaction = 0;
      EXPECT_TRUE(cvbTemplateMatcherGetTransactionIDByIndex(matcherA, i, &transaction));
      // Undoes the offset set by personRecord: transaction 2010 is person 10.
      held.push_back(transaction - 2000);
    }
    // Sorted so that the comparisons do not depend on the order in which the gallery indexes its
    // records.
    std::sort(held.begin(), held.end());
    return held;
  }
  // Each person's probe finds that person first.
  void expectFound(CvbTemplateMatcherHandle matcherA, const std::vector<uint64_t>& personsA) {
    for (uint64_t person : personsA) {
      std::mt19937_64 random(person);
      // Person id 900 is never enrolled in these tests, so the id found has to be the gallery's.
      CvbIdRecordHandle probe = personRecord(900, gallerytest::flipValidBits(codeOf(unsigned(person)), random, 30));
      EXPECT_TRUE(cvbTemplateMatcherIdentify(matcherA, probe, nullptr, results, 0)) << lastError(matcherA).second;
      cvbDestroyIdRecord(&probe);
      uint64_t found = 0, transaction = 0;
      EXPECT_TRUE(cvbResultListGetIds(results, 0, &found, &transaction)) << person;
      EXPECT_EQ(found, person);
    }
  }

  StoredGallerySetup setup;
  CvbTemplateMatcherHandle first = nullptr;
  CvbTemplateMatcherHandle second = nullptr;
  CvbResultListHandle results = cvbCreateResultList();
};

// A child process ends with what bodyA returns, as soon as it returns.
pid_t forked(const std::function<int()>& bodyA) {
  const pid_t child = ::fork();
  // _Exit ends the child without running destructors or exit handlers. The child thus never
  // returns into the test, and its inherited copy of the fixture does not delete the folder that
  // the parent still uses.
  if (child == 0) std::_Exit(bodyA());
  return child;
}

int exitStatusOf(pid_t childA) {
  int status = 0;
  if (::waitpid(childA, &status, 0) != childA) return -1;
  // A killed child gives 128 plus the signal number, 137 for SIGKILL, which keeps it apart from
  // the small codes the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(GalleryFolderLockTest, ASecondMatcherOfTheProcessIsRefusedAndTheFirstLosesNothing) {
  first = opened(0);
  ASSERT_TRUE(enrolled(first, 10)) << lastError(first).second;
  second = cvbCreateTemplateMatcher();
  for (uint8_t recover : {1, 0}) expectRefused(second, recover, "another matcher of this process");
  // The refused init leaves the second matcher uninitialised, so its add fails with 200 and
  // repeats the folder refusal as the cause.
  EXPECT_FALSE(enrolled(second, 20));
  EXPECT_EQ(lastError(second).first, 200);
  EXPECT_THAT(lastError(second).second, HasSubstr("is open in another matcher"));

  // The holder keeps its folder through its own reopening and a delete-all.
  ASSERT_TRUE(cvbTemplateMatcherInit(first, "irisGallery", setup.folder().c_str(), 1)) << lastError(first).second;
  // The pipeline is added again after the holder's new init.
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(first, "iris"));
  ASSERT_TRUE(enrolled(first, 11)) << lastError(first).second;
  EXPECT_EQ(persons(first), (std::vector<uint64_t>{10, 11}));
  expectFound(first, {10, 11});
  // Emptying the gallery must not give up the folder, so both ways of opening it are tried again
  // straight after.
  ASSERT_TRUE(cvbTemplateMatcherDeleteAllIdRecords(first)) << lastError(first).second;
  expectRefused(second, 1, "another matcher of this process");
  expectRefused(second, 0, "another matcher of this process");
  // Opens without recover, so the gallery starts empty and only persons 12 and 13 are there at the
  // end.
  ASSERT_TRUE(cvbTemplateMatcherInit(first, "irisGallery", setup.folder().c_str(), 0)) << lastError(first).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(first, "iris"));
  ASSERT_TRUE(enrolled(first, 12)) << lastError(first).second;
  ASSERT_TRUE(enrolled(first, 13)) << lastError(first).second;

  // Once the holder is gone the folder is the next matcher's, with all its records.
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&first));
  // The handle that was refused several times now succeeds, which shows that a refusal leaves
  // nothing behind to block it.
  ASSERT_TRUE(cvbTemplateMatcherInit(second, "irisGallery", setup.folder().c_str(), 1)) << lastError(second).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(second, "iris"));
  EXPECT_EQ(persons(second), (std::vector<uint64_t>{12, 13}));
  expectFound(second, {12, 13});
}

TEST_F(GalleryFolderLockTest, AMatcherOfAnotherProcessIsRefusedUntilTheHolderIsDestroyed) {
  first = opened(0);
  ASSERT_TRUE(enrolled(first, 10)) << lastError(first).second;
  // Taken before the fork, so it is the holder's process id; getpid in the child would give the
  // child's own.
  const std::string parent = "process " + std::to_string(::getpid());
  const std::string folder = setup.folder();
  // 0: refused as expected; 1: the init passed; 2: another code or text.
  const pid_t refused = forked([&] {
    // The child opens a matcher of its own and leaves the inherited one alone, since that belongs
    // to the parent.
    CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
    if (cvbTemplateMatcherInit(matcher, "irisGallery", folder.c_str(), 1)) return 1;
    const auto [code, text] = lastError(matcher);
    return code == 9 && text.find("The gallery folder " + folder + " is open in another matcher: " + parent) !=
                            std::string::npos
               ? 0
               : 2;
  });
  EXPECT_EQ(exitStatusOf(refused), 0);
  // The holder has to let go before the second child starts, or that child would be refused and
  // end with 3.
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&first));

  const pid_t adding = forked([&] {
    CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
    if (!cvbTemplateMatcherInit(matcher, "irisGallery", folder.c_str(), 1)) return 3;
    const bool added = enrolled(matcher, 20);
    // Destroyed explicitly because _Exit runs no cleanup. The destroy comes first in the
    // condition, so it happens even if the add failed.
    return cvbDestroyTemplateMatcher(&matcher) && added ? 0 : 4;
  });
  EXPECT_EQ(exitStatusOf(adding), 0);
  first = opened(1);
  // Person 20 was written by the other process, so the recovery must read what is on disk and not
  // rely on anything this process remembers.
  EXPECT_EQ(persons(first), (std::vector<uint64_t>{10, 20}));
  expectFound(first, {10, 20});
}

TEST_F(GalleryFolderLockTest, AKilledHolderLeavesTheFolderWithEveryRecordToTheNextMatcher) {
  first = opened(0);
  for (unsigned person = 0; person < 4; ++person) ASSERT_TRUE(enrolled(first, person)) << lastError(first).second;
  // Closes the folder so that the child can open it; persons 0 to 3 stay on disk for the child to
  // recover.
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&first));
  int pipeEnds[2];
  // Created before the fork so that both processes inherit it. The child writes, the parent reads,
  // and each closes the end it does not use.
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const std::string folder = setup.folder();
  const pid_t holder = forked([&] {
    ::close(pipeEnds[0]);
    CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
    // Becomes 1 only if both the init and the add succeed. The byte is sent either way, so the
    // parent learns of a failure instead of waiting.
    const char added = cvbTemplateMatcherInit(matcher, "irisGallery", folder.c_str(), 1) && enrolled(matcher, 30);
    if (::write(pipeEnds[1], &added, 1) != 1) return 5;
    ::pause();  // until killed
    return 6;
  });
  ::close(pipeEnds[1]);
  char added = 0;
  // Blocks until the child has finished its add and so holds the folder; without this wait the
  // parent could open the folder first. With the parent's write end closed, a child that dies
  // early gives end of file here and not an endless wait.
  ASSERT_EQ(::read(pipeEnds[0], &added, 1), 1);
  ::close(pipeEnds[0]);
  EXPECT_EQ(added, 1);
  second = cvbCreateTemplateMatcher();
  // The child is alive and paused at this point, so the refusal must name its process id.
  expectRefused(second, 1, "process " + std::to_string(holder));
  ::kill(holder, SIGKILL);
  // Besides checking the signal, this waits until the holder is really gone. An init tried
  // straight after the kill could still meet its lock.
  EXPECT_EQ(exitStatusOf(holder), 128 + SIGKILL);

  ASSERT_TRUE(cvbTemplateMatcherInit(second, "irisGallery", setup.folder().c_str(), 1)) << lastError(second).second;
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(second, "iris"));
  // Person 30 was added by the killed process, which never destroyed its matcher, so the record
  // must have reached the disk during the add itself.
  EXPECT_EQ(persons(second), (std::vector<uint64_t>{0, 1, 2, 3, 30}));
  expectFound(second, {0, 1, 2, 3, 30});
}

}  // namespace
