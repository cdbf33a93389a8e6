#include <gtest/gtest.h>

#include "updagent/constant/constant.h"
#include "updagent/constant/filepath.h"

namespace updagent::constant {
namespace {

TEST(FilePathTest, JoinCleansEmptyDotAndParentParts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {JoinPath({"..", "seed"}), "../seed"},
      {JoinPath({"../", "conf", "connect.type"}), "../conf/connect.type"},
      {JoinPath({"/opt/client/./x/..", "", "version"}), "/opt/client/version"},
      {JoinPath({"a//b", "../../..", "c"}), "../c"},
      {JoinPath({"/", "..", "v"}), "/v"},
      {JoinPath({"", ""}), ""},
      {CleanPath(""), "."},
      {CleanPath("a/.."), "."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DefaultPathsTest, PathsLieUnderTheClientFolderOfTheConfiguration) {
  DefaultPaths p = MakeDefaultPaths("..");
  EXPECT_EQ(p.SeedDirPath, "../seed");
  EXPECT_EQ(p.ConnectTypeFilePath, "../conf/connect.type");
  EXPECT_EQ(p.ClientDetailsFilePath, "../conf/saved.dat");
  EXPECT_EQ(p.ProxyPropertyFilePath, "../conf/proxy.properties");
  EXPECT_EQ(p.LogPath, "../svc-logs/tarnwick.log");
  EXPECT_EQ(p.ErrorLogPath, "../svc-logs/tarnwick-error.log");
  EXPECT_EQ(p.VersionFilePath, "../version");

  struct Case {
    std::string config, dir;
  } cases[] = {
      {R"({"varnelEnrollmentClientDir":"/opt/client"})", "/opt/client"},
      {R"({"varnelEnrollmentClientDir":""})", ".."},
      {R"({"VarnelEnrollmentClientDir":"/exact/key/only"})", ".."},
      {R"({"pollingTimeMilliseconds":5})", ".."},
      {R"(["/opt/client"])", ".."},
      {"not json", ".."},
      {DefaultAppConfig(), ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientDirFromConfig(c.config), c.dir) << c.config;
}

TEST(ConstantsTest, BuiltInValues) {
  EXPECT_EQ(ConfigFilePath(), "config.json");
  EXPECT_EQ(ControlServiceSleepms(), 300);
  EXPECT_EQ(DesyncNoOfWorkers(), 1);
  EXPECT_EQ(HTTPClientTimeoutSecs(), 60);
  EXPECT_EQ(IndexFileExtension(), ".caibx");
  EXPECT_EQ(StringEmpty(), "");
  EXPECT_NE(DefaultLoggerConfig().find(R"("errorOutputConfig":{"maxAgeDays":7,"maxSizeMb":5,"compressOnRotation":true})"),
            std::string::npos);
}

}  // namespace
}  // namespace updagent::constant
