/*
 * Checks that records committed to the metadata file come back whole after a restart, also when
 * the process dies between two writes. Records are derived from a number, so a test can rebuild
 * what it expects without keeping it. Most tests write with one container, let it go out of scope,
 * and read the folder with a fresh one, either directly or through load and stateOf. A container
 * is given its folder first, then recovers what is there, then creates the file if there is none;
 * commits come after that. The crash tests fork a child that dies at a chosen write call or by a
 * signal, and the parent judges only what it left on disk.
 */
#include "ChannelCapture.h"
#include "GalleryFixture.h"
#include "Failures.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wtidy;
using gallerytest::GalleryConfiguration;
namespace fs = std::filesystem;

using gallerytest::failureOf;

struct Record {
  IdRecordKey key;
  KQuint32 attributes[2];
  std::string sId;
};

// Everything follows from the number: 10 gives person 10 % 7 + 1 = 4, transaction 1010, attributes
// 30 and 0xA000000A, and string id "S10". Transactions are unique, persons repeat every seven
// numbers, so the order in which records are written is in general not their key order.
Record recordNumber(KQuint64 numberA) {
  return {IdRecordKey(numberA % 7 + 1, 1000 + numberA),
          {static_cast<KQuint32>(numberA * 3), static_cast<KQuint32>(0xA0000000u + numberA)},
          "S" + std::to_string(numberA)};
}

// Adds the record, then writes it, and returns its position in the file, or 0xFFFFFFFF if it could
// not be written. A key that the container already holds makes the addition throw.
KQuint32 commit(UniqueMetadataContainer& containerA, const Record& recordA) {
  IdentityMetadata* record = containerA.addIdRecordKey(recordA.key, recordA.attributes, recordA.sId.data(),
                                                       static_cast<int>(recordA.sId.size()), false);
  return containerA.commitIdRecordKey(record);
}

// What a fresh container loads from the folder: key to (attributes, SId).
using Loaded = std::map<std::pair<KQuint64, KQuint64>, std::pair<std::vector<KQuint32>, std::string>>;

// Reads the folder as a restarted process would and copies the values out, so the result stays
// usable after the container is gone. Recovery may change files in the folder, so a caller that
// needs the untouched state must pass a copy.
Loaded load(const std::string& folderA, std::size_t* countA = nullptr) {
  UniqueMetadataContainer container(face);
  container.setFidFileFolder(folderA, true);
  const std::size_t count = container.recoverData();
  if (countA != nullptr) *countA = count;
  Loaded loaded;
  for (const IdentityMetadata* record : container.getInternalMetadataVector()) {
    const KQuint32* words = record->queryLanguage().attributes();
    loaded[{record->key().personId(), record->key().transactionId()}] = {{words[0], words[1], words[2]},
                                                                         record->sIdText()};
  }
  return loaded;
}

// Present and intact, or absent.
std::optional<bool> stateOf(const Loaded& loadedA, const Record& recordA) {
  const auto found = loadedA.find({recordA.key.personId(), recordA.key.transactionId()});
  if (found == loadedA.end()) return false;
  // The first stored word is the low half of the transaction id, with the two given attributes
  // after it. A record that is present but differs in any word or in its string id yields no
  // value, which compares unequal to both true and false, so a torn record fails either
  // expectation.
  const std::vector<KQuint32> expected = {static_cast<KQuint32>(recordA.key.transactionId()), recordA.attributes[0],
                                          recordA.attributes[1]};
  if (found->second.first != expected || found->second.second != recordA.sId) return std::nullopt;
  return true;
}

class MetadataFileTest : public testing::Test {
protected:
  GalleryConfiguration config{36, 8, 2};  // D = 44, a record is 22 + 8 + 8 = 38 bytes
  std::string folder = config.folder();
};

