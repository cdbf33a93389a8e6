// The in-memory gallery stage: slot sizes, chunk growth and release,
// removal by moving the last entry, clear, and the refusals of add.
#include "Failures.h"
#include "GalleryFixture.h"
#include "framework/IdentityMetadata.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace wtidy;
using namespace wtcva;
using MemManagerBytes = std::vector<unsigned char>;
using gallerytest::failureOf;

MemManagerBytes randomBytes(std::size_t sizeA, unsigned seedA) {
  std::mt19937 random(seedA);
  MemManagerBytes bytes(sizeA);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

std::unique_ptr<TemplateBlockImp> block(Algorithm algorithmA, const MemManagerBytes& galleryA, bool symmetricA = false) {
  std::unique_ptr<TemplateBlockImp> result(TemplateBlockImp::createTemplateBlock(algorithmA));
  result->setData(nullptr, 0, galleryA.empty() ? nullptr : galleryA.data(), static_cast<unsigned>(galleryA.size()),
                  symmetricA);
  return result;
}

class StageMemManagerTest : public ::testing::Test {
 protected:
  explicit StageMemManagerTest(unsigned chunkSizeA = 1048576)
      : configuration(36, 8, 2, "maxMemoryChunkSize=" + std::to_string(chunkSizeA) + "\n"), container(face) {}

  IdentityMetadata* record(KQuint64 personA) {
    return container.addIdRecordKey(IdRecordKey(personA, personA), nullptr, nullptr, 0, false);
  }
  std::unique_ptr<TemplateMatcherMultipass_Stage_MemManager> stage(Algorithm algorithmA, unsigned limitA = 1000) {
    auto made = std::make_unique<TemplateMatcherMultipass_Stage_MemManager>(face, faceFrontal, algorithmA, limitA);
    made->init(nullptr, 0);
    return made;
  }
  static MemManagerBytes slotBytes(const GalleryEntry& entryA, unsigned sizeA) {
    return MemManagerBytes(entryA.dataPtr, entryA.dataPtr + sizeA);
  }

  gallerytest::GalleryConfiguration configuration;
  UniqueMetadataContainer container;
};

class SmallChunkTest : public StageMemManagerTest {
 protected:
  SmallChunkTest() : StageMemManagerTest(64) {}  // four 16-byte slots a chunk
};

TEST_F(StageMemManagerTest, FirstTemplateFixesTheSlotSizeAndSlotsAreZeroPadded) {
  auto memory = stage(hgmByte);
  EXPECT_EQ(memory->slotSize(), 0u);
  const MemManagerBytes first = randomBytes(100, 1);
  memory->add(block(hgmByte, first).get(), record(1), KQuint128(0, 1));
  ASSERT_EQ(memory->slotSize(), 112u);
  const MemManagerBytes full = randomBytes(112, 2);
  memory->add(block(hgmByte, full).get(), record(2), KQuint128(0, 2));
  EXPECT_NE(failureOf([&] { memory->add(block(hgmByte, randomBytes(113, 3)).get(), record(3), KQuint128(0, 3)); })
                .find("The data size of your template is too large. (exp, current) = (112, 113) /face / faceFrontal"),
            std::string::npos);

  const std::vector<GalleryEntry>& entries = *memory->getGalleryEntries().entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(memory->getGalleryEntries().dataSize, 112u);
  EXPECT_EQ(slotBytes(entries[0], 100), first);
  EXPECT_EQ(MemManagerBytes(entries[0].dataPtr + 100, entries[0].dataPtr + 112), MemManagerBytes(12, 0));
  EXPECT_EQ(slotBytes(entries[1], 112), full);
  EXPECT_EQ(entries[1].dataPtr, entries[0].dataPtr + 112);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entries[0].dataPtr) % 16, 0u);
  EXPECT_EQ(entries[1].sampleId, KQuint128(0, 2));
}

TEST_F(StageMemManagerTest, FixedSlotTemplatesFillAChunkBeforeTheNextIsMade) {
  auto memory = stage(sta);
  EXPECT_EQ(memory->slotSize(), 4096u);
  const MemManagerBytes data = randomBytes(4000, 4);
  for (KQuint64 i = 1; i <= 256; ++i) memory->add(data.data(), 4000, record(i), KQuint128(0, i));
  EXPECT_EQ(memory->chunkCount(), 1u);
  memory->add(data.data(), 4000, record(257), KQuint128(0, 257));
  EXPECT_EQ(memory->chunkCount(), 2u);
  EXPECT_EQ(slotBytes(memory->getGalleryEntries().entries->back(), 4000), data);
}

