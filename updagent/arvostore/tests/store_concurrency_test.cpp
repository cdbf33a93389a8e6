// Sixteen threads reading and writing their own and shared records.
#include <thread>

#include "store_fixture.h"

namespace updagent::arvostore::testing {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 25;

// A value that shows whether it arrived whole: "<writer>:<round>:<padding of that length>".
std::string valueFor(int writer, int round) {
  const std::string head = std::to_string(writer) + ":" + std::to_string(round) + ":";
  return head + std::string(100 + writer * 7 + round, char('a' + writer % 26));
}

bool isWhole(const std::string& value) {
  const auto first = value.find(':');
  const auto second = value.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const int writer = std::stoi(value.substr(0, first));
  const int round = std::stoi(value.substr(first + 1, second - first - 1));
  return value == valueFor(writer, round);
}

TEST_F(StoreTest, SixteenThreadsLoseNothingAndNeverSeeHalfRecords) {
  ASSERT_FALSE(store_->Write(record("rec/shared.json", valueFor(0, 0)), true, true));
  std::atomic<int> failures = 0;
  std::vector<std::string> problems(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const std::string own = "rec/own" + std::to_string(t) + ".json";
        for (int round = 1; round <= kRounds; ++round) {
          const bool keepOld = round % 2 == 0;
          if (auto error = store_->Write(record(own, valueFor(t, round)), true, keepOld)) {
            problems[t] = error.Text();
            ++failures;
          }
          if (valueOf(store_->Read(own)) != valueFor(t, round)) ++failures;
          if (round % 3 == 0 && store_->Write(record("rec/shared.json", valueFor(t, round)), true, true)) {
            ++failures;
          }
          const std::string shared = valueOf(store_->Read("rec/shared.json"));
          if (!isWhole(shared)) {
            problems[t] = shared;
            ++failures;
          }
          if (!store_->FileExists("rec/shared.json")) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures, 0);
  for (const auto& problem : problems) EXPECT_EQ(problem, "");
  auto reopened = openStore();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(valueOf(reopened->Read("rec/own" + std::to_string(t) + ".json")), valueFor(t, kRounds));
  }
  EXPECT_TRUE(isWhole(valueOf(reopened->Read("rec/shared.json"))));
}

}  // namespace
}  // namespace updagent::arvostore::testing
