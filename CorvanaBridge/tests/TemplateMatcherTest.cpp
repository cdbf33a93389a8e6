// The template matcher through the C interface over a small iris gallery:
// enrolment, identification with descriptors and bundles, lookups, deletion,
// recovery, and the refusal of a second caller while a call runs.
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "GalleryFixture.h"
#include "IrisCodes.h"
#include "IdRecordStruct.h"
#include "TemplateMatcherStruct.h"

#include "core/Notification.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "iris/IrisMatchEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = gallerytest::IrisCode;
using gallerytest::flipValidBits;
// Every code built here has this many bytes; irisRecord passes the length without looking at the
// vector, so a shorter code would be read past its end.
constexpr unsigned codeSizeC = 512;
// Width of the SID field given to the gallery configuration. The SIDs used here, at most ten
// characters such as "sid-900007", stay below it.
constexpr int sidSizeC = 16;

// Error device that keeps each message so that a test can count them afterwards. The mutex is
// needed because calls on several threads may report at once, and snapshot() hands out a copy so
// that the caller reads without holding the lock.
class RecordingDevice : public kqntc::Device {
 public:
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override {
    std::lock_guard<std::mutex> lock(mutexM);
    texts.push_back(textA);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutexM);
    return texts;
  }

 private:
  std::mutex mutexM;
  std::vector<std::string> texts;
};

// Takes an untyped handle, so the same helper reads the error of a matcher, verifier, record or
// blob. The text is copied into a string at once and no longer depends on the handle. A code of -1
// or the text "<null>" means that cvbGetLastError left that output unset.
std::pair<int, std::string> matcherLastError(const void* handleA) {
  int code = -1;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  return {code, text != nullptr ? text : "<null>"};
}

// A C record handle with one left-iris template and a SID "sid-<person>".
CvbIdRecordHandle irisRecord(KQuint64 personA, KQuint64 transactionA, const Bytes& codeA) {
  // The record is filled through the object behind the C handle. The cast to a reference throws
  // std::bad_cast if the handle is of another kind, so a wrong handle cannot be filled by mistake.
  CvbIdRecordHandle handle = cvbCreateIdRecord();
  auto& record = *dynamic_cast<cvb::IdRecordStruct&>(*cvb::findHandle(handle)).idRecordPtrM;
  record.setIdRecordKey(wtidy::IdRecordKey(personA, transactionA));
  std::unique_ptr<wtidy::TemplateBlockImp> plain(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
  // The code goes in twice, as the probe part and as the gallery part, so that one record can be
  // enrolled, searched with, or used as a verification reference.
  plain->setData(codeA.data(), codeSizeC, codeA.data(), codeSizeC, false);
  // The decorator works on the plain block through a raw pointer, so the plain block must live
  // until the transformed one has been made. The transformed block is a separate object, and
  // release() below gives it up to the record.
  std::unique_ptr<wtidy::TemplateBlockImp> stored(wtidy::TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode());
  record.addTemplateBlock(stored.release(), wtidy::iris, wtidy::irisLeft, KQuint128(0, transactionA));
  const std::string sid = "sid-" + std::to_string(personA);
  // EXPECT rather than ASSERT, because a fatal assertion can return only from a void function and
  // this one returns the handle. The length excludes the terminating zero: person 7 gives "sid-7"
  // and 5.
  EXPECT_TRUE(cvbIdRecordSetSID(handle, sid.c_str(), int(sid.size())));
  return handle;
}

// A framework configuration with one iris storage and pipeline "iris" (one
// worker, so that a scan of n records sleeps about n / 20 ms).
class MatcherSetup {
 public:
  // The default capacity has to cover the largest gallery a test enrols, which is 4000 records.
  // Both XML files are written before the configuration is built, since its settings name them by
  // path.
  explicit MatcherSetup(unsigned capacityA = 5000) {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(xml, gallerytest::leftEyePipelineXml(1));
    platform::testsupport::writeFile(storage, "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" +
                                                  std::to_string(capacityA) +
                                                  "\" folder=\"g\"><memory modality=\"iris\" instance=\"irisLeft\" "
                                                  "algorithm=\"cldIrisHalvekSdk\"/></storage></storages>");
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, sidSizeC, -1,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=1048576\n");
  }
  // Folder of the fixture's own matcher. Tests that create further matchers choose other names
  // under the same temporary directory, so that no two matchers share a gallery folder.
  std::string folder() const { return files.path("gallery"); }

  // Declared before the configuration and therefore destroyed after it, so the directory with the
  // XML files outlives the object that was configured from them.
  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

// Persons 0..n-1 with transaction 1000 + person and attributes
// {person % 3, person}; mates of the probes are near copies.
class TemplateMatcherTest : public ::testing::Test {
 protected:
  // The device is installed first so that errors from the calls below are recorded too. If an
  // ASSERT fails here, GoogleTest skips the test body but still runs TearDown, which then finds
  // the result list still null.
  void SetUp() override {
    kqntc::error.setDevice(&errors);
    matcher = cvbCreateTemplateMatcher();
    ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "irisGallery", setup.folder().c_str(), 0)) << matcherLastError(matcher).second;
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, "iris")) << matcherLastError(matcher).second;
    results = cvbCreateResultList();
  }
  // The device is taken out last, so the destroy calls can still report to it, and before the
  // fixture's members go, so the global error object is not left pointing at a dead device.
  void TearDown() override {
    cvbDestroyResultList(&results);
    cvbDestroyTemplateMatcher(&matcher);
    kqntc::error.setDevice(nullptr);
  }

  // Fills the gallery and codes in step, so codes[person] is the enrolled code of that person.
  // Call it once per test: a second call would append codes while the person numbers start at 0
  // again. The fixed seed gives each run the same gallery. A failed ASSERT leaves this function
  // but not the test that called it.
  void enrol(unsigned countA) {
    std::mt19937_64 random(20261217);
    const Bytes base = gallerytest::randomIrisCode(random);
    for (unsigned person = 0; person < countA; ++person) {
      // All codes descend from one base, with 200 to 399 flips: person 7 gets 207, person 199 gets
      // 399 and person 200 starts again at 200.
      codes.push_back(flipValidBits(base, random, 200 + int(person % 200)));
      CvbIdRecordHandle record = irisRecord(person, 1000 + person, codes.back());
      // The array has as many entries as the gallery's query language size, which a test below
      // checks to be 10; unnamed entries are zero. Person 13 gets {1, 13, 0, ...}.
      std::array<uint32_t, 10> attributes{person % 3, person};
      ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, attributes.data())) << matcherLastError(matcher).second;
      // The record can go as soon as it is added: the later lookups of SIDs and attributes are
      // answered from the gallery.
      cvbDestroyIdRecord(&record);
    }
  }
  // Seeds its own generator with the person, so repeated calls give the same probe bit for bit,
  // which the comparison between slots relies on. Forty flips keep it much nearer to its mate than
  // the 200 or more that separate an enrolled code from the base. The person must already be
  // enrolled, as the index is not checked.
  CvbIdRecordHandle probeOf(unsigned personA) {
    std::mt19937_64 random(personA);
    // The ids lie far outside the enrolled range, so the probe's own number can never pass for a
    // candidate.
    return irisRecord(900000 + personA, 990000 + personA, flipValidBits(codes[personA], random, 40));
  }
  // Returns the persons in the order of the list, so element 0 is the best candidate. The list is
  // read and left as it is.
  std::vector<uint64_t> candidates(CvbResultListHandle listA) {
    int count = 0;
    EXPECT_TRUE(cvbResultListNumberResults(listA, &count));
    std::vector<uint64_t> persons;
    for (int i = 0; i < count; ++i) {
      uint64_t person = 0, transaction = 0;
      EXPECT_TRUE(cvbResultListGetIds(listA, unsigned(i), &person, &transaction));
      persons.push_back(person);
    }
    return persons;
  }
  // Searches with a fresh probe of the person and returns what landed in the shared result list. A
  // null descriptor means an unrestricted search. The probe is destroyed before the list is read,
  // so the candidates do not depend on it.
  std::vector<uint64_t> identify(unsigned personA, CvbProbeDescriptorHandle descriptorA, unsigned slotA = 0) {
    CvbIdRecordHandle probe = probeOf(personA);
    EXPECT_TRUE(cvbTemplateMatcherIdentify(matcher, probe, descriptorA, results, slotA)) << matcherLastError(matcher).second;
    cvbDestroyIdRecord(&probe);
    return candidates(results);
  }

  // The device is declared first and so destroyed last, after the configuration in setup.
  RecordingDevice errors;
  MatcherSetup setup;
  CvbTemplateMatcherHandle matcher = nullptr;
  CvbResultListHandle results = nullptr;
  std::vector<Bytes> codes;
};

