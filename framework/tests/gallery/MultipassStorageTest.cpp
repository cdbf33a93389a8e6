/*
 * Checks a storage that spreads records over data files of fixed entry sizes, with an id file
 * saying where each one lies. Additions collect in a batch and reach the disk when it is full,
 * before a read, on request or on destruction. After a restart the index has to be read against a
 * metadata container before recovery can hand the stored blocks to the stages of their triples.
 * The tests follow this path with intact, torn, malformed and unknown entries, and compare the two
 * ways of reading entries, in place and through block objects. The last group kills enrolling
 * children and checks that every record reported as stored is still there.
 */
#include "ChannelCapture.h"
#include "Failures.h"
#include "GalleryFixture.h"
#include "StorageEntries.h"
#include "ParsedBlocks.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/ReloadStagesStruct.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wtidy;
using gallerytest::dataEntry;
using gallerytest::failureOf;
using gallerytest::GalleryConfiguration;

std::string cacheLines(int sizeA) { return "loadingCacheSize=" + std::to_string(sizeA) + "\n"; }

// The bytes of record n: a length and content that follow from n.
std::string payload(KQuint64 nA) {
  // The length runs from 20 to 169 bytes, so both the 64-byte and the 200-byte file get used:
  // record 1 has 21 bytes and record 100 has 120. Byte j is 31 * n + j cut to 8 bits, which lets a
  // reader rebuild the content from the number alone.
  std::string bytes(20 + nA % 150, '\0');
  for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((nA * 31 + j) & 0xFF);
  return bytes;
}

// The pool holds pointers, so a returned reference stays valid when the vector grows. The
// transaction id is the record number plus 1000000, a relation that the helpers below repeat and
// that must stay the same in all of them.
IdentityMetadata& metadataFor(std::vector<std::unique_ptr<IdentityMetadata>>& poolA, KQuint64 nA) {
  poolA.push_back(std::make_unique<IdentityMetadata>());
  poolA.back()->setKey(IdRecordKey(nA, nA + 1000000));
  return *poolA.back();
}

// A metadata container that knows the given records.
std::unique_ptr<UniqueMetadataContainer> knowing(const std::vector<KQuint64>& numbersA) {
  auto container = std::make_unique<UniqueMetadataContainer>(face);
  for (KQuint64 n : numbersA) {
    const KQuint32 attributes[2] = {1, 0};
    container->addIdRecordKey(IdRecordKey(n, n + 1000000), attributes, nullptr, 0, false);
  }
  return container;
}

bool storedIntact(MultipassFileIO& storageA, KQuint64 nA) {
  // The buffer starts out filled with 'x', so bytes that the read leaves alone cannot pass for
  // padding. After the payload, the rest of the entry must be zero: up to byte 64 for short
  // records, up to 200 for the others.
  std::vector<char> buffer(storageA.getDataSize(), 'x');
  if (!storageA.read(IdRecordKey(nA, nA + 1000000), buffer.data(), true)) return false;
  const std::string expected = payload(nA);
  return std::string(buffer.data(), expected.size()) == expected &&
         std::all_of(buffer.begin() + static_cast<long>(expected.size()), buffer.begin() + 64 + (expected.size() > 64 ? 136 : 0),
                     [](char cA) { return cA == 0; });
}

class MultipassStorageTest : public testing::Test {
protected:
  std::string folder() const { return config.folder("store"); }
  std::unique_ptr<MultipassFileIO> storage() {
    return std::make_unique<MultipassFileIO>(folder(), 10, "unit", std::vector<unsigned>{64, 200});
  }
  bool add(MultipassFileIO& storageA, KQuint64 nA) {
    const std::string bytes = payload(nA);
    return storageA.add(metadataFor(pool, nA), bytes.data(), static_cast<unsigned>(bytes.size()));
  }

  std::vector<std::unique_ptr<IdentityMetadata>> pool;
  GalleryConfiguration config{36, 8, 2, cacheLines(3)};
};

TEST_F(MultipassStorageTest, AdditionsAreWrittenInBatches) {
  auto unit = storage();
  unit->create(0, 0);
  EXPECT_TRUE(unit->writeCacheToDisk());  // nothing pending
  EXPECT_TRUE(add(*unit, 1));
  EXPECT_TRUE(add(*unit, 100));  // 120 bytes: the 200-byte file
  // A pending addition is not in the index yet. With a cache size of 3 the third addition writes
  // the batch, and the index then holds all three records at once.
  EXPECT_TRUE(unit->getIdRecKeyToBlobOffsetMap().empty());
  EXPECT_EQ(unit->pendingCount(), 2u);
  EXPECT_TRUE(add(*unit, 2));
  EXPECT_EQ(unit->pendingCount(), 0u);
  ASSERT_EQ(unit->getIdRecKeyToBlobOffsetMap().size(), 3u);
  std::vector<unsigned> fileNumbers;
  for (const auto& entry : unit->getIdRecKeyToBlobOffsetMap()) fileNumbers.push_back(entry.fileNumber);
  EXPECT_EQ(fileNumbers, (std::vector<unsigned>{0, 0, 1}));  // key order: 1, 2, 100
  for (KQuint64 n : {1, 2, 100}) EXPECT_TRUE(storedIntact(*unit, n)) << n;
  EXPECT_FALSE(storedIntact(*unit, 3));
  EXPECT_TRUE(unit->clear(IdRecordKey(3, 3)));  // not stored
  EXPECT_TRUE(unit->clear(IdRecordKey(2, 1000002)));
  EXPECT_FALSE(storedIntact(*unit, 2));
  EXPECT_EQ(failureOf([&] { MultipassFileIO(folder(), 1, "unit", {64}).create(0, 0); }), "no exception");

  std::ostringstream dump;
  unit->dumpShortBinary(dump);
  // Each record takes 8 bytes: the low 32 bits of the transaction id, then the entry size of its
  // file and not the payload length. 1000001 is 0x0F4241, written 41 42 0F 00, with 64; 1000100 is
  // 0x0F42A4, with 200. Record 2 was cleared and no longer counts.
  EXPECT_EQ(dump.str(), std::string("MFSD\x02\0\0\0", 8) + std::string("\x41\x42\x0F\0\x40\0\0\0", 8) +
                            std::string("\xA4\x42\x0F\0\xC8\0\0\0", 8));
}

