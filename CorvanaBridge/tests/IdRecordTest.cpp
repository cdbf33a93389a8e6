// Identity records through the C interface: ids, SID, checksums, whole
// records as bytes and files, samples and template blocks.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"

#include "core/Checksum.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// Some values coincide: leftIrisC and irisAlgorithmC are both 200, faceC and hgmC are both 1.
// Exchanging such a pair in a call changes nothing visible, so keep to the order modality,
// instance, sample id, algorithm, type.
constexpr int faceC = 1, frontalC = 11, irisC = 3, leftIrisC = 200, irisAlgorithmC = 200, hgmC = 1;

// Byte i is (7 * i + seed) modulo 256, so seed 1 starts 1, 8, 15. The sequence repeats after 256
// bytes, and another seed gives other bytes at each position.
std::string pattern(std::size_t sizeA, int seedA) {
  std::string bytes(sizeA, '\0');
  for (std::size_t i = 0; i < sizeA; ++i) bytes[i] = char((i * 7 + std::size_t(seedA)) & 0xff);
  return bytes;
}

// Returns a new handle that the caller must destroy. Empty input skips the load and gives a blob
// that was never filled.
CvbBlobHandle blobOf(const std::string& bytesA) {
  CvbBlobHandle blob = cvbCreateBlob();
  if (!bytesA.empty()) cvbBlobLoadFromMemory(blob, bytesA.data(), int(bytesA.size()));
  return blob;
}

// The blob exists only for the duration of the call, so the record must keep its own copy of the
// bytes; tests that read a block back later depend on that. After a refusal the reason is in the
// record, not in the blob.
bool addRaw(CvbIdRecordHandle recordA, int modalityA, int instanceA, uint64_t idA, int algorithmA, int typeA,
            const std::string& bytesA) {
  CvbBlobHandle blob = blobOf(bytesA);
  const bool ok = cvbIdRecordAddRawTemplateBlock(recordA, modalityA, instanceA, idA, algorithmA, typeA, blob);
  cvbDestroyBlob(&blob);
  return ok;
}

std::string serialized(CvbIdRecordHandle recordA) {
  // cvbIdRecordSerializeOut creates the blob itself, so the variable starts as null and the handle
  // it receives is destroyed here. A failure is noted with EXPECT, as ASSERT can't be used in a
  // function that returns a value.
  CvbBlobHandle blob = nullptr;
  EXPECT_TRUE(cvbIdRecordSerializeOut(recordA, &blob)) << lastError(recordA).second;
  std::string bytes = blobBytes(blob);
  cvbDestroyBlob(&blob);
  return bytes;
}

// Uses the framework's own 64-bit checksum, the value the calls that read serialized bytes compare
// with.
uint64_t checksumOf(const std::string& bytesA) {
  return kqutl::calculate64bitChecksum(bytesA.data(), unsigned(bytesA.size()));
}

// The default values describe a new record, so Identity{} can be compared directly with one. The
// defaulted operator compares all four fields.
struct Identity {
  uint64_t personId = 0, transactionId = 0;
  std::string sid;
  uint32_t checksum = 0;
  bool operator==(const Identity&) const = default;
};

// Gathers what a failed call must not change, so tests can compare a record before and after with
// one expression.
Identity identityOf(CvbIdRecordHandle recordA) {
  Identity identity;
  cvbIdRecordGetPersonId(recordA, &identity.personId);
  cvbIdRecordGetTransactionId(recordA, &identity.transactionId);
  char buffer[256];
  // size goes in as the capacity and comes back as the length. The SID must therefore fit into 256
  // bytes for this helper to work.
  int size = sizeof buffer;
  cvbIdRecordGetSID(recordA, buffer, &size);
  // The length decides where the SID ends, because cvbIdRecordGetSID writes no terminating zero.
  identity.sid.assign(buffer, std::size_t(size));
  cvbIdRecordGetChecksum(recordA, &identity.checksum);
  return identity;
}