TEST_F(MetadataFileTest, StorageOffKeepsEverythingInMemory) {
  UniqueMetadataContainer container(face);
  EXPECT_EQ(commit(container, recordNumber(1)), 0u);
  // Without a folder the commit answers 0 and recovery finds nothing; the folder must not even be
  // created.
  EXPECT_EQ(container.recoverData(), 0u);
  EXPECT_TRUE(container.removeIdRecordKey(recordNumber(1).key));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(MetadataFileTest, CommitRestartRemoveAndReuse) {
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(folder, true);
    EXPECT_EQ(container.recoverData(), 0u);
    EXPECT_FALSE(container.fileCreated());
    container.createFidFile();
    EXPECT_TRUE(container.fileCreated());
    for (KQuint64 n = 0; n < 3; ++n) EXPECT_EQ(commit(container, recordNumber(n)), n);
    // A second commit of the same record answers its existing position 1 and takes no further
    // slot.
    IdentityMetadata* again = container.getMetaDataByIdRecordKey(recordNumber(1).key);
    EXPECT_EQ(container.commitIdRecordKey(again), 1u);  // committed once only
    EXPECT_TRUE(container.removeIdRecordKey(recordNumber(1).key));
  }
  std::size_t count = 0;
  const Loaded loaded = load(folder, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(stateOf(loaded, recordNumber(0)), true);
  EXPECT_EQ(stateOf(loaded, recordNumber(1)), false);
  EXPECT_EQ(stateOf(loaded, recordNumber(2)), true);

  UniqueMetadataContainer container(face);
  container.setFidFileFolder(folder, true);
  ASSERT_EQ(container.recoverData(), 2u);
  EXPECT_EQ(container.searchMaxTransactionID(), 1002u);
  // Record 2 keeps position 2 although position 1 is empty: the file is not closed up after a
  // removal. The next commit fills the gap, so record 7 goes to position 1 and not to 3.
  EXPECT_EQ(container.getMetaDataBySID("S2", 2)->filePosition(), 2);
  container.createFidFile();  // the file is there: nothing is recreated
  EXPECT_EQ(commit(container, recordNumber(7)), 1u);  // the freed slot is reused
  EXPECT_EQ(stateOf(load(folder), recordNumber(7)), true);
  // The second reader opens the file by its path while the container is still in use, so the
  // container's checksum has to agree with what is already in the file.
  EXPECT_EQ(container.getMetaDataFileChecksum(), [&] {
    CMultiPartFIDFile file;
    file.openParts(container.metaDataFilePath().c_str());
    return file.checksum();
  }());
}

TEST_F(MetadataFileTest, AllOnesAttributesLoadAsZeros) {
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(folder, true);
    container.createFidFile();
    IdentityMetadata* record = container.addIdRecordKey(IdRecordKey(1, 0xFFFFFFFFull), nullptr, nullptr, 0, false);
    const KQuint32 ones[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // All three words are set to ones here, the first through the transaction id 0xFFFFFFFF. They
    // read back as zeros, so such a record does not come back with the attributes it was given.
    record->queryLanguage().setAttributes(0xFFFFFFFFull, ones);
    container.commitIdRecordKey(record);
  }
  const Loaded loaded = load(folder);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.begin()->second.first, (std::vector<KQuint32>{0, 0, 0}));
}