TEST_F(StageMemManagerTest, RefusalsNameTheFaultAndAddNothing) {
  const MemManagerBytes data = randomBytes(64, 5);
  struct Case {
    const char* name;
    std::function<void(TemplateMatcherMultipass_Stage_MemManager&, IdentityMetadata*)> add;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"null block", [&](auto& s, auto* m) { s.add(static_cast<const TemplateBlockImp*>(nullptr), m, {}); },
       "Catched kqxcp::Exception: ( )"},
      {"null metadata", [&](auto& s, auto*) { s.add(block(hgmByte, data).get(), nullptr, {}); },
       "add - invalid input parameter(s)"},
      {"no gallery data", [&](auto& s, auto* m) { s.add(block(hgmByte, {}).get(), m, {}); },
       "template has no gallery data ( face/faceFrontal/hgmByte)"},
      {"other symmetric flag", [&](auto& s, auto* m) { s.add(block(hgmByte, data, true).get(), m, {}); },
       "Symmetric flag inconsistent for hgmByte:\t\"1\" (expected:0)."},
      {"too large", [&](auto& s, auto* m) { s.add(block(hgmByte, randomBytes(65, 6)).get(), m, {}); },
       "(exp, current) = (64, 65)"},
      {"limit reached",
       [&](auto& s, auto* m) {
         s.add(block(hgmByte, data).get(), m, {});
         s.add(block(hgmByte, data).get(), m, {});
       },
       "Cannot add to gallery, because number of reserved templates reached."},
      {"bytes past the slot", [&](auto& s, auto* m) { s.add(data.data(), 80u, m, {}); },
       "Passed in dataSize greater than maximum dataSize."},
      {"null bytes", [&](auto& s, auto* m) { s.add(static_cast<const unsigned char*>(nullptr), 16u, m, {}); },
       "add - invalid input parameter(s)"},
      {"bytes without metadata", [&](auto& s, auto*) { s.add(data.data(), 16u, nullptr, {}); },
       "add - invalid input parameter(s)"},
  };
  KQuint64 person = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = stage(hgmByte, 2);
    ++person;
    memory->add(block(hgmByte, data).get(), record(person), KQuint128(0, person));
    const MemManagerBytes before = slotBytes(memory->getGalleryEntries().entries->front(), 64);
    EXPECT_NE(failureOf([&] { c.add(*memory, record(++person)); }).find(c.text), std::string::npos);
    EXPECT_EQ(memory->numberOfTemplates(), c.text.rfind("Cannot", 0) == 0 ? 2u : 1u);
    EXPECT_EQ(slotBytes(memory->getGalleryEntries().entries->front(), 64), before);
  }
}

TEST_F(StageMemManagerTest, DuplicateKeyIsRefusedWithoutAnEntry) {
  auto memory = stage(hgmByte);
  IdentityMetadata* metadata = record(1);
  const MemManagerBytes data = randomBytes(32, 7);
  memory->add(block(hgmByte, data).get(), metadata, KQuint128(0, 1));
  EXPECT_NE(failureOf([&] { memory->add(block(hgmByte, data).get(), metadata, KQuint128(0, 2)); }), "no exception");
  EXPECT_EQ(memory->numberOfTemplates(), 1u);
}

TEST(StageMemManagerConfiguration, InitNeedsTheChunkSize) {
  gallerytest::GalleryConfiguration configuration(36, 8, 2);
  TemplateMatcherMultipass_Stage_MemManager memory(face, faceFrontal, hgmByte, 10);
  EXPECT_NE(failureOf([&] { memory.init(nullptr, 0); }), "no exception");
}

TEST_F(SmallChunkTest, ChunkSmallerThanASlotIsRefused) {
  auto memory = stage(hgmByte);
  IdentityMetadata* metadata = record(1);
  EXPECT_NE(failureOf([&] { memory->add(block(hgmByte, randomBytes(65, 8)).get(), metadata, {}); })
                .find("holds no template slot of 80 bytes"),
            std::string::npos);
  EXPECT_EQ(memory->numberOfTemplates(), 0u);
  EXPECT_EQ(memory->chunkCount(), 0u);
}

