#include "Failures.h"
#include "GalleryFixture.h"
#include "QueryReference.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/IdentityResultFuser.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using namespace wtidy;
using gallerytest::failureOf;
using gallerytest::GalleryConfiguration;

class ProbeSlotTest : public testing::Test {
protected:
  void addRecords(const std::vector<IdRecordKey>& keysA) {
    for (const IdRecordKey& key : keysA) {
      const KQuint32 attributes[2] = {static_cast<KQuint32>(key.personId()), 0};
      container.addIdRecordKey(key, attributes, nullptr, 0, false);
    }
  }
  std::vector<bool> selection() const {
    std::vector<bool> selected;
    for (const IdentityMetadata* record : container.getInternalMetadataVector()) selected.push_back(!record->isCleared());
    return selected;
  }

  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
};

TEST_F(ProbeSlotTest, SlotSettingsAndResultContainers) {
  EXPECT_EQ(container.maxNumberOfParallelProbes(), 4u);
  EXPECT_EQ(container.usePersonMask(3), 0);
  EXPECT_FALSE(container.useFilterScores(3));
  container.setUsePersonMask(3, 2);
  container.setUseFilterScores(3, true);
  EXPECT_EQ(container.usePersonMask(3), 2);
  EXPECT_TRUE(container.useFilterScores(3));
  IdentityResultContainer& five = container.getResultContainer(5);
  EXPECT_EQ(&container.getResultContainer(5), &five);
}

TEST_F(ProbeSlotTest, QuerySelection) {
  addRecords({IdRecordKey(1, 10), IdRecordKey(2, 20)});
  const KQuint32 personTwo[5] = {3, 1, 1, 2, 0};
  container.processQueryLanguage(0, personTwo, 4, 0);  // three empty work items, the last takes both
  EXPECT_EQ(selection(), (std::vector<bool>{false, true}));
  EXPECT_EQ(failureOf([&] { container.processQueryLanguage(0, nullptr, 1, 1); }), "unknown filter mode.");
  EXPECT_EQ(selection(), (std::vector<bool>{false, true}));
  container.processQueryLanguage(0, nullptr, 3, 0);
  EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
  EXPECT_EQ(container.calcNumberOfSelectedIdRecords(0), 2u);
  const KQuint32 malformed[4] = {5, 1, 1, 2};
  EXPECT_EQ(failureOf([&] { container.processQueryLanguage(0, malformed, 2, 0); }),
            "invalid probe query: incomplete condition at word 4");

  std::vector<IdRecordKey> keys;
  container.getIdsByQueryLanguage(0, personTwo, keys);
  EXPECT_EQ(keys, (std::vector<IdRecordKey>{IdRecordKey(2, 20)}));
  IdRecordKey first;
  EXPECT_TRUE(container.searchTransactionIdByQueryLanguage(personTwo, first));
  EXPECT_EQ(first, IdRecordKey(2, 20));
  const KQuint32 nobody[5] = {3, 1, 1, 9, 0};
  EXPECT_FALSE(container.searchTransactionIdByQueryLanguage(nobody, first));
  EXPECT_EQ(first, IdRecordKey(2, 20));
}

TEST_F(ProbeSlotTest, ListSelection) {
  addRecords({IdRecordKey(1, 10), IdRecordKey(1, 11), IdRecordKey(2, 20), IdRecordKey(3, 30)});
  container.selectByTransactionList(0, {}, 0);
  EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
  container.selectByTransactionList(0, {}, wtcva::excludeList);
  EXPECT_EQ(selection(), (std::vector<bool>{true, true, true, true}));
  container.selectByPersonList(0, {1}, wtcva::excludeList);
  EXPECT_EQ(selection(), (std::vector<bool>{false, false, true, true}));
  container.resetQueryLanguageAndIdentityResult(0, false);
  container.selectByTransactionList(0, {30, 99, 11}, 0);
  EXPECT_EQ(selection(), (std::vector<bool>{false, true, false, true}));
  container.selectByPersonList(0, {2}, 0);
  EXPECT_EQ(selection(), (std::vector<bool>{false, true, true, true}));
}

TEST_F(ProbeSlotTest, UnselectingReleasesTheSlotsResults) {
  addRecords({IdRecordKey(1, 10), IdRecordKey(2, 20)});
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 0);
  IdentityResultContainer& results = container.getResultContainer(1);
  for (IdentityMetadata* record : container.getInternalMetadataVector()) {
    EXPECT_EQ(results.resultOf(*record).rawScores(), std::vector<float>(3, std::numeric_limits<float>::lowest()));
  }
  EXPECT_EQ(container.getResultsSize(1), 2u);
  const KQuint32 personOne[5] = {3, 1, 1, 1, 0};
  container.processQueryLanguage(1, personOne, 2, 0);
  EXPECT_EQ(container.getResultsSize(1), 1u);
  EXPECT_TRUE(container.getInternalMetadataVector()[1]->isCleared());
  EXPECT_TRUE(container.removeIdRecordKey(IdRecordKey(1, 10)));  // its result goes with it
  EXPECT_EQ(container.getResultsSize(1), 0u);
  container.setDirtyResultsFlag(2, true);
  EXPECT_EQ(container.getResultsSize(2), 1u);  // the whole gallery
}