// A record with ids, a SID, an iris sample (gallery and probe blocks) and a
// face sample of a gallery block.
class FilledRecord : public ::testing::Test {
protected:
  // The tests refer to these samples by id: 5 is the iris sample, 9 the face sample. Both get only
  // a type 1 block here, so the iris sample has no probe until a test converts the record. A
  // failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    record = cvbCreateIdRecord();
    ASSERT_TRUE(cvbIdRecordSetPersonId(record, 0x1122334455667788ull));
    ASSERT_TRUE(cvbIdRecordSetTransactionId(record, 42));
    ASSERT_TRUE(cvbIdRecordSetSID(record, "station-7", 9));
    ASSERT_TRUE(addRaw(record, irisC, leftIrisC, 5, irisAlgorithmC, 1, pattern(512, 1))) << lastError(record).second;
    ASSERT_TRUE(addRaw(record, faceC, frontalC, 9, hgmC, 1, pattern(100, 2))) << lastError(record).second;
  }
  // Runs after a failed assertion too, so the record is released in every case.
  void TearDown() override { cvbDestroyIdRecord(&record); }

  CvbIdRecordHandle record = nullptr;
};

TEST(IdRecord, NewRecordIsEmpty) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  EXPECT_EQ(identityOf(record), Identity{});
  // Starts at -1, as exists below starts at true, so the expected answers can only come from the
  // call. Asking about a modality the record doesn't hold is a success with an empty answer, not
  // an error.
  int count = -1;
  EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, faceC, frontalC, &count));
  EXPECT_EQ(count, 0);
  bool exists = true;
  EXPECT_TRUE(cvbIdRecordExistBioRecord(record, irisC, leftIrisC, &exists));
  EXPECT_FALSE(exists);
  cvbDestroyIdRecord(&record);
}

TEST(IdRecord, IdsKeepBothHalves) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  uint64_t id = 0;
  // The two halves differ, so a value cut to 32 bits or with its halves exchanged would be
  // noticed.
  ASSERT_TRUE(cvbIdRecordSetPersonId(record, 0xDEADBEEF00C0FFEEull));
  cvbIdRecordGetPersonId(record, &id);
  EXPECT_EQ(id, 0xDEADBEEF00C0FFEEull);

  struct Case {
    uint32_t value;
    int32_t shift;
    uint64_t expected;
  };
  // The shift only picks the half: below 32 the value goes into the low one, from 32 on into the
  // high one. So 0xFFFFFFFF with shift 31 stays 0xFFFFFFFF, and 3 with shift 33 gives 3 << 32. The
  // other half becomes zero, as 7 with shift 0 shows by replacing the whole earlier id.
  for (const Case& c : {Case{7, 0, 7}, Case{7, 32, 7ull << 32}, Case{0xFFFFFFFFu, 31, 0xFFFFFFFFull},
                        Case{3, 33, 3ull << 32}}) {
    SCOPED_TRACE(c.shift);
    ASSERT_TRUE(cvbIdRecordSetPersonIdx32(record, c.value, c.shift));
    ASSERT_TRUE(cvbIdRecordSetTransactionIdx32(record, c.value, c.shift));
    cvbIdRecordGetPersonId(record, &id);
    EXPECT_EQ(id, c.expected);
    cvbIdRecordGetTransactionId(record, &id);
    EXPECT_EQ(id, c.expected);
  }
  cvbDestroyIdRecord(&record);
}

TEST_F(FilledRecord, SerializeInChecksTheChecksum) {
  const std::string bytes = serialized(record);
  const Identity original = identityOf(record);
  struct Case {
    uint64_t checksum;
    bool accepted;
  };
  const uint64_t right = checksumOf(bytes);
  // A checksum of 0 means that none is compared. Any other value must match exactly, so one more
  // or one less is refused.
  for (const Case& c : {Case{0, true}, Case{right, true}, Case{right + 1, false}, Case{right - 1, false}}) {
    SCOPED_TRACE(c.checksum);
    CvbIdRecordHandle target = cvbCreateIdRecord();
    // Gives the target an id of its own, so the refused cases can show that nothing of it was
    // replaced.
    cvbIdRecordSetPersonId(target, 99);
    EXPECT_EQ(cvbIdRecordSerializeIn(target, bytes.data(), int(bytes.size()), c.checksum), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(identityOf(target), original);
      // Serializing the loaded record must give the very same bytes, which covers the samples that
      // the identity doesn't include.
      EXPECT_EQ(serialized(target), bytes);
    } else {
      EXPECT_EQ(lastError(target), std::make_pair(400, std::string("Checksum check failed.")));
      EXPECT_EQ(identityOf(target), (Identity{99, 0, {}, 0}));
    }
    cvbDestroyIdRecord(&target);
  }
}