TEST_F(SmallChunkTest, RemovalMovesTheLastEntryAndReleasesChunks) {
  auto memory = stage(hgmByte);
  std::vector<MemManagerBytes> data;
  std::vector<IdentityMetadata*> records;
  for (KQuint64 i = 0; i < 9; ++i) {
    data.push_back(randomBytes(16, 20 + unsigned(i)));
    records.push_back(record(i + 1));
    memory->add(block(hgmByte, data.back()).get(), records.back(), KQuint128(0, i + 1));
  }
  ASSERT_EQ(memory->chunkCount(), 3u);
  const std::vector<GalleryEntry>& entries = *memory->getGalleryEntries().entries;
  const unsigned char* slot2 = entries[2].dataPtr;

  ASSERT_TRUE(memory->destroyIdRecord(IdRecordKey(3, 3)));
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[2].dataPtr, slot2);
  EXPECT_EQ(slotBytes(entries[2], 16), data[8]);
  EXPECT_EQ(entries[2].metadataPtr, records[8]);
  EXPECT_EQ(entries[2].sampleId, KQuint128(0, 9));
  EXPECT_EQ(memory->chunkCount(), 2u);
  // The moved entry is still found by its key.
  EXPECT_EQ(memory->getIdRecordKeyBySampleId(KQuint128(0, 9)), IdRecordKey(9, 9));
  ASSERT_TRUE(memory->destroyIdRecord(IdRecordKey(9, 9)));
  EXPECT_EQ(entries.size(), 7u);
  EXPECT_EQ(memory->getIdRecordKeyBySampleId(KQuint128(0, 9)), IdRecordKey());

  for (KQuint64 person : {1, 2, 4, 5, 6, 7, 8}) ASSERT_TRUE(memory->destroyIdRecord(IdRecordKey(person, person)));
  EXPECT_EQ(memory->numberOfTemplates(), 0u);
  EXPECT_EQ(memory->chunkCount(), 0u);
}

TEST_F(SmallChunkTest, ClearKeepsTheFirstChunkAndResetsTheSymmetricFlag) {
  auto memory = stage(hgmByte);
  for (KQuint64 i = 1; i <= 9; ++i) memory->add(block(hgmByte, randomBytes(16, 40)).get(), record(i), {});
  ASSERT_EQ(memory->chunkCount(), 3u);
  const unsigned char* firstSlot = memory->getGalleryEntries().entries->front().dataPtr;
  memory->clear();
  EXPECT_EQ(memory->numberOfTemplates(), 0u);
  EXPECT_EQ(memory->chunkCount(), 1u);

  const MemManagerBytes data = randomBytes(16, 41);
  memory->add(block(hgmByte, data, true).get(), record(20), {});
  EXPECT_TRUE(memory->symmetric());
  EXPECT_EQ(memory->getGalleryEntries().entries->front().dataPtr, firstSlot);
  EXPECT_EQ(slotBytes(memory->getGalleryEntries().entries->front(), 16), data);
}

// A bulk load makes the chunks of the expected entries at its first entry;
// its end leaves the slots and chunks that adding one by one gives, whether
// fewer, as many or more entries came than expected, and into a stage that
// already holds some.
TEST_F(SmallChunkTest, ABulkLoadEndsWithTheSlotsAndChunksOfSingleAdditions) {
  struct Case {
    unsigned before;
    unsigned added;
    unsigned expected;
  };
  KQuint64 person = 0;
  for (const Case& c : {Case{0, 0, 10}, Case{0, 3, 10}, Case{0, 4, 10}, Case{0, 5, 10}, Case{0, 8, 8},
                        Case{0, 9, 4}, Case{2, 7, 30}, Case{4, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.before) + " before, " + std::to_string(c.added) + " added, " +
                 std::to_string(c.expected) + " expected");
    auto bulk = stage(hgmByte, 100);
    auto single = stage(hgmByte, 100);
    std::vector<IdentityMetadata*> records;
    for (unsigned i = 0; i < c.before + c.added + 5; ++i) records.push_back(record(++person));
    const auto addTo = [&](TemplateMatcherMultipass_Stage_MemManager& memoryA, unsigned fromA, unsigned countA) {
      for (unsigned i = fromA; i < fromA + countA; ++i) {
        memoryA.add(block(hgmByte, randomBytes(16, i)).get(), records[i], {});
      }
    };
    addTo(*bulk, 0, c.before);
    addTo(*single, 0, c.before);
    bulk->beginBulkLoad(c.expected);
    addTo(*bulk, c.before, c.added);
    if (c.added > 0) {
      EXPECT_GE(bulk->chunkCount(), (c.before + c.expected + 3) / 4);
    }
    bulk->endBulkLoad();
    addTo(*single, c.before, c.added);
    EXPECT_EQ(bulk->chunkCount(), single->chunkCount());
    const std::vector<GalleryEntry>& bulkEntries = *bulk->getGalleryEntries().entries;
    const std::vector<GalleryEntry>& singleEntries = *single->getGalleryEntries().entries;
    ASSERT_EQ(bulkEntries.size(), c.before + c.added);
    for (std::size_t i = 0; i < bulkEntries.size(); ++i) {
      EXPECT_EQ(slotBytes(bulkEntries[i], 16), slotBytes(singleEntries[i], 16)) << "entry " << i;
      EXPECT_EQ(bulkEntries[i].metadataPtr, singleEntries[i].metadataPtr) << "entry " << i;
    }
    // After the load, the stage grows and shrinks as any other.
    addTo(*bulk, c.before + c.added, 5);
    addTo(*single, c.before + c.added, 5);
    EXPECT_EQ(bulk->chunkCount(), single->chunkCount());
    bulk->clear();
    EXPECT_EQ(bulk->chunkCount(), 1u);
  }
}

