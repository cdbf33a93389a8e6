#include "updagent/config/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "updagent/testsupport/temp_dir.h"
#include "updagent/testsupport/fresh_process.h"

namespace updagent::config {
namespace {

using testsupport::TempDir;
using testsupport::WriteAll;

TEST(AppConfigTest, MissingFileGivesTheBuiltInConfiguration) {
  TempDir dir;
  auto config = ReadAppConfig(dir / "config.json", constant::MakeDefaultPaths(".."));
  ASSERT_TRUE(config.ok()) << config.error().Text();
  EXPECT_EQ(config->VarnelEnrollmentClientDir, "..");
  EXPECT_EQ(config->LoggingConfigurationFilePath, "logger.json");
  EXPECT_EQ(config->PollingTimeMilliseconds, 300000);
  EXPECT_EQ(config->ProxyScheme, "http");
  EXPECT_EQ(config->MaxIndexDownloadStartDelayMinutes, 10);
  EXPECT_EQ(config->MaxChunkDownloadStartDelayMinutes, 120);
  EXPECT_EQ(config->PacketSyncFileScanInterval, 600);
  EXPECT_EQ(config->PacketStatusSyncInterval, 1800);
  // The built-in copy spells the keys serverBaseUrlWL / serverBaseUrlNWL.
  EXPECT_TRUE(config->ServerBaseURLWL.starts_with("https://"));
  EXPECT_TRUE(config->ServerBaseURLNWL.starts_with("https://"));
  EXPECT_NE(config->ServerBaseURLWL, config->ServerBaseURLNWL);
  EXPECT_EQ(config->SeedDirPath, "../seed");
  EXPECT_EQ(config->ProxyPropertyFilePath, "../conf/proxy.properties");
}

TEST(AppConfigTest, PresentFileIsTheWholeConfigurationAndKeysMatchInAnyCase) {
  TempDir dir;
  WriteAll(dir / "config.json",
           R"({"VARNELENROLLMENTCLIENTDIR":"/c","seedDirPath":"ignored","ServerBaseUrlWl":"https://wl","unknown":[1]})");
  auto config = ReadAppConfig(dir / "config.json", constant::MakeDefaultPaths("/c"));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->VarnelEnrollmentClientDir, "/c");
  EXPECT_EQ(config->ServerBaseURLWL, "https://wl");
  EXPECT_EQ(config->ServerBaseURLNWL, "");
  EXPECT_EQ(config->PollingTimeMilliseconds, 0);
  EXPECT_EQ(config->LoggingConfigurationFilePath, "");
  EXPECT_EQ(config->ProxyScheme, "");
  EXPECT_EQ(config->SeedDirPath, "/c/seed");
  EXPECT_EQ(config->ConnectTypeFilePath, "/c/conf/connect.type");
}

TEST(AppConfigTest, InvalidFileOrWrongTypeFails) {
  TempDir dir;
  for (const char* text : {"{", "", R"({"pollingTimeMilliseconds":"5"})", R"({"pollingTimeMilliseconds":1.5})",
                           R"({"packetSyncFileScanIntervalSecs":2147483648})", R"({"proxyScheme":null,"varnelEnrollmentClientDir":7})"}) {
    WriteAll(dir / "config.json", text);
    auto config = ReadAppConfig(dir / "config.json", constant::MakeDefaultPaths(".."));
    EXPECT_FALSE(config.ok()) << text;
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->VarnelEnrollmentClientDir, "");
    EXPECT_EQ(config->SeedDirPath, "");
  }
}

TEST(AppConfigTest, HostileFilesFailWithAnError) {
  TempDir dir;
  const auto path = dir / "config.json";
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string error;
  } cases[] = {
      {"huge exponent", [&] { WriteAll(path, R"({"x":1e400})"); }, "invalid JSON: number out of range"},
      {"deep nesting", [&] { WriteAll(path, std::string(100000, '[')); }, "invalid JSON: nesting deeper"},
      {"17 MiB", [&] { WriteAll(path, "{\"x\":\"" + std::string(17 << 20, 'a') + "\"}"); }, "file larger than"},
      {"sparse 3 GB", [&] { ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0); }, "file larger than"},
  };
  for (const auto& c : cases) {
    c.make();
    auto config = ReadAppConfig(path, constant::MakeDefaultPaths(".."));
    ASSERT_FALSE(config.ok()) << c.name;
    EXPECT_NE(config.error().Text().find(c.error), std::string::npos) << c.name << ": " << config.error().Text();
  }
}

