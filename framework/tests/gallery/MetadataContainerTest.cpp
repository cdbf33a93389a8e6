/*
 * Checks how a container of person and transaction records behaves in memory: adding, finding,
 * removing, clearing and dumping them, and marking them in an image. The fixture puts a
 * configuration in force and then builds a container from it; a test adds records by key and
 * compares what the key, transaction, index and string id look-ups answer. Expected failures pass
 * through one helper that turns an exception into a pair of error code and message. File storage
 * stays off throughout, so a record has a file position only if a test sets one. The last test
 * stands outside the fixture because it needs a configuration that is incomplete.
 */
#include "ChannelCapture.h"
#include "GalleryFixture.h"
#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace wtidy;
using gallerytest::GalleryConfiguration;

// Runs the call and gives back the error code with the message up to the first "\nin ", so that
// the expected texts need not name a source location. A message without that marker is kept whole,
// because find then yields npos. A call that succeeds gives {0, "no exception"}; an exception of
// another type passes through and fails the test.
std::pair<unsigned, std::string> codeAndFailureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    return {e.errorCode(), text.substr(0, text.find("\nin "))};
  }
  return {0, "no exception"};
}

class MetadataContainerTest : public testing::Test {
protected:
  // The order of these two members matters: they are built in the order declared, and the
  // container reads its sizes from the configuration when it is constructed. It also means that
  // the container is destroyed before the configuration.
  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{face};
};

TEST_F(MetadataContainerTest, AddingAndTheConsistencyOfKeys) {
  IdentityMetadata* first = container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false);
  EXPECT_EQ(codeAndFailureOf([&] { container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false); }),
            std::make_pair(500u, std::string("Cannot add IdRecord (personId : 1, transactionId : 10), because an "
                                             "IdRecord with this person/transactionID already exists in the gallery.")));
  // With the last argument true an existing key is no error: the record already held is returned
  // and the size stays at 1.
  EXPECT_EQ(container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, true), first);
  EXPECT_EQ(container.size(), 1u);
  // Transaction 10 is already held by person 1. The key (2, 10) itself is unknown while the
  // transaction is known, which the message shows as 0 != 1. The addition is refused and leaves
  // the size as it was.
  EXPECT_EQ(codeAndFailureOf([&] { container.addIdRecordKey(IdRecordKey(2, 10), nullptr, nullptr, 0, false); }),
            std::make_pair(0xFFFFFFFFu, std::string("Consistency check failed: id search results different 0 != 1")));
  EXPECT_EQ(container.size(), 1u);
  EXPECT_EQ(first->filePosition(), -1);
  EXPECT_EQ(first->container(), &container);
}

// Result entries point at records: clearing releases them with the
// records, also those entered labelled (no result yet), so no slot keeps
// an entry of a record that is gone.
TEST_F(MetadataContainerTest, ClearingReleasesTheResultEntriesOfEverySlot) {
  container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false)->identityResult(0);
  container.addIdRecordKey(IdRecordKey(2, 20), nullptr, nullptr, 0, false)->setFilterSelectedResult(1, true);
  ASSERT_EQ(container.getResultContainer(0).size(), 1u);
  ASSERT_EQ(container.getResultContainer(1).size(), 1u);
  container.clear();
  EXPECT_EQ(container.size(), 0u);
  for (KQuint32 slot : {0u, 1u}) EXPECT_EQ(container.getResultContainer(slot).size(), 0u) << slot;
  IdentityMetadata* fresh = container.addIdRecordKey(IdRecordKey(7, 70), nullptr, nullptr, 0, false);
  EXPECT_EQ(fresh->result(), nullptr);
}

TEST_F(MetadataContainerTest, FindingByPersonTransactionAndPosition) {
  // The keys are added in descending order, so an answer in key order cannot come from the order
  // of insertion: index 0 below is (1, 10), which was added last.
  for (const auto& key : {IdRecordKey(2, 12), IdRecordKey(1, 11), IdRecordKey(1, 10)}) {
    container.addIdRecordKey(key, nullptr, nullptr, 0, false);
  }
  EXPECT_EQ(container.numberOfUniquePersons(), 2u);
  const std::vector<IdRecordKey> person1 = container.getIdRecordKeysByPid(1);
  ASSERT_EQ(person1.size(), 2u);
  EXPECT_TRUE((person1[0] == IdRecordKey(1, 10) && person1[1] == IdRecordKey(1, 11)) ||
              (person1[0] == IdRecordKey(1, 11) && person1[1] == IdRecordKey(1, 10)));
  EXPECT_TRUE(container.getIdRecordKeysByPid(3).empty());
  EXPECT_EQ(container.getMetaDataByIndex(0)->key(), IdRecordKey(1, 10));
  EXPECT_EQ(container.getMetaDataByIndex(3), nullptr);
  int position = -1;
  // In key order the records are (1, 10), (1, 11) and (2, 12), hence position 2. The flag chooses
  // what a miss does: true throws, false returns a key and sets the position to 0. Since 0 is also
  // the position of the first record, the position alone does not tell a caller that nothing was
  // found.
  EXPECT_EQ(container.getIdRecordKeyByTransactionId(12, true, position), IdRecordKey(2, 12));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(container.getIdRecordKeyByTransactionId(99, false, position), IdRecordKey(0, 0));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(codeAndFailureOf([&] { container.getIdRecordKeyByTransactionId(99, true, position); }).second,
            "IdRecord with transactionId : 99 does not exist in the gallery.");
  EXPECT_EQ(container.getMetaDataByIdRecordKey(IdRecordKey(1, 11))->key(), IdRecordKey(1, 11));
  EXPECT_EQ(container.getMetaDataByIdRecordKey(IdRecordKey(1, 13)), nullptr);
  // transaction 12 belongs to person 2: the two indexes disagree
  EXPECT_EQ(codeAndFailureOf([&] { container.getMetaDataByIdRecordKey(IdRecordKey(1, 12)); }).second,
            "Consistency check failed: id search results different 0 != 1");
}