TEST_F(MultipassStorageTest, PendingAdditionsAreWrittenBeforeReadsAndDestructionAndDroppedOnClear) {
  {
    auto unit = storage();
    unit->create(0, 0);
    add(*unit, 1);
    EXPECT_TRUE(storedIntact(*unit, 1));  // the read wrote it first
    add(*unit, 2);
    add(*unit, 3);
    EXPECT_TRUE(unit->clear(IdRecordKey(3, 1000003)));  // dropped while pending
    // Records 2 and 4 are now pending, one short of a full batch, so only the destructor can bring
    // them to disk.
    add(*unit, 4);
  }  // 2 and 4 are written on destruction
  auto metadata = knowing({1, 2, 3, 4});
  auto unit = storage();
  unit->readIdRecKeyToBlobOffsetMap("", *metadata);
  EXPECT_EQ(unit->getIdRecKeyToBlobOffsetMap().size(), 3u);
  for (KQuint64 n : {1, 2, 4}) EXPECT_TRUE(storedIntact(*unit, n)) << n;
  EXPECT_FALSE(storedIntact(*unit, 3));
}

TEST_F(MultipassStorageTest, AFailedBatchLeavesNothingBehind) {
  auto unit = storage();
  unit->create(0, 0);
  add(*unit, 1);
  add(*unit, 2);
  add(*unit, 3);
  // The checksum of the data files is taken before the bad batch, so an entry left behind by it
  // would show as a difference.
  const unsigned checksum = unit->getMultiFileChecksum();
  // The same key again: the batch is refused whole.
  add(*unit, 4);
  // The repeated key is accepted while the batch is pending and noticed only when the batch is
  // written. It is therefore the third addition, itself harmless, that returns false, and record 4
  // is lost with the others.
  add(*unit, 2);
  EXPECT_FALSE(add(*unit, 5));
  EXPECT_EQ(unit->getMultiFileChecksum(), checksum);
  EXPECT_EQ(unit->getIdRecKeyToBlobOffsetMap().size(), 3u);
  EXPECT_FALSE(storedIntact(*unit, 4));
  std::string report;
  unit->checkStatusFast(report, nullptr);
  EXPECT_EQ(report.find("invalid"), std::string::npos) << report;

  // Without an id file no data entry stays either.
  auto other = std::make_unique<MultipassFileIO>(folder(), 10, "other", std::vector<unsigned>{64});
  other->create(0, 0);
  // The data file stays and only the id file is gone. The checksum of 0 below shows that no data
  // entry was kept for records that could not be indexed.
  std::filesystem::remove(folder() + "/other/other.IDs");
  add(*other, 7);
  add(*other, 8);
  EXPECT_FALSE(add(*other, 9));
  EXPECT_EQ(other->getMultiFileChecksum(), 0u);
  // The same string served an earlier check, and the comparison is exact, so a check replaces the
  // report it is given and does not append to it.
  other->checkStatusFast(report, nullptr);
  EXPECT_EQ(report, "<error     reason=\"cannot open Id FID file\"\n           filePath=\"" + folder() +
                        "/other/other.IDs\"/>\n");
}

TEST_F(MultipassStorageTest, ChecksFindCorruptAndOrphanEntries) {
  {
    auto unit = storage();
    unit->create(0, 0);
    for (KQuint64 n : {1, 2, 3}) add(*unit, n);
  }
  const std::string dataPath = folder() + "/unit/unit_64.dat";
  {
    // An orphan: a data entry whose batch never wrote its id record.
    CMultiPartFIDFile data;
    ASSERT_TRUE(data.openParts(dataPath.c_str()));
    // The three payloads of 21 to 23 bytes took positions 0 to 2 of the 64-byte file, so the stray
    // entry lands at 3. No id record points to it.
    ASSERT_EQ(data.add(std::string(64, 'o').data(), nullptr), 3);
  }
  auto metadata = knowing({1, 2, 3});
  auto unit = storage();
  std::string report;
  unit->checkStatusFast(report, nullptr);
  EXPECT_NE(report.find("<dataFile0 path=\"" + dataPath + "\">\n     <checksum inFile="), std::string::npos);
  EXPECT_NE(report.find("status=\"invalid\"/>\n</dataFile0>"), std::string::npos) << report;
  // Reading the index also repairs the storage: the same check that reported "invalid" just before
  // finds nothing after it.
  unit->readIdRecKeyToBlobOffsetMap("", *metadata);
  unit->checkStatusFast(report, nullptr);
  EXPECT_EQ(report.find("invalid"), std::string::npos) << report;

  // A byte changed on disk shows as one invalid entry.
  unit.reset();
  std::string bytes = platform::testsupport::readFile(dataPath);
  // The header takes 88 bytes and a slot 64 + 8 = 72, with the data after the slot's own 8 bytes.
  // That makes offset 173.
  bytes[88 + 72 + 8 + 5] ^= 0x40;  // slot 1, entry byte 5
  platform::testsupport::writeFile(dataPath, bytes);
  unit = storage();
  unit->readIdRecKeyToBlobOffsetMap("", *metadata);
  validationNonBiometricInfo info;
  unit->checkStatusIntensive(report, nullptr);
  EXPECT_NE(report.find("     <entry1>\n          <checksum inFile=\""), std::string::npos) << report;
  EXPECT_NE(report.find("     <status validCount=\"2\"\n             invalidCount=\"1\"/>\n</dataFile0>\n"),
            std::string::npos)
      << report;
}