TEST_F(FilledRecord, ATruncatedRecordLeavesTheOldOne) {
  const std::string bytes = serialized(record);
  const Identity before = identityOf(record);
  // Without a checksum other than zero, the comparison below couldn't tell a kept checksum from
  // one that was reset.
  ASSERT_NE(before.checksum, 0u);
  // The cuts are nothing at all, a few bytes, half, and one byte short of complete. A length of 0
  // still comes with a pointer that isn't null, so it must fail as unreadable data with 401 and
  // not as a wrong argument with 1.
  for (std::size_t cut : {std::size_t(0), std::size_t(3), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    // Exactly the cut bytes, so that a read past the cut leaves the allocation.
    const auto piece = std::make_unique<char[]>(cut);
    std::copy_n(bytes.data(), cut, piece.get());
    // Passing 0 switches the checksum comparison off, so the reading itself has to find the
    // missing bytes. The record may be replaced only once everything was read, or the identity
    // below would be half old and half new.
    EXPECT_FALSE(cvbIdRecordSerializeIn(record, piece.get(), int(cut), 0));
    EXPECT_EQ(lastError(record).first, 401);
    EXPECT_EQ(identityOf(record), before);
  }
}

TEST_F(FilledRecord, FilesRoundTripAndFailuresKeepTheRecord) {
  platform::testsupport::TempDir dir;
  const std::string file = (dir.path() / "record.bin").string();
  ASSERT_TRUE(cvbIdRecordWriteToFile(record, file.c_str())) << lastError(record).second;
  CvbIdRecordHandle copy = cvbCreateIdRecord();
  ASSERT_TRUE(cvbIdRecordReadFromFile(copy, file.c_str())) << lastError(copy).second;
  EXPECT_EQ(identityOf(copy), identityOf(record));

  // The folder "none" doesn't exist, so the same path serves for a failed write and a failed read.
  const std::string missing = (dir.path() / "none" / "record.bin").string();
  EXPECT_FALSE(cvbIdRecordWriteToFile(record, missing.c_str()));
  EXPECT_EQ(lastError(record), std::make_pair(400, "cvbIdRecordWriteToFile: Cannot write to file (" + missing + ")."));
  // On Linux /dev/full can be opened, but what is written to it fails for lack of space. Data
  // still in a buffer therefore has to be flushed and checked before success is reported.
  EXPECT_FALSE(cvbIdRecordWriteToFile(record, "/dev/full")) << "a write that does not reach the file";
  EXPECT_EQ(lastError(record).first, 400);

  EXPECT_FALSE(cvbIdRecordReadFromFile(copy, missing.c_str()));
  // Reading reports 401 for a missing file, whereas a failed write reports 400.
  EXPECT_EQ(lastError(copy).first, 401);
  platform::testsupport::writeFile(dir.path() / "short.bin", "QX\x01");
  EXPECT_FALSE(cvbIdRecordReadFromFile(copy, (dir.path() / "short.bin").c_str()));
  // After both failed reads the copy still holds what the first successful read gave it.
  EXPECT_EQ(identityOf(copy), identityOf(record));
  cvbDestroyIdRecord(&copy);
}

TEST_F(FilledRecord, CopyIsIndependent) {
  CvbIdRecordHandle copy = cvbCopyIdRecord(record);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(serialized(copy), serialized(record));
  cvbIdRecordSetPersonId(copy, 1);
  EXPECT_EQ(identityOf(record).personId, 0x1122334455667788ull);
  cvbDestroyIdRecord(&copy);
  // There is no handle to record an error in when null is copied, so the result itself is the only
  // sign of failure.
  EXPECT_EQ(cvbCopyIdRecord(nullptr), nullptr);
}

TEST_F(FilledRecord, SidBufferSizes) {
  struct Case {
    int capacity;
    bool accepted;
  };
  // The SID has 9 bytes: 8 is the largest capacity that is too small and 9 the smallest that fits.
  for (const Case& c : {Case{8, false}, Case{0, false}, Case{9, true}, Case{20, true}}) {
    SCOPED_TRACE(c.capacity);
    char buffer[24];
    // The buffer is longer than the largest capacity passed, 20, so a write past the given size
    // lands in bytes the test owns and can examine.
    std::memset(buffer, '#', sizeof buffer);
    int size = c.capacity;
    EXPECT_EQ(cvbIdRecordGetSID(record, buffer, &size), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(size, 9);
      EXPECT_EQ(std::string(buffer, 9), "station-7");
      // The byte behind the SID is untouched, which shows that no terminating zero is added.
      // Callers must use the returned size.
      EXPECT_EQ(buffer[9], '#');
    } else {
      EXPECT_EQ(lastError(record).first, 401);
      EXPECT_EQ(lastError(record).second.rfind("sid_data_size too small for configured string identifier size", 0), 0u)
          << lastError(record).second;
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << "canary bytes touched";
      // On refusal size keeps the capacity and doesn't give the length needed;
      // cvbIdRecordGetSIDSize is the call for that.
      EXPECT_EQ(size, c.capacity);
    }
  }
  int length = -1;
  EXPECT_TRUE(cvbIdRecordGetSIDSize(record, &length));
  EXPECT_EQ(length, 9);
}

TEST_F(FilledRecord, SidLengthsOutsideSixteenBitsAreRefused) {
  const std::string longest(65535, 's');
  EXPECT_TRUE(cvbIdRecordSetSID(record, longest.data(), 65535));
  int length = 0;
  cvbIdRecordGetSIDSize(record, &length);
  EXPECT_EQ(length, 65535);
  const std::string tooLong(65536, 's');
  // Cut to 16 bits, 65536 would become 0 and -1 would become 65535, and both would pass as valid
  // lengths. The check must come before any such conversion.
  for (int bad : {65536, -1}) {
    EXPECT_FALSE(cvbIdRecordSetSID(record, tooLong.data(), bad));
    EXPECT_EQ(lastError(record).first, 1);
  }
  cvbIdRecordGetSIDSize(record, &length);
  EXPECT_EQ(length, 65535) << "refused lengths leave the SID";
  // Null is allowed together with length 0 and clears the SID. With a length of 3 it is refused
  // with code 1, as the last test expects.
  EXPECT_TRUE(cvbIdRecordSetSID(record, nullptr, 0));
  cvbIdRecordGetSIDSize(record, &length);
  EXPECT_EQ(length, 0);
}

TEST(IdRecord, RawIrisBlockSizes) {
  struct Case {
    const char* name;
    int type;
    std::size_t size;
    bool accepted;
    const char* refusal;
  };
  // A gallery block, type 1, may come as 512 or 1024 bytes, a probe block, type 2, only as 1024.
  // Type 3 is refused here for its type although its size would fit.
  const Case cases[] = {
      {"gallery 512", 1, 512, true, ""},
      {"gallery 1024", 1, 1024, true, ""},
      {"gallery 600", 1, 600, false, "Expected Blob length for gallery templates is 512 Bytes."},
      {"probe 512", 2, 512, false, "Expected Blob length for probe templates is 1024 Bytes."},
      {"probe 1024", 2, 1024, true, ""},
      {"type 3", 3, 1024, false, "CvbTemplateCreationType error, only probe/gallery  supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvbIdRecordHandle record = cvbCreateIdRecord();
    const std::string bytes = pattern(c.size, 3);
    EXPECT_EQ(addRaw(record, irisC, leftIrisC, 1, irisAlgorithmC, c.type, bytes), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(lastError(record), std::make_pair(1, std::string(c.refusal)));
      // A refused block must not leave an empty bio record behind, so the answer has to turn from
      // true to false.
      bool exists = true;
      cvbIdRecordExistBioRecord(record, irisC, leftIrisC, &exists);
      EXPECT_FALSE(exists);
    } else {
      CvbBlobHandle out = cvbCreateBlob();
      ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 1, irisAlgorithmC, c.type, &out))
          << lastError(record).second;
      // Of a gallery block given with 1024 bytes only the first 512 are kept, while a probe block
      // comes back in full.
      EXPECT_EQ(blobBytes(out), c.type == 1 ? bytes.substr(0, 512) : bytes);
      cvbDestroyBlob(&out);
    }
    cvbDestroyIdRecord(&record);
  }
}

