#include "ConfigFixture.h"
#include "framework/FIDFile.h"
#include "framework/TemplateBlock_Common.h"
#include "framework/FileManager.h"
#include "platform/common/CrtRandom.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

KQuint32 wordAt(const std::string& bytesA, std::size_t offsetA) {
  KQuint32 value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytesA[offsetA + i]);
  return value;
}

void setWord(std::string& bytesA, std::size_t offsetA, KQuint32 valueA) {
  for (int i = 0; i < 4; ++i) bytesA[offsetA + i] = static_cast<char>(valueA >> (8 * i));
}

std::string fidEntry(char fillA) { return std::string(12, fillA); }

// Every file test runs without a read cache, with one smaller than a slot
// pair and with a large one, so that a stale cached window shows.
class FIDFile : public ::testing::TestWithParam<int> {
protected:
  gallerytest::ScopedConfiguration config{"[FID_DATA_CACHING]\ncacheBufferSize=" + std::to_string(GetParam()) + "\n"};
};

INSTANTIATE_TEST_SUITE_P(CacheSizes, FIDFile, ::testing::Values(0, 50, 65536));

TEST(FIDChecksum, Arithmetic) {
  EXPECT_EQ(CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>("abc"), 3), 17766u);
  EXPECT_EQ(CFIDFile::checksumAdd(0, 17766), 0x4566u);
  EXPECT_EQ(CFIDFile::checksumSubtract(0x4566, 17766), 0u);
  EXPECT_EQ(CFIDFile::checksumAdd(0xFFF0, 0x20), 0x11u);
  EXPECT_EQ(CFIDFile::checksumSubtract(0x10, 0x20), 0xFFEFu);
  EXPECT_TRUE(CFIDFile::checksumEqual(0, 0xFFFF));
  EXPECT_FALSE(CFIDFile::checksumEqual(1, 0xFFFF));
}

// The checksums as defined byte by byte, for lengths on both sides of the
// steps the fast forms take (16 bytes, pieces of 1024) and at odd offsets.
TEST(FIDChecksum, FastFormsEqualTheByteByByteDefinitions) {
  std::vector<unsigned char> bytes(5000);
  platform::CrtRandom random(12345);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.step() >> 16);
  bytes.insert(bytes.end(), 2100, 0xFF);  // the largest products in every lane
  for (std::size_t length : {0, 1, 7, 15, 16, 17, 631, 632, 1023, 1024, 1025, 2048, 2049, 4999, 7099}) {
    for (std::size_t offset : {0, 1}) {
      const unsigned char* data = bytes.data() + offset;
      KQuint32 hash = 0;
      KQuint32 sum = 0;
      for (std::size_t i = 0; i < length; ++i) {
        hash = hash * 13 + data[i];
        sum += data[i];
      }
      EXPECT_EQ(CFIDFile::entryChecksum(data, length), hash) << length << " bytes at offset " << offset;
      wtidy::TemplateBlock_Common block(wtidy::cldIrisHalvekSdk);
      block.setData(nullptr, 0, data, static_cast<unsigned>(length), false);
      EXPECT_EQ(block.checkSum(), sum) << length << " bytes at offset " << offset;
    }
  }
}

// Both vector forms of the entry hash against its definition for every
// length up to past 4 KiB (every tail after the 128-, 64- and 16-byte
// steps) at unaligned starts, on random bytes and on all-0xFF bytes (the
// largest lane sums).
TEST(FIDChecksum, VectorFormsEqualTheDefinitionForEveryLength) {
  std::mt19937 random(106);
  std::vector<unsigned char> randomBytes(4300);
  for (unsigned char& byte : randomBytes) byte = static_cast<unsigned char>(random());
  const std::vector<unsigned char> fullBytes(4300, 0xFF);
  for (const auto* bytes : {&std::as_const(randomBytes), &fullBytes}) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const unsigned char* data = bytes->data() + offset;
      KQuint32 hash = 0;
      for (std::size_t length = 0; length <= 4200; ++length) {
        if (length > 0) hash = hash * 13 + data[length - 1];
        ASSERT_EQ(CFIDFile::entryChecksum(data, length), hash) << length << " bytes at offset " << offset;
        ASSERT_EQ(CFIDFile::entryChecksumWithoutAvx2(data, length), hash) << length << " bytes at offset " << offset;
      }
    }
  }
}