// A reload of thousands of records (records and SIds come from several
// blocks the container keeps): every record whole and found by key and
// SId, SIds of the full width ended, and records removed after the reload
// and used again for new ones keep their SIds apart from their neighbours'.
TEST_F(MetadataFileTest, AReloadOfManyRecordsKeepsEveryRecordApart) {
  constexpr KQuint64 countC = 5000;
  // Every third record gets a string id of the full 8 characters and the others a shorter one: 3
  // gives "W0000003", 4 gives "S4".
  const auto sIdOf = [](KQuint64 nA) {
    return nA % 3 == 0 ? std::string("W") + std::to_string(10000000 + nA).substr(1) : "S" + std::to_string(nA);
  };
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(folder, true);
    container.createFidFile();
    for (KQuint64 n = 0; n < countC; ++n) {
      Record record = recordNumber(n);
      record.sId = sIdOf(n);
      ASSERT_EQ(commit(container, record), n);
    }
  }
  UniqueMetadataContainer container(face);
  container.setFidFileFolder(folder, true);
  ASSERT_EQ(container.recoverData(), countC);
  for (KQuint64 n = 0; n < countC; ++n) {
    const Record expected = recordNumber(n);
    const IdentityMetadata* record = container.getMetaDataByIdRecordKey(expected.key);
    ASSERT_NE(record, nullptr) << n;
    const KQuint32* words = record->queryLanguage().attributes();
    ASSERT_EQ(std::vector<KQuint32>(words, words + 3),
              (std::vector<KQuint32>{static_cast<KQuint32>(1000 + n), expected.attributes[0], expected.attributes[1]}))
        << n;
    ASSERT_EQ(record->sIdText(), sIdOf(n)) << n;
    ASSERT_EQ(record->sId()[8], '\0') << n;
    ASSERT_EQ(record->filePosition(), static_cast<int>(n));
    ASSERT_EQ(container.getMetaDataBySID(sIdOf(n).data(), 8), record) << n;
  }
  for (KQuint64 n : {0ull, 1023ull, 1024ull, 3071ull, 4999ull}) ASSERT_TRUE(container.removeIdRecordKey(recordNumber(n).key));
  for (KQuint64 n : {6000ull, 6001ull, 6002ull}) {
    Record record = recordNumber(n);
    record.sId = "NEW" + std::to_string(n);
    commit(container, record);
    EXPECT_EQ(container.getMetaDataByIdRecordKey(record.key)->sIdText(), record.sId);
  }
  // These are direct neighbours of removed records: 1 beside 0, 1022 and 1025 around the pair 1023
  // and 1024, 3070 and 3072 around 3071, and 4998 beside 4999. A string id written past its place
  // by one of the new records would show here.
  for (KQuint64 n : {1ull, 1022ull, 1025ull, 3070ull, 3072ull, 4998ull}) {
    EXPECT_EQ(container.getMetaDataByIdRecordKey(recordNumber(n).key)->sIdText(), sIdOf(n)) << n;
  }
  EXPECT_EQ(container.getMetaDataBySID(sIdOf(1023).data(), 8), nullptr);
  EXPECT_EQ(load(folder).size(), countC - 5 + 3);
}

// The key and transaction indexes of a reload are right whatever order the
// records were written in: every record is found, and records added or
// removed after the reload keep both indexes consistent.
TEST_F(MetadataFileTest, ReloadedRecordsAreFoundWhateverOrderTheyWereWrittenIn) {
  struct Order {
    const char* name;
    std::function<IdRecordKey(KQuint64)> keyOf;
  };
  // Each order puts the key index and the transaction index in a different relation to the file
  // order. In the last one, 39 records ascend and the fortieth has transaction 0, so only the end
  // of the file breaks the sequence.
  const Order orders[] = {
      {"both ascending", [](KQuint64 nA) { return IdRecordKey(nA + 1, nA + 1); }},
      {"keys ascending, transactions descending", [](KQuint64 nA) { return IdRecordKey(nA + 1, 1000 - nA); }},
      {"keys descending, transactions ascending", [](KQuint64 nA) { return IdRecordKey(1000 - nA, nA + 1); }},
      {"one person, transactions descending", [](KQuint64 nA) { return IdRecordKey(5, 1000 - nA); }},
      {"transactions ascending, then one lower", [](KQuint64 nA) { return IdRecordKey(nA + 1, nA == 39 ? 0 : nA + 1); }},
  };
  constexpr KQuint64 countC = 40;
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    const std::string orderFolder = (fs::path(folder) / order.name).string() + "/";
    fs::create_directories(orderFolder);
    {
      UniqueMetadataContainer container(face);
      container.setFidFileFolder(orderFolder, true);
      container.createFidFile();
      for (KQuint64 n = 0; n < countC; ++n) {
        commit(container, Record{order.keyOf(n), {1, 2}, "S" + std::to_string(n)});
      }
    }
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(orderFolder, true);
    ASSERT_EQ(container.recoverData(), countC);
    for (KQuint64 n = 0; n < countC; ++n) {
      const IdentityMetadata* record = container.getMetaDataByIdRecordKey(order.keyOf(n));
      ASSERT_NE(record, nullptr) << n;
      EXPECT_EQ(record->sIdText(), "S" + std::to_string(n));
    }
    ASSERT_TRUE(container.removeIdRecordKey(order.keyOf(7)));
    // Key and transaction 500 are free in every order: the ids used lie in 0 to 40 or in 961 to
    // 1000.
    commit(container, Record{IdRecordKey(500, 500), {1, 2}, "NEW"});
    EXPECT_EQ(container.getMetaDataByIdRecordKey(IdRecordKey(500, 500))->sIdText(), "NEW");
    EXPECT_EQ(container.getMetaDataByIdRecordKey(order.keyOf(7)), nullptr);
    for (KQuint64 n : {0ull, 6ull, 8ull, 39ull}) EXPECT_NE(container.getMetaDataByIdRecordKey(order.keyOf(n)), nullptr);
  }
}

