#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "updagent/deployer/os_folder.h"
#include "updagent/deployer/paths.h"
#include "updagent/deployer/updater.h"
#include "updagent/deployer/zip_manifest.h"
#include "release_tree.h"
#include "updagent/testsupport/log_capture.h"
#include "updagent/testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace updagent;
using namespace updagent::deployer;
using updagent::testsupport::ReadAll;
using updagent::testsupport::LogSink;
using updagent::testsupport::Logged;
using updagent::testsupport::TempDir;
using updagent::testsupport::WriteAll;

using namespace updagent::deployer::testing;

namespace {



// Release archives with names the zip tool would not write, one per bad name
// beside a good one, made with one run of the interpreter.
std::vector<std::string> ZipBadNames(const TempDir& dir, const std::vector<std::string>& names) {
  std::string script = "import zipfile\n";
  std::vector<std::string> archives;
  for (const std::string& name : names) {
    archives.push_back(dir / ("hostile" + std::to_string(archives.size()) + ".zip"));
    script += "z=zipfile.ZipFile('" + archives.back() + "','w')\nz.writestr('ok.txt','x')\nz.writestr('" + name +
              "','x')\nz.close()\n";
  }
  WriteAll(dir / "make.py", script);
  RunShell("python3 '" + (dir / "make.py") + "'");
  return archives;
}

struct Deployment {
  std::shared_ptr<ZipManifest> manifest;
  std::shared_ptr<Folder> folder;
  Updater updater;
  Deployment(const std::string& archive, std::shared_ptr<Folder> target)
      : manifest(std::make_shared<ZipManifest>(archive)), folder(target), updater(manifest, target) {}
};

bool NoSkip(const std::string&, bool) { return false; }

class DeployerTest : public ::testing::Test {
 protected:
  void SetUp() override { LogSink()->Clear(); }
  TempDir dir;
  fs::path client = dir.path() / "client";
};

TEST(PathsTest, OneOrderForFoldersAndTheirSiblings) {
  std::vector<std::string> paths = {"data.bak", "data-x", "data/a", "data", "x-y", "x/z", "x", "a/b/c", "a/b"};
  std::sort(paths.begin(), paths.end(), PathLess);
  EXPECT_EQ(paths, (std::vector<std::string>{"a/b", "a/b/c", "data", "data/a", "data-x", "data.bak", "x", "x/z", "x-y"}));
}

TEST(PathsTest, ArchiveNames) {
  struct Case {
    std::string name, cleaned;
    bool safe;
  } cases[] = {
      {"bin/", "bin", true},          {"bin//a/./b", "bin/a/b", true},   {"a/../b", "b", false},
      {"../outside.txt", "../outside.txt", false}, {"/etc/passwd", "etc/passwd", false}, {"./", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanArchivePath(c.name), c.cleaned) << c.name;
    EXPECT_EQ(IsSafeArchiveName(c.name), c.safe) << c.name;
  }
}

TEST_F(DeployerTest, FolderEndsEqualToTheReleaseWithOnlyTheChangesMade) {
  Tree release = {
      {"same.txt", "unchanged"},       {"samesize.txt", "new-bytes"}, {"grown.txt", "longer now"},
      {"newdir/", ""},                 {"newdir/inner.txt", "fresh"}, {"fileisdir/", ""},
      {"fileisdir/child.txt", "child"}, {"x/", ""},                    {"x/in.txt", "in x"},
      {"x-y", "beside x"},
  };
  Tree before = {
      {"same.txt", "unchanged"},  {"samesize.txt", "old-bytes"}, {"grown.txt", "short"},
      {"extra.txt", "gone"},       {"extradir/", ""},             {"extradir/deep/file.txt", "gone too"},
      {"fileisdir", "a file"},     {"x/", ""},                    {"x/in.txt", "in x"},
      {"x-y", "beside x"},
  };
  std::string archive = ZipTree(dir, release);
  MakeTree(client, before);

  Deployment deployment(archive, std::make_shared<OSFolder>(client.string()));
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(NoSkip));
  std::vector<std::string> deletes, copies;
  deployment.updater.WalkChangedPaths([&](const std::string& path, bool isDelete) {
    (isDelete ? deletes : copies).push_back(path);
  });
  EXPECT_EQ(deletes, (std::vector<std::string>{"extra.txt", "extradir", "fileisdir"}));
  EXPECT_EQ(copies, (std::vector<std::string>{"fileisdir", "fileisdir/child.txt", "grown.txt", "newdir",
                                              "newdir/inner.txt", "samesize.txt"}));
  EXPECT_FALSE(Logged("Walking Target Folder extradir/deep")) << "a deleted folder is not visited";
  ASSERT_FALSE(deployment.updater.Update());