TEST_P(FIDFile, HeaderGrowthAndSlotReuse) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 4, false));
  std::string header = readFile(path);
  ASSERT_EQ(header.size(), 88u);
  EXPECT_EQ(header.substr(0, 4), "BFID");
  EXPECT_EQ(wordAt(header, 4), 5u);
  EXPECT_EQ(wordAt(header, 8), 20u);
  EXPECT_EQ(wordAt(header, 12), 4u);
  EXPECT_EQ(header.substr(16), std::string(72, '\0'));
  EXPECT_FALSE(CMultiPartFIDFile::create(path.c_str(), 0, 4, false));
  EXPECT_FALSE(CMultiPartFIDFile::create(path.c_str(), 12, 0, false));

  CMultiPartFIDFile file;
  ASSERT_TRUE(file.openParts(path.c_str()));
  unsigned checksum = 0;
  EXPECT_EQ(file.add(fidEntry('a').data(), &checksum), 0);
  EXPECT_EQ(file.add(fidEntry('b').data(), &checksum), 1);
  EXPECT_EQ(file.add(fidEntry('c').data(), &checksum), 2);
  const std::string grown = readFile(path);
  EXPECT_EQ(grown.size(), 88u + 4 * 20);
  EXPECT_EQ(wordAt(grown, 16), 4u);   // slot count
  EXPECT_EQ(wordAt(grown, 24), 3u);   // free-list head
  EXPECT_EQ(wordAt(grown, 28), 3u);   // used
  EXPECT_EQ(wordAt(grown, 32), 1u);   // free
  EXPECT_EQ(wordAt(grown, 40), 0u);   // no operation pending
  EXPECT_EQ(wordAt(grown, 88), 0xFFFFFFFFu);
  EXPECT_TRUE(file.remove(1));
  EXPECT_FALSE(file.remove(1));
  EXPECT_EQ(file.add(fidEntry('d').data(), &checksum), 1);
  char buffer[12];
  ASSERT_TRUE(file.read(1, buffer, true, &checksum));
  EXPECT_EQ(std::string(buffer, 12), fidEntry('d'));
  EXPECT_FALSE(file.read(3, buffer, true, &checksum));  // a free slot
  EXPECT_TRUE(file.read(3, buffer, false, nullptr));
  const KQuint32 expected = CFIDFile::checksumAdd(
      CFIDFile::checksumAdd(CFIDFile::checksumAdd(0, CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(fidEntry('a').data()), 12)),
                            CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(fidEntry('d').data()), 12)),
      CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(fidEntry('c').data()), 12));
  EXPECT_EQ(file.checksum(), expected);

  EXPECT_TRUE(file.remove(0));
  auto iterator = file.iterator();
  std::vector<int> seen;
  while (iterator->next(buffer)) seen.push_back(iterator->index());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_P(FIDFile, InvalidHeadersAreRefused) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 4, false));
  const std::string good = readFile(path);
  const struct {
    const char* what;
    std::size_t offset;
    KQuint32 value;
  } cases[] = {{"magic", 0, 0x44494643}, {"version", 4, 4}, {"slot size 0", 8, 0}, {"slot size 8", 8, 8},
               {"counts", 28, 5}, {"huge slot count", 16, 0x40000000}};
  for (const auto& c : cases) {
    std::string bad = good;
    setWord(bad, c.offset, c.value);
    writeFile(path, bad);
    CMultiPartFIDFile file;
    EXPECT_FALSE(file.openParts(path.c_str())) << c.what;
  }
  writeFile(path, good.substr(0, 60));
  CMultiPartFIDFile file;
  EXPECT_FALSE(file.openParts(path.c_str()));
}