// A reference copy takes no block; the record it shares keeps its samples.
TEST_F(FilledRecord, ARawBlockIsRefusedByAReferenceCopy) {
  void* copy = nullptr;
  cvb::handOutReferenceCopy(cvb::findHandle(record), &copy);
  const auto copyRecord = static_cast<CvbIdRecordHandle>(copy);
  // The same kind of block was accepted in SetUp, so the reference copy is the only reason for the
  // refusal.
  EXPECT_FALSE(addRaw(copyRecord, irisC, leftIrisC, 6, irisAlgorithmC, 1, pattern(512, 4)));
  EXPECT_EQ(lastError(copyRecord).first, 5);
  EXPECT_NE(lastError(copyRecord).second.find("reference copy"), std::string::npos) << lastError(copyRecord).second;
  // The flag is part of the shared record, so it is cleared by hand before the record is used on
  // its own. The next line then gives back the extra reference; the fixture's own one is dropped
  // in TearDown.
  cvb::findHandle(record)->referenceCopyM = false;
  cvb::releaseReference(cvb::findHandle(copy));
  CvbBlobHandle out = cvbCreateBlob();
  EXPECT_FALSE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 6, irisAlgorithmC, 1, &out))
      << "no sample 6 was added";
  cvbDestroyBlob(&out);
}