TEST_F(MultipassStorageTest, TheIntensiveCheckCountsTriplesAndRefusesTooMany) {
  const BioMetricTriple hgmFace{face, faceFrontal, hgm};
  const BioMetricTriple empty{face, faceFrontal, static_cast<Algorithm>(255)};
  auto unit = storage();
  unit->create(0, 0);
  const std::string one = dataEntry({{hgmFace, "abcd"}});
  const std::string two = dataEntry({{empty, ""}, {hgmFace, "efgh"}});
  unit->add(metadataFor(pool, 1), one.data(), static_cast<unsigned>(one.size()));
  unit->add(metadataFor(pool, 2), two.data(), static_cast<unsigned>(two.size()));
  validationNonBiometricInfo info;
  info.triples = {empty, hgmFace};
  std::string report;
  // The two additions do not fill the batch of three, so the check has to write them before it can
  // count them.
  unit->checkStatusIntensive(report, &info);
  EXPECT_EQ(info.goodDataRecords, 2u);
  EXPECT_EQ(info.recordsPerAlgorithm[face][faceFrontal][hgm], 2u);
  // The bins are keyed by a bit mask in which bit i stands for triple i of the list. Record 1 has
  // only hgmFace, index 1, giving 2; record 2 has both, giving 3. The mask has 128 bits, which is
  // why a list of 129 triples is refused below.
  EXPECT_EQ(info.existenceBins.at(KQuint128(0, 2)), 1u);
  EXPECT_EQ(info.existenceBins.at(KQuint128(0, 3)), 1u);

  std::istringstream stream(two);
  std::vector<BioMetricTriple> triples;
  std::vector<TemplateBlockImp*> blocks;
  std::vector<KQuint128> samples;
  MultipassFileIO::readTemplateBlocksFromFidFileBlock(stream, triples, blocks, samples);
  ASSERT_EQ(triples.size(), 2u);  // aligned with the blocks
  EXPECT_EQ(blocks[0], nullptr);
  ASSERT_NE(blocks[1], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[1]->galleryDataPtr()), 4), "efgh");
  EXPECT_EQ(samples[1], KQuint128(0, 7));
  // The parser hands the blocks over to the caller, who has to delete them. An entry without data
  // gives a null pointer at its place, and deleting that is harmless. The vector goes into the
  // next call with these pointers still in it, and that call must leave it empty.
  for (auto* block : blocks) delete block;
  // A cut entry fails whole, keeping no block.
  std::istringstream cut(one.substr(0, one.size() - 3));
  // Three bytes short, the entry ends inside its only block. The call throws and must not leave a
  // half-read block for the caller to delete.
  EXPECT_NE(failureOf([&] { MultipassFileIO::readTemplateBlocksFromFidFileBlock(cut, triples, blocks, samples); }),
            "no exception");
  EXPECT_TRUE(blocks.empty());

  info.triples.assign(129, hgmFace);
  EXPECT_EQ(failureOf([&] { unit->checkStatusIntensive(report, &info); }),
            "checkStatusIntensive - at most 128 triples can be checked, not 129");
}

// A stage that keeps what it is given: key, sample id and block bytes.
class RecordingStage : public wtcva::TemplateMatcherMultipass_Stage {
public:
  struct Entry {
    IdRecordKey key;
    KQuint128 sampleId;
    std::string bytes;
    bool operator==(const Entry&) const = default;
  };
  explicit RecordingStage(const BioMetricTriple& tripleA)
      : TemplateMatcherMultipass_Stage(tripleA.modality, tripleA.instance, tripleA.algorithm, 100) {}
  void add(const TemplateBlockImp* blockA, const IdentityMetadata* metadataA, KQuint128 sampleIdA) override {
    // The bytes are copied, so the entry does not depend on the block after this call.
    entries.push_back({metadataA->key(),
                       sampleIdA,
                       std::string(reinterpret_cast<const char*>(blockA->galleryDataPtr()), blockA->gallerySize())});
  }
  std::vector<Entry> entries;
};

// Recovery needs all four keys of this block, including intensityLevel when the analysis is off. A
// maxIndex of -1 means no upper limit; the analysis report shows it as 2147483647.
std::string loggingLines(bool analysisA) {
  return std::string("[FID_DATA_LOGGING]\nenableAnalysis=") + (analysisA ? "true" : "false") +
         "\nminIndex=0\nmaxIndex=-1\nintensityLevel=4\n";
}

class MultipassRecoveryTest : public testing::Test {
protected:
  static constexpr BioMetricTriple leftC{iris, irisLeft, cldIrisHalvekSdk};
  static constexpr BioMetricTriple rightC{iris, irisRight, cldIrisHalvekSdk};
  static constexpr BioMetricTriple faceC{face, faceFrontal, hgm};

  std::unique_ptr<MultipassFileIO> storage() {
    return std::make_unique<MultipassFileIO>(config.folder("store"), 10, "unit", std::vector<unsigned>{128, 512});
  }
  void store(MultipassFileIO& storageA, KQuint64 nA, const std::string& entryA) {
    // A failed assertion in a helper returns from the helper only, and the calling test goes on
    // with the record missing.
    ASSERT_TRUE(storageA.add(metadataFor(pool, nA), entryA.data(), static_cast<unsigned>(entryA.size())));
  }
  // The storage reopened with its index read for the given records.
  std::unique_ptr<MultipassFileIO> reopened(const std::vector<KQuint64>& knownA) {
    // The container is kept in the fixture and not in this function, so it is still there while
    // the test works with the returned storage. Calling this again destroys the one before it.
    metadata = knowing(knownA);
    auto unit = storage();
    unit->readIdRecKeyToBlobOffsetMap("", *metadata);
    return unit;
  }
  void reconfigure(const std::string& loggingA) {
    // The old configuration has to end before the next one begins. A plain assignment would build
    // the new one first and destroy the old one after it.
    config.configuration.reset();
    config.configuration = std::make_unique<gallerytest::ScopedConfiguration>(
        gallerytest::galleryBlocks(36, 8, config.files.path("identity.txt"), config.files.path("quality.ini"),
                                   cacheLines(2) + loggingA));
  }
  // Passes stages for the two iris triples and none for the face, and returns the number of blocks
  // added, not of records.
  int recover(MultipassFileIO& storageA) {
    return storageA.recoverDataAndAdd({{leftC, &left}, {rightC, &right}});
  }
  static RecordingStage::Entry entryOf(KQuint64 nA, KQuint64 sampleA, const std::string& bytesA) {
    return {IdRecordKey(nA, nA + 1000000), KQuint128(0, sampleA), bytesA};
  }
  static std::size_t linesWith(const fixtures::ChannelCapture& captureA, const std::string& textA) {
    return static_cast<std::size_t>(std::count_if(captureA.lines.begin(), captureA.lines.end(),
                                                   [&](const auto& lineA) { return lineA.second.find(textA) != std::string::npos; }));
  }

  std::vector<std::unique_ptr<IdentityMetadata>> pool;
  std::unique_ptr<UniqueMetadataContainer> metadata;
  GalleryConfiguration config{36, 8, 2, cacheLines(2) + loggingLines(false)};
  RecordingStage left{leftC};
  RecordingStage right{rightC};
};