// Transactions are 1000 + person, so 30 persons end at 1029, and each expected number below can be
// worked out from the person it belongs to.
TEST_F(TemplateMatcherTest, EnrolsIdentifiesAndLooksRecordsUp) {
  enrol(30);
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, 30u);
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfPersons(matcher, &count));
  EXPECT_EQ(count, 30u);
  uint64_t transaction = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetMaxTransactionID(matcher, &transaction));
  EXPECT_EQ(transaction, 1029u);

  const auto found = identify(7, nullptr);
  // Thirty records are enrolled but five come back, so the list is a shortened ranking; the mate
  // has to lead it.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0], 7u);

  // Query: attribute 2 (the person) equal to 12.
  const uint32_t query[] = {3, 2, 1, 12, 0};
  ASSERT_TRUE(cvbTemplateMatcherGetTransactionID(matcher, query, nullptr, &transaction));
  EXPECT_EQ(transaction, 1012u);
  const uint32_t none[] = {3, 2, 1, 500, 0};
  // A value that no record has. It must survive the failed lookup, which shows that the output is
  // written on success only. Finding nothing is not an error here: the call returns false with
  // code 0, so a caller tells the two apart by the code.
  transaction = 77;
  EXPECT_FALSE(cvbTemplateMatcherGetTransactionID(matcher, none, nullptr, &transaction));
  EXPECT_EQ(matcherLastError(matcher).first, 0);
  EXPECT_EQ(transaction, 77u);

  // The length counts the characters without a terminating zero, although the gallery keeps SIDs
  // in a wider field.
  ASSERT_TRUE(cvbTemplateMatcherGetTransactionIDFromSID(matcher, "sid-4", 5, &transaction));
  EXPECT_EQ(transaction, 1004u);
  EXPECT_FALSE(cvbTemplateMatcherGetTransactionIDFromSID(matcher, "sid-x", 5, &transaction));
  EXPECT_EQ(matcherLastError(matcher).first, 0);
  // Only the lower bound is checked, since the test does not rely on the order in which the
  // gallery keeps its records. Index 30 is one past the last of 30 records and counts as not
  // found, again with code 0.
  ASSERT_TRUE(cvbTemplateMatcherGetTransactionIDByIndex(matcher, 0, &transaction));
  EXPECT_GE(transaction, 1000u);
  EXPECT_FALSE(cvbTemplateMatcherGetTransactionIDByIndex(matcher, 30, &transaction));
  EXPECT_EQ(matcherLastError(matcher).first, 0);

  unsigned attributeCount = 0;
  const uint32_t* attributes = nullptr;
  ASSERT_TRUE(cvbTemplateMatcherGetQueryLanguageAttributes(matcher, 1013, &attributes, &attributeCount));
  ASSERT_TRUE(cvbTemplateMatcherGetQueryLanguageSize(matcher, &count));
  EXPECT_EQ(attributeCount, count);
  EXPECT_EQ(count, 10u);
  // In the returned array the attribute number is the index, so the two values enrolled at
  // positions 0 and 1 are read at 1 and 2. For person 13 they are 13 % 3 = 1 and 13.
  EXPECT_EQ(attributes[1], 13u % 3);
  EXPECT_EQ(attributes[2], 13u);
  // Unlike the lookups above, asking for the attributes of a missing transaction is an error with
  // its own code. The rfind from position 0 tests for a prefix, so the message may go on after it.
  EXPECT_FALSE(cvbTemplateMatcherGetQueryLanguageAttributes(matcher, 5, &attributes, &attributeCount));
  EXPECT_EQ(matcherLastError(matcher).first, 401);
  EXPECT_EQ(matcherLastError(matcher).second.rfind("IdRecord with transactionId : 5 does not exist in the gallery.", 0), 0u);
}