TEST_F(MetadataContainerTest, LargestTransactionIdNeverDecreases) {
  container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false);
  // This id needs 40 bits, so an id cut to 32 bits on its way through the container would show in
  // the comparisons below. The maximum outlives both the removal of its record and a clear.
  container.addIdRecordKey(IdRecordKey(1, 0xFFFFFFFFFFull), nullptr, nullptr, 0, false);
  EXPECT_TRUE(container.removeIdRecordKey(IdRecordKey(1, 0xFFFFFFFFFFull)));
  EXPECT_FALSE(container.removeIdRecordKey(IdRecordKey(1, 0xFFFFFFFFFFull)));
  EXPECT_EQ(container.searchMaxTransactionID(), 0xFFFFFFFFFFull);
  container.clear();
  EXPECT_EQ(container.size(), 0u);
  EXPECT_EQ(container.searchMaxTransactionID(), 0xFFFFFFFFFFull);
  container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false);  // usable after clear
  EXPECT_EQ(container.size(), 1u);
}

TEST_F(MetadataContainerTest, RemovedRecordObjectsAreReusedFresh) {
  const KQuint32 attributes[2] = {7, 8};
  IdentityMetadata* record = container.addIdRecordKey(IdRecordKey(1, 10), attributes, "ABC", 3, false);
  record->labelAsSelected(0, true);
  record->setFilePosition(5);
  ASSERT_TRUE(container.removeIdRecordKey(IdRecordKey(1, 10)));
  IdentityMetadata* reused = container.addIdRecordKey(IdRecordKey(2, 20), nullptr, nullptr, 0, false);
  // The container hands the removed object out again, so a pointer kept across a removal may come
  // to describe another record. The checks that follow go through what the first use left behind:
  // attributes, file position, string id, label and the entry in the string id index.
  EXPECT_EQ(reused, record);
  EXPECT_EQ(reused->key(), IdRecordKey(2, 20));
  // Word 0 of the attributes carries the low half of the transaction id, so word 1 is the first
  // caller-supplied one; it held 7 before.
  EXPECT_EQ(reused->queryLanguage().attributes()[1], 0u);
  EXPECT_EQ(reused->filePosition(), -1);
  EXPECT_EQ(reused->sIdText(), "");
  EXPECT_TRUE(reused->isCleared());
  EXPECT_EQ(container.getMetaDataBySID("ABC", 3), nullptr);
}

TEST_F(MetadataContainerTest, StringIdsAreCutToTheirSize) {
  container.addIdRecordKey(IdRecordKey(1, 10), nullptr, "ABCDEFGHIJ", 10, false);
  // The configured width is 8, so "ABCDEFGHIJ" is kept as "ABCDEFGH". A look-up cuts its argument
  // the same way, which is why the 11 characters below still match, while a shorter prefix does
  // not.
  IdentityMetadata* record = container.getMetaDataBySID("ABCDEFGH", 8);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->sIdText(), "ABCDEFGH");
  EXPECT_EQ(container.getMetaDataBySID("ABCDEFGHXYZ", 11), record);
  EXPECT_EQ(container.getMetaDataBySID("ABCDEFG", 7), nullptr);
  EXPECT_EQ(container.getMetaDataBySID("ABC\0DEFGH", 9), nullptr);
  // The length is passed because the text begins with a zero byte, at which a plain C string would
  // end.
  std::string marker("\0deleted", 8);
  EXPECT_EQ(container.getMetaDataBySID(marker.data(), 8), nullptr);
}