// An SId look-up answers the first record with that SId whether records
// were loaded or added, and whichever comes first after a reload.
TEST_F(MetadataFileTest, SIdLookUpsAfterAReloadAnswerTheFirstRecordOfEachSId) {
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(folder, true);
    container.createFidFile();
    for (KQuint64 n = 0; n < 4; ++n) {
      // The three "SAME" records are written as transactions 1010, 1009, 1008 with persons 4, 3,
      // 2. The first in the file is therefore the last in key order, and the expected answer 1010
      // shows that file order decides.
      Record record = recordNumber(10 - n);  // file order is not key order
      record.sId = n < 3 ? "SAME" : "OTHER";
      commit(container, record);
    }
  }
  // The file keeps each block's changes for the next.
  const auto reloaded = [&](UniqueMetadataContainer& containerA, std::size_t countA) {
    containerA.setFidFileFolder(folder, true);
    ASSERT_EQ(containerA.recoverData(), countA);
  };
  // A miss is answered with 0, which no record here has as its transaction, since recordNumber
  // starts at 1000.
  const auto bySId = [](UniqueMetadataContainer& containerA, const std::string& sIdA) {
    const IdentityMetadata* record = containerA.getMetaDataBySID(sIdA.data(), static_cast<int>(sIdA.size()));
    return record != nullptr ? record->key().transactionId() : 0;
  };
  {  // an addition with the same SId before any look-up comes after the loaded ones
    UniqueMetadataContainer container(face);
    reloaded(container, 4);
    Record added = recordNumber(20);
    added.sId = "SAME";
    commit(container, added);
    EXPECT_EQ(bySId(container, "SAME"), 1010u);
    EXPECT_EQ(bySId(container, "OTHER"), 1007u);
  }
  {  // a removal before any look-up hands the SId on
    UniqueMetadataContainer container(face);
    // The count is 5 because the block above committed one more record. This block removes two,
    // which leaves the 3 that the next one expects.
    reloaded(container, 5);
    ASSERT_TRUE(container.removeIdRecordKey(recordNumber(10).key));
    EXPECT_NE(bySId(container, "SAME"), 0u);
    EXPECT_NE(bySId(container, "SAME"), 1010u);
    ASSERT_TRUE(container.removeIdRecordKey(recordNumber(7).key));
    EXPECT_EQ(bySId(container, "OTHER"), 0u);
  }
  {  // cleared: nothing loaded is left to index
    UniqueMetadataContainer container(face);
    reloaded(container, 3);
    container.clear();
    EXPECT_EQ(bySId(container, "SAME"), 0u);
  }
}