TEST_F(MultipassRecoveryTest, StoredBlocksReachTheStagesOfTheirTriples) {
  const std::string large(300, 'L');  // the 512-byte file
  const BioMetricTriple noBlock{iris, irisRight, static_cast<Algorithm>(255)};
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}, {rightC, "right-1"}}, 11));
    store(*unit, 2, dataEntry({{leftC, large}}, 21));
    store(*unit, 3, dataEntry({{rightC, "right-3"}, {leftC, "left-3"}}, 31));
    store(*unit, 4, dataEntry({{leftC, "left-4"}, {noBlock, ""}}, 41));
    store(*unit, 5, dataEntry({{leftC, "left-5"}}, 51));  // unknown to the metadata
    store(*unit, 6, dataEntry({{faceC, "face-6"}, {rightC, "right-6"}}, 61));
  }
  auto unit = reopened({1, 2, 3, 4, 6});
  fixtures::ChannelCapture capture;
  const int added = recover(*unit);
  const std::vector<RecordingStage::Entry> leftExpected{entryOf(4, 41, "left-4"), entryOf(1, 11, "left-1"),
                                                        entryOf(2, 21, large), entryOf(3, 31, "left-3")};
  const std::vector<RecordingStage::Entry> rightExpected{entryOf(1, 11, "right-1"), entryOf(3, 31, "right-3"),
                                                         entryOf(6, 61, "right-6")};
  EXPECT_EQ(left.entries, leftExpected);  // data-file order: only record 4 fits the 128-byte file
  EXPECT_EQ(right.entries, rightExpected);
  // Four blocks on the left and three on the right. Record 5 adds nothing because the metadata
  // does not know it, and record 6 contributes its right block although its face block has no
  // stage.
  EXPECT_EQ(added, 7);
  // Only the face block lacks a stage; the empty slot is no fault.
  EXPECT_EQ(linesWith(capture, "not configured to store in Memory"), 1u);

  // The report of a triple without stage is limited per process.
  for (int run = 0; run < 12; ++run) {
    RecordingStage other(leftC);
    unit->recoverDataAndAdd({{leftC, &other}});
  }
  // The ten include the line from the first recovery, since the same capture is still running.
  // Because the limit counts for the whole process, an earlier test that causes this report would
  // lower the number.
  EXPECT_EQ(linesWith(capture, "not configured to store in Memory"), 10u);
}

TEST_F(MultipassRecoveryTest, TornAndMalformedEntriesAreSkipped) {
  std::string badSize = dataEntry({{leftC, "QQQQ"}}, 71);
  // The size field is the four bytes in front of the block's data; the loop fills it with ones.
  const std::size_t sizeField = badSize.find("QQQQ") - 4;
  for (int i = 0; i < 4; ++i) badSize[sizeField + static_cast<std::size_t>(i)] = '\xFF';
  std::string badCount = dataEntry({{leftC, "left-8"}}, 81);
  // The count is stored with the low byte first, so byte 1 set to 0x10 turns 1 into 1 + 16 * 256 =
  // 4097. Both bad entries are spoiled before they are stored, so their slot checksums are right
  // and only the parser can turn them down.
  badCount[1] = '\x10';  // 4097 blocks
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}}, 11));
    store(*unit, 2, dataEntry({{leftC, "left-2"}}, 21));
    store(*unit, 7, badSize);
    store(*unit, 8, badCount);
    store(*unit, 9, dataEntry({{leftC, "left-9"}}, 91));
  }
  // A torn write: record 2's block bytes changed on disk.
  const std::string dataPath = config.folder("store") + "/unit/unit_128.dat";
  // The file is changed after its storage was closed, and so behind the back of the slot checksum.
  // This entry fails on the checksum, before any parsing.
  std::string bytes = platform::testsupport::readFile(dataPath);
  const std::size_t torn = bytes.find("left-2");
  ASSERT_NE(torn, std::string::npos);
  bytes[torn] = 'X';
  platform::testsupport::writeFile(dataPath, bytes);

  auto unit = reopened({1, 2, 7, 8, 9});
  fixtures::ChannelCapture capture;
  EXPECT_EQ(recover(*unit), 2);
  EXPECT_EQ(left.entries, (std::vector<RecordingStage::Entry>{entryOf(1, 11, "left-1"), entryOf(9, 91, "left-9")}));
  EXPECT_EQ(linesWith(capture, "fails its checksum, skipped"), 1u);
  EXPECT_EQ(linesWith(capture, "cannot be parsed, skipped"), 2u);
}

// A record with a gallery part the check refuses loads none of its blocks,
// is named on the error channel and handed back, on the in-place and on the
// block path alike; the others load.
TEST_F(MultipassRecoveryTest, RecordsWithAPartTheCheckRefusesAreNotLoaded) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}}, 11));
    // The left block of this record is good and comes first. It must not reach its stage all the
    // same, so the parts of a record have to be checked before the first of them is added.
    store(*unit, 2, dataEntry({{leftC, "left-2"}, {rightC, "bad-2"}}, 21));
    store(*unit, 9, dataEntry({{leftC, "left-9"}}, 91));
  }
  for (bool inPlace : {true, false}) {
    left.entries.clear();
    right.entries.clear();
    auto unit = reopened({1, 2, 9});
    unit->setReadEntriesInPlace(inPlace);
    // The check returns the reason for refusing a part, or an empty text to accept it. The reason
    // shows up in the reported line, in brackets.
    unit->setPartCheck([](Algorithm, const StoredGalleryPart& partA) {
      return std::string(reinterpret_cast<const char*>(partA.data), partA.size).rfind("bad", 0) == 0 ? "damaged"
                                                                                                     : "";
    });
    fixtures::ChannelCapture capture;
    EXPECT_EQ(recover(*unit), 2) << inPlace;
    EXPECT_EQ(left.entries, (std::vector<RecordingStage::Entry>{entryOf(1, 11, "left-1"), entryOf(9, 91, "left-9")}))
        << inPlace;
    EXPECT_TRUE(right.entries.empty()) << inPlace;
    // Taking the list also empties it, as the second call shows.
    EXPECT_EQ(unit->takeUnreadableRecords(), std::vector<IdRecordKey>{IdRecordKey(2, 1000002)}) << inPlace;
    EXPECT_TRUE(unit->takeUnreadableRecords().empty());
    EXPECT_EQ(linesWith(capture, "the record of person 2, transaction 1000002"), 1u) << inPlace;
    EXPECT_EQ(linesWith(capture, "does not read (damaged)"), 1u) << inPlace;
  }
}