// The records' selection is shared by the slots: resetting one slot takes
// back what another slot's container holds, so the records carry no other
// slot's result into the next identification.
TEST_F(ProbeSlotTest, ResetReleasesWhatOtherSlotsHold) {
  addRecords({IdRecordKey(1, 10), IdRecordKey(2, 20), IdRecordKey(3, 30)});
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 0);
  IdentityMetadata& first = *container.getInternalMetadataVector()[0];
  IdentityMetadata& second = *container.getInternalMetadataVector()[1];
  first.identityResult(0);
  container.getResultContainer(2).addSelectedLabel(second);
  container.setDirtyResultsFlag(3, true);
  container.resetResultContainer(1);
  EXPECT_EQ(selection(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(container.getResultsSize(0), 0u);
  EXPECT_EQ(container.getResultsSize(2), 0u);
  EXPECT_EQ(container.getResultsSize(3), 0u);  // out of whole-gallery mode
  IdentityResult* own = first.identityResult(1);
  EXPECT_EQ(container.getResultsSize(1), 1u);
  EXPECT_EQ(own->identityMetadata(), &first);

  // Resetting its own slot again keeps nothing either.
  container.resetResultContainer(1);
  EXPECT_EQ(container.getResultsSize(1), 0u);
  EXPECT_TRUE(first.isCleared());
}

// A removed record leaves no entry behind, labelled or holding a result.
TEST_F(ProbeSlotTest, RemovedRecordLeavesNoEntryInAnySlot) {
  addRecords({IdRecordKey(1, 10), IdRecordKey(2, 20)});
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 0);
  IdentityMetadata& record = *container.getInternalMetadataVector()[0];
  container.getResultContainer(2).addSelectedLabel(record);
  record.labelAsSelected(2, false);  // cleared, still entered
  EXPECT_EQ(container.getResultsSize(2), 1u);
  EXPECT_TRUE(container.removeIdRecordKey(IdRecordKey(1, 10)));
  EXPECT_EQ(container.getResultsSize(2), 0u);
  container.resetResultContainer(0);  // would reach the freed record through a stale entry
  EXPECT_EQ(selection(), (std::vector<bool>{false}));
}

TEST_F(ProbeSlotTest, TriplesAndFusers) {
  EXPECT_EQ(UniqueMetadataContainer::calculateHashKey(face, faceFrontal, hgm), 0x000B000100000001ull);
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqv, 0);
  container.initAddNewTripple(fingerprint, fingerRightIndex, fva, 1);
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqm, 2);
  container.initAddNewTripple(fingerprint, fingerRightIndex, rqm, 3);
  const auto* mean = dynamic_cast<const IdentityResultFuserAdder*>(container.fuser(1));
  ASSERT_NE(mean, nullptr);
  EXPECT_EQ(std::make_pair(mean->first, mean->end), std::make_pair(0, 2));
  const auto* maxer = dynamic_cast<const IdentityResultFuserMaxer*>(container.fuser(3));
  ASSERT_NE(maxer, nullptr);
  EXPECT_EQ(std::make_pair(maxer->first, maxer->end), std::make_pair(2, 4));
  EXPECT_EQ(container.getIndexOfScore(UniqueMetadataContainer::calculateHashKey(fingerprint, fingerRightIndex, rqm)), 3u);
  EXPECT_EQ(container.getIdentityResultFuserByAlg(rqm), container.fuser(3));
  EXPECT_EQ(container.getIdentityResultFuserByAlg(rqf), nullptr);
  EXPECT_EQ(container.getIndexOfInstanceAlgorithm(fingerRightIndex, rqm), 2u);
  EXPECT_EQ(container.getIndexOfInstanceAlgorithm(fingerLeftIndex, rqm), 2u);
  EXPECT_EQ(container.getIndexOfInstanceAlgorithm(fingerRightThumb, rqm), 1u);
  EXPECT_EQ(failureOf([&] { container.getIndexOfScore(12345); }), "unknown BioMetricTripleHashkey.");

  container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 1);
  EXPECT_EQ(container.fuserCount(), 2u);
  EXPECT_EQ(container.defaultScores(), (std::vector<float>{-1.0f, -1.0f}));
  container.initAddNewTripple(iris, irisLeft, orlec2010, 2);
  const auto* irisFuser = dynamic_cast<const IdentityResultFuserAdder*>(container.fuser(2));
  ASSERT_NE(irisFuser, nullptr);
  EXPECT_EQ(irisFuser->first, 0);
  container.initAddNewTripple(face, faceFrontal, hgm, 3);
  EXPECT_NE(dynamic_cast<const IdentityResultFuserFaceFuser*>(container.fuser(3)), nullptr);
}

TEST(ProbeSlots, ParallelQueriesAgreeWithBruteForce) {
  GalleryConfiguration config(1024, 8, 2);  // probe queries of up to 256 words
  UniqueMetadataContainer container(iris);
  std::mt19937 random(5);
  std::uniform_int_distribution<KQuint32> value(0, 12);
  std::vector<std::vector<KQuint32>> plain;
  for (KQuint64 r = 0; r < 10000; ++r) {
    const KQuint32 attributes[2] = {value(random), value(random)};
    container.addIdRecordKey(IdRecordKey(r / 3, r), attributes, nullptr, 0, false);
  }
  for (const IdentityMetadata* record : container.getInternalMetadataVector()) {
    plain.push_back(std::vector<KQuint32>(record->queryLanguage().attributes(), record->queryLanguage().attributes() + 3));
  }
  for (int q = 0; q < 40; ++q) {
    const auto groups = gallerytest::randomQuery(random, 2, 12);
    const std::vector<KQuint32> words = gallerytest::encode(groups);
    container.processQueryLanguage(0, words.data(), 1 + q % 7, 0);
    std::size_t mismatches = 0;
    for (std::size_t r = 0; r < plain.size(); ++r) {
      mismatches += container.getInternalMetadataVector()[r]->isCleared() == gallerytest::matches(groups, plain[r]);
    }
    ASSERT_EQ(mismatches, 0u) << "query " << q;
  }
}

}  // namespace