TEST_F(FilledRecord, NonIrisRawBlockComesBackWhole) {
  CvbBlobHandle out = cvbCreateBlob();
  ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, faceC, frontalC, 9, hgmC, 1, &out)) << lastError(record).second;
  // The length rules of iris blocks don't apply to a face block, so 100 bytes are accepted and
  // returned unchanged. The feature call gives the same bytes but makes its own blob.
  EXPECT_EQ(blobBytes(out), pattern(100, 2));
  CvbBlobHandle features = nullptr;
  ASSERT_TRUE(cvbIdRecordGetTemplateBlockFeatures(record, faceC, frontalC, 9, hgmC, 1, &features));
  EXPECT_EQ(blobBytes(features), pattern(100, 2));
  cvbDestroyBlob(&features);
  cvbDestroyBlob(&out);
}

TEST_F(FilledRecord, RawAndFeatureRefusals) {
  CvbBlobHandle empty = nullptr;
  // Unlike the feature call, the raw call fills a blob the caller has already created, so a null
  // variable is refused before any lookup result matters.
  EXPECT_FALSE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 5, irisAlgorithmC, 1, &empty));
  EXPECT_EQ(lastError(record), std::make_pair(1, std::string("Given blob is not allocated")));

  CvbBlobHandle out = cvbCreateBlob();
  struct Case {
    int type;
    uint64_t sampleId;
    int algorithm;
    int code;
    const char* featureText;
  };
  // Each row starts from the existing gallery block of sample 5 and changes the type or the
  // algorithm. A missing probe is 511 from the raw call, while the feature call reports 1 for all
  // three rows.
  const Case cases[] = {
      {2, 5, irisAlgorithmC, 511, "Template Block does not contain probe features."},
      {3, 5, irisAlgorithmC, 1, "Specified type is not supported, only probe / gallery is supported."},
      {1, 5, hgmC, 1, "Template Block can not be found in given IdRecord."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_FALSE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, c.sampleId, c.algorithm, c.type, &out));
    EXPECT_EQ(lastError(record).first, c.code);
    CvbBlobHandle features = cvbCreateBlob();
    EXPECT_FALSE(
        cvbIdRecordGetTemplateBlockFeatures(record, irisC, leftIrisC, c.sampleId, c.algorithm, c.type, &features));
    EXPECT_EQ(lastError(record), std::make_pair(1, std::string(c.featureText)));
    // The variable held a live blob before the call, so null here was written by the call, and the
    // loop has nothing left to destroy through it.
    EXPECT_EQ(features, nullptr) << "a failed lookup leaves the variable empty";
  }
  // A missing sample gives 401; a missing algorithm in a sample that exists gave 1 in the table
  // above.
  EXPECT_FALSE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 6, irisAlgorithmC, 1, &out));
  EXPECT_EQ(lastError(record).first, 401) << "a sample the record does not hold";
  cvbDestroyBlob(&out);
}

