#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "updagent/testsupport/temp_dir.h"
#include "updagent/applogger/any_field.h"
#include "updagent/applogger/applogger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/constant/constant.h"

namespace updagent::applogger {
namespace {

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

format::Time FixedTime() {
  // 2024-01-02T03:04:05.123456789Z seen in a zone 5h30 east of UTC.
  return format::Time::FromUnix(1704164645, 123456789, 5 * 3600 + 1800);
}

EncoderConfig BuiltInEncoder() {
  EncoderConfig e;
  e.MessageKey = "message";
  e.LevelKey = "level";
  e.LevelEncoder = "lowercase";
  e.TimeKey = "timeStamp";
  e.TimeEncoder = "iso8601";
  return e;
}

TEST(LoggerTest, BuiltInConfigurationWritesLevelTimeMessageThenFields) {
  TempDir dir;
  auto logger = Build(constant::DefaultLoggerConfig(), dir / "svc-logs/tarnwick.log", dir / "svc-logs/tarnwick-error.log",
                      FixedTime);
  ASSERT_TRUE(logger.ok()) << logger.error().Text();
  (*logger)->Info("Service started");
  (*logger)->Debug("not written at info level");
  (*logger)->Warn("upload <slow> & late", {field::String("eid", "0001"), field::Int("attempt", 3),
                                            field::Err(updagent::Error("timeout")), field::Duration("took", 1500000000)});
  EXPECT_EQ(ReadAll(dir / "svc-logs/tarnwick.log"),
            "{\"level\":\"info\",\"timeStamp\":\"2024-01-02T08:34:05.123+0530\",\"message\":\"Service started\"}\n"
            "{\"level\":\"warn\",\"timeStamp\":\"2024-01-02T08:34:05.123+0530\",\"message\":\"upload <slow> & late\","
            "\"eid\":\"0001\",\"attempt\":3,\"error\":\"timeout\",\"took\":1.5}\n");
}

TEST(LoggerTest, TimeStampIsLocalTimeWithMillisecondsAndZone) {
  auto sink = std::make_shared<MemorySink>();
  Logger logger(BuiltInEncoder(), "json", Level::kInfo, sink, std::make_shared<MemorySink>());
  logger.Error("e");
  std::smatch m;
  std::regex line(R"re(\{"level":"error","timeStamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}))","message":"e"\}\n)re");
  std::string text = sink->Text();
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  format::Time now = format::Time::Now();
  std::string zone = m[2];
  if (now.OffsetSeconds() == 0) EXPECT_EQ(zone, "Z");
  else EXPECT_NE(zone, "Z");

  auto utc = std::make_shared<MemorySink>();
  Logger utcLogger(BuiltInEncoder(), "json", Level::kInfo, utc, std::make_shared<MemorySink>(),
                   [] { return format::Time::FromUnix(0, 7000000); });
  utcLogger.Info("x");
  EXPECT_EQ(utc->Text(), "{\"level\":\"info\",\"timeStamp\":\"1970-01-01T00:00:00.007Z\",\"message\":\"x\"}\n");
}

TEST(LoggerTest, EncoderSettings) {
  EncoderConfig e = BuiltInEncoder();
  e.LevelEncoder = "capital";
  e.TimeKey = "";
  e.DurationEncoder = "string";
  auto sink = std::make_shared<MemorySink>();
  Logger logger(e, "json", Level::kDebug, sink, std::make_shared<MemorySink>(), FixedTime);
  logger.Debug("d", {field::Duration("wait", 737000000000)});
  EXPECT_EQ(sink->Text(), "{\"level\":\"DEBUG\",\"message\":\"d\",\"wait\":\"12m17s\"}\n");

  auto console = std::make_shared<MemorySink>();
  Logger consoleLogger(BuiltInEncoder(), "console", Level::kInfo, console, std::make_shared<MemorySink>(), FixedTime);
  consoleLogger.Info("hello", {field::Bool("ok", true)});
  consoleLogger.Info("plain");
  EXPECT_EQ(console->Text(),
            "2024-01-02T08:34:05.123+0530\tinfo\thello\t{\"ok\":true}\n2024-01-02T08:34:05.123+0530\tinfo\tplain\n");
}