// Each probe slot finds the same candidates whichever slot identified before.
TEST_F(TemplateMatcherTest, EverySlotFindsTheSameCandidatesAfterAnother) {
  enrol(30);
  const auto first = identify(7, nullptr, 0);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], 7u);
  // The order returns to slots 0, 1 and 3 after others have run, so anything one search left
  // behind in a slot would show. Whole lists are compared, order included.
  for (unsigned slot : {1u, 2u, 3u, 0u, 3u, 1u}) EXPECT_EQ(identify(7, nullptr, slot), first) << slot;
}

TEST_F(TemplateMatcherTest, SidCopyTakesTheBufferCapacityAndRefusesAShortBuffer) {
  enrol(3);
  int sidSize = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetSIDSize(matcher, &sidSize));
  EXPECT_EQ(sidSize, sidSizeC);
  std::array<char, sidSizeC + 4> buffer;
  buffer.fill('#');
  // The size goes in as the buffer's capacity, 20, and comes back as the number of bytes written,
  // 16. The four '#' behind them prove that the copy stops at the SID width and does not fill the
  // buffer.
  int size = sidSizeC + 4;
  ASSERT_TRUE(cvbTemplateMatcherGetSIDFromTransactionID(matcher, 1002, buffer.data(), &size))
      << matcherLastError(matcher).second;
  EXPECT_EQ(size, sidSizeC);
  // Reading as a C string stops at the first zero byte, so this also shows that the five
  // characters are followed by a zero within the field.
  EXPECT_EQ(std::string(buffer.data()), "sid-2");
  EXPECT_EQ(std::string(buffer.data() + sidSizeC, 4), "####");

  buffer.fill('#');
  // One byte too few. The call must fail before it writes anything: neither the size nor a single
  // '#' may change, and the SID is not cut to fit.
  size = sidSizeC - 1;
  EXPECT_FALSE(cvbTemplateMatcherGetSIDFromTransactionID(matcher, 1002, buffer.data(), &size));
  EXPECT_EQ(matcherLastError(matcher).first, 1);
  EXPECT_EQ(size, sidSizeC - 1);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), '#'));
}

TEST_F(TemplateMatcherTest, ProbeDescriptorListsAndQueriesRestrictTheSearch) {
  enrol(30);
  CvbProbeDescriptorHandle descriptor = cvbCreateProbeDescriptor();
  const uint64_t excluded[] = {7};
  // The same setter serves both kinds of list: with 1 the persons are left out of the search, with
  // 0 further down they are the only ones searched.
  ASSERT_TRUE(cvbProbeDescriptorSetPersonList(descriptor, 1, excluded, 1));
  auto found = identify(7, descriptor);
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(std::count(found.begin(), found.end(), 7u), 0);

  const uint64_t included[] = {3, 7, 11};
  // Set on the same descriptor, this list must replace the exclusion; if person 7 were still
  // excluded, it could not come first below.
  ASSERT_TRUE(cvbProbeDescriptorSetPersonList(descriptor, 0, included, 3));
  found = identify(7, descriptor);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], 7u);
  for (uint64_t person : found) EXPECT_TRUE(person == 3 || person == 7 || person == 11) << person;
  cvbDestroyProbeDescriptor(&descriptor);

  // Attribute 1 (person % 3) equal to 1: persons 1, 4, 7, ...
  descriptor = cvbCreateProbeDescriptor();
  // The second number selects the attribute and the fourth the wanted value, as a comparison with
  // the query for person 12 shows. Person 7 passes because 7 % 3 = 1, so the mate stays within the
  // restricted search.
  const uint32_t query[] = {3, 1, 1, 1, 0};
  ASSERT_TRUE(cvbProbeDescriptorSetQueryLanguage(descriptor, query));
  found = identify(7, descriptor);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], 7u);
  for (uint64_t person : found) EXPECT_EQ(person % 3, 1u) << person;
  cvbDestroyProbeDescriptor(&descriptor);
}