// A memory stage that counts the gallery parts it was handed in place.
class CountingMemoryStage : public wtcva::TemplateMatcherMultipass_Stage_MemManager {
public:
  explicit CountingMemoryStage(const BioMetricTriple& tripleA)
      : TemplateMatcherMultipass_Stage_MemManager(tripleA.modality, tripleA.instance, tripleA.algorithm, 1000) {}
  void addStoredGallery(const StoredGalleryPart& partA, const IdentityMetadata* metadataA,
                        KQuint128 sampleIdA) override {
    // Counts the call and then lets the memory stage do its normal work, so the stage ends up with
    // the same content as without the counter.
    ++inPlace;
    TemplateMatcherMultipass_Stage_MemManager::addStoredGallery(partA, metadataA, sampleIdA);
  }
  // Key, sample id and slot bytes of every entry, in stage order.
  std::vector<RecordingStage::Entry> contents() {
    const wtcva::GalleryEntryData data = getGalleryEntries();
    std::vector<RecordingStage::Entry> entries;
    for (const wtcva::GalleryEntry& entry : *data.entries) {
      // The whole slot is copied, not just the stored part, so a difference in the padding behind
      // a shorter block would be noticed too.
      entries.push_back({entry.metadataPtr->key(), entry.sampleId,
                         std::string(reinterpret_cast<const char*>(entry.dataPtr), data.dataSize)});
    }
    return entries;
  }
  unsigned inPlace = 0;
};

// Entries read in place fill the memory stages exactly as through block
// objects: 512- and 1024-byte codes, both block layouts, slots without data,
// a triple whose stage takes blocks only, entries without blocks, keys the
// metadata does not know, torn and malformed entries.
TEST_F(MultipassRecoveryTest, ReadingEntriesInPlaceFillsTheStagesAsTheBlockPath) {
  reconfigure("maxMemoryChunkSize=65536\n" + loggingLines(false));
  const BioMetricTriple noBlock{iris, irisRight, static_cast<Algorithm>(255)};
  std::mt19937 random(5);
  const auto code = [&](std::size_t sizeA) {
    std::string bytes(sizeA, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
  };
  const auto newStorage = [&] {
    // A single 512-byte code makes an entry of 4 + 45 + 512 = 561 bytes for the first file, a
    // single 1024-byte code one of 1073 for the second, and both together need the third.
    return std::make_unique<MultipassFileIO>(config.folder("store"), 10, "inplace", std::vector<unsigned>{640, 1200, 2400});
  };
  constexpr std::size_t firstCodeByteC = 4 + 28 + 9 + 8;  // count, triple and sample id, block head, checksum and size
  std::vector<KQuint64> known;
  std::vector<std::string> torn;
  {
    auto unit = newStorage();
    unit->create(0, 0);
    for (KQuint64 n = 1; n <= 300; ++n) {
      std::string entry;
      switch (n % 10) {
        case 0: entry = dataEntry({{leftC, code(512)}, {rightC, code(1024)}}, n); break;
        case 1: entry = dataEntry({{leftC, code(512)}}, n, true); break;  // algorithm version 1
        case 2: entry = dataEntry({{rightC, code(1024)}, {noBlock, ""}}, n); break;
        case 3: entry = dataEntry({{faceC, "face-" + std::to_string(n)}, {leftC, code(512)}}, n); break;
        case 4: entry = dataEntry({}, n); break;
        case 5: entry = dataEntry({{rightC, code(1024)}}, n, true); break;
        default: entry = dataEntry({{leftC, code(512)}}, n); break;
      }
      if (n % 37 == 0) entry[1] = '\x10';                                // too many blocks
      // Records whose number is a multiple of 41 get one bit of their first code flipped. The size
      // test spares 164, which has no blocks and so nothing to damage; that leaves 6 of the 7
      // multiples up to 300.
      if (n % 41 == 0 && entry.size() > firstCodeByteC) entry[firstCodeByteC] ^= 1;  // a block checksum fails
      if (n % 53 == 0) entry.replace(firstCodeByteC - 4, 4, "\xFF\xFF\xFF\x7F");       // a size beyond the entry
      // One record for each data file: 56 has a single left code, 202 a right code, 120 both. The
      // 32 random bytes noted here serve to find the entry again in the raw file.
      if (n == 56 || n == 120 || n == 202) torn.push_back(entry.substr(firstCodeByteC, 32));
      store(*unit, n, entry);
      // Multiples of 13 are stored but unknown to the metadata. None of the damaged records is
      // among them, otherwise the line count below would be too high.
      if (n % 13 != 0) known.push_back(n);
    }
  }
  for (const char* file : {"inplace_640.dat", "inplace_1200.dat", "inplace_2400.dat"}) {
    const std::string path = config.folder("store") + "/inplace/" + file;
    std::string bytes = platform::testsupport::readFile(path);
    for (const std::string& text : torn) {
      const std::size_t at = bytes.find(text);
      if (at != std::string::npos) bytes[at + 3] ^= 0x40;
    }
    platform::testsupport::writeFile(path, bytes);
  }

  struct Outcome {
    int added = 0;
    std::vector<RecordingStage::Entry> left, right, face;
    unsigned leftSlot = 0, rightSlot = 0, inPlace = 0;
    std::vector<std::pair<int, std::string>> lines;
  };
  const auto reload = [&](bool inPlaceA) {
    // Every run gets its own metadata, storage and stages over the same files, so the two outcomes
    // can differ only through the way the entries are read.
    metadata = knowing(known);
    auto unit = newStorage();
    unit->readIdRecKeyToBlobOffsetMap("", *metadata);
    unit->setReadEntriesInPlace(inPlaceA);
    CountingMemoryStage leftStage(leftC), rightStage(rightC);
    leftStage.init(nullptr, 0);
    rightStage.init(nullptr, 0);
    // This stage takes block objects only, so its triple needs them even when the other entries
    // are read in place.
    RecordingStage faceStage(faceC);
    Outcome outcome;
    {
      fixtures::ChannelCapture capture;
      outcome.added = unit->recoverDataAndAdd({{leftC, &leftStage}, {rightC, &rightStage}, {faceC, &faceStage}});
      for (const auto& line : capture.lines) outcome.lines.emplace_back(static_cast<int>(line.first), line.second);
    }
    outcome.left = leftStage.contents();
    outcome.right = rightStage.contents();
    outcome.face = faceStage.entries;
    outcome.leftSlot = leftStage.slotSize();
    outcome.rightSlot = rightStage.slotSize();
    outcome.inPlace = leftStage.inPlace + rightStage.inPlace;
    return outcome;
  };
  Outcome blocks, inPlace;
  ASSERT_EQ(failureOf([&] { blocks = reload(false); }), "no exception");
  ASSERT_EQ(failureOf([&] { inPlace = reload(true); }), "no exception");

  EXPECT_EQ(blocks.inPlace, 0u);
  // These lower bounds keep the comparison meaningful: without them two empty outcomes would also
  // be equal.
  EXPECT_GT(inPlace.inPlace, 150u);
  EXPECT_GT(blocks.left.size(), 150u);
  EXPECT_GT(blocks.right.size(), 50u);
  EXPECT_GT(blocks.face.size(), 20u);
  EXPECT_EQ(blocks.leftSlot, 512u);
  EXPECT_EQ(blocks.rightSlot, 1024u);
  // Three slots were changed on disk, 8 records are multiples of 37, 6 damaged ones are multiples
  // of 41 and 5 are multiples of 53, each reported once: 22 lines.
  EXPECT_EQ(blocks.lines.size(), 3u + 8 + 6 + 5);  // torn; too many blocks; block checksum; size

  EXPECT_EQ(inPlace.added, blocks.added);
  EXPECT_EQ(inPlace.left, blocks.left);
  EXPECT_EQ(inPlace.right, blocks.right);
  EXPECT_EQ(inPlace.face, blocks.face);
  EXPECT_EQ(inPlace.leftSlot, blocks.leftSlot);
  EXPECT_EQ(inPlace.rightSlot, blocks.rightSlot);
  EXPECT_EQ(inPlace.lines, blocks.lines);
}

TEST_F(MultipassRecoveryTest, AnalysisModeOnlyReports) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}, {rightC, "right-1"}}, 11));
    store(*unit, 2, dataEntry({{rightC, "right-2"}}, 21));
  }
  // The analysis replaces the loading: recovery returns 0 and the stages stay empty, while the
  // result goes to the debug channel, which needs the level raised below.
  reconfigure(loggingLines(true));
  auto unit = reopened({1, 2});
  fixtures::ChannelCapture capture;
  fixtures::DebugLevelScope level(1);
  EXPECT_EQ(recover(*unit), 0);
  EXPECT_TRUE(left.entries.empty());
  EXPECT_TRUE(right.entries.empty());
  std::string debug;
  for (const auto& [type, text] : capture.lines) debug += text;
  EXPECT_NE(debug.find("FID FILE LOGGING ENABLED : 0 - 2147483647"), std::string::npos) << debug;
  // Record 1 has index 2 because the count follows the data files: record 2 with its single block
  // lies in the smaller file and comes first.
  EXPECT_NE(debug.find("Index : 2, nFinger : 2, personId:1, transactionId:1000001 , ["), std::string::npos) << debug;
  EXPECT_NE(debug.find("sampleIDH=0, sampleIDL=21,"), std::string::npos) << debug;
  // The table counts records by their number of blocks: one record with one, one with two, none
  // with zero or three.
  EXPECT_NE(debug.find("# Number of Fingers = count \n0=0\n1=1\n2=1\n3=0\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find(" - Number of IdRecords in FidFile : 2"), std::string::npos) << debug;
}

TEST_F(MultipassRecoveryTest, RecoveryNeedsTheIndexAndTheLoggingBlock) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}}, 11));
  }
  auto unindexed = storage();
  // A storage that was only constructed has no index, and recovery says so instead of reporting an
  // empty gallery.
  EXPECT_EQ(failureOf([&] { recover(*unindexed); }),
            "Failed to recover gallery: kqxcp caught: the record index of " + config.folder("store") +
                "/unit/unit.IDs was not read");
  unindexed.reset();

  reconfigure("[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\n");  // no intensityLevel
  auto unit = reopened({1});
  const std::string failure = failureOf([&] { recover(*unit); });
  EXPECT_EQ(failure.rfind("Failed to recover gallery: kqxcp caught: ", 0), 0u) << failure;
  EXPECT_TRUE(left.entries.empty());
}