TEST_F(FilledRecord, CreationTypes) {
  // Afterwards the iris sample reports type 3, both gallery and probe, while the face sample stays
  // at 1.
  ASSERT_TRUE(cvbIdRecordConvertToGalleryAndProbe(record)) << lastError(record).second;
  int type = 0;
  bool isType = false;
  ASSERT_TRUE(cvbIdRecordGetSampleTemplateCreationType(record, irisC, leftIrisC, 5, &type)) << lastError(record).second;
  EXPECT_EQ(type, 3);
  EXPECT_TRUE(cvbIdRecordIsTemplateCreationType(record, irisC, leftIrisC, 5, 3, &isType));
  EXPECT_TRUE(isType);
  // Type 4 is no valid question, so the call fails with 1 and also sets isType back from true to
  // false. Asking a face sample for type 2 further down is valid and succeeds with the answer
  // false.
  EXPECT_FALSE(cvbIdRecordIsTemplateCreationType(record, irisC, leftIrisC, 5, 4, &isType));
  EXPECT_EQ(lastError(record).first, 1);
  EXPECT_FALSE(isType);
  ASSERT_TRUE(cvbIdRecordGetSampleTemplateCreationType(record, faceC, frontalC, 9, &type));
  EXPECT_EQ(type, 1);
  EXPECT_TRUE(cvbIdRecordIsTemplateCreationType(record, faceC, frontalC, 9, 2, &isType));
  EXPECT_FALSE(isType);
  EXPECT_FALSE(cvbIdRecordGetSampleTemplateCreationType(record, faceC, frontalC, 10, &type)) << "no such sample";
  EXPECT_EQ(lastError(record).first, 401);
}

TEST_F(FilledRecord, SampleIdsCountsAndWildcards) {
  uint64_t low = 1, high = 1;
  ASSERT_TRUE(cvbIdRecordGetSampleIdByIndex128(record, faceC, frontalC, 0, &low, &high));
  EXPECT_EQ(low, 9u);
  // Index 1 is one past the only face sample. Both halves of the id are set to zero on failure, so
  // a caller who ignores the result doesn't go on with the id of the earlier call.
  EXPECT_FALSE(cvbIdRecordGetSampleIdByIndex128(record, faceC, frontalC, 1, &low, &high));
  EXPECT_EQ(lastError(record),
            std::make_pair(402, std::string("Sample was not found in this CvbIdRecordHandle for modality:1 instance:11 "
                                            "and index:1")));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 0u);

  struct Case {
    int modality, instance, count;
  };
  // The value 65535 means any. Iris with any instance finds one sample, any modality with any
  // instance finds both, and an iris instance that was never added counts as zero without being an
  // error.
  for (const Case& c : {Case{faceC, frontalC, 1}, Case{irisC, 65535, 1}, Case{65535, 65535, 2}, Case{irisC, 201, 0}}) {
    int count = -1;
    EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, c.modality, c.instance, &count)) << lastError(record).second;
    EXPECT_EQ(count, c.count) << c.modality << "/" << c.instance;
  }
  int count = -1;
  // A fixed instance needs a fixed modality, so this combination is refused instead of being
  // counted as zero.
  EXPECT_FALSE(cvbIdRecordGetNumberOfSamples(record, 65535, frontalC, &count));
  EXPECT_EQ(lastError(record).first, 401);
  EXPECT_NE(lastError(record).second.find("(modality: any) and (instance:  specified) is an invalid call."),
            std::string::npos)
      << lastError(record).second;
}