// Each case makes one call that must fail and then reads the matcher's last error straight away,
// before the next call can replace it.
TEST_F(TemplateMatcherTest, IdentificationRefusals) {
  enrol(5);
  CvbIdRecordHandle empty = cvbCreateIdRecord();
  CvbIdRecordHandle probe = probeOf(2);
  struct Case {
    const char* name;
    std::function<bool()> call;
    int code;
    std::string text;
  };
  // The gap at index 1 is deliberate: the message for the null bundle list must name exactly that
  // index.
  CvbResultListHandle lists[3] = {cvbCreateResultList(), nullptr, cvbCreateResultList()};
  CvbIdRecordHandle probes[3] = {probe, probe, probe};
  const std::vector<Case> cases = {
      {"empty probe", [&] { return cvbTemplateMatcherIdentify(matcher, empty, nullptr, results, 0); }, 1,
       "IdRecord contains no templates"},
      {"slot out of range", [&] { return cvbTemplateMatcherIdentify(matcher, probe, nullptr, results, 9); }, 3,
       "Parameter out of range: probe slot 9 is not below maxNumberOfParallelProbes (4"},
      {"null bundle list", [&] { return cvbTemplateMatcherIdentifyProbeBundle(matcher, 3, probes, nullptr, lists); },
       1, "Input pointer is NULL, resultList bundle : 1"},
      {"null pipeline name", [&] { return cvbTemplateMatcherAddMatchingPipeline(matcher, nullptr); }, 1, ""},
      {"missing record", [&] { return cvbTemplateMatcherDeleteIdRecord(matcher, 4711); }, 401,
       "IdRecord with transactionId : 4711 does not exist in the gallery."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.name;
    const auto [code, text] = matcherLastError(matcher);
    EXPECT_EQ(code, c.code) << c.name;
    if (c.code != 401 || !c.text.empty()) {
      // Compares as many characters as the expected text has, so a message may continue after it,
      // and an empty expectation leaves just the code to be checked.
      EXPECT_EQ(text.substr(0, c.text.size()), c.text) << c.name << ": " << text;
    }
  }
  // A list before the failing index is cleared; nothing was identified.
  EXPECT_TRUE(candidates(lists[0]).empty());

  // Here the second probe is the bad one. The message is that of a single identification with the
  // failing index, 1, added to it.
  CvbIdRecordHandle bundle[2] = {probe, empty};
  CvbResultListHandle bundleLists[2] = {lists[0], lists[2]};
  EXPECT_FALSE(cvbTemplateMatcherIdentifyProbeBundle(matcher, 2, bundle, nullptr, bundleLists));
  EXPECT_EQ(matcherLastError(matcher), std::make_pair(1, std::string("IdRecord contains no templates.\nIndex : 1.\n")));

  // Initialised but without a pipeline, this matcher has a gallery and nothing to search it with,
  // which is reported as a call made too early and not as an empty result.
  CvbTemplateMatcherHandle bare = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherInit(bare, "irisGallery", setup.files.path("bare").c_str(), 0));
  EXPECT_FALSE(cvbTemplateMatcherIdentify(bare, probe, nullptr, results, 0));
  EXPECT_EQ(matcherLastError(bare),
            std::make_pair(200, std::string("Cannot perform identification (no pipeline was added): call "
                                            "cvbTemplateMatcherAddMatchingPipeline first.")));
  cvbDestroyTemplateMatcher(&bare);

  // The list at index 1 was never created, so there are two to destroy.
  cvbDestroyResultList(&lists[0]);
  cvbDestroyResultList(&lists[2]);
  cvbDestroyIdRecord(&probe);
  cvbDestroyIdRecord(&empty);
}

TEST_F(TemplateMatcherTest, BundleFillsEachListFromItsProbe) {
  enrol(20);
  CvbIdRecordHandle probes[2] = {probeOf(3), probeOf(16)};
  CvbResultListHandle lists[2] = {cvbCreateResultList(), cvbCreateResultList()};
  ASSERT_TRUE(cvbTemplateMatcherIdentifyProbeBundle(matcher, 2, probes, nullptr, lists)) << matcherLastError(matcher).second;
  // at(0) throws on an empty list, which fails the test instead of reading outside the vector. The
  // mates 3 and 16 differ, so swapped or shared lists would be noticed.
  EXPECT_EQ(candidates(lists[0]).at(0), 3u);
  EXPECT_EQ(candidates(lists[1]).at(0), 16u);
  for (int i = 0; i < 2; ++i) {
    cvbDestroyIdRecord(&probes[i]);
    cvbDestroyResultList(&lists[i]);
  }
}

TEST_F(TemplateMatcherTest, DeletesByIdQueryAndAllAndRecoveryNeedsACache) {
  enrol(12);
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecord(matcher, 1005)) << matcherLastError(matcher).second;
  const uint32_t query[] = {3, 1, 1, 2, 0};  // persons 2, 5, 8, 11 (5 already gone)
  // Starts at a value that cannot be a correct count, so an output that was never written is
  // noticed. The deletion by query finds 2, 8 and 11, and 12 - 1 - 3 leaves 8 records.
  uint64_t deleted = 99;
  ASSERT_TRUE(cvbTemplateMatcherDeleteIdRecordByQueryLanguage(matcher, query, &deleted)) << matcherLastError(matcher).second;
  EXPECT_EQ(deleted, 3u);
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, 8u);
  // Person 4 has 4 % 3 = 1 and survives both deletions, so the search must still work on the
  // gallery with gaps in it.
  const auto found = identify(4, nullptr);
  EXPECT_EQ(found.at(0), 4u);
  for (uint64_t person : found) EXPECT_TRUE(person != 5 && person % 3 != 2) << person;

  ASSERT_TRUE(cvbTemplateMatcherDeleteAllIdRecords(matcher));
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, 0u);

  // A fresh folder has nothing to recover.
  CvbTemplateMatcherHandle fresh = cvbCreateTemplateMatcher();
  // The last argument, 0 in the other calls, asks for recovery here. Without a cache the
  // initialisation fails and does not quietly start with an empty gallery.
  EXPECT_FALSE(cvbTemplateMatcherInit(fresh, "irisGallery", setup.files.path("empty").c_str(), 1));
  EXPECT_EQ(matcherLastError(fresh).first, 515);
  EXPECT_NE(matcherLastError(fresh).second.find("Failed to recover gallery, no cache found."), std::string::npos)
      << matcherLastError(fresh).second;
  cvbDestroyTemplateMatcher(&fresh);
}

TEST_F(TemplateMatcherTest, ConfigurationIsACopyForTheCaller) {
  CvbTemplateMatcherConfigurationHandle config = nullptr;
  // The caller owns the handle it gets and must destroy it, as the last line does.
  ASSERT_TRUE(cvbTemplateMatcherGetConfiguration(matcher, &config));
  unsigned passes = 0;
  ASSERT_TRUE(cvbTemplateMatcherConfigurationGetNumberOfPasses(config, &passes));
  EXPECT_EQ(passes, 1u);
  EXPECT_TRUE(cvbDestroyCvbTemplateMatcherConfigurationHandle(&config));
}