TEST_F(MetadataFileTest, TheChecksumTestCatchesAChangedByte) {
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(folder, true);
    container.createFidFile();
    for (KQuint64 n = 0; n < 3; ++n) commit(container, recordNumber(n));
  }
  const std::string path = folder + "/metaData.dat";
  const std::string original = platform::testsupport::readFile(path);
  const std::size_t slotSize = 44 + 8;
  // The header takes 88 bytes, and a slot 52: 8 of its own and 44 of data. The offsets are 151,
  // byte 3 of the data in slot 1; 230, byte 30 of the data in slot 2; and 36, inside the header.
  // Each round starts from the original bytes, so only one bit is wrong at a time.
  for (std::size_t offset : {88 + slotSize + 8 + 3, 88 + 2 * slotSize + 8 + 30, std::size_t{36}}) {
    std::string changed = original;
    changed[offset] = static_cast<char>(changed[offset] ^ 0x10);
    platform::testsupport::writeFile(path, changed);
    // Searching backwards from position 0 makes this a test of the beginning only; the calculated
    // checksum that follows in the message differs from case to case.
    EXPECT_EQ(failureOf([&] { load(folder); }).rfind("metaData file checksum fails checksum test for file:" + path +
                                                      ", dataSize : 48, calcChecksum : ", 0),
              0u)
        << offset;
  }
  // Forty bytes end inside the header, so the file is refused as no gallery file before any
  // checksum is compared.
  platform::testsupport::writeFile(path, original.substr(0, 40));
  EXPECT_EQ(failureOf([&] { load(folder); }),
            "metaData file " + path + " exists but cannot be opened as a gallery file");
}

TEST(MetadataFile, ASlotThatDoesNotFitIsRefusedAtSetUp) {
  GalleryConfiguration config(1024, 32, -1);  // N = 251: 22 + 1004 + 32 = 1058 > 1056
  UniqueMetadataContainer container(face);
  container.setFidFileFolder(config.folder(), true);
  EXPECT_EQ(failureOf([&] { container.createFidFile(); }),
            "a metaData record of 1058 bytes (251 query attributes, StringIdentifierData 32) does not fit the "
            "configured QL_MAX+SID_MAX Size : 1056; lower the attribute count with cvbSetQueryLanguageSize or raise "
            "QueryLanguage or StringIdentifierData of block MAX_TEMPLATE_SIZE");
  fixtures::ChannelCapture capture;
  // The misfit shows twice: creating the file throws, and a later commit answers 0xFFFFFFFF and
  // reports one line instead of throwing.
  IdentityMetadata* record = container.addIdRecordKey(IdRecordKey(1, 1), nullptr, nullptr, 0, false);
  EXPECT_EQ(container.commitIdRecordKey(record), 0xFFFFFFFFu);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second.rfind("QueryLanguage/StringIdentifer Data size is greater than configured "
                                          "QL_MAX+SID_MAX Size : 1058 > 1056", 0),
            0u);
}

TEST(MetadataFile, AnExactFitIsWritten) {
  // The record needs 22 + 250 * 4 + 32 = 1054 bytes and the configuration allows 1022 + 32 = 1054,
  // so the limit itself is still accepted.
  GalleryConfiguration config(1022, 32, -1);  // N = 250: exactly 1054 bytes
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(config.folder(), true);
    container.createFidFile();
    IdentityMetadata* record = container.addIdRecordKey(IdRecordKey(1, 1), nullptr, "ID", 2, false);
    EXPECT_EQ(container.commitIdRecordKey(record), 0u);
  }
  // One record was committed, yet the file already holds 1000 slots of 1054 data bytes and 8 more
  // each, behind a header of 88 bytes. Space is laid out ahead of use.
  EXPECT_EQ(fs::file_size(config.folder() + "/metaData.dat"), 88u + 1000u * (1054u + 8u));
  UniqueMetadataContainer container(face);
  container.setFidFileFolder(config.folder(), true);
  EXPECT_EQ(container.recoverData(), 1u);
}

