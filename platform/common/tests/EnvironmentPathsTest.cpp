#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/common/EnvironmentPaths.h"
#include "platform/testsupport.h"

namespace {

namespace fs = std::filesystem;

TEST(EnvironmentPathsTest, RelativeFoldersAreAnchoredToTheWorkingFolderOthersKept) {
  platform::testsupport::TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  ::setenv("SCM_ROOT", "build/station/scm", 1);
  ::setenv("REGISTRY_ROOT", "/var/lib/station-registry", 1);
  ::setenv("WTRN_COMMON_DIR", "./client/../client", 1);
  ::setenv("STATION_SCRIPTS", "", 1);
  ::unsetenv("CLDVOLTRA_TABLES");
  ::setenv("NBIS_BIN", "nbis/bin", 1);
  platform::common::anchorEnvironmentPaths();
  fs::current_path(before);
  const std::string here = fs::path(dir.path()).string();
  EXPECT_EQ(std::string(std::getenv("SCM_ROOT")), here + "/build/station/scm");
  EXPECT_STREQ(std::getenv("REGISTRY_ROOT"), "/var/lib/station-registry");
  EXPECT_EQ(std::string(std::getenv("WTRN_COMMON_DIR")), here + "/client");
  EXPECT_STREQ(std::getenv("STATION_SCRIPTS"), "");
  EXPECT_EQ(std::getenv("CLDVOLTRA_TABLES"), nullptr);
  EXPECT_STREQ(std::getenv("NBIS_BIN"), "nbis/bin");  // refused where it is read, never anchored
  for (const char* name : {"SCM_ROOT", "REGISTRY_ROOT", "WTRN_COMMON_DIR", "STATION_SCRIPTS", "NBIS_BIN"})
    ::unsetenv(name);
}

}  // namespace