TEST_P(FIDFile, TheJournalRepairsAnInterruptedOperation) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 4, false));
  {
    CMultiPartFIDFile file;
    ASSERT_TRUE(file.openParts(path.c_str()));
    file.add(fidEntry('a').data(), nullptr);
    file.add(fidEntry('b').data(), nullptr);
  }
  const std::string committed = readFile(path);

  // An addition of slot 2 torn after its slot header: the slot goes free again.
  std::string torn = committed;
  setWord(torn, 40, 3);
  setWord(torn, 88 + 2 * 20, 0xFFFFFFFFu);
  writeFile(path, torn);
  {
    CMultiPartFIDFile file;
    ASSERT_TRUE(file.openParts(path.c_str()));
    char buffer[12];
    EXPECT_FALSE(file.read(2, buffer, true, nullptr));
    EXPECT_EQ(file.usedCount(), 2u);
    EXPECT_EQ(file.add(fidEntry('c').data(), nullptr), 4);  // the head was dropped: new slots are grown
  }
  const std::string repaired = readFile(path);
  EXPECT_EQ(wordAt(repaired, 40), 0u);

  // A removal of slot 1 torn after its slot header: the record is back.
  torn = committed;
  setWord(torn, 40, static_cast<KQuint32>(-2));
  setWord(torn, 88 + 20, 3);
  writeFile(path, torn);
  CMultiPartFIDFile file;
  ASSERT_TRUE(file.openParts(path.c_str()));
  char buffer[12];
  ASSERT_TRUE(file.read(1, buffer, true, nullptr));
  EXPECT_EQ(std::string(buffer, 12), fidEntry('b'));
  EXPECT_EQ(file.usedCount(), 2u);

  // A journal naming a slot beyond the file is not trusted.
  torn = committed;
  setWord(torn, 40, 99);
  writeFile(path, torn);
  CMultiPartFIDFile beyond;
  EXPECT_FALSE(beyond.openParts(path.c_str()));
}


std::string odDump(const std::string& pathA) {
  std::string text;
  std::FILE* pipe = ::popen(("od -A d -t x1 -v " + pathA).c_str(), "r");
  if (pipe == nullptr) return text;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) text += line;
  ::pclose(pipe);
  return text;
}

TEST_P(FIDFile, HeaderAndFirstSlotAsOdShowsThem) {
  TempDir dir;
  const std::string path = dir.path("abc.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 3, 4, false));
  EXPECT_EQ(odDump(path),
            "0000000 42 46 49 44 05 00 00 00 0b 00 00 00 04 00 00 00\n"
            "0000016 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000032 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000048 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000064 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000080 00 00 00 00 00 00 00 00\n"
            "0000088\n");
  CMultiPartFIDFile file;
  ASSERT_TRUE(file.openParts(path.c_str()));
  unsigned checksum = 0;
  ASSERT_EQ(file.add("abc", &checksum), 0);
  EXPECT_EQ(checksum, 17766u);
  // Grown by 4 slots of 11 bytes; head 1, used 1, free 3, file checksum 0x4566.
  EXPECT_EQ(odDump(path),
            "0000000 42 46 49 44 05 00 00 00 0b 00 00 00 04 00 00 00\n"
            "0000016 04 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00\n"
            "0000032 03 00 00 00 66 45 00 00 00 00 00 00 00 00 00 00\n"
            "0000048 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000064 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000080 00 00 00 00 00 00 00 00 ff ff ff ff 66 45 00 00\n"
            "0000096 61 62 63 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000112 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "0000128 00 00 00 00\n"
            "0000132\n");
}

TEST_P(FIDFile, TheSlotLimitSetsAndClearsTheFullFlag) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CFIDFile::create(path.c_str(), 12, 2, 0));
  CFIDFile file;
  ASSERT_TRUE(file.open(path.c_str(), 3));
  EXPECT_EQ(file.add(fidEntry('a').data(), nullptr), 0);
  EXPECT_EQ(file.add(fidEntry('b').data(), nullptr), 1);
  EXPECT_EQ(wordAt(readFile(path), 20), 0u);
  EXPECT_EQ(file.add(fidEntry('c').data(), nullptr), 2);  // growth cut to the limit
  EXPECT_EQ(file.slotCount(), 3u);
  EXPECT_EQ(wordAt(readFile(path), 20), 1u);
  EXPECT_EQ(file.add(fidEntry('d').data(), nullptr), -1);
  EXPECT_TRUE(file.remove(1));
  EXPECT_EQ(wordAt(readFile(path), 20), 0u);
  EXPECT_EQ(file.add(fidEntry('e').data(), nullptr), 1);
  EXPECT_EQ(file.add(fidEntry('f').data(), nullptr), -1);
}