TEST_F(TemplateMatcherTest, DumpsReplaceTheirFileAndReportUnwritableOnes) {
  enrol(3);
  using Dump = bool (*)(CvbTemplateMatcherHandle, const char*);
  const std::pair<const char*, Dump> dumps[] = {{"text", cvbTemplateMatcherDumpToFile},
                                                {"binary", cvbTemplateMatcherDumpBinaryToFile},
                                                {"short binary", cvbTemplateMatcherDumpShortBinaryToFile}};
  const std::string missing = setup.files.path("no/such/folder/dump");
  for (const auto& [name, dump] : dumps) {
    const std::string file = setup.files.path(std::string(name) + ".dump");
    // The file is made far larger than a dump of three records, so a size below 100000 afterwards
    // shows that the old content was replaced and neither appended to nor partly overwritten.
    platform::testsupport::writeFile(file, std::string(100000, 'x'));
    EXPECT_TRUE(dump(matcher, file.c_str())) << name << ": " << matcherLastError(matcher).second;
    EXPECT_LT(std::filesystem::file_size(file), 100000u) << name;
    EXPECT_FALSE(dump(matcher, missing.c_str())) << name;
    // All three kinds of dump report the same function name in this message, so one expected text
    // fits them.
    EXPECT_EQ(matcherLastError(matcher),
              std::make_pair(400, "cvbTemplateMatcherDumpToFile: Cannot write to file (" + missing + ")."))
        << name;
  }
  EXPECT_TRUE(cvbTemplateMatcherValidateIdRecord(matcher));
  EXPECT_TRUE(cvbTemplateMatcherSetFreqImageFilename(matcher, nullptr));
  EXPECT_TRUE(cvbTemplateMatcherSetPerflogFilename(matcher, setup.files.path("perf").c_str()));
  EXPECT_TRUE(cvbTemplateMatcherSetMaxThreadsPerProbe(matcher, 2));
  // The smallest int is written as a subtraction because 2147483648 does not fit an int: negating
  // that literal would give a wider type than the -1 beside it, and the list needs one type.
  for (const int negative : {-1, -2147483647 - 1}) {
    EXPECT_FALSE(cvbTemplateMatcherSetMaxThreadsPerProbe(matcher, negative)) << negative;
    EXPECT_EQ(matcherLastError(matcher).first, 1) << negative;
  }
  EXPECT_TRUE(cvbTemplateMatcherSetMaxThreadsPerProbe(matcher, 0)) << "no limit";
  CvbTemplateMatcherHandle bare = cvbCreateTemplateMatcher();
  EXPECT_FALSE(cvbTemplateMatcherSetMaxThreadsPerProbe(bare, 2)) << "no pipeline";
  // Without a pipeline the setter returns false but leaves code 0, unlike a negative number, which
  // gives code 1.
  EXPECT_EQ(matcherLastError(bare).first, 0);
  cvbDestroyTemplateMatcher(&bare);
}

TEST_F(TemplateMatcherTest, MisusedHandlesAreRefused) {
  unsigned count = 0;
  EXPECT_FALSE(cvbTemplateMatcherGetNumberOfIdRecords(nullptr, &count)) << "null";
  CvbTemplateMatcherHandle gone = cvbCreateTemplateMatcher();
  // Destroying goes through the address of the variable and may change it, so the old value is
  // kept here to be used as a handle that no longer exists.
  CvbTemplateMatcherHandle stale = gone;
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&gone));
  EXPECT_FALSE(cvbTemplateMatcherGetNumberOfIdRecords(stale, &count)) << "destroyed";
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_FALSE(cvbTemplateMatcherGetNumberOfIdRecords(reinterpret_cast<CvbTemplateMatcherHandle>(blob), &count))
      << "wrong kind";
  CvbTemplateMatcherHandle blobVariable = reinterpret_cast<CvbTemplateMatcherHandle>(blob);
  // The refused destroy must leave the blob alive, as it is destroyed properly by its own function
  // just after.
  EXPECT_FALSE(cvbDestroyTemplateMatcher(&blobVariable)) << "wrong kind";
  cvbDestroyBlob(&blob);

  // A reference copy reads but does not change the gallery.
  auto& handle = dynamic_cast<cvb::TemplateMatcherStruct&>(*cvb::findHandle(matcher));
  handle.referenceCopyM = true;
  EXPECT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  const std::pair<const char*, std::function<bool()>> changes[] = {
      {"pipeline", [&] { return cvbTemplateMatcherAddMatchingPipeline(matcher, "iris"); }},
      {"delete all", [&] { return cvbTemplateMatcherDeleteAllIdRecords(matcher); }},
      {"init", [&] { return cvbTemplateMatcherInit(matcher, "irisGallery", nullptr, 0); }},
  };
  for (const auto& [name, change] : changes) {
    EXPECT_FALSE(change()) << name;
    EXPECT_EQ(matcherLastError(matcher).first, 5) << name;
  }
  // Put back so that TearDown destroys an ordinary matcher. The in-use flag must be clear again as
  // well: a refused call that left it set would block each later call.
  handle.referenceCopyM = false;
  EXPECT_FALSE(handle.inUseM.load());
}

// A second caller on a busy matcher gets false and the in-use line, a busy
// matcher refuses destroy, and the running identification completes.
TEST_F(TemplateMatcherTest, SecondCallerOnABusyMatcherIsRefused) {
  // The length of the scan carries the test: the loop below has to see the in-use flag set, and
  // both refused calls must fall within the time the search takes.
  enrol(4000);  // one worker scanning 4000 records sleeps about 200 ms
  auto& handle = dynamic_cast<cvb::TemplateMatcherStruct&>(*cvb::findHandle(matcher));
  CvbIdRecordHandle probe = probeOf(1234);
  std::atomic<bool> identified{false};
  std::thread first([&] { identified = cvbTemplateMatcherIdentify(matcher, probe, nullptr, results, 0); });
  while (!handle.inUseM.load()) std::this_thread::yield();
  unsigned count = 0;
  EXPECT_FALSE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  // A copy of the handle, so that the check after the refused destroy can tell whether the
  // variable was touched, while the fixture keeps its own.
  CvbTemplateMatcherHandle variable = matcher;
  EXPECT_FALSE(cvbDestroyTemplateMatcher(&variable));
  EXPECT_EQ(variable, matcher);
  // The result list and the flag belong to the running call until the thread has ended, so they
  // are read after the join.
  first.join();
  EXPECT_TRUE(identified.load()) << matcherLastError(matcher).second;
  EXPECT_EQ(candidates(results).at(0), 1234u);
  // One line for the refused count and one for the refused destroy. They are looked for on the
  // error device, which records messages from either thread.
  const auto lines = errors.snapshot();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& lineA) {
                            return lineA.find("Error: same object used in different threads (Error Code : 16).") !=
                                   std::string::npos;
                          }),
            2)
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(handle.inUseM.load());
  cvbDestroyIdRecord(&probe);
}

}  // namespace