  // Checked against the zip tool's own extraction of the release.
  fs::path reference = dir.path() / "reference";
  RunShell("unzip -q '" + archive + "' -d '" + reference.string() + "'");
  EXPECT_EQ(ReadTree(client), ReadTree(reference));
  EXPECT_FALSE(Logged("Copy File " + (client / "same.txt").string()));
  EXPECT_TRUE(Logged("Delete Path " + (client / "extradir").string()));
}

TEST_F(DeployerTest, FileModesComeFromTheArchive) {
  fs::path source = dir.path() / "src";
  MakeTree(source, {{"bin/", ""}, {"bin/tool", "#!/bin/sh\n"}});
  fs::permissions(source / "bin/tool", fs::perms(0755));
  std::string archive = dir / "modes.zip";
  RunShell("cd '" + source.string() + "' && zip -q -r '" + archive + "' bin");
  fs::create_directories(client);
  Deployment deployment(archive, std::make_shared<OSFolder>(client.string()));
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(NoSkip));
  ASSERT_FALSE(deployment.updater.Update());
  EXPECT_EQ(fs::status(client / "bin/tool").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(DeployerTest, SkippedFolderStaysWhateverNamesSortBesideIt) {
  Tree release = {{"data/", ""}, {"data/a.txt", "release copy"}, {"data-x", "dash"}, {"data.bak", "dot"},
                  {"lib/", ""},  {"lib/b.txt", "lib"}};
  std::string archive = ZipTree(dir, release);
  MakeTree(client, {{"data/", ""}, {"data/a.txt", "station data"}, {"data/own.txt", "kept"}});
  Deployment deployment(archive, std::make_shared<OSFolder>(client.string()));
  auto skipData = [](const std::string& path, bool) { return IsUnder(path, "data"); };
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(skipData));
  EXPECT_EQ(deployment.updater.PathsToDelete(), std::vector<std::string>{});
  EXPECT_EQ(deployment.updater.PathsToCopy(), (std::vector<std::string>{"data-x", "data.bak", "lib", "lib/b.txt"}));
  ASSERT_FALSE(deployment.updater.Update());
  EXPECT_EQ(ReadAll(client / "data/a.txt"), "station data");
  EXPECT_EQ(ReadAll(client / "data/own.txt"), "kept");
  EXPECT_EQ(ReadAll(client / "data.bak"), "dot");
}

TEST_F(DeployerTest, SkippedFolderMissingFromTheClientIsCreatedFromTheRelease) {
  std::string archive = ZipTree(dir, {{"data/", ""}, {"data/a.txt", "first"}});
  fs::create_directories(client);
  Deployment deployment(archive, std::make_shared<OSFolder>(client.string()));
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate([](const std::string& p, bool) { return IsUnder(p, "data"); }));
  ASSERT_FALSE(deployment.updater.Update());
  EXPECT_EQ(ReadAll(client / "data/a.txt"), "first");
}