TEST_P(FIDFile, UpdateRollbackAndAddAt) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 4, false));
  CMultiPartFIDFile file;
  ASSERT_TRUE(file.openParts(path.c_str()));
  for (char c : {'a', 'b', 'c'}) file.add(fidEntry(c).data(), nullptr);
  const KQuint32 threeEntries = file.checksum();
  char buffer[12];

  unsigned checksum = 0;
  ASSERT_TRUE(file.update(1, fidEntry('x').data(), &checksum));
  EXPECT_EQ(checksum, CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(fidEntry('x').data()), 12));
  ASSERT_TRUE(file.read(1, buffer, true, nullptr));
  EXPECT_EQ(std::string(buffer, 12), fidEntry('x'));
  EXPECT_FALSE(file.update(3, fidEntry('y').data(), &checksum));  // a free slot
  ASSERT_TRUE(file.update(1, fidEntry('b').data(), &checksum));
  EXPECT_EQ(file.checksum(), threeEntries);

  // Undoing a removal brings the entry, the counts and the head back.
  ASSERT_TRUE(file.remove(1));
  ASSERT_TRUE(file.rollback(false, 1));
  ASSERT_TRUE(file.read(1, buffer, true, nullptr));
  EXPECT_EQ(std::string(buffer, 12), fidEntry('b'));
  EXPECT_EQ(file.usedCount(), 3u);
  EXPECT_EQ(file.checksum(), threeEntries);
  EXPECT_EQ(file.add(fidEntry('d').data(), nullptr), 3);
  // Only the removal whose slot is still the head can be undone.
  ASSERT_TRUE(file.remove(0));
  ASSERT_TRUE(file.remove(2));
  EXPECT_FALSE(file.rollback(false, 0));
  EXPECT_FALSE(file.rollback(false, 1));  // used
  ASSERT_TRUE(file.rollback(false, 2));
  // Undoing an addition is a removal.
  ASSERT_TRUE(file.rollback(true, 3));
  EXPECT_FALSE(file.read(3, buffer, true, nullptr));

  // addAt beyond the slots grows once; the head stays where it was.
  EXPECT_EQ(file.addAt(fidEntry('e').data(), 5, nullptr), 5);
  EXPECT_EQ(file.slotCount(), 8u);
  EXPECT_EQ(file.addAt(fidEntry('f').data(), 5, nullptr), -1);  // used
  EXPECT_EQ(file.add(fidEntry('g').data(), nullptr), 3);
  EXPECT_EQ(file.add(fidEntry('h').data(), nullptr), 0);
}

