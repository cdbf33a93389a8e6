#include "ConfigFixture.h"
#include "QueryReference.h"
#include "Failures.h"
#include "framework/QueryLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace wtidy {

class QueryLanguageInspector {
public:
  static void forgetSize() { QueryLanguage::initOnceQueryLangSizeS = false; }
};

}  // namespace wtidy

namespace {

using wtidy::QueryLanguage;
using gallerytest::ScopedConfiguration;

using gallerytest::failureOf;

std::string budget(int bytesA) { return "[MAX_TEMPLATE_SIZE]\nQueryLanguage=" + std::to_string(bytesA) + "\n"; }

// Without a count set, a record gets as many attributes as fit a metadata
// record of the budget (22 fixed bytes, 4 per attribute): 250 of 1024 bytes.
// A count may be set up to (budget - 20) / 4.
TEST(QueryLanguage, AttributeCountFromTheConfiguration) {
  ScopedConfiguration config(budget(1024));
  wtidy::QueryLanguageInspector::forgetSize();
  {
    const QueryLanguage first;
    EXPECT_EQ(QueryLanguage::attributeSize(), 250u);
    EXPECT_EQ(failureOf([] { QueryLanguage::setAttributeSize(10); }),
              "number of attributes cannot be changed after creating objects.");
  }
  EXPECT_EQ(failureOf([] { QueryLanguage::setAttributeSize(252); }),
            "number of attributes in QueryLanguage::setAttributeSize 252 greater than 251");
  EXPECT_EQ(failureOf([] { QueryLanguage::setAttributeSize(0xFFFFFFFFu); }),
            "number of attributes in QueryLanguage::setAttributeSize 4294967295 greater than 251");
  EXPECT_EQ(QueryLanguage::attributeSize(), 250u);
  QueryLanguage::setAttributeSize(10);
  EXPECT_EQ(QueryLanguage().attributeSize(), 10u);  // fixed: construction keeps it
  QueryLanguage::setAttributeSize(251);
}

// The first objects of eight threads, made while a ninth changes N: every
// construction succeeds and all objects have the one N the process ends with
// (with plain statics a thread could fix N while another read it half set,
// or be refused by a change it raced with). Run under ThreadSanitizer too.
TEST(QueryLanguage, FirstObjectsOfConcurrentThreadsShareOneSize) {
  ScopedConfiguration config(budget(1024));
  for (int round = 0; round < 20; ++round) {
    wtidy::QueryLanguageInspector::forgetSize();
    constexpr int threadsC = 8;
    std::atomic<int> ready{0};
    std::vector<std::unique_ptr<QueryLanguage>> objects(threadsC);
    std::vector<std::string> failures(threadsC + 1, "no exception");
    std::vector<std::thread> threads;
    for (int t = 0; t <= threadsC; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() <= threadsC) std::this_thread::yield();
        if (t == threadsC) {
          failures[std::size_t(t)] = failureOf([] { QueryLanguage::setAttributeSize(10); });
        } else {
          failures[std::size_t(t)] = failureOf([&] { objects[std::size_t(t)] = std::make_unique<QueryLanguage>(); });
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    const KQuint32 size = QueryLanguage::attributeSize();
    ASSERT_TRUE(size == 10u || size == 250u) << size;
    for (int t = 0; t < threadsC; ++t) {
      ASSERT_EQ(failures[std::size_t(t)], "no exception") << "thread " << t;
      std::stringstream words;
      objects[std::size_t(t)]->writePredefinedSize(words);
      EXPECT_EQ(words.str().size(), 4 * (size + 1)) << "thread " << t << " round " << round;
    }
    const std::string change = failures[threadsC];
    EXPECT_TRUE(change == "no exception" || change == "number of attributes cannot be changed after creating objects.")
        << change;
    EXPECT_EQ(change == "no exception", size == 10u) << change;
    objects.clear();
    EXPECT_EQ(QueryLanguage::instanceCount(), 0u);
  }
  QueryLanguage::setAttributeSize(251);
}

TEST(QueryLanguage, BudgetsBelowTheHeaderAreRefused) {
  ScopedConfiguration config(budget(12));
  EXPECT_EQ(failureOf([] { QueryLanguage::setAttributeSize(1); }),
            "QueryLanguage size 12 of block MAX_TEMPLATE_SIZE is below 20 bytes");
}

TEST(QueryLanguage, OperatorTable) {
  ScopedConfiguration config(budget(1024));
  QueryLanguage::setAttributeSize(2);
  const struct {
    KQuint32 attribute;
    std::vector<KQuint32> condition;
    bool expected;
  } cases[] = {
      {0xFFFFFFFFu, {1, 4, 1}, true},           // unsigned comparison
      {5, {1, 1, 5}, true},   {5, {1, QueryLanguage::notEqualC, 5}, false},
      {10, {1, 2, 10, 20}, true}, {20, {1, 2, 10, 20}, true}, {9, {1, 2, 10, 20}, false}, {21, {1, 2, 10, 20}, false},
      {10, {1, QueryLanguage::notInRangeC, 10, 20}, false}, {9, {1, QueryLanguage::notInRangeC, 10, 20}, true},
      {21, {1, QueryLanguage::notInRangeC, 10, 20}, true},
      {4, {1, 3, 6}, true},   {8, {1, 3, 6}, false}, {8, {1, QueryLanguage::notBitMaskC, 6}, true},
      {4, {1, QueryLanguage::notBitMaskC, 6}, false},
      {3, {1, QueryLanguage::lessC, 4}, true}, {4, {1, QueryLanguage::lessC, 4}, false},
      {4, {1, 0, 4}, false},  {4, {1, 5, 4}, false},
      {4, {3, 1, 0}, false},  // index beyond N: false, nothing read outside the record
  };
  for (const auto& c : cases) {
    QueryLanguage record;
    const KQuint32 values[2] = {c.attribute, 0};
    record.setAttributes(0, values);
    std::vector<KQuint32> query = {static_cast<KQuint32>(c.condition.size())};
    query.insert(query.end(), c.condition.begin(), c.condition.end());
    query.push_back(0);
    EXPECT_EQ(record.matchesQuery(query.data()), c.expected) << c.attribute << " op " << c.condition[1];
  }
}

TEST(QueryLanguage, QueriesAndWords) {
  ScopedConfiguration config(budget(1024));
  QueryLanguage::setAttributeSize(2);
  QueryLanguage record;
  EXPECT_TRUE(record.matchesQuery(nullptr));
  const KQuint32 empty[1] = {0};
  EXPECT_FALSE(record.matchesQuery(empty));
  const KQuint32 values[2] = {100, 4};
  record.setAttributes(0x1234567800000007ull, values);
  const KQuint32 example[12] = {6, 1, 1, 100, 2, 3, 4, 3, 1, 1, 7, 0};
  EXPECT_TRUE(record.matchesQuery(example));
  EXPECT_EQ(QueryLanguage::getProbeQuerySize(example), 12u);
  const KQuint32 small[5] = {3, 1, 1, 5, 0};
  EXPECT_EQ(QueryLanguage::getProbeQuerySize(small), 5u);
  EXPECT_EQ(QueryLanguage::getProbeQuerySize(nullptr), 0u);
  const KQuint32 onTransaction[5] = {3, 0, 1, 7, 0};
  EXPECT_TRUE(record.matchesQuery(onTransaction));
  record.setAttributes(99, nullptr);
  EXPECT_EQ(record.attributes()[0], 7u);
  EXPECT_EQ(record.attributes()[1], 100u);

  std::stringstream bytes;
  record.writePredefinedSize(bytes);
  EXPECT_EQ(bytes.str(), std::string("\x07\0\0\0\x64\0\0\0\x04\0\0\0", 12));
  QueryLanguage copy;
  copy.readPredefinedSize(bytes);
  EXPECT_EQ(std::vector<KQuint32>(copy.attributes(), copy.attributes() + 3), (std::vector<KQuint32>{7, 100, 4}));
  copy = copy;
  QueryLanguage assigned;
  assigned = record;
  EXPECT_EQ(assigned.attributes()[1], 100u);
}

TEST(QueryLanguage, ProbeQueriesFromCallersAreChecked) {
  ScopedConfiguration config(budget(1024));
  QueryLanguage::setAttributeSize(2);
  EXPECT_EQ(QueryLanguage::maxProbeQueryWords(), 256u);
  const struct {
    std::vector<KQuint32> query;
    std::string error;
  } cases[] = {
      {{6, 1, 1, 100, 2, 3, 4, 3, 1, 1, 7, 0}, ""},
      {{3, 1, 0, 5, 0}, ""},  // unknown operators are false conditions, not errors
      {{4, 1, 2, 10, 20, 0}, ""},
      {{3, 1, 1, 5}, "invalid probe query: no terminating 0 within 4 words at word 4"},
      {{2, 1, 1, 0}, "invalid probe query: incomplete condition at word 1"},
      {{3, 1, 2, 10, 0}, "invalid probe query: incomplete condition at word 1"},
      {{5, 1, 1, 5, 1, 1, 0}, "invalid probe query: incomplete condition at word 4"},
      {{3, 3, 1, 5, 0}, "invalid probe query: attribute index 3 above 2 at word 1"},
      {{0xFFFFFFFFu, 1, 1, 5, 0}, "invalid probe query: group of 4294967295 words too long at word 0"},
  };
  for (const auto& c : cases) {
    const std::string failure = failureOf([&] {
      EXPECT_EQ(QueryLanguage::validProbeQuerySize(c.query.data(), static_cast<KQuint32>(c.query.size())),
                c.query.size());
    });
    EXPECT_EQ(failure, c.error.empty() ? "no exception" : c.error);
  }
  std::vector<KQuint32> long_(300, 0);
  for (std::size_t i = 0; i + 4 < 299; i += 4) long_[i] = 3, long_[i + 1] = 1, long_[i + 2] = 1;
  EXPECT_NE(failureOf([&] { QueryLanguage::validProbeQuerySize(long_.data(), QueryLanguage::maxProbeQueryWords()); }),
            "no exception");
}

// Attribute counts whose words are held in place (up to 12 words) and on
// the heap; copies and assignments of both are matched as well.
TEST(QueryLanguage, RandomQueriesAgreeWithBruteForce) {
  ScopedConfiguration config(budget(1024));
  for (const KQuint32 attributeCount : {6u, 11u, 12u, 40u}) {
    SCOPED_TRACE("attributes " + std::to_string(attributeCount));
    QueryLanguage::setAttributeSize(attributeCount);
    std::mt19937 random(11);
    std::uniform_int_distribution<KQuint32> value(0, 40);
    std::vector<QueryLanguage> records(4000);
    std::vector<std::vector<KQuint32>> plain;
    for (std::size_t r = 0; r < records.size(); ++r) {
      std::vector<KQuint32> attributes(attributeCount);
      for (KQuint32& a : attributes) a = value(random);
      records[r].setAttributes(r * 7, attributes.data());
      plain.push_back(std::vector<KQuint32>(records[r].attributes(), records[r].attributes() + attributeCount + 1));
      ASSERT_EQ(plain.back()[0], r * 7);
      ASSERT_TRUE(std::equal(attributes.begin(), attributes.end(), plain.back().begin() + 1));
    }
    // Copies hold their own words: changing the original leaves them be.
    const std::vector<QueryLanguage> copies = records;
    std::vector<QueryLanguage> assigned(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) assigned[r] = records[r];
    const std::vector<KQuint32> zeros(attributeCount, 0);
    for (QueryLanguage& record : records) record.setAttributes(0, zeros.data());
    std::size_t anyMatched = 0;
    for (int q = 0; q < 100; ++q) {
      const auto groups = gallerytest::randomQuery(random, attributeCount, 40);
      const std::vector<KQuint32> words = gallerytest::encode(groups);
      ASSERT_EQ(QueryLanguage::validProbeQuerySize(words.data(), 1024), words.size());
      std::size_t matched = 0;
      for (std::size_t r = 0; r < records.size(); ++r) {
        const bool expected = gallerytest::matches(groups, plain[r]);
        ASSERT_EQ(copies[r].matchesQuery(words.data()), expected) << "query " << q << " record " << r;
        ASSERT_EQ(assigned[r].matchesQuery(words.data()), expected) << "query " << q << " record " << r;
        matched += expected;
      }
      anyMatched += matched > 0 && matched < records.size();
    }
    EXPECT_GT(anyMatched, 30u);  // the queries discriminate
  }
  QueryLanguage::setAttributeSize(251);
}

}  // namespace
