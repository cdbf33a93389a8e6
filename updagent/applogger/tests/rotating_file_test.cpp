#include "updagent/applogger/rotating_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "updagent/testsupport/temp_dir.h"
#include "updagent/applogger/applogger.h"
#include "updagent/constant/constant.h"

namespace updagent::applogger {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// 2024-01-02T03:04:05.006Z
format::Time RotationTime() { return format::Time::FromUnix(1704164645, 6000000, 3600); }

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(RotatingFileTest, BackupNameCarriesTheUtcTimeOfRotation) {
  EXPECT_EQ(RotatingFile::BackupName("/c/svc-logs/tarnwick.log", RotationTime()),
            "/c/svc-logs/tarnwick-2024-01-02T03-04-05.006.log");
  EXPECT_EQ(RotatingFile::BackupName("logs/plain", format::Time::FromUnix(0, 0)), "logs/plain-1970-01-01T00-00-00.000");
}

TEST(RotatingFileTest, AppendsToAnExistingFileAndRotatesWhenAWriteWouldPassTheLimit) {
  TempDir dir;
  std::string path = dir / "svc-logs/tarnwick.log";
  WriteAll(path, "old line\n");
  RotatingFile file({path, 30, 0, false, RotationTime});
  ASSERT_FALSE(file.Write("first 10 b\n"));  // 9 + 11 = 20 bytes
  EXPECT_EQ(ReadAll(path), "old line\nfirst 10 b\n");
  ASSERT_FALSE(file.Write("would make 31\n"));
  std::string backup = dir / "svc-logs/tarnwick-2024-01-02T03-04-05.006.log";
  EXPECT_EQ(ReadAll(backup), "old line\nfirst 10 b\n");
  EXPECT_EQ(ReadAll(path), "would make 31\n");
}

TEST(RotatingFileTest, CompressedBackupIsValidGzip) {
  TempDir dir;
  std::string path = dir / "tarnwick-error.log";
  RotatingFile file({path, 64, 7, true, RotationTime});
  std::string line(40, 'x');
  line += "\n";
  ASSERT_FALSE(file.Write(line));
  ASSERT_FALSE(file.Write(line));
  std::string backup = dir / "tarnwick-error-2024-01-02T03-04-05.006.log";
  EXPECT_FALSE(fs::exists(backup));
  ASSERT_TRUE(fs::exists(backup + ".gz"));
  EXPECT_EQ(Shell("gzip -t '" + backup + ".gz'"), 0);
  ASSERT_EQ(Shell("gzip -dc '" + backup + ".gz' > '" + (dir / "out") + "'"), 0);
  EXPECT_EQ(ReadAll(dir / "out"), line);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(RotatingFileTest, LogsAreReadableByOwnerAndGroupOnly) {
  TempDir dir;
  const mode_t previousMask = ::umask(0);  // the modes must not depend on the mask
  std::string path = dir / "svc-logs/deeper/tarnwick.log";
  RotatingFile file({path, 64, 7, true, RotationTime});
  ASSERT_FALSE(file.Write(std::string(40, 'x') + "\n"));
  ASSERT_FALSE(file.Write(std::string(40, 'y') + "\n"));
  EXPECT_EQ(ModeOf(dir / "svc-logs"), 0750u);
  EXPECT_EQ(ModeOf(dir / "svc-logs/deeper"), 0750u);
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(ModeOf(dir / "svc-logs/deeper/tarnwick-2024-01-02T03-04-05.006.log.gz"), 0640u);

  // A log an earlier version left open to everyone is narrowed when appended to.
  std::string older = dir / "older.log";
  WriteAll(older, "old line\n");
  ::chmod(older.c_str(), 0666);
  RotatingFile append({older, 1024, 0, false, RotationTime});
  ASSERT_FALSE(append.Write("new line\n"));
  EXPECT_EQ(ModeOf(older), 0640u);
  ::umask(previousMask);
}

TEST(RotatingFileTest, BackupsPastTheAgeLimitAreDeleted) {
  TempDir dir;
  std::string path = dir / "tarnwick.log";
  // Rotation on 2024-01-02T03:04:05Z with a 7-day limit: cutoff 2023-12-26T03:04:05Z.
  const char* removed[] = {"tarnwick-2023-12-20T00-00-00.000.log", "tarnwick-2023-12-26T03-04-04.999.log",
                           "tarnwick-2023-12-01T10-00-00.000.log.gz"};
  const char* kept[] = {"tarnwick-2023-12-26T03-04-05.000.log", "tarnwick-2024-01-01T00-00-00.000.log.gz",
                        "tarnwick-error-2023-01-01T00-00-00.000.log", "tarnwick-notatime.log", "other.txt"};
  for (const char* name : removed) WriteAll(dir / name, "x");
  for (const char* name : kept) WriteAll(dir / name, "x");
  RotatingFile file({path, 10, 7, false, RotationTime});
  ASSERT_FALSE(file.Write("123456\n"));
  ASSERT_FALSE(file.Write("7890123\n"));
  for (const char* name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::exists(dir / "tarnwick-2024-01-02T03-04-05.006.log"));
}

TEST(RotatingFileTest, BuiltInSettingsRotateTheMainLogAtFiveMegabytesUncompressed) {
  TempDir dir;
  auto logger = Build(constant::DefaultLoggerConfig(), dir / "svc-logs/tarnwick.log", dir / "svc-logs/tarnwick-error.log",
                      RotationTime);
  ASSERT_TRUE(logger.ok());
  std::string message(1000, 'm');
  for (int i = 0; i < 5300; ++i) (*logger)->Info(message);
  auto backup = dir / "svc-logs/tarnwick-2024-01-02T03-04-05.006.log";
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_LE(fs::file_size(backup), 5u * 1048576);
  EXPECT_GT(fs::file_size(backup), 5u * 1048576 - 1100);
  EXPECT_GT(fs::file_size(dir / "svc-logs/tarnwick.log"), 0u);
  EXPECT_FALSE(fs::exists(backup + ".gz"));
}

}  // namespace
}  // namespace updagent::applogger