TEST_F(DeployerTest, ArchiveWithNamesLeavingTheFolderIsRefusedWhole) {
  std::vector<std::string> bad = {"../outside.txt", "/abs.txt", "a/../../x.txt"};
  std::vector<std::string> archives = ZipBadNames(dir, bad);
  MakeTree(client, {{"keep.txt", "k"}});
  for (std::size_t i = 0; i < bad.size(); ++i) {
    Deployment deployment(archives[i], std::make_shared<OSFolder>(client.string()));
    Error error = deployment.updater.PrepareFilesToUpdate(NoSkip);
    ASSERT_TRUE(error) << bad[i];
    EXPECT_NE(error.Text().find("illegal name"), std::string::npos) << error.Text();
    EXPECT_TRUE(deployment.updater.Update()) << "the copy walk refuses it too: " << bad[i];
    EXPECT_EQ(ReadTree(client), (Tree{{"keep.txt", "k"}})) << bad[i];
    EXPECT_FALSE(fs::exists(dir.path() / "outside.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
  }
}

TEST_F(DeployerTest, SafeJoinRefusesPathsOutOfTheRoot) {
  fs::create_directories(client / "in");
  fs::create_directories(dir.path() / "outside");
  fs::create_symlink(dir.path() / "outside", client / "out");
  fs::create_symlink(client / "in", client / "inlink");
  OSFolder folder(client.string());
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {{"a/b.txt", true},   {"in/../c.txt", true}, {"inlink/x", true}, {"../x", false},
               {"in/../../x", false}, {"out/x", false},      {"out/deeper/x", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(folder.SafeJoin(c.path).ok(), c.ok) << c.path;
  Result<std::string> refused = folder.SafeJoin("../x");
  EXPECT_EQ(refused.error().Text(), "../x: illegal file path results in target file " + (dir.path() / "x").string());
}

TEST_F(DeployerTest, LinksInTheClientFolderAreReplacedNeverWrittenThrough) {
  fs::path outside = dir.path() / "outside";
  MakeTree(outside, {{"secret.txt", "outside"}, {"lib/", ""}});
  fs::create_directories(client);
  fs::create_symlink(outside / "secret.txt", client / "file.txt");
  fs::create_symlink(outside / "lib", client / "lib");
  std::string archive = ZipTree(dir, {{"file.txt", "outside"}, {"lib/", ""}, {"lib/a.txt", "a"}});
  Deployment deployment(archive, std::make_shared<OSFolder>(client.string()));
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(NoSkip));
  ASSERT_FALSE(deployment.updater.Update());
  EXPECT_EQ(ReadTree(outside), (Tree{{"secret.txt", "outside"}, {"lib/", ""}}));
  EXPECT_EQ(ReadTree(client), (Tree{{"file.txt", "outside"}, {"lib/", ""}, {"lib/a.txt", "a"}}));
}

// A folder that fails chosen operations, over a real one.
class FailingFolder : public OSFolder {
 public:
  using OSFolder::OSFolder;
  std::set<std::string> failDelete, failCopy;
  std::vector<std::string> deleted;
  Error DeletePath(const std::string& path) override {
    deleted.push_back(path);
    if (failDelete.count(path)) return Error("injected delete failure");
    return OSFolder::DeletePath(path);
  }
  Error CopyFile(Reader& reader, const std::string& path, std::uint32_t mode) override {
    if (failCopy.count(path)) return Error("injected copy failure");
    return OSFolder::CopyFile(reader, path, mode);
  }
};

TEST_F(DeployerTest, FirstFailedDeletionStopsTheUpdate) {
  std::string archive = ZipTree(dir, {{"new.txt", "n"}});
  MakeTree(client, {{"a.txt", "1"}, {"b.txt", "2"}});
  auto folder = std::make_shared<FailingFolder>(client.string());
  folder->failDelete = {"a.txt"};
  Deployment deployment(archive, folder);
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(NoSkip));
  EXPECT_TRUE(deployment.updater.Update());
  EXPECT_EQ(folder->deleted, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadTree(client), (Tree{{"a.txt", "1"}, {"b.txt", "2"}}));
}

TEST_F(DeployerTest, FailedCopyFailsTheUpdate) {
  std::string archive = ZipTree(dir, {{"a.txt", "1"}, {"b.txt", "2"}});
  fs::create_directories(client);
  auto folder = std::make_shared<FailingFolder>(client.string());
  folder->failCopy = {"a.txt"};
  Deployment deployment(archive, folder);
  ASSERT_FALSE(deployment.updater.PrepareFilesToUpdate(NoSkip));
  Error error = deployment.updater.Update();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Text(), "injected copy failure");
}

TEST_F(DeployerTest, UnreadableArchiveOrFolderFailsThePreparation) {
  WriteAll(dir / "notzip.zip", "not an archive");
  fs::create_directories(client);
  Deployment broken(dir / "notzip.zip", std::make_shared<OSFolder>(client.string()));
  EXPECT_TRUE(broken.updater.PrepareFilesToUpdate(NoSkip));
  Deployment missingFolder(ZipTree(dir, {{"a.txt", "1"}}), std::make_shared<OSFolder>((dir.path() / "none").string()));
  EXPECT_TRUE(missingFolder.updater.PrepareFilesToUpdate(NoSkip));
}

}  // namespace