TEST_F(MultipassRecoveryTest, AnIndexNamingADataFileThatIsNotConfiguredIsRefused) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}}, 11));                       // 128-byte file, index 0
    store(*unit, 2, dataEntry({{leftC, "left-2"}, {rightC, "right-2"}}, 21));  // 512-byte file, index 1
  }
  metadata = knowing({1, 2});
  // Opened with a single data file, the storage knows only file index 0, but record 2 was stored
  // in file index 1. The index is refused as soon as it is read, before any block could be loaded
  // from a wrong file.
  MultipassFileIO narrower(config.folder("store"), 10, "unit", {128});
  const std::string failure = failureOf([&] { narrower.readIdRecKeyToBlobOffsetMap("", *metadata); });
  EXPECT_NE(failure.find("the record of person 2 at ID FID position 1 names data FID file index 1 of 1"),
            std::string::npos)
      << failure;
}

// The using-declaration makes the base class's open callable from a test, so opening can fail on
// its own, without the index being read.
class OpenableStorage : public MultipassFileIO {
public:
  using MultipassFileIO::MultipassFileIO;
  using MultipassFileIO::open;
};

// A gallery file that is there but cut short (inside its header, or inside
// the slots its header states) is reported as truncated; a missing one as
// not found.
TEST_F(MultipassRecoveryTest, ATruncatedFileIsReportedTruncatedAndAMissingOneNotFound) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}}, 11));
  }
  const std::string folder = config.folder("store") + "/unit/";
  const std::string ids = folder + "unit.IDs", data = folder + "unit_128.dat";
  const std::string idsBytes = platform::testsupport::readFile(ids), dataBytes = platform::testsupport::readFile(data);
  const auto recoveryFailure = [&] {
    metadata = knowing({1});
    auto unit = storage();
    return failureOf([&] { unit->readIdRecKeyToBlobOffsetMap("", *metadata); });
  };
  const auto openFailure = [&] {
    return failureOf([&] { OpenableStorage(config.folder("store"), 10, "unit", {128, 512}).open(); });
  };
  // A length of 40 ends inside the 88-byte header; one byte less than the full id file ends inside
  // its last slot. Both must be told apart from a file that is damaged at full length, which the
  // changed first byte stands for further down.
  for (std::size_t length : {std::size_t(40), idsBytes.size() - 1}) {
    SCOPED_TRACE(length);
    platform::testsupport::writeFile(ids, idsBytes.substr(0, length));
    EXPECT_EQ(recoveryFailure(), "Failed to recover gallery, file truncated : " + ids);
    platform::testsupport::writeFile(data, dataBytes.substr(0, length));
    EXPECT_EQ(openFailure(), "Cannot open MultipassFileIO file : " + data + ", file truncated");
  }
  std::string foreign = idsBytes;
  foreign[0] = 'X';
  platform::testsupport::writeFile(ids, foreign);
  EXPECT_EQ(recoveryFailure(), "Failed to recover gallery, file damaged : " + ids);
  std::filesystem::remove(ids);
  std::filesystem::remove(data);
  EXPECT_EQ(recoveryFailure(), "Failed to recover gallery, file not found : " + ids);
  EXPECT_EQ(openFailure(), "Cannot open MultipassFileIO file : " + data + ", Not created!");
  // With the original bytes put back the index reads again, so the failures above came from the
  // changed files and from nothing that the attempts left behind.
  platform::testsupport::writeFile(ids, idsBytes);
  platform::testsupport::writeFile(data, dataBytes);
  EXPECT_EQ(recoveryFailure(), "no exception");
}

