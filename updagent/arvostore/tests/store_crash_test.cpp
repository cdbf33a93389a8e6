// A failure or a crash between any two steps of a store operation leaves a file
// set that a reopened store reads as the previous or the new record.
#include "store_fixture.h"

namespace updagent::arvostore::testing {
namespace {

// The file set before the operation under test.
enum class Before { Nothing, OneWrite, TwoWritesKeepingOld };

struct Scenario {
  std::string name;
  Before before;
  bool crash;  // every call after the failing one fails too
};

class StoreCrashTest : public StoreTest {
 protected:
  void prepare(Before before, const std::function<void(ArvoStore&)>& extra) {
    std::filesystem::remove_all(base_);
    auto setup = openStore();
    if (before == Before::TwoWritesKeepingOld) {
      ASSERT_FALSE(setup->Write(record("rec/a.json", "older"), true, true));
    }
    if (before != Before::Nothing) {
      ASSERT_FALSE(setup->Write(record("rec/a.json", "previous"), true, true));
    }
    if (extra) extra(*setup);
  }

  // Runs `operation` with the n-th mutating file call failing, for every n until the
  // operation runs through, and hands what a reopened store reads to `check`.
  // Returns the number of failure points tried.
  int atEveryStep(const Scenario& scenario, const std::function<void(ArvoStore&)>& setup,
                  const std::function<Error(ArvoStore&)>& operation,
                  const std::function<void(const std::string&, const Error&)>& check) {
    for (int failAt = 1; failAt < 50; ++failAt) {
      prepare(scenario.before, setup);
      auto store = openStore(faulty_);
      faulty_->FailAt(failAt, scenario.crash);
      const Error error = operation(*store);
      const bool ranThrough = faulty_->calls() < failAt;
      faulty_->FailAt(0, false);
      SCOPED_TRACE(scenario.name + ", failing call " + std::to_string(failAt));
      check(valueOf(openStore()->Read("rec/a.json")), ranThrough ? Error() : error);
      if (ranThrough) return failAt - 1;
    }
    ADD_FAILURE() << "operation never ran through";
    return 0;
  }
};

TEST_F(StoreCrashTest, WriteLeavesThePreviousOrTheNewRecord) {
  for (const Before before : {Before::Nothing, Before::OneWrite, Before::TwoWritesKeepingOld}) {
    for (const bool keepOld : {true, false}) {
      for (const bool crash : {true, false}) {
        const Scenario scenario{"before " + std::to_string(int(before)) + (keepOld ? ", keep old" : "") +
                                    (crash ? ", crash" : ", failure"),
                                before, crash};
        const int points = atEveryStep(
            scenario, nullptr,
            [&](ArvoStore& store) { return store.Write(record("rec/a.json", "new"), true, keepOld); },
            [&](const std::string& seen, const Error& error) {
              if (!error) {
                EXPECT_EQ(seen, "new");
              } else if (before == Before::Nothing) {
                EXPECT_TRUE(seen == "new" || seen.rfind("error: neither", 0) == 0) << seen;
              } else {
                EXPECT_TRUE(seen == "new" || seen == "previous") << seen;
              }
            });
        EXPECT_GE(points, 5) << scenario.name;
      }
    }
  }
}

TEST_F(StoreCrashTest, WriteReportsEveryFailedStep) {
  const Scenario scenario{"write", Before::OneWrite, false};
  atEveryStep(
      scenario, nullptr,
      [&](ArvoStore& store) { return store.Write(record("rec/a.json", "new"), true, true); },
      [&](const std::string&, const Error& error) {
        if (error) {
          EXPECT_NE(error.Text().find("injected"), std::string::npos) << error.Text();
        }
      });
}

TEST_F(StoreCrashTest, RepairOfTheCurrentFileNeverLosesTheRecord) {
  for (const bool crash : {true, false}) {
    const Scenario scenario{crash ? "repair, crash" : "repair, failure", Before::OneWrite, crash};
    const int points = atEveryStep(
        scenario, [&](ArvoStore&) { writeFile(file("rec/a.json"), "spoiled"); },
        [&](ArvoStore& store) {
          EXPECT_EQ(valueOf(store.Read("rec/a.json")), "previous");  // even when the repair fails
          return Error();
        },
        [&](const std::string& seen, const Error&) { EXPECT_EQ(seen, "previous"); });
    EXPECT_EQ(points, 3);
  }
}

TEST_F(StoreCrashTest, RenameLeavesTheDestinationOrTheSource) {
  for (const bool crash : {true, false}) {
    for (const bool sourceHasCurrent : {true, false}) {
      const Scenario scenario{std::string("rename") + (crash ? ", crash" : ", failure") +
                                  (sourceHasCurrent ? "" : ", backup only"),
                              Before::OneWrite, crash};
      atEveryStep(
          scenario,
          [&](ArvoStore& setup) {
            ASSERT_FALSE(setup.Write(record("rec/src.json", "renamed"), true, true));
            if (!sourceHasCurrent) std::filesystem::remove(file("rec/src.json"));
          },
          [&](ArvoStore& store) { return store.Rename("rec/src.json", "rec/a.json"); },
          [&](const std::string& seen, const Error& error) {
            if (!error) {
              EXPECT_EQ(seen, "renamed");
            } else {
              EXPECT_TRUE(seen == "renamed" || seen == "previous") << seen;
            }
          });
    }
  }
}

}  // namespace
}  // namespace updagent::arvostore::testing
