#include "launcher/install_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallDir, FolderAboveTheExecutablesFolder) {
  struct Case {
    const char* exe;
    const char* expected;
  };
  for (const Case& c : {Case{"/a/b/c/launcher", "/a/b"}, Case{"/srv/client/bin/launcher", "/srv/client"},
                        Case{"/bin/launcher", "/"}, Case{"/launcher", "/"}}) {
    auto dir = launcher::installDirOf(c.exe);
    ASSERT_TRUE(dir.has_value()) << c.exe;
    EXPECT_EQ(dir->string(), c.expected) << c.exe;
  }
}

TEST(InstallDir, ExecutableWithoutFolderHasNone) { EXPECT_FALSE(launcher::installDirOf("launcher").has_value()); }

TEST(InstallDir, RunningExecutableIsFound) {
  std::filesystem::path exe = launcher::executablePath();
  EXPECT_EQ(exe.filename(), "launcher_app_tests");
  EXPECT_EQ(launcher::get_varnel_directory(), exe.parent_path().parent_path());
}

}  // namespace
