#include "launcher/zorviks_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "collecting_sink.h"
#include "launcher/log.h"

namespace {

namespace service = launcher::zorviks_service;
using launcher::log::Level;
using ::testing::HasSubstr;
using ::testing::Not;

using launcher::testing::CollectingSink;

// The variables that the service environment replaces, restored when a test ends.
class SavedServiceVariables {
 public:
  SavedServiceVariables() {
    for (const service::EnvironmentSetting& setting : service::serviceEnvironment()) {
      const char* value = std::getenv(setting.name);
      saved_.emplace_back(setting.name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedServiceVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  SavedServiceVariables(const SavedServiceVariables&) = delete;
  SavedServiceVariables& operator=(const SavedServiceVariables&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ZorviksService : public ::testing::Test {
 protected:
  void logAt(Level level) { launcher::log::install(std::make_unique<CollectingSink>(&records_), level); }
  void TearDown() override { launcher::log::install(nullptr); }
  SavedServiceVariables variables_;
  std::string records_;
};

TEST_F(ZorviksService, ControlAnswers) {
  logAt(Level::Info);
  service::StopFlag flag = service::makeStopFlag();
  for (std::uint32_t other : {2u, 3u, 5u, 6u, 0x0Bu, 255u}) EXPECT_EQ(service::handleControl(flag, other), 120u);
  EXPECT_EQ(service::handleControl(flag, 4), 0u);
  EXPECT_FALSE(flag->load());
  EXPECT_EQ(records_, "");
  EXPECT_EQ(service::handleControl(flag, 1), 0u);
  EXPECT_TRUE(flag->load());
  EXPECT_THAT(records_, HasSubstr(" INFO launcherwindows::zorviks_service - stop event received\r\n\n"));
}

TEST_F(ZorviksService, StopWatcherReportsAfterTheStopAndThenStopsTheActors) {
  logAt(Level::Info);
  service::StopFlag flag = service::makeStopFlag();
  launcher::ActorSystem actors("zorvik-win-svc");
  std::atomic<bool> reported{false};
  std::thread watcher([&] {
    service::watchForStop(flag, [&] { reported = true; }, actors);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(reported.load());
  service::handleControl(flag, 1);
  EXPECT_EQ(actors.run(), 0);
  watcher.join();
  EXPECT_TRUE(reported.load());
  std::size_t stop = records_.find("stop event received");
  std::size_t stopping = records_.find("setting status to stopped and stopping actor system....");
  ASSERT_NE(stopping, std::string::npos);
  EXPECT_LT(stop, stopping);
}

TEST_F(ZorviksService, EnvironmentIsReplacedAndReadBackIntoTheLog) {
  logAt(Level::Info);
  ::setenv("PATH", "/usr/bin:/bin", 1);
  service::setServiceEnvironment();
  EXPECT_STREQ(std::getenv("RP_HOME"), "./zorvik/rp");
  EXPECT_STREQ(std::getenv("PATH"), "./zorvik/rp/bin:./jre/bin");
  EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "./zorvik/rp/bin");
  EXPECT_THAT(records_, HasSubstr(" - RP_HOME set to ./zorvik/rp\r\n\n"));
  EXPECT_THAT(records_, HasSubstr(" - ZORVIKS path set to ./zorvik/rp/bin:./jre/bin\r\n\n"));
  EXPECT_THAT(records_, HasSubstr(" - LD_LIBRARY_PATH set to ./zorvik/rp/bin\r\n\n"));
}

TEST_F(ZorviksService, BelowInfoTheVariablesAreSetButNotLogged) {
  logAt(Level::Error);
  ::unsetenv("RP_HOME");
  service::setServiceEnvironment();
  EXPECT_STREQ(std::getenv("RP_HOME"), "./zorvik/rp");
  EXPECT_EQ(records_, "");
}

TEST(ZorviksServiceSettings, StationValuesAsOnWindows) {
  const auto& settings = service::serviceEnvironment();
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_STREQ(settings[1].name, "PATH");
  EXPECT_STREQ(settings[1].stationValue, ".\\zorvik\\rp\\bin;.\\jre\\bin");
}

}  // namespace
