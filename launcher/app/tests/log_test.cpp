#include "collecting_sink.h"
#include "launcher/log.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace std::chrono;
using launcher::log::Level;

launcher::log::LocalTime fixedTime(seconds offset) {
  // 2024-02-29 13:04:05.000123456 local time
  sys_days day = year{2024} / February / 29;
  auto local = day + hours(13) + minutes(4) + seconds(5) + nanoseconds(123456);
  return {time_point_cast<system_clock::duration>(local - offset), offset};
}

TEST(LogRecord, PatternWithOffsetLevelTargetAndLineEnds) {
  EXPECT_EQ(launcher::log::formatRecord(fixedTime(hours(2)), Level::Info, "launcherwindows", "starting updagent"),
            "2024-02-29T13:04:05.000123456+02:00 INFO launcherwindows - starting updagent\r\n\n");
  EXPECT_EQ(launcher::log::formatRecord(fixedTime(-(hours(5) + minutes(30))), Level::Error, "launcherwindows::init",
                                        "x"),
            "2024-02-29T13:04:05.000123456-05:30 ERROR launcherwindows::init - x\r\n\n");
  EXPECT_EQ(launcher::log::formatRecord(fixedTime(seconds(0)), Level::Warn, "t", ""),
            "2024-02-29T13:04:05.000123456+00:00 WARN t - \r\n\n");
}

using launcher::testing::CollectingSink;

TEST(Logger, DebugAndTraceAreDroppedAtInfo) {
  std::string records;
  launcher::log::install(std::make_unique<CollectingSink>(&records), Level::Info,
                         [] { return fixedTime(seconds(0)); });
  launcher::log::debug("t", "hidden");
  launcher::log::write(Level::Trace, "t", "hidden");
  launcher::log::info("t", "shown");
  launcher::log::error("t", "shown too");
  EXPECT_FALSE(launcher::log::enabled(Level::Debug));
  EXPECT_EQ(records,
            "2024-02-29T13:04:05.000123456+00:00 INFO t - shown\r\n\n"
            "2024-02-29T13:04:05.000123456+00:00 ERROR t - shown too\r\n\n");
  launcher::log::install(nullptr);
}

TEST(Logger, InitializeCreatesTheFolderAndStartsAFreshFile) {
  const platform::testsupport::TempDir folder;
  const std::filesystem::path& install = folder.path();
  std::filesystem::path file = launcher::log::logFilePath(install);
  EXPECT_EQ(file, install / "launcher-logs" / "launcher.log");

  launcher::log::initialize(install);
  launcher::log::info("launcherwindows", "first run");
  launcher::log::initialize(install);
  launcher::log::info("launcherwindows", "second run");
  launcher::log::install(nullptr);

  std::string text = platform::testsupport::readFile(file);
  EXPECT_EQ(text.find("first run"), std::string::npos);
  EXPECT_NE(text.find(" INFO launcherwindows - second run\r\n\n"), std::string::npos) << text;
}

// A log file that stops taking records (a full disk) is said once on standard
// error, and the records go on there.
TEST(Logger, AFailedWriteIsSaidOnStandardErrorAndTheRecordsGoOnThere) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "this machine has no /dev/full to stand for a full disk";
  launcher::log::install(launcher::log::makeFileSink(full, "/station/launcher-logs/launcher.log"), Level::Info,
                         [] { return fixedTime(seconds(0)); });
  ::testing::internal::CaptureStderr();
  launcher::log::info("t", "first");
  launcher::log::error("t", "second");
  const std::string err = ::testing::internal::GetCapturedStderr();
  launcher::log::install(nullptr);
  EXPECT_EQ(err,
            "launcher: cannot write the log file /station/launcher-logs/launcher.log: No space left on device; "
            "logging to standard error\n"
            "2024-02-29T13:04:05.000123456+00:00 INFO t - first\r\n\n"
            "2024-02-29T13:04:05.000123456+00:00 ERROR t - second\r\n\n");
}

}  // namespace