class LargeChunkTest : public StageMemManagerTest {
 protected:
  LargeChunkTest() : StageMemManagerTest(16 << 20) {}
};

std::size_t residentBytes(const unsigned char* fromA, std::size_t bytesA) {
  const std::size_t page = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(fromA) & ~(page - 1);
  std::vector<unsigned char> pages((bytesA + page - 1) / page);
  if (::mincore(reinterpret_cast<void*>(start), bytesA, pages.data()) != 0) return 0;
  return page * static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

// The helper of a bulk load runs ahead of the entries added, but no more
// than its lead (8 MiB): room for entries that never come stays untouched.
TEST_F(LargeChunkTest, ABulkLoadFaultsInAheadOfTheEntriesButNotFar) {
  auto memory = stage(sta, 20000);  // 4 KiB slots, 4,096 a chunk, 5 chunks expected
  memory->beginBulkLoad(20000);
  const MemManagerBytes data = randomBytes(4000, 60);
  for (KQuint64 i = 1; i <= 10; ++i) memory->add(data.data(), 4000, record(i), {});
  EXPECT_EQ(memory->chunkCount(), 5u);
  const unsigned char* firstSlot = memory->getGalleryEntries().entries->front().dataPtr;
  const std::size_t chunk = std::size_t(16) << 20;
  for (int wait = 0; wait < 1000 && residentBytes(firstSlot, chunk) < (std::size_t(8) << 20); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (residentBytes(firstSlot, chunk) < (std::size_t(8) << 20)) {
    memory->endBulkLoad();
    GTEST_SKIP() << "no pages faulted in ahead: the kernel lacks MADV_POPULATE_WRITE";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_LE(residentBytes(firstSlot, chunk), (std::size_t(10) << 20) + 12 * 4096);
  memory->endBulkLoad();
  EXPECT_EQ(memory->chunkCount(), 1u);
  EXPECT_EQ(slotBytes(memory->getGalleryEntries().entries->back(), 4000), data);
}

// Removal of entries the stage does not hold (a stale pointer, one removed
// already) is refused instead of copying from or to memory past the entries.
class RemovingStage : public TemplateMatcherMultipass_Stage_MemManager {
 public:
  using TemplateMatcherMultipass_Stage_MemManager::TemplateMatcherMultipass_Stage_MemManager;
  using TemplateMatcherMultipass_Stage_MemManager::destroyByIndices;
};

TEST_F(SmallChunkTest, RemovingAnEntryNotHeldIsRefused) {
  RemovingStage memory(face, faceFrontal, hgmByte, 10);
  memory.init(nullptr, 0);
  for (KQuint64 i = 1; i <= 3; ++i) memory.add(block(hgmByte, randomBytes(16, 50)).get(), record(i), {});
  std::vector<GalleryEntry>& entries = *memory.getGalleryEntries().entries;
  GalleryEntry outside;
  GalleryEntry* last = &entries.back();
  EXPECT_NE(failureOf([&] { memory.destroyByIndices({&outside}); }).find("Entry to remove is not held by the stage"),
            std::string::npos);
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_NE(failureOf([&] { memory.destroyByIndices({last, last}); }).find("not held"), std::string::npos);
  EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