TEST_P(FIDFile, AFileGrownOverItsPartLimitContinuesInTheNextPart) {
  TempDir dir;
  const std::string path = dir.path("g.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 2, false));
  {
    CMultiPartFIDFile file;
    ASSERT_TRUE(file.openParts(path.c_str()));
    EXPECT_EQ(file.partCapacity(), 134217728u / 20);
  }
  CMultiPartFIDFile file;
  file.setPartCapacity(3);
  ASSERT_TRUE(file.openParts(path.c_str()));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(file.add(fidEntry(static_cast<char>('a' + i)).data(), nullptr), i);
  EXPECT_TRUE(std::filesystem::exists(path + ".0001"));
  EXPECT_TRUE(std::filesystem::exists(path + ".0002"));
  EXPECT_FALSE(std::filesystem::exists(path + ".0003"));
  EXPECT_EQ(wordAt(readFile(path + ".0001"), 28), 3u);  // used count of part 1
  char buffer[12];
  ASSERT_TRUE(file.read(3, buffer, true, nullptr));  // slot 0 of part 1
  EXPECT_EQ(std::string(buffer, 12), fidEntry('d'));
  EXPECT_TRUE(file.remove(1));
  EXPECT_TRUE(file.remove(4));
  EXPECT_TRUE(file.setGrowthStep(5));
  const KQuint32 checksum = file.checksum();
  file.close();

  CMultiPartFIDFile again;
  again.setPartCapacity(3);
  ASSERT_TRUE(again.openParts(path.c_str()));
  EXPECT_EQ(again.slotCount(), 3u + 3u + 3u);  // new parts grow by the part growth step, cut to the limit
  EXPECT_EQ(again.usedCountOfParts(), 5u);      // 2 + 2 + 1 after the removals
  EXPECT_EQ(again.checksum(), checksum);
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(wordAt(readFile(CMultiPartFIDFile::partName(part, path)), 12), 5u) << part;
  }
  auto iterator = again.iterator();
  std::vector<int> seen;
  std::string contents;
  while (iterator->next(buffer)) {
    seen.push_back(iterator->index());
    contents += buffer[0];
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 3, 5, 6}));
  EXPECT_EQ(contents, "acdfg");
  EXPECT_TRUE(again.isFree(4));
  EXPECT_FALSE(again.isFree(5));

  // A new file deletes the parts of the old one.
  again.close();
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 2, false));
  EXPECT_FALSE(std::filesystem::exists(path + ".0001"));
  EXPECT_FALSE(std::filesystem::exists(path + ".0002"));
}