class VisitableStorage : public MultipassFileIO {
public:
  using MultipassFileIO::MultipassFileIO;
  using MultipassFileIO::visitRecordsByDataPosition;
};

TEST_F(MultipassRecoveryTest, RecordsAreVisitedInDataPositionOrderWithTheirChecksumTested) {
  {
    auto unit = storage();
    unit->create(0, 0);
    store(*unit, 1, dataEntry({{leftC, "left-1"}, {rightC, "right-1"}}, 11));  // 512-byte file
    store(*unit, 2, dataEntry({{leftC, "left-2"}}, 21));                        // 128-byte file
    store(*unit, 3, dataEntry({{leftC, "left-3"}, {rightC, "right-3"}}, 31));
    store(*unit, 4, dataEntry({{rightC, "right-4"}}, 41));
    store(*unit, 5, dataEntry({{leftC, "left-5"}}, 51));  // unknown to the metadata
  }
  const std::string dataPath = config.folder("store") + "/unit/unit_128.dat";
  std::string bytes = platform::testsupport::readFile(dataPath);
  bytes[bytes.find("left-2")] = 'X';
  platform::testsupport::writeFile(dataPath, bytes);

  metadata = knowing({1, 2, 3, 4});
  VisitableStorage unit(config.folder("store"), 10, "unit", {128, 512});
  unit.readIdRecKeyToBlobOffsetMap("", *metadata);
  std::vector<std::pair<KQuint64, KQuint64>> visited;  // person id, first sample id
  const int total = unit.visitRecordsByDataPosition(
      [&](const IdentityMetadata& metadataA, const detail::ParsedBlocks& parsedA) {
        visited.emplace_back(metadataA.key().personId(), parsedA.sampleIds.at(0).low);
        return static_cast<int>(parsedA.blocks.size());
      },
      "test");
  // Record 4 lies in the 128-byte file and is visited first, then 1 and 3 from the 512-byte file.
  // Record 2 fails its checksum and 5 is unknown, so neither reaches the callback. The total is
  // the sum of what the callback returned: 1 + 2 + 2 blocks.
  EXPECT_EQ(visited, (std::vector<std::pair<KQuint64, KQuint64>>{{4, 41}, {1, 11}, {3, 31}}));
  EXPECT_EQ(total, 5);
}

// Marks the end of a child's start-up in the pipe. The record numbers stay below seven million, so
// the value cannot be mistaken for one, and the parent leaves it out of its list.
constexpr KQuint64 readyC = ~KQuint64{0};
int killCountdownS = 0;

// SIGKILL cannot be caught, so no destructor runs and no pending batch is written, as in a real
// kill.
void killOnCountdown() {
  if (--killCountdownS == 0) ::raise(SIGKILL);
}

// Crash safety: children enrol records and are killed at random moments;
// each restart repairs the storage, and every record a child reported
// stored must be there, intact.
TEST(MultipassStorageCrash, RecordsReportedStoredSurviveKills) {
  // Every addition stored at once (10,000 records), and batches of four.
  for (const auto& [cacheSize, target] : {std::pair<int, std::size_t>{1, 10000}, {4, 2000}}) {
    GalleryConfiguration config{36, 8, 2, cacheLines(cacheSize)};
    const std::string folder = config.folder("crash");
    {
      MultipassFileIO unit(folder, 10, "unit", {64, 200});
      unit.create(0, 0);
    }
    std::vector<KQuint64> reported;
    std::mt19937 random(21 + cacheSize);
    int round = 0;
    int kills = 0;
    for (; round < 60 && reported.size() < target; ++round) {
      int pipeEnds[2];
      ASSERT_EQ(::pipe(pipeEnds), 0);
      // A child dies by SIGKILL right before a random write call: early (in
      // its start and repair) for every fourth child, else while enrolling.
      const int lastWrite = std::uniform_int_distribution<int>(1, round % 4 == 3 ? 40 : static_cast<int>(2 * target))(random);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(pipeEnds[0]);
        killCountdownS = lastWrite;
        CFIDFile::writeCallHookS = killOnCountdown;
        // The child's metadata knows only what was reported. A record stored just before the last
        // kill but not reported is unknown to it when the index is read.
        auto metadata = knowing(reported);
        MultipassFileIO unit(folder, 10, "unit", {64, 200});
        unit.readIdRecKeyToBlobOffsetMap("", *metadata);
        const KQuint64 ready = readyC;
        if (::write(pipeEnds[1], &ready, sizeof ready) < 0) ::_exit(5);
        std::vector<std::unique_ptr<IdentityMetadata>> pool;
        std::vector<KQuint64> batch;
        for (KQuint64 i = 0; i < 20000; ++i) {
          // Each round has its own range of numbers: round 2 starts at 300000, and 20000 additions
          // cannot reach the next range. No key is therefore enrolled twice, which would make a
          // batch fail.
          const KQuint64 n = static_cast<KQuint64>(round + 1) * 100000 + i;
          const std::string bytes = payload(n);
          if (!unit.add(metadataFor(pool, n), bytes.data(), static_cast<unsigned>(bytes.size()))) ::_exit(3);
          batch.push_back(n);
          if (batch.size() == static_cast<std::size_t>(cacheSize)) {
            // With a cache size of 1 the addition itself has written the record. For larger
            // batches the write is asked for explicitly, so that nothing is reported while it may
            // still be pending.
            if (cacheSize != 1 && !unit.writeCacheToDisk()) ::_exit(4);
            // Stored: tell the parent.
            if (::write(pipeEnds[1], batch.data(), batch.size() * sizeof(KQuint64)) < 0) ::_exit(5);
            batch.clear();
          }
        }
        ::_exit(0);
      }
      ::close(pipeEnds[1]);
      KQuint64 n = 0;
      while (::read(pipeEnds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        if (n != readyC) reported.push_back(n);
      }
      ::close(pipeEnds[0]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      // Either the countdown killed the child or it finished all its additions. An exit code of 3,
      // 4 or 5 means that an addition, a batch or a report failed, and ends the test.
      ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
      kills += WIFSIGNALED(status) ? 1 : 0;
    }
    auto metadata = knowing(reported);
    MultipassFileIO unit(folder, 10, "unit", {64, 200});
    unit.readIdRecKeyToBlobOffsetMap("", *metadata);
    std::size_t missing = 0;
    // A record counts as missing if it cannot be read or if its content or padding differs from
    // what its number gives.
    for (KQuint64 n : reported) missing += storedIntact(unit, n) ? 0 : 1;
    EXPECT_EQ(missing, 0u) << "cache " << cacheSize;
    EXPECT_GE(kills, 4) << "cache " << cacheSize;
    EXPECT_GE(reported.size(), target) << "cache " << cacheSize << " after " << round << " runs";
    std::string report;
    unit.checkStatusFast(report, nullptr);
    EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
    unit.checkStatusIntensive(report, nullptr);
    EXPECT_NE(report.find("invalidCount=\"0\"/>\n</dataFile0>"), std::string::npos) << report;
    EXPECT_NE(report.find("invalidCount=\"0\"/>\n</dataFile1>"), std::string::npos) << report;
  }
}

}  // namespace

