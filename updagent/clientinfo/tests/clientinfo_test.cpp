#include "updagent/clientinfo/clientinfo.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "updagent/testsupport/temp_dir.h"

namespace updagent::clientinfo {
namespace {

using testsupport::TempDir;
using testsupport::WriteAll;

// Gives the file a distinct modification time, as a newly installed release would.
void Touch(const std::string& path, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(ClientVersionTest, VersionsFromTheFirstFourFields) {
  TempDir dir;
  struct Case {
    std::string content, full, shortVersion;
  } cases[] = {
      {"1.2.3,45,windows,32\r\n", "1.2.3-45-windows-32", "1.2.3-45"},
      {"1.2.3,45,windows,32,extra", "1.2.3-45-windows-32", "1.2.3-45"},
      {"1.2.3, 45,windows,32\n", "1.2.3- 45-windows-32", "1.2.3- 45"},
      {"1.2.3,45,windows,32\n\n", "1.2.3-45-windows-32\n", "1.2.3-45"},
  };
  long stamp = 1000;
  for (const auto& c : cases) {
    ClientVersionProvider provider(dir / "version");
    WriteAll(dir / "version", c.content);
    Touch(dir / "version", ++stamp);
    EXPECT_EQ(*provider.GetArvoFullVersion(), c.full);
    EXPECT_EQ(*provider.GetArvoVersion(), c.shortVersion);
  }
}

TEST(ClientVersionTest, MissingOrShortFileFails) {
  TempDir dir;
  ClientVersionProvider provider(dir / "version");
  auto missing = provider.GetArvoVersion();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "stat " + (dir / "version") + ": no such file or directory");
  EXPECT_FALSE(provider.GetArvoFullVersion().ok());
  WriteAll(dir / "version", "1.2.3,45,windows");
  EXPECT_EQ(provider.GetArvoFullVersion().error().Text(), "GetArvoFullVersion, Insufficient data in version file");
  WriteAll(dir / "version", ",,,");
  Touch(dir / "version", 5000);
  EXPECT_EQ(*provider.GetArvoFullVersion(), "---");  // empty fields still join
  EXPECT_EQ(*provider.GetArvoVersion(), "-");
}

TEST(ClientVersionTest, ANewModificationTimeIsReadAgainAndAnUnchangedOneIsNot) {
  TempDir dir;
  ClientVersionProvider provider(dir / "version");
  WriteAll(dir / "version", "1.0.0,1,windows,32");
  Touch(dir / "version", 1000);
  EXPECT_EQ(*provider.GetArvoFullVersion(), "1.0.0-1-windows-32");
  // Same time stamp: the stored texts, even though the content changed.
  WriteAll(dir / "version", "2.0.0,2,windows,32");
  Touch(dir / "version", 1000);
  EXPECT_EQ(*provider.GetArvoVersion(), "1.0.0-1");
  Touch(dir / "version", 2000);
  EXPECT_EQ(*provider.GetArvoVersion(), "2.0.0-2");
  // A short file keeps the texts of the last good read.
  WriteAll(dir / "version", "3.0.0");
  Touch(dir / "version", 3000);
  EXPECT_FALSE(provider.GetArvoVersion().ok());
  WriteAll(dir / "version", "2.0.0,2,windows,32");
  Touch(dir / "version", 2000);
  EXPECT_EQ(*provider.GetArvoFullVersion(), "2.0.0-2-windows-32");
}

}  // namespace
}  // namespace updagent::clientinfo