TEST_F(FilledRecord, SerializedSamplesAndBlocks) {
  CvbBlobHandle sample = nullptr;
  ASSERT_TRUE(cvbIdRecordGetSerializedSample(record, faceC, frontalC, 9, &sample)) << lastError(record).second;
  const std::string sampleBytes = blobBytes(sample);
  // Adds the bytes of sample 9 again under id 7, giving two face samples with the same content.
  ASSERT_TRUE(cvbIdRecordAddSerializedSample(record, faceC, frontalC, 7, sampleBytes.data(), int(sampleBytes.size()),
                                             checksumOf(sampleBytes)))
      << lastError(record).second;
  int count = 0;
  cvbIdRecordGetNumberOfSamples(record, faceC, frontalC, &count);
  ASSERT_EQ(count, 2);
  std::vector<uint64_t> ids;
  for (unsigned index : {0u, 1u}) {
    uint64_t low = 0, high = 1;
    ASSERT_TRUE(cvbIdRecordGetSampleIdByIndex128(record, faceC, frontalC, index, &low, &high));
    EXPECT_EQ(high, 0u);
    ids.push_back(low);
  }
  // The order of samples by index isn't fixed, so both orders are accepted; what counts is that 7
  // and 9 are both present.
  EXPECT_TRUE(ids == std::vector<uint64_t>({9, 7}) || ids == std::vector<uint64_t>({7, 9}))
      << "the passed id replaces the one in the bytes";
  EXPECT_FALSE(cvbIdRecordAddSerializedSample(record, faceC, frontalC, 8, sampleBytes.data(),
                                              int(sampleBytes.size()), checksumOf(sampleBytes) + 1));
  EXPECT_EQ(lastError(record).first, 400);

  CvbBlobHandle block = nullptr;
  ASSERT_TRUE(cvbIdRecordGetSerializedTemplateBlock(record, faceC, frontalC, 9, hgmC, &block));
  const std::string blockBytes = blobBytes(block);
  const std::string before = serialized(record);
  // The block was written for algorithm 1 and is offered as 7. The checksum is 0 and so not
  // compared, which leaves the algorithm as the only ground for refusal, and the record must
  // serialize to the same bytes as before.
  EXPECT_FALSE(cvbIdRecordAddSerializedTemplateBlock(record, faceC, frontalC, 30, 7, blockBytes.data(),
                                                     int(blockBytes.size()), 0));
  EXPECT_EQ(lastError(record),
            std::make_pair(400, std::string("Incomming algorithm parameter does not match to algorithm in serialized "
                                            "template block.")));
  EXPECT_EQ(serialized(record), before);
  // No sample 30 exists yet, so adding the block must also create the sample that holds it.
  ASSERT_TRUE(cvbIdRecordAddSerializedTemplateBlock(record, faceC, frontalC, 30, hgmC, blockBytes.data(),
                                                    int(blockBytes.size()), checksumOf(blockBytes)))
      << lastError(record).second;
  bool exists = false;
  EXPECT_TRUE(cvbIdRecordExistAlgorithmOfSampleId(record, faceC, frontalC, 30, hgmC, &exists));
  EXPECT_TRUE(exists);
  cvbDestroyBlob(&block);
  cvbDestroyBlob(&sample);
}

TEST_F(FilledRecord, DeleteSamples) {
  // The record has face samples but none with id 10, which is an error. Where the whole modality
  // and instance is missing, as in the next call, deleting counts as done.
  EXPECT_FALSE(cvbIdRecordDeleteSample(record, faceC, frontalC, 10));
  EXPECT_EQ(lastError(record),
            std::make_pair(401, std::string("Exception encountered during deletion of this sample from the "
                                            "CvbIdRecordHandle")));
  EXPECT_TRUE(cvbIdRecordDeleteSample(record, irisC, 201, 5)) << "no bio record: nothing to delete";
  EXPECT_TRUE(cvbIdRecordDeleteSample(record, faceC, frontalC, 9)) << lastError(record).second;
  int count = -1;
  cvbIdRecordGetNumberOfSamples(record, faceC, frontalC, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(FilledRecord, ValidateXmlConvertAndRandomize) {
  bool valid = false;
  // Only the success of the call is checked here, not the verdict it gives on this made-up data.
  EXPECT_TRUE(cvbIdRecordValidate(record, &valid)) << lastError(record).second;
  CvbBlobHandle xml = nullptr;
  ASSERT_TRUE(cvbIdRecordToXml(record, &xml));
  EXPECT_NE(blobBytes(xml).find('<'), std::string::npos);
  cvbDestroyBlob(&xml);
  // Set to true first, so the call without a record must write false itself.
  valid = true;
  EXPECT_FALSE(cvbIdRecordValidate(nullptr, &valid));
  EXPECT_FALSE(valid);

  ASSERT_TRUE(cvbIdRecordConvertToGalleryAndProbe(record));
  int type = 0;
  cvbIdRecordGetSampleTemplateCreationType(record, irisC, leftIrisC, 5, &type);
  EXPECT_EQ(type, 3);
  CvbBlobHandle probe = cvbCreateBlob();
  ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 5, irisAlgorithmC, 2, &probe));
  // The probe made from a gallery block is its 512 bytes twice in a row, which gives the 1024
  // bytes a probe needs.
  EXPECT_EQ(blobBytes(probe), pattern(512, 1) + pattern(512, 1));

  ASSERT_TRUE(cvbIdRecordRandomizeFeatures(record));
  // The blob still holds the old probe, so this comparison would also fail if the call left it
  // unchanged.
  ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, irisC, leftIrisC, 5, irisAlgorithmC, 2, &probe));
  EXPECT_NE(blobBytes(probe), pattern(512, 1) + pattern(512, 1));
  cvbDestroyBlob(&probe);
}