namespace {

using wtcva::ReloadStagesStruct;

// Reload entries whose stages record what they are given.
std::map<BioMetricTriple, ReloadStagesStruct> recordingReloadEntries(const std::vector<BioMetricTriple>& triplesA) {
  std::map<BioMetricTriple, ReloadStagesStruct> reload;
  for (const BioMetricTriple& triple : triplesA) reload[triple].reloadStage = std::make_unique<RecordingStage>(triple);
  return reload;
}

std::vector<KQuint64> loadedPersons(std::map<BioMetricTriple, ReloadStagesStruct>& reloadA,
                                    const BioMetricTriple& tripleA) {
  std::vector<KQuint64> persons;
  // The cast holds only for entries made by recordingReloadEntries, which puts a RecordingStage
  // into each of them.
  for (const auto& entry : static_cast<RecordingStage&>(*reloadA.at(tripleA).reloadStage).entries) {
    persons.push_back(entry.key.personId());
  }
  return persons;
}

// A probe slot's reload entries take every stored record, or only those
// its person mask selects (by selection or by filter level); triples
// without a reload entry are passed over.
TEST_F(MultipassRecoveryTest, ReloadEntriesTakeTheRecordsTheSlotSelects) {
  {
    auto unit = storage();
    unit->create(0, 0);
    for (KQuint64 n = 1; n <= 6; ++n) {
      store(*unit, n, dataEntry({{leftC, "left-" + std::to_string(n)}, {faceC, "face"}}, n * 10));
    }
  }
  auto unit = reopened({1, 2, 3, 4, 5, 6});
  for (IdentityMetadata* record : metadata->getInternalMetadataVector()) {
    const KQuint64 n = record->key().personId();
    // Slot 2 is cleared first, then even persons are selected and those from 4 on pass the filter.
    // Selection 2, 4, 6 together with filter 4, 5, 6 gives the 2, 4, 5, 6 of the second case,
    // since passing the filter also labels a record.
    record->clearSelection();
    if (n % 2 == 0) record->setSelected(2, true);
    if (n >= 4) record->setFilterSelectedResult(2, true);  // filter level 1
  }
  struct Case {
    const char* name;
    int selectivity;
    bool useFilter;
    std::vector<KQuint64> persons;
  };
  const std::vector<Case> cases = {
      {"no person mask", -1, false, {1, 2, 3, 4, 5, 6}},
      {"selected records (filtered ones are labelled)", 0, false, {2, 4, 5, 6}},
      {"filter level 1", 1, true, {4, 5, 6}},
      {"filter level 2", 2, true, {}},
  };
  for (const Case& c : cases) {
    auto reload = recordingReloadEntries({leftC, rightC});
    const int added = unit->recoverDataAndAdd(reload, c.selectivity, c.useFilter, 2);
    std::vector<KQuint64> persons = loadedPersons(reload, leftC);
    std::sort(persons.begin(), persons.end());
    EXPECT_EQ(persons, c.persons) << c.name;
    // Only the left blocks are counted. Each record also has a face block, but there is no reload
    // entry for it, and it neither adds to the number nor stops the loading.
    EXPECT_EQ(added, static_cast<int>(c.persons.size())) << c.name;
    EXPECT_EQ(reload.at(leftC).loaded, !c.persons.empty()) << c.name;
    EXPECT_FALSE(reload.at(rightC).loaded) << c.name;  // nothing stored for it
  }
  auto all = recordingReloadEntries({leftC});
  EXPECT_EQ(unit->recoverDataAndAddEx(all), 6);
  const auto& entries = static_cast<RecordingStage&>(*all.at(leftC).reloadStage).entries;
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[2], entryOf(3, 30, "left-3"));
}

// Records stored under keys the metadata never committed (an enrolment
// that ended early) are removed from both files when asked, and the
// storage stays consistent.
TEST_F(MultipassRecoveryTest, RecordsUnknownToTheMetadataCanBeRemoved) {
  {
    auto unit = storage();
    unit->create(0, 0);
    for (KQuint64 n = 1; n <= 4; ++n) store(*unit, n, dataEntry({{leftC, "left-" + std::to_string(n)}}, n));
  }
  auto unit = reopened({1, 3});
  EXPECT_EQ(unit->removeRecordsUnknownToMetadata(), 2u);
  EXPECT_EQ(unit->removeRecordsUnknownToMetadata(), 0u);
  unit.reset();
  // This time the metadata knows all four records, so 2 and 4 would be found again if anything of
  // them were left on disk. An index of two entries shows that the removal reached the files.
  unit = reopened({1, 2, 3, 4});
  EXPECT_EQ(unit->getIdRecKeyToBlobOffsetMap().size(), 2u);
  std::string report;
  unit->checkStatusFast(report, nullptr);
  EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
  EXPECT_EQ(recover(*unit), 2);
}

}  // namespace