TEST(MetadataFile, AnEmptyFolderCannotHoldTheFile) {
  GalleryConfiguration config(36, 8, 2);
  UniqueMetadataContainer container(face);
  container.setFidFileFolder("", true);
  EXPECT_EQ(failureOf([&] { container.createFidFile(); }), "Cannot create MultipassFileIO file : /metaData.dat, dataSize : 44");
}

// Crash tests: a child process ends (_exit) right before its k-th write
// call to a gallery file; the parent checks what a restart sees.
constexpr int completedC = 0;
constexpr int crashedC = 42;
int countdownS = 0;

// The hook runs before the write, so a countdown of k lets k - 1 writes through and ends the
// process before the k-th. _exit runs no destructors, hence nothing pending is written on the way
// out. A countdown larger than the number of writes lets the work complete.
void crashOnCountdown() {
  if (--countdownS == 0) ::_exit(crashedC);
}

// Runs the body in a forked child and returns its exit code: 0 completed, 42 ended by the
// countdown, 3 an exception, 4 a refused commit, 5 a failed removal, and -1 if a signal ended it.
// The child leaves through _exit on every path, so it does not run on into the parent's tests.
// Hook and countdown are set after the fork and stay out of the parent.
int runChild(int crashAtCallA, const std::function<void()>& bodyA) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    countdownS = crashAtCallA;
    CFIDFile::writeCallHookS = crashOnCountdown;
    try {
      bodyA();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(completedC);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The target is emptied first so that no file of an earlier round survives in it. The copy takes
// the files directly in the folder and does not descend into subfolders.
void copyFolder(const std::string& fromA, const std::string& toA) {
  fs::remove_all(toA);
  fs::copy(fromA, toA);
}

// Meant for a child process only, because it ends the process on failure. The additions come
// before the removals: a death in between must leave both the new record and the one to be
// removed, which the caller relies on.
void restartAndCommit(const std::string& folderA, const std::vector<Record>& addA,
                      const std::vector<Record>& removeA) {
  UniqueMetadataContainer container(face);
  container.setFidFileFolder(folderA, true);
  container.recoverData();
  container.createFidFile();
  for (const Record& record : addA) {
    if (commit(container, record) == 0xFFFFFFFFu) ::_exit(4);
  }
  for (const Record& record : removeA) {
    if (!container.removeIdRecordKey(record.key)) ::_exit(5);
  }
}

TEST_F(MetadataFileTest, CommittedRecordsSurviveDeathsBetweenWritesAndDuringRecovery) {
  const std::string base = config.folder("base");
  {
    UniqueMetadataContainer container(face);
    container.setFidFileFolder(base, true);
    container.createFidFile();
    for (KQuint64 n : {1, 2, 3}) commit(container, recordNumber(n));
  }
  const Record r1 = recordNumber(1), r2 = recordNumber(2), r3 = recordNumber(3), r4 = recordNumber(4),
               r5 = recordNumber(5);
  int firstCrashes = 0;
  int secondCrashes = 0;
  for (int k = 1;; ++k) {
    const std::string first = config.folder("first");
    copyFolder(base, first);
    const int outcome = runChild(k, [&] { restartAndCommit(first, {r4}, {r2}); });
    ASSERT_TRUE(outcome == crashedC || outcome == completedC) << "k " << k << " exit " << outcome;
    const std::string verify = config.folder("verify");
    // The check runs on a copy, because loading recovers and may write. The second round below has
    // to start from exactly what the first death left behind.
    copyFolder(first, verify);
    Loaded afterFirst;
    ASSERT_EQ(failureOf([&] { afterFirst = load(verify); }), "no exception") << "k " << k;
    ASSERT_EQ(stateOf(afterFirst, r1), true) << "k " << k;
    ASSERT_EQ(stateOf(afterFirst, r3), true) << "k " << k;
    const std::optional<bool> has4 = stateOf(afterFirst, r4), has2 = stateOf(afterFirst, r2);
    ASSERT_TRUE(has4.has_value() && has2.has_value()) << "a torn record loaded, k " << k;
    ASSERT_TRUE(*has4 || *has2) << "the removal ran before the commit ended, k " << k;
    if (outcome == completedC) {
      EXPECT_TRUE(*has4 && !*has2);
      break;
    }
    ++firstCrashes;
    // A second death, from the state the first one left (recovery included).
    for (int j = 1;; ++j) {
      const std::string second = config.folder("second");
      copyFolder(first, second);
      const int next = runChild(j, [&] { restartAndCommit(second, {r5}, {}); });
      ASSERT_TRUE(next == crashedC || next == completedC) << "k " << k << " j " << j << " exit " << next;
      Loaded afterSecond;
      ASSERT_EQ(failureOf([&] { afterSecond = load(second); }), "no exception") << "k " << k << " j " << j;
      ASSERT_EQ(stateOf(afterSecond, r1), true);
      ASSERT_EQ(stateOf(afterSecond, r3), true);
      // Whatever the first recovery decided about records 4 and 2 has to stand: a restart that
      // dies as well, at whichever write, must not turn a present record into an absent one or the
      // reverse.
      ASSERT_EQ(stateOf(afterSecond, r4), has4) << "k " << k << " j " << j;
      ASSERT_EQ(stateOf(afterSecond, r2), has2) << "k " << k << " j " << j;
      const std::optional<bool> has5 = stateOf(afterSecond, r5);
      ASSERT_TRUE(has5.has_value());
      if (next == completedC) {
        EXPECT_TRUE(*has5);
        break;
      }
      ++secondCrashes;
      // Both loops end when a child completes; the bounds only stop them if that does not happen.
      ASSERT_LT(j, 100);
    }
    ASSERT_LT(k, 100);
  }
  EXPECT_EQ(firstCrashes, 7);  // four write steps of the commit, three of the removal
  // Each of the 7 first deaths is followed by a restart that commits record 5, and that commit
  // alone has four write steps to die at, which gives at least 28.
  EXPECT_GE(secondCrashes, 7 * 4);
}

TEST_F(MetadataFileTest, RecordsReportedCommittedSurviveAKill) {
  for (int run = 0; run < 6; ++run) {
    const std::string gallery = config.folder("killed" + std::to_string(run));
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(reports[0]);
      UniqueMetadataContainer container(face);
      container.setFidFileFolder(gallery, true);
      container.createFidFile();
      for (KQuint64 n = 0;; ++n) {
        if (commit(container, recordNumber(n)) == 0xFFFFFFFFu) ::_exit(4);
        // The number is sent only after the commit returned, so what the parent reads is a list of
        // promises. The child loops until it is killed.
        if (::write(reports[1], &n, sizeof n) != sizeof n) ::_exit(5);
      }
    }
    ::close(reports[1]);
    std::vector<KQuint64> reported;
    KQuint64 n = 0;
    // The six runs wait for 3, 40, 77, 114, 151 and 188 reports. After the kill the pipe is read
    // to its end, because the child may have reported more in the meantime. That end is reached
    // only because the parent closed its own writing side.
    const std::size_t killAfter = 3 + static_cast<std::size_t>(run) * 37;
    while (reported.size() < killAfter && ::read(reports[0], &n, sizeof n) == sizeof n) reported.push_back(n);
    ::kill(pid, SIGKILL);
    while (::read(reports[0], &n, sizeof n) == sizeof n) reported.push_back(n);
    ::close(reports[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Loaded loaded = load(gallery);
    for (KQuint64 committed : reported) {
      ASSERT_EQ(stateOf(loaded, recordNumber(committed)), true) << "run " << run << " record " << committed;
    }
    // At most one record can be in the file without a report: the one committed just before the
    // kill, whose number was not sent yet.
    EXPECT_LE(loaded.size(), reported.size() + 1);
  }
}

}  // namespace