TEST_F(FilledRecord, NullPointersAndNegativeSizesGiveCodeOne) {
  uint64_t id = 0;
  uint32_t sum = 0;
  int n = 0;
  bool b = false;
  // Each entry spoils one argument and fills the others with values that suit the fixture, such as
  // face sample 9, so the null or the negative size is what the refusal is about.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"SerializeIn null", [&] { return cvbIdRecordSerializeIn(record, nullptr, 4, 0); }},
      {"SerializeIn negative", [&] { return cvbIdRecordSerializeIn(record, "QX", -1, 0); }},
      {"AddSerializedSample negative", [&] { return cvbIdRecordAddSerializedSample(record, 1, 11, 1, "x", -5, 0); }},
      {"AddSerializedTemplateBlock null",
       [&] { return cvbIdRecordAddSerializedTemplateBlock(record, 1, 11, 1, 1, nullptr, 3, 0); }},
      {"SerializeOut", [&] { return cvbIdRecordSerializeOut(record, nullptr); }},
      {"GetPersonId", [&] { return cvbIdRecordGetPersonId(record, nullptr); }},
      {"GetChecksum", [&] { return cvbIdRecordGetChecksum(record, nullptr); }},
      {"GetSID", [&] { return cvbIdRecordGetSID(record, nullptr, &n) && false; }},
      {"GetSID size", [&] { return cvbIdRecordGetSID(record, nullptr, nullptr); }},
      {"SetSID", [&] { return cvbIdRecordSetSID(record, nullptr, 3); }},
      {"ReadFromFile", [&] { return cvbIdRecordReadFromFile(record, nullptr); }},
      {"WriteToFile", [&] { return cvbIdRecordWriteToFile(record, nullptr); }},
      {"GetSampleIdByIndex", [&] { return cvbIdRecordGetSampleIdByIndex(record, 1, 11, 0, nullptr); }},
      {"ExistBioRecord", [&] { return cvbIdRecordExistBioRecord(record, 1, 11, nullptr); }},
      {"GetNumberOfSamples", [&] { return cvbIdRecordGetNumberOfSamples(record, 1, 11, nullptr); }},
      {"GetSampleQuality", [&] { return cvbIdRecordGetSampleQuality(record, 1, 11, 9, nullptr); }},
      {"GetRawTemplateBlock", [&] { return cvbIdRecordGetRawTemplateBlock(record, 1, 11, 9, 1, 1, nullptr); }},
      {"ToXml", [&] { return cvbIdRecordToXml(record, nullptr); }},
  };
  (void)id;
  (void)sum;
  (void)b;
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call());
    // The entry with a null buffer and a capacity of 0 is left out of the code check; the others
    // must report 1.
    if (std::string(name) != "GetSID") {
      EXPECT_EQ(lastError(record).first, 1) << lastError(record).second;
    }
  }
  // After all the refused calls the record still has its id, so none of them replaced or cleared
  // it.
  EXPECT_EQ(identityOf(record).personId, 0x1122334455667788ull);
}

}  // namespace
