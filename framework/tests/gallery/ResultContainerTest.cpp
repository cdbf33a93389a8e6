#include "GalleryFixture.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using namespace wtidy;
using gallerytest::GalleryConfiguration;

constexpr float notCandidate = -1000.0f;  // a record without an algorithm count (or filter score)

struct CutCase {
  const char* what;
  std::vector<float> scores;  // record n + 1 scores scores[n]
  KQuint32 keep;
  bool keepOthers;
  std::vector<KQuint64> kept;  // persons that stay selected
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }

const CutCase cutCases[] = {
    {"ties at the cut: the first met are dropped", {9, 7, 7, 7, 1}, 2, false, {1, 4}},
    {"all equal", {5, 5, 5, 5}, 2, false, {3, 4}},
    {"distinct, one dropped", {1, 2, 3, 4, 5}, 4, false, {2, 3, 4, 5}},
    {"keep 0 only drops the non-candidates", {3, notCandidate, 1}, 0, false, {1, 3}},
    {"keep above the candidates", {3, 1, 2}, 7, false, {1, 2, 3}},
    {"keep equal to the candidates", {3, 1, 2}, 3, false, {1, 2, 3}},
    {"non-candidates dropped with the cut", {4, notCandidate, 6, 2}, 2, false, {1, 3}},
    {"others kept", {4, notCandidate, 6, 2}, 1, true, {2, 3}},
    {"negative scores", {-3, -1, -2}, 1, false, {2}},
};

class ResultContainerTest : public testing::TestWithParam<CutCase> {
protected:
  void addRecords(std::size_t countA) {
    for (KQuint64 n = 1; n <= countA; ++n) {
      const KQuint32 attributes[2] = {static_cast<KQuint32>(n), 0};
      container.addIdRecordKey(IdRecordKey(n, n), attributes, nullptr, 0, false);
    }
  }
  IdentityMetadata& record(KQuint64 personA) {
    for (IdentityMetadata* record : container.getInternalMetadataVector()) {
      if (record->key().personId() == personA) return *record;
    }
    throw std::runtime_error("no record");
  }

  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
};

TEST_P(ResultContainerTest, RealScoresKeepTheBestN) {
  const CutCase& c = GetParam();
  addRecords(c.scores.size());
  container.initAddNewTripple(fingerprint, fingerRightThumb, rqf, 0);
  IdentityResultContainer& results = container.getResultContainer(0);
  for (std::size_t n = 0; n < c.scores.size(); ++n) {
    IdentityResult& result = results.resultOf(record(n + 1));
    result.setFusedScore(c.scores[n]);
    result.setAlgorithmCount(c.scores[n] == notCandidate ? 0 : 1);
  }
  results.sortAndCleanScores(true, true, c.keep, 0, c.keepOthers);
  std::vector<KQuint64> kept;
  for (std::size_t n = 1; n <= c.scores.size(); ++n) {
    if (record(n).result() != nullptr) kept.push_back(n);
  }
  EXPECT_EQ(kept, c.kept) << c.what;
  EXPECT_EQ(results.size(), c.kept.size()) << c.what;
  for (KQuint64 n : c.kept) {
    if (c.scores[n - 1] != notCandidate) {
      // A cut leaves the kept candidates uncounted for the next stage.
      EXPECT_EQ(record(n).result()->algorithmCount(), c.keepOthers || c.keep == 0 ? 1u : 0u) << c.what;
    }
  }
}

TEST_P(ResultContainerTest, FilterScoresOverTheWholeGalleryKeepTheBestN) {
  const CutCase& c = GetParam();
  addRecords(c.scores.size());
  IdentityResultContainer& results = container.getResultContainer(0);
  results.setWholeGallery(true);
  for (std::size_t n = 0; n < c.scores.size(); ++n) {
    IdentityMetadata& r = record(n + 1);
    r.setFilterSelectedFlag(1);
    if (c.scores[n] != notCandidate) {
      r.setFilterCount(2);
      r.setFilterScore(2 * c.scores[n]);  // a mean of scores[n]
    }
  }
  results.sortAndCleanScores(false, false, c.keep, 1, c.keepOthers);
  std::vector<KQuint64> kept;
  for (std::size_t n = 1; n <= c.scores.size(); ++n) {
    if (!record(n).isCleared()) kept.push_back(n);
  }
  if (c.keep == 0) {  // only collected: the non-candidates are cleared, nothing entered
    EXPECT_EQ(kept, c.kept) << c.what;
    return;
  }
  EXPECT_EQ(kept, c.kept) << c.what;
  EXPECT_FALSE(results.wholeGallery());
  EXPECT_EQ(results.size(), c.kept.size()) << c.what;
  for (KQuint64 n : c.kept) {
    if (!c.keepOthers) {
      EXPECT_TRUE(record(n).isLabelled()) << c.what;
    }
  }
}