TEST_F(MetadataContainerTest, ARecordStaysFindableWhenItsStringIdTwinGoes) {
  IdentityMetadata* a = container.addIdRecordKey(IdRecordKey(1, 10), nullptr, "TWIN", 4, false);
  IdentityMetadata* b = container.addIdRecordKey(IdRecordKey(2, 20), nullptr, "TWIN", 4, false);
  IdentityMetadata* c = container.addIdRecordKey(IdRecordKey(3, 30), nullptr, "TWIN", 4, false);
  EXPECT_EQ(container.getMetaDataBySID("TWIN", 4), a);
  ASSERT_TRUE(container.removeIdRecordKey(IdRecordKey(1, 10)));
  IdentityMetadata* next = container.getMetaDataBySID("TWIN", 4);
  // Which twin takes over is left open. Removing c next forces the answer to be b, whichever of
  // the two came up here.
  EXPECT_TRUE(next == b || next == c);
  ASSERT_TRUE(container.removeIdRecordKey(IdRecordKey(3, 30)));
  EXPECT_EQ(container.getMetaDataBySID("TWIN", 4), b);
  ASSERT_TRUE(container.removeIdRecordKey(IdRecordKey(2, 20)));
  EXPECT_EQ(container.getMetaDataBySID("TWIN", 4), nullptr);

  IdentityMetadata* first = container.addIdRecordKey(IdRecordKey(4, 40), nullptr, nullptr, 0, false);
  IdentityMetadata* second = container.addIdRecordKey(IdRecordKey(5, 50), nullptr, nullptr, 0, false);
  EXPECT_EQ(container.getMetaDataBySID("", 0), first);
  container.removeIdRecordKey(IdRecordKey(4, 40));
  EXPECT_EQ(container.getMetaDataBySID("", 0), second);
}

TEST_F(MetadataContainerTest, Dumps) {
  const KQuint32 a[2] = {0x01020304, 5};
  const KQuint32 b[2] = {6, 7};
  container.addIdRecordKey(IdRecordKey(2, 0x10), b, nullptr, 0, false);
  container.addIdRecordKey(IdRecordKey(1, 0x0102030405060708ull), a, nullptr, 0, false);
  std::ostringstream text;
  container.dump(text);
  EXPECT_EQ(text.str(),
            "begin UniqueMetadataContainer::dump\n<all> \n"
            "<a  pid = \"1\"  trid = \"72623859790382856\"  />\n"
            "<a  pid = \"2\"  trid = \"16\"  />\n"
            "</all> \nend UniqueMetadataContainer::dump\n");
  std::ostringstream binary;
  container.dumpBinary(binary);
  // The header takes 12 bytes: a tag, the record count 2 and the attribute bytes per record, 8.
  // Each record then takes 24: person id 8, transaction id 8, two attributes of 4, all with the
  // low byte first and in key order. The explicit length 12 + 2 * 24 is needed because the text
  // contains zero bytes.
  EXPECT_EQ(binary.str(), std::string("UMBD\2\0\0\0\x08\0\0\0"
                                      "\1\0\0\0\0\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01\x04\x03\x02\x01\x05\0\0\0"
                                      "\2\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0\x06\0\0\0\x07\0\0\0",
                                      12 + 2 * 24));
  std::ostringstream shortBinary;
  container.dumpShortBinary(shortBinary);
  // The short form leaves out the person id and keeps only the low 32 bits of the transaction id:
  // 0x0102030405060708 appears as 08 07 06 05. With two attributes that makes 12 bytes a record.
  EXPECT_EQ(shortBinary.str(), std::string("UMSD\2\0\0\0\x08\0\0\0"
                                           "\x08\x07\x06\x05\x04\x03\x02\x01\x05\0\0\0"
                                           "\x10\0\0\0\x06\0\0\0\x07\0\0\0",
                                           12 + 2 * 12));
}

TEST_F(MetadataContainerTest, StateImage) {
  container.addIdRecordKey(IdRecordKey(1, 10), nullptr, nullptr, 0, false);
  container.addIdRecordKey(IdRecordKey(2, 20), nullptr, nullptr, 0, false);
  container.hightlightTopScoreInStateImage(IdRecordKey(2, 20));  // no image: nothing happens
  EXPECT_EQ(container.getCurrentStateImage(), nullptr);
  container.setCurrentStateImage(std::make_unique<wtimg::ByteImage>(2, 1, 0, ~0ull, nullptr, wtimg::unitNone, 0, 0));
  // Record (2, 20) is at position 1 in key order, so pixel 1 turns to 255 and pixel 0 keeps its 0.
  // The unknown key (3, 30) changes nothing.
  container.hightlightTopScoreInStateImage(IdRecordKey(2, 20));
  container.hightlightTopScoreInStateImage(IdRecordKey(3, 30));
  EXPECT_EQ(container.getCurrentStateImage()->pixelPtr()[0], 0);
  EXPECT_EQ(container.getCurrentStateImage()->pixelPtr()[1], 255);
  container.resetCurrentStateImage();
  EXPECT_EQ(container.getCurrentStateImage(), nullptr);
}

TEST(MetadataContainer, ConstructionNeedsItsKeys) {
  gallerytest::ScopedConfiguration config("[MAX_TEMPLATE_SIZE]\nQueryLanguage=36\n");
  EXPECT_NE(codeAndFailureOf([] { UniqueMetadataContainer container(face); }).second, "no exception");
}

}  // namespace