namespace {

// The verifier compares one probe with one reference through the pipeline.
TEST_F(TemplateMatcherTest, VerifierScoresTheMateAboveANonMateAndKeepsOneResult) {
  enrol(12);  // fills codes; the verifier keeps no gallery of its own
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbIdRecordHandle probe = probeOf(3);
  CvbIdRecordHandle mate = irisRecord(3, 1003, codes[3]);
  CvbIdRecordHandle other = irisRecord(10, 1010, codes[10]);

  // Before initialisation the verifier refuses with code 200, the code a matcher gives when it has
  // no pipeline.
  EXPECT_FALSE(cvbVerifierVerify(verifier, probe, mate, results));
  EXPECT_EQ(matcherLastError(verifier),
            std::make_pair(200, std::string("The verifier is not initialised: cvbVerifierInit has not been called.")));
  EXPECT_FALSE(cvbVerifierInit(verifier, nullptr));
  EXPECT_EQ(matcherLastError(verifier).first, 1);
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris")) << matcherLastError(verifier).second;

  float scores[2] = {0, 0};
  CvbIdRecordHandle references[2] = {mate, other};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cvbVerifierVerify(verifier, probe, references[i], results)) << matcherLastError(verifier).second;
    int count = 0;
    ASSERT_TRUE(cvbResultListNumberResults(results, &count));
    // The same list is used in both rounds, so a count of 1 the second time shows that a
    // verification replaces the earlier result.
    EXPECT_EQ(count, 1);
    uint64_t person = 0, transaction = 0;
    ASSERT_TRUE(cvbResultListGetIds(results, 0, &person, &transaction));
    EXPECT_EQ(person, i == 0 ? 3u : 10u);
    ASSERT_TRUE(cvbResultListGetScore(results, 0, 0, &scores[i]));
  }
  // The probe lies 40 flips from codes[3], while codes[10] went its own way from the base with
  // 210, so the mate must score strictly higher.
  EXPECT_GT(scores[0], scores[1]);

  CvbTemplateMatcherConfigurationHandle config = nullptr;
  ASSERT_TRUE(cvbVerifierGetConfiguration(verifier, &config));
  unsigned passes = 0;
  EXPECT_TRUE(cvbTemplateMatcherConfigurationGetNumberOfPasses(config, &passes));
  EXPECT_EQ(passes, 1u);
  cvbDestroyCvbTemplateMatcherConfigurationHandle(&config);
  for (CvbIdRecordHandle* record : {&probe, &mate, &other}) cvbDestroyIdRecord(record);
  EXPECT_TRUE(cvbDestroyVerifier(&verifier));
}

}  // namespace

namespace {

// A C record whose left-iris block comes in raw: a 512-byte gallery code
// (type 1), given both parts by the conversion, or the code twice as a
// 1024-byte probe (type 2).
CvbIdRecordHandle rawIrisRecord(KQuint64 personA, const Bytes& codeA, int typeA) {
  CvbIdRecordHandle handle = cvbCreateIdRecord();
  EXPECT_TRUE(cvbIdRecordSetPersonId(handle, personA));
  EXPECT_TRUE(cvbIdRecordSetTransactionId(handle, 1000 + personA));
  Bytes bytes = codeA;
  // Inserts from the parameter and not from the copy itself, because a vector must not be given
  // its own elements as the range to insert.
  if (typeA == 2) bytes.insert(bytes.end(), codeA.begin(), codeA.end());
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_TRUE(cvbBlobLoadFromMemory(blob, bytes.data(), int(bytes.size())));
  EXPECT_TRUE(cvbIdRecordAddRawTemplateBlock(handle, 3, 200, 1, 200, typeA, blob)) << matcherLastError(handle).second;
  if (typeA == 1) {
    EXPECT_TRUE(cvbIdRecordConvertToGalleryAndProbe(handle)) << matcherLastError(handle).second;
  }
  // The blob is released before the record is used, so the record must not depend on the blob's
  // memory.
  cvbDestroyBlob(&blob);
  return handle;
}

// Raw gallery codes are reordered for the matcher as 512-byte codes; the
// 1024-byte probe part that the conversion gives must be reordered alike,
// or no raw record ever matches.
TEST_F(TemplateMatcherTest, RawBlockRecordsFindTheirMateFirst) {
  std::mt19937_64 random(7);
  const Bytes base = gallerytest::randomIrisCode(random);
  for (unsigned person = 0; person < 20; ++person) {
    codes.push_back(flipValidBits(base, random, 200 + int(person)));
    CvbIdRecordHandle record = rawIrisRecord(person, codes.back(), 1);
    // Enrolling without attributes is allowed; the null pointer stands for none given.
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << matcherLastError(matcher).second;
    cvbDestroyIdRecord(&record);
  }
  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris")) << matcherLastError(verifier).second;
  for (const int type : {1, 2}) {
    CvbIdRecordHandle probe = rawIrisRecord(7, codes[7], type);
    ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, probe, nullptr, results, 0)) << matcherLastError(matcher).second;
    const auto found = candidates(results);
    ASSERT_FALSE(found.empty()) << "probe type " << type;
    EXPECT_EQ(found[0], 7u) << "probe type " << type;
    float score = 0;
    ASSERT_TRUE(cvbResultListGetScore(results, 0, 0, &score));
    // The probe is the enrolled code without any flips, so the score must be the full 1.0. A probe
    // reordered differently from the gallery code would fall short of it, and both probe types
    // have to reach it.
    EXPECT_FLOAT_EQ(score, 1.0f) << "probe type " << type;