// An iterator over many cache windows and parts (the next window read
// ahead) sees every entry as stored, also after a removal and an update
// made in the middle of the walk to slots it has not reached yet.
TEST_P(FIDFile, IteratorsSeeEveryEntryAcrossWindowsPartsAndChangesOnTheWay) {
  TempDir dir;
  const std::string path = dir.path("walk.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 500, false));
  CMultiPartFIDFile file;
  file.setPartCapacity(4000);
  ASSERT_TRUE(file.openParts(path.c_str()));
  constexpr int countC = 10000;
  const auto entryOf = [](int iA, char tagA) {
    std::string entry = fidEntry(tagA);
    std::memcpy(entry.data(), &iA, sizeof iA);
    return entry;
  };
  for (int i = 0; i < countC; ++i) ASSERT_EQ(file.add(entryOf(i, 'e').data(), nullptr), i);
  for (int i = 5; i < countC; i += 97) ASSERT_TRUE(file.remove(static_cast<unsigned>(i)));
  const auto expectedAt = [&](int iA) { return iA % 97 == 5 ? std::string() : entryOf(iA, 'e'); };

  char buffer[12];
  int visited = 0;
  auto iterator = file.iterator();
  int expected = 0;
  while (iterator->next(buffer)) {
    while (expectedAt(expected).empty()) ++expected;
    ASSERT_EQ(iterator->index(), expected);
    ASSERT_EQ(std::string(buffer, 12), iterator->index() == 6001 ? entryOf(6001, 'u') : expectedAt(expected))
        << expected;
    ++expected;
    if (++visited == 3000) {
      ASSERT_TRUE(file.remove(4000));
      ASSERT_TRUE(file.update(6001, entryOf(6001, 'u').data(), nullptr));
    }
    if (expected == 4000) ++expected;  // removed on the way
  }
  EXPECT_EQ(expected, countC);
}

// Crash tests: a child process ends (_exit) right before its k-th write
// call; the parent reopens and checks that the file holds either the state
// before or after the operation, consistently.
int fidCountdownS = 0;

void fidCrashOnCountdown() {
  if (--fidCountdownS == 0) ::_exit(42);
}

int fidRunChild(int crashAtCallA, const std::function<void()>& bodyA) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    fidCountdownS = crashAtCallA;
    CFIDFile::writeCallHookS = fidCrashOnCountdown;
    bodyA();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries of the file, each checked against its checksum, and the
// counts and the file checksum against the entries.
std::multiset<std::string> consistentEntries(CMultiPartFIDFile& fileA) {
  std::multiset<std::string> entries;
  auto iterator = fileA.iterator();
  char buffer[12];
  KQuint32 sum = 0;
  while (iterator->next(buffer)) {
    KQuint32 computed = 0;
    EXPECT_TRUE(CFIDFile::verifyEntryChecksum(reinterpret_cast<unsigned char*>(buffer), 12, computed,
                                              iterator->entryChecksum()));
    sum = CFIDFile::checksumAdd(sum, computed);
    entries.insert(std::string(buffer, 12));
  }
  EXPECT_TRUE(CFIDFile::checksumEqual(sum, fileA.checksum()));
  return entries;
}

TEST_P(FIDFile, EveryTornWriteIsRepairedAlsoWhenTheRepairIsTorn) {
  TempDir dir;
  const std::string base = dir.path("base.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(base.c_str(), 12, 2, false));
  std::multiset<std::string> before;
  {
    CMultiPartFIDFile file;
    file.setPartCapacity(4);
    ASSERT_TRUE(file.openParts(base.c_str()));
    for (char c : {'a', 'b', 'c', 'd', 'e'}) file.add(fidEntry(c).data(), nullptr);
    file.remove(1);
    before = consistentEntries(file);
  }
  const auto with = [&](std::initializer_list<char> addedA, std::initializer_list<char> removedA) {
    std::multiset<std::string> state = before;
    for (char c : addedA) state.insert(fidEntry(c));
    for (char c : removedA) state.erase(fidEntry(c));
    return state;
  };
  // Each case lists the states a crash may leave, ending with the final one.
  const struct {
    const char* what;
    std::function<bool(CMultiPartFIDFile&)> operation;
    std::vector<std::multiset<std::string>> states;
  } cases[] = {
      {"add into a free slot", [](CMultiPartFIDFile& f) { return f.add(fidEntry('x').data(), nullptr) >= 0; },
       {before, with({'x'}, {})}},
      {"remove", [](CMultiPartFIDFile& f) { return f.remove(2); }, {before, with({}, {'c'})}},
      {"undo a removal", [](CMultiPartFIDFile& f) { return f.remove(0) && f.rollback(false, 0); },
       {before, with({}, {'a'}), before}},
      {"add that grows", [](CMultiPartFIDFile& f) {
         return f.add(fidEntry('x').data(), nullptr) >= 0 && f.add(fidEntry('y').data(), nullptr) >= 0;
       },
       {before, with({'x'}, {}), with({'x', 'y'}, {})}},
  };
  for (const auto& c : cases) {
    int crashes = 0;
    for (int k = 1;; ++k) {
      const std::string path = dir.path("torn.dat");
      for (int part = 0; part < 3; ++part) {
        std::filesystem::remove(CMultiPartFIDFile::partName(part, path));
        if (std::filesystem::exists(CMultiPartFIDFile::partName(part, base))) {
          std::filesystem::copy_file(CMultiPartFIDFile::partName(part, base), CMultiPartFIDFile::partName(part, path));
        }
      }
      const int outcome = fidRunChild(k, [&] {
        CMultiPartFIDFile file;
        file.setPartCapacity(4);
        ::_exit(file.openParts(path.c_str()) && c.operation(file) ? 0 : 3);
      });
      ASSERT_TRUE(outcome == 0 || outcome == 42) << c.what << " at write " << k;
      // The repair itself dies at its first write once; then a clean open.
      fidRunChild(1, [&] {
        CMultiPartFIDFile file;
        file.setPartCapacity(4);
        file.openParts(path.c_str());
      });
      CMultiPartFIDFile file;
      file.setPartCapacity(4);
      ASSERT_TRUE(file.openParts(path.c_str())) << c.what << " at write " << k;
      const auto entries = consistentEntries(file);
      if (outcome == 0) {
        EXPECT_EQ(entries, c.states.back()) << c.what;
        break;
      }
      ++crashes;
      EXPECT_NE(std::find(c.states.begin(), c.states.end(), entries), c.states.end()) << c.what << " at write " << k;
      // The repaired file takes further additions.
      EXPECT_GE(file.add(fidEntry('q').data(), nullptr), 0) << c.what << " at write " << k;
      consistentEntries(file);
    }
    EXPECT_GE(crashes, 3) << c.what;
  }
}

}  // namespace

namespace {

int failWriteS = 0;  // the write call that fails, counting down; 0: none

KQuint64 writeFailingOnce(const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) {
  if (failWriteS > 0 && --failWriteS == 0) return 0;
  return std::fwrite(bufferA, sizeA, countA, static_cast<std::FILE*>(handleA));
}

// A write that fails inside an addition or a removal leaves the file and
// the object as they were: the header on disk, the counters and checksum,
// and the next operation works.
TEST_P(FIDFile, AFailedWriteUndoesTheWholeOperation) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 8, false));
  struct Case {
    const char* name;
    std::function<bool(CFIDFile&)> operation;
    std::function<bool(CFIDFile&)> undo;
  };
  const std::vector<Case> cases = {
      {"add", [](CFIDFile& fileA) { return fileA.add(fidEntry('n').data(), nullptr) == 3; },
       [](CFIDFile& fileA) { return fileA.remove(3); }},
      {"add at", [](CFIDFile& fileA) { return fileA.addAt(fidEntry('n').data(), 5, nullptr) == 5; },
       [](CFIDFile& fileA) { return fileA.remove(5); }},
      {"remove", [](CFIDFile& fileA) { return fileA.remove(1); },
       [](CFIDFile& fileA) { return fileA.rollback(false, 1); }},
  };
  {
    CFIDFile file;
    ASSERT_TRUE(file.open(path.c_str(), 0));
    for (char c : {'a', 'b', 'c'}) ASSERT_GE(file.add(fidEntry(c).data(), nullptr), 0);
  }
  for (const Case& c : cases) {
    for (int k = 1;; ++k) {
      const std::string header = readFile(path).substr(0, 88);
      CFIDFile file;
      ASSERT_TRUE(file.open(path.c_str(), 0));
      const unsigned checksum = file.checksum();
      failWriteS = k;
      FileManager::setWriteFuncPtr(writeFailingOnce);
      const bool done = c.operation(file);
      FileManager::reset();
      const bool failed = failWriteS == 0;
      failWriteS = 0;
      if (!failed) {
        // Every write of the operation has failed once.
        ASSERT_TRUE(done) << c.name;
        EXPECT_GT(k, 3) << c.name;
        ASSERT_TRUE(c.undo(file)) << c.name;
        break;
      }
      EXPECT_FALSE(done) << c.name << ", write " << k;
      EXPECT_EQ(file.checksum(), checksum) << c.name << ", write " << k;
      EXPECT_EQ(file.usedCount(), 3u) << c.name << ", write " << k;
      EXPECT_EQ(readFile(path).substr(0, 88), header) << c.name << ", write " << k;
      EXPECT_TRUE(c.operation(file)) << c.name << ", write " << k;  // works once nothing fails
      ASSERT_TRUE(c.undo(file)) << c.name;
    }
  }
}

}  // namespace