TEST(LoggerTest, AnyValueIsWrittenAsJsonWithoutHtmlEscapes) {
  auto sink = std::make_shared<MemorySink>();
  Logger logger(BuiltInEncoder(), "json", Level::kInfo, sink, std::make_shared<MemorySink>(), FixedTime);
  std::map<std::string, std::vector<std::string>> eids{{"a&b", {"1", "2"}}};
  logger.Info("batch", {field::Any("eids", eids), field::Any("ratio", std::nan(""))});
  EXPECT_EQ(sink->Text(), "{\"level\":\"info\",\"timeStamp\":\"2024-01-02T08:34:05.123+0530\",\"message\":\"batch\","
                          "\"eids\":{\"a&b\":[\"1\",\"2\"]},\"ratioError\":\"json: unsupported value: NaN\"}\n");
}

TEST(LoggerTest, FailedWritesAreReportedOnTheErrorSink) {
  auto errors = std::make_shared<MemorySink>();
  Logger logger(BuiltInEncoder(), "json", Level::kInfo, std::make_shared<MemorySink>(true), errors,
                [] { return format::Time::FromUnix(0, 0); });
  logger.Info("lost");
  EXPECT_EQ(errors->Text(), "1970-01-01 00:00:00 +0000 UTC write error: disk full\n");
}

TEST(LoggerTest, ConfigurationsThatGiveNoWorkingLoggerFail) {
  TempDir dir;
  struct Case {
    std::string config;
    std::string error;  // empty: builds
  } cases[] = {
      {"{not json", "invalid JSON"},
      {R"({"config":{"encoding":"json"}})", "missing Level"},
      {R"({"config":{"level":"verbose","encoding":"json"}})", "unrecognized level: \"verbose\""},
      {R"({"config":{"level":"Info","encoding":"json"}})", "unrecognized level: \"Info\""},
      {R"({"config":{"level":"info","encoding":"xml"}})", "no encoder registered for name \"xml\""},
      {R"({"config":{"level":"WARN","encoding":"console"}})", ""},
      {R"({"CONFIG":{"LEVEL":"debug","Encoding":"json"},"outputConfig":{"maxSizeMb":1}})", ""},
  };
  for (const auto& c : cases) {
    auto logger = Build(c.config, dir / "a.log", dir / "b.log");
    if (c.error.empty()) {
      EXPECT_TRUE(logger.ok()) << c.config << ": " << logger.error().Text();
    } else {
      ASSERT_FALSE(logger.ok()) << c.config;
      EXPECT_NE(logger.error().Text().find(c.error), std::string::npos) << logger.error().Text();
    }
  }
}

TEST(LoggerTest, InitializeLogsUnderTheClientFolderWhateverTheConfigurationNames) {
  TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  WriteAll(dir / "config.json", R"({"varnelEnrollmentClientDir":"client"})");
  WriteAll(dir / "logger.json",
           R"({"config":{"level":"debug","encoding":"json","encoderConfig":{"messageKey":"msg","levelKey":"lvl"}},)"
           R"("outputConfig":{"name":"/elsewhere/other.log","maxSizeMb":5}})");
  Info("before set-up goes nowhere");
  EXPECT_EQ(GetLogger(), nullptr);
  ASSERT_FALSE(Initialize("logger.json"));
  ASSERT_FALSE(Initialize("missing.json"));  // later calls have no effect
  Debug("first");
  Error("second");
  ASSERT_FALSE(Sync());
  EXPECT_EQ(ReadAll(dir / "client/svc-logs/tarnwick.log"),
            "{\"lvl\":\"debug\",\"msg\":\"first\"}\n{\"lvl\":\"error\",\"msg\":\"second\"}\n");
}

}  // namespace
}  // namespace updagent::applogger