TEST(AppConfigTest, ConnectTypeSelectsTheServer) {
  TempDir dir;
  struct Case {
    const char* content;  // nullptr: no file
    bool nonWhiteListed;
  } cases[] = {{"nwl", true}, {"nwl\n", false}, {"NWL", false}, {" nwl", false}, {"wl", false}, {nullptr, false}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "conf/connect.type");
    if (c.content) WriteAll(dir / "conf/connect.type", c.content);
    WriteAll(dir / "config.json", R"({"serverBaseURLWL":"https://wl","serverBaseURLNWL":"https://nwl"})");
    auto config = ReadAppConfig(dir / "config.json", constant::MakeDefaultPaths(dir.path().string()));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->isNonWhiteListed, c.nonWhiteListed) << (c.content ? c.content : "(none)");
    EXPECT_EQ(config->ServerBaseURL(), c.nonWhiteListed ? "https://nwl" : "https://wl");
  }
}

TEST(AppConfigTest, GetParametersReadsThe_WorkingFolderFileAndRetriesAfterAFailure) {
  testsupport::InFreshProcess([] {
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    WriteAll(dir / "config.json", R"({"pollingTimeMilliseconds":"bad"})");
    auto failed = GetParameters();
    EXPECT_FALSE(failed.ok());
    WriteAll(dir / "config.json", R"({"pollingTimeMilliseconds":1000})");
    auto good = GetParameters();
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->PollingTimeMilliseconds, 1000);
    // Without a client folder in the file, the paths lie under "..".
    EXPECT_EQ(good->VarnelEnrollmentClientDir, "");
    EXPECT_EQ(good->SeedDirPath, "../seed");
    WriteAll(dir / "config.json", R"({"pollingTimeMilliseconds":2000})");
    EXPECT_EQ(GetParameters()->PollingTimeMilliseconds, 1000);  // kept once read
  });
}

TEST(SystemInfoTest, ReportsWindowsAndTheBitness) {
  const SystemInfo& info = GetSystemInfo();
  EXPECT_EQ(info.Os, "windows");
  EXPECT_EQ(info.Arch, sizeof(void*) == 8 ? "64" : "32");
  EXPECT_EQ(info.Platform, "");
  EXPECT_EQ(info.PlatformVersion, "");
}

TEST(PropertiesFileTest, KeysAndValuesAreTrimmedAndOddLinesSkipped) {
  TempDir dir;
  WriteAll(dir / "p.properties",
           "  custom.proxy.ip =  10.0.0.1  \r\n"
           "=skipped\n"
           "no equals sign\n"
           "custom.port=3128\n"
           "custom.proxy.userpwd = a=b = c\n"
           "custom.port=8080\n"
           "empty=\n"
           "# not a comment=kept");
  auto props = ReadPropertiesFile(dir / "p.properties");
  ASSERT_TRUE(props.ok());
  std::map<std::string, std::string> want{{"custom.proxy.ip", "10.0.0.1"}, {"custom.port", "8080"},
                                          {"custom.proxy.userpwd", "a=b = c"}, {"empty", ""},
                                          {"# not a comment", "kept"}};
  EXPECT_EQ(*props, want);
  EXPECT_TRUE(ReadPropertiesFile("")->empty());
  EXPECT_FALSE(ReadPropertiesFile(dir / "missing").ok());
  WriteAll(dir / "long", "k=" + std::string(70000, 'v') + "\n");
  EXPECT_EQ(ReadPropertiesFile(dir / "long").error().Text(), "bufio.Scanner: token too long");
}

}  // namespace
}  // namespace updagent::config