    CvbIdRecordHandle mate = rawIrisRecord(7, codes[7], 1);
    ASSERT_TRUE(cvbVerifierVerify(verifier, probe, mate, results)) << matcherLastError(verifier).second;
    ASSERT_TRUE(cvbResultListGetScore(results, 0, 0, &score));
    EXPECT_FLOAT_EQ(score, 1.0f) << "verification, probe type " << type;
    cvbDestroyIdRecord(&mate);
    cvbDestroyIdRecord(&probe);
  }
  cvbDestroyVerifier(&verifier);

  // One bundle mixes a converted 512-byte code with a 1024-byte probe, so the two forms must be
  // handled probe by probe.
  CvbIdRecordHandle bundle[2] = {rawIrisRecord(3, codes[3], 1), rawIrisRecord(12, codes[12], 2)};
  CvbResultListHandle lists[2] = {cvbCreateResultList(), cvbCreateResultList()};
  ASSERT_TRUE(cvbTemplateMatcherIdentifyProbeBundle(matcher, 2, bundle, nullptr, lists)) << matcherLastError(matcher).second;
  EXPECT_EQ(candidates(lists[0]).at(0), 3u);
  EXPECT_EQ(candidates(lists[1]).at(0), 12u);
  for (int i = 0; i < 2; ++i) {
    cvbDestroyIdRecord(&bundle[i]);
    cvbDestroyResultList(&lists[i]);
  }
}

}  // namespace

namespace {

// One candidate as the C interface reports it.
struct Candidate {
  uint64_t person = 0;
  uint64_t transaction = 0;
  float score = 0;
  // Compares the scores exactly, without a tolerance, so two runs count as equal only if they
  // computed the same values.
  bool operator==(const Candidate&) const = default;
};

// A matcher of its own over folder folderA: 150 records whose persons and
// codes depend on galleryA, then the candidates of five probes.
std::vector<std::vector<Candidate>> runOwnGallery(const std::string& folderA, unsigned galleryA) {
  // One row per probe. Failures come back as extra rows with a negative score, -1 for the setup
  // and -2 for an enrolment, so a run with any failure has more than the five rows the caller asks
  // for.
  std::vector<std::vector<Candidate>> found;
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  CvbResultListHandle list = cvbCreateResultList();
  if (!cvbTemplateMatcherInit(matcher, "irisGallery", folderA.c_str(), 0) ||
      !cvbTemplateMatcherAddMatchingPipeline(matcher, "iris")) {
    found.push_back({{0, 0, -1}});  // reported by the caller's comparison
  }
  // The seed depends on the gallery number alone, so running a gallery alone and again among
  // others builds the same codes and probes.
  std::mt19937_64 random(1000 + galleryA);
  const Bytes base = gallerytest::randomIrisCode(random);
  std::vector<Bytes> codes;
  // Each gallery has its own block of numbers: gallery 2 holds persons 300000 to 300149 with
  // transactions 350000 to 350149. Dividing a person by 100000 therefore gives the gallery number
  // plus one.
  const KQuint64 firstPerson = 100000 * (galleryA + 1);
  for (unsigned i = 0; i < 150; ++i) {
    codes.push_back(flipValidBits(base, random, 150 + int(i)));
    CvbIdRecordHandle record = irisRecord(firstPerson + i, firstPerson + 50000 + i, codes.back());
    std::array<uint32_t, 10> attributes{i % 2, galleryA};
    if (!cvbTemplateMatcherAdd(matcher, record, attributes.data())) found.push_back({{i, 0, -2}});
    cvbDestroyIdRecord(&record);
  }
  // Takes records 0, 30, 60, 90 and 120. A failed identification still adds a row, an empty one,
  // so the row number stays that of the probe.
  for (unsigned i = 0; i < 150; i += 30) {
    CvbIdRecordHandle probe = irisRecord(1, 1, flipValidBits(codes[i], random, 30));
    std::vector<Candidate> candidates;
    if (cvbTemplateMatcherIdentify(matcher, probe, nullptr, list, 0)) {
      int count = 0;
      cvbResultListNumberResults(list, &count);
      for (int k = 0; k < count; ++k) {
        Candidate c;
        cvbResultListGetIds(list, unsigned(k), &c.person, &c.transaction);
        cvbResultListGetScore(list, unsigned(k), 0, &c.score);
        candidates.push_back(c);
      }
    }
    found.push_back(candidates);
    cvbDestroyIdRecord(&probe);
  }
  cvbDestroyResultList(&list);
  cvbDestroyTemplateMatcher(&matcher);
  return found;
}

// Eight matchers on eight threads keep their galleries apart: each thread's
// candidates equal those of the same gallery run alone.
TEST_F(TemplateMatcherTest, MatchersOnSeparateThreadsStayIndependent) {
  constexpr unsigned galleriesC = 8;
  std::vector<std::vector<std::vector<Candidate>>> alone(galleriesC), together(galleriesC);
  for (unsigned g = 0; g < galleriesC; ++g) {
    // The runs alone come first, one after the other, and use folders of their own, so the later
    // runs cannot pick up anything they stored.
    alone[g] = runOwnGallery(setup.files.path("alone" + std::to_string(g)), g);
  }
  std::vector<std::thread> threads;
  for (unsigned g = 0; g < galleriesC; ++g) {
    // The number g is captured by value because the loop changes it while the threads run. Each
    // thread writes to its own element of a vector already at full size, so the results need no
    // lock.
    threads.emplace_back([&, g] { together[g] = runOwnGallery(setup.files.path("together" + std::to_string(g)), g); });
  }
  for (std::thread& thread : threads) thread.join();
  for (unsigned g = 0; g < galleriesC; ++g) {
    ASSERT_EQ(alone[g].size(), 5u) << "gallery " << g;
    const KQuint64 firstPerson = 100000 * (g + 1);
    for (unsigned p = 0; p < 5; ++p) {
      ASSERT_FALSE(alone[g][p].empty()) << "gallery " << g << " probe " << p;
      // Probe p was made from record 30 * p: in gallery 2, probe 3 must find person 300090 first.
      EXPECT_EQ(alone[g][p][0].person, firstPerson + 30 * p) << "gallery " << g << " probe " << p;
      for (const Candidate& c : alone[g][p]) EXPECT_EQ(c.person / 100000, g + 1) << "gallery " << g;
    }
    EXPECT_EQ(together[g], alone[g]) << "gallery " << g;
  }
}

}  // namespace