// Cases are named by their index: the default name prints the case's bytes, pointers included.
INSTANTIATE_TEST_SUITE_P(Cuts, ResultContainerTest, testing::ValuesIn(cutCases),
                         [](const testing::TestParamInfo<CutCase>& info) { return "case" + std::to_string(info.index); });

TEST(ResultContainer, DroppedRecordsAreExcludedWithoutAPersonMaskWhenOthersAreKept) {
  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
  for (KQuint64 n = 1; n <= 3; ++n) {
    const KQuint32 attributes[2] = {static_cast<KQuint32>(n), 0};
    container.addIdRecordKey(IdRecordKey(n, n), attributes, nullptr, 0, false);
  }
  IdentityResultContainer& results = container.getResultContainer(0);
  results.setWholeGallery(true);
  const auto& records = container.getInternalMetadataVector();
  for (std::size_t n = 0; n < 3; ++n) {
    records[n]->setFilterCount(1);
    records[n]->setFilterScore(static_cast<float>(n));
  }
  records[2]->setFilterSelectedFlag(-2);  // neither candidate nor other
  results.sortAndCleanScores(false, false, 1, 0, true);
  EXPECT_EQ(records[2]->filterSelected(), -1);
  EXPECT_TRUE(records[1]->filterSelected() >= 0 && records[1]->filterCount() == 1);  // kept, untouched
  EXPECT_EQ(records[0]->filterSelected(), -1);  // dropped by the cut
}

// Resetting the filter frees the results it drops and detaches them from
// their records (a leak checker sees the rest).
TEST(ResultContainer, ResetFilterFreesTheResultsItDrops) {
  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
  for (KQuint64 n = 1; n <= 3; ++n) {
    const KQuint32 attributes[2] = {static_cast<KQuint32>(n), 0};
    container.addIdRecordKey(IdRecordKey(n, n), attributes, nullptr, 0, false);
  }
  IdentityResultContainer& results = container.getResultContainer(0);
  for (IdentityMetadata* record : container.getInternalMetadataVector()) results.resultOf(*record).setFusedScore(1.0f);
  ASSERT_EQ(results.results().size(), 3u);
  results.resetFilter();
  EXPECT_TRUE(results.results().empty());
  for (const IdentityMetadata* record : container.getInternalMetadataVector()) EXPECT_EQ(record->result(), nullptr);
}

// The records' results come in key order, not in the order the records
// happen to lie in memory, so that ties rank the same in every process.
TEST(ResultContainer, ResultsComeInKeyOrderWhereverTheRecordsLie) {
  GalleryConfiguration config{36, 8, 2};
  UniqueMetadataContainer container{fingerprint};
  // Records freed by removals are reused for later keys: memory order is
  // not key order.
  const auto enrol = [&container](KQuint64 firstA, KQuint64 lastA) {
    for (KQuint64 n = firstA; n <= lastA; ++n) {
      const KQuint32 attributes[2] = {static_cast<KQuint32>(n), 0};
      container.addIdRecordKey(IdRecordKey(n, n), attributes, nullptr, 0, false);
    }
  };
  enrol(1, 40);
  for (KQuint64 n = 1; n <= 20; ++n) ASSERT_TRUE(container.removeIdRecordKey(IdRecordKey(n, n)));
  enrol(41, 60);
  std::vector<IdentityMetadata*> byAddress = container.getInternalMetadataVector();
  std::sort(byAddress.begin(), byAddress.end(), std::less<IdentityMetadata*>());
  std::vector<KQuint64> persons;
  for (const IdentityMetadata* record : byAddress) persons.push_back(record->key().personId());
  std::vector<KQuint64> expected(40);
  std::iota(expected.begin(), expected.end(), KQuint64{21});
  ASSERT_NE(persons, expected) << "records lie in key order: nothing to show";
  IdentityResultContainer& results = container.getResultContainer(0);
  for (IdentityMetadata* record : byAddress) results.resultOf(*record).setFusedScore(1.0f);
  persons.clear();
  for (const IdentityResult* result : results.results()) persons.push_back(result->identityMetadata()->key().personId());
  EXPECT_EQ(persons, expected);
}

}  // namespace
