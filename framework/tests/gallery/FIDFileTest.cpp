#include "framework/FIDFile.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>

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

std::string entry(char fillA) { return std::string(12, fillA); }

TEST(FIDFile, ChecksumArithmetic) {
  EXPECT_EQ(CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>("abc"), 3), 17766u);
  EXPECT_EQ(CFIDFile::checksumAdd(0, 17766), 0x4566u);
  EXPECT_EQ(CFIDFile::checksumSubtract(0x4566, 17766), 0u);
  EXPECT_EQ(CFIDFile::checksumAdd(0xFFF0, 0x20), 0x11u);
  EXPECT_EQ(CFIDFile::checksumSubtract(0x10, 0x20), 0xFFEFu);
  EXPECT_TRUE(CFIDFile::checksumEqual(0, 0xFFFF));
  EXPECT_FALSE(CFIDFile::checksumEqual(1, 0xFFFF));
}

TEST(FIDFile, HeaderGrowthAndSlotReuse) {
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
  EXPECT_EQ(file.add(entry('a').data(), &checksum), 0);
  EXPECT_EQ(file.add(entry('b').data(), &checksum), 1);
  EXPECT_EQ(file.add(entry('c').data(), &checksum), 2);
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
  EXPECT_EQ(file.add(entry('d').data(), &checksum), 1);
  char buffer[12];
  ASSERT_TRUE(file.read(1, buffer, true, &checksum));
  EXPECT_EQ(std::string(buffer, 12), entry('d'));
  EXPECT_FALSE(file.read(3, buffer, true, &checksum));  // a free slot
  EXPECT_TRUE(file.read(3, buffer, false, nullptr));
  const KQuint32 expected = CFIDFile::checksumAdd(
      CFIDFile::checksumAdd(CFIDFile::checksumAdd(0, CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(entry('a').data()), 12)),
                            CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(entry('d').data()), 12)),
      CFIDFile::entryChecksum(reinterpret_cast<const unsigned char*>(entry('c').data()), 12));
  EXPECT_EQ(file.checksum(), expected);

  EXPECT_TRUE(file.remove(0));
  auto iterator = file.iterator();
  std::vector<int> seen;
  while (iterator->next(buffer)) seen.push_back(iterator->index());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(FIDFile, InvalidHeadersAreRefused) {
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

TEST(FIDFile, TheJournalRepairsAnInterruptedOperation) {
  TempDir dir;
  const std::string path = dir.path("f.dat");
  ASSERT_TRUE(CMultiPartFIDFile::create(path.c_str(), 12, 4, false));
  {
    CMultiPartFIDFile file;
    ASSERT_TRUE(file.openParts(path.c_str()));
    file.add(entry('a').data(), nullptr);
    file.add(entry('b').data(), nullptr);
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
    EXPECT_EQ(file.add(entry('c').data(), nullptr), 4);  // the head was dropped: new slots are grown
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
  EXPECT_EQ(std::string(buffer, 12), entry('b'));
  EXPECT_EQ(file.usedCount(), 2u);

  // A journal naming a slot beyond the file is not trusted.
  torn = committed;
  setWord(torn, 40, 99);
  writeFile(path, torn);
  CMultiPartFIDFile beyond;
  EXPECT_FALSE(beyond.openParts(path.c_str()));
}

}  // namespace