namespace {

// An iris block of the older layout (read from a version-3 stream) hands out
// its raw parts converted to the current layout, of the same length; the
// block itself keeps its bytes. Here because the conversion reads the iris
// settings of this binary's configuration.
TEST_F(TemplateMatcherTest, OlderLayoutIrisBlocksComeOutConverted) {
  std::mt19937_64 random(3);
  const Bytes gallery = gallerytest::randomIrisCode(random);
  Bytes probe = gallerytest::randomIrisCode(random);
  // The probe part is 1024 bytes long, 512 random ones followed by the gallery code, so the
  // conversion is tested on both lengths.
  probe.insert(probe.end(), gallery.begin(), gallery.end());
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
  block->setData(probe.data(), unsigned(probe.size()), gallery.data(), unsigned(gallery.size()), false);
  std::ostringstream older(std::ios::binary);
  // Writing in the older format and reading the bytes back into a record is what makes the block
  // count as one of the older layout.
  block->write_8_5_3(older);
  const std::string bytes = older.str();

  CvbIdRecordHandle record = cvbCreateIdRecord();
  ASSERT_TRUE(cvbIdRecordAddSerializedTemplateBlock(record, 3, 200, 4, 200, bytes.data(), int(bytes.size()), 0))
      << matcherLastError(record).second;
  CvbBlobHandle out = cvbCreateBlob();
  for (const auto& [type, stored] : {std::pair{1, gallery}, std::pair{2, probe}}) {
    Bytes expected = stored;
    kqegm::IrisMatchEngine::convertOldToNew(expected.data(), int(expected.size()));
    // If the conversion changed nothing for these bytes, the comparisons below could not tell
    // converted from stored data.
    ASSERT_NE(expected, stored);
    // Both rounds write into the same blob, which is destroyed once after the loop, whereas the
    // features blob starts as null and is destroyed in each round.
    ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, 3, 200, 4, 200, type, &out)) << matcherLastError(record).second;
    const unsigned char* data = nullptr;
    int size = 0;
    ASSERT_TRUE(cvbBlobGetDataPointer(out, &data, &size));
    // The pointer leads into the blob's memory, so the bytes are copied for the comparison while
    // the blob still exists.
    EXPECT_EQ(Bytes(data, data + size), expected) << "type " << type;
    CvbBlobHandle features = nullptr;
    ASSERT_TRUE(cvbIdRecordGetTemplateBlockFeatures(record, 3, 200, 4, 200, type, &features));
    ASSERT_TRUE(cvbBlobGetDataPointer(features, &data, &size));
    EXPECT_EQ(Bytes(data, data + size), stored) << "features are the stored bytes, type " << type;
    cvbDestroyBlob(&features);
  }
  cvbDestroyBlob(&out);
  cvbDestroyIdRecord(&record);
}

}  // namespace

namespace {

// The verifier refuses null, destroyed and wrong-kind handles; a reference
// copy verifies but is not initialised again.
TEST_F(TemplateMatcherTest, MisusedVerifierHandlesAreRefused) {
  enrol(2);
  CvbIdRecordHandle probe = probeOf(1);
  CvbIdRecordHandle mate = irisRecord(1, 1001, codes[1]);
  EXPECT_FALSE(cvbVerifierInit(nullptr, "iris")) << "null";
  EXPECT_FALSE(cvbVerifierVerify(nullptr, probe, mate, results)) << "null";
  CvbVerifierHandle gone = cvbCreateVerifier();
  CvbVerifierHandle stale = gone;
  ASSERT_TRUE(cvbDestroyVerifier(&gone));
  EXPECT_FALSE(cvbVerifierInit(stale, "iris")) << "destroyed";
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_FALSE(cvbVerifierVerify(reinterpret_cast<CvbVerifierHandle>(blob), probe, mate, results)) << "wrong kind";
  // The error is kept on the handle that was passed in, even though it is of the wrong kind, so it
  // is read from the blob.
  EXPECT_EQ(matcherLastError(blob).first, 2);
  cvbDestroyBlob(&blob);

  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris")) << matcherLastError(verifier).second;
  void* copy = nullptr;
  // The copy has a handle of its own but was never initialised itself: it verifies with what the
  // original was given.
  cvb::handOutReferenceCopy(cvb::findHandle(verifier), &copy);
  auto copyHandle = static_cast<CvbVerifierHandle>(copy);
  EXPECT_FALSE(cvbVerifierInit(copyHandle, "iris")) << "reference copy";
  EXPECT_EQ(matcherLastError(copy).first, 5);
  EXPECT_TRUE(cvbVerifierVerify(copyHandle, probe, mate, results)) << matcherLastError(copy).second;
  EXPECT_FALSE(cvbVerifierVerify(verifier, probe, reinterpret_cast<CvbIdRecordHandle>(results), results))
      << "a result list as the reference record";
  EXPECT_EQ(matcherLastError(verifier).first, 2);
  // The copy and the original are separate handles, and each must be destroyed.
  cvbDestroyVerifier(&copyHandle);
  cvbDestroyVerifier(&verifier);
  cvbDestroyIdRecord(&mate);
  cvbDestroyIdRecord(&probe);
}

}  // namespace
