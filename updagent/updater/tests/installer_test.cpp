#include "updagent/updater/installer.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../../deployer/tests/release_tree.h"
#include "fakes.h"
#include "file_call_recorder.h"
#include "updagent/deployer/os_folder.h"
#include "updagent/testsupport/log_capture.h"

namespace fs = std::filesystem;
using namespace updagent;
using namespace updagent::updater;
using namespace updagent::deployer::testing;
using updagent::testsupport::CountLogged;
using updagent::updater::testing::FakeRegistration;
using updagent::testsupport::Logged;
using updagent::testsupport::LogSink;

namespace {

const std::string kOldArchive = "client-ota-1.0-1-windows-64.zip";
const std::string kNewArchive = "client-ota-1.1-1-windows-64.zip";

struct RecordingServices : IServiceControl {
  std::vector<std::string> calls;
  bool bioStopped = false;
  Error stopError;
  Result<bool> IsStopped(const std::string& name) override {
    calls.push_back("query " + name);
    return name == kBioService ? bioStopped : false;
  }
  Error Stop(const std::string& name) override {
    calls.push_back("stop " + name);
    return stopError;
  }
  Error Start(const std::string& name) override {
    calls.push_back("start " + name);
    return {};
  }
};

// Release A as installed, with the station's own files beside it.
const Tree kInstalled = {
    {"bin/", ""},
    {"bin/launcher-updated", "launcher A"},
    {"bin/launcher", "launcher A"},
    {"bin/zorviks", "launcher A"},
    {"bin/updagent", "service A"},
    {"bin/old.dll", "dropped by B"},
    {"lib/", ""},
    {"lib/a.jar", "a of A"},
    {"conf/", ""},
    {"conf/config.json", "config A"},
    {"conf/proxy.properties", "station proxy"},
    {"data/", ""},
    {"data/own.txt", "station data"},
    {"readme.txt", "station note"},
    {"seed/", ""},
    {"seed/" + kOldArchive, "old archive"},
    {"seed/" + kOldArchive + ".caibx", "old index"},
};

const Tree kRelease = {
    {"bin/", ""},          {"bin/launcher-updated", "launcher B"}, {"lib/", ""},
    {"lib/a.jar", "a of B"}, {"lib/b.jar", "new in B"},               {"conf/", ""},
    {"conf/config.json", "config B"}, {"conf/proxy.properties", "release proxy"}, {"data/", ""},
    {"data/own.txt", "release data"},
};

// The client folder after installing B over A.
const Tree kExpected = {
    {"bin/", ""},
    {"bin/launcher-updated", "launcher B"},
    {"bin/launcher", "launcher B"},
    {"bin/zorviks", "launcher B"},
    {"bin/updagent", "service A"},
    {"lib/", ""},
    {"lib/a.jar", "a of B"},
    {"lib/b.jar", "new in B"},
    {"conf/", ""},
    {"conf/config.json", "config B"},
    {"conf/proxy.properties", "station proxy"},
    {"data/", ""},
    {"data/own.txt", "station data"},
    {"readme.txt", "station note"},
    {"seed/", ""},
};

// The client folder without the previous launcher copies and the pointer,
// which depend on how often the swap ran.
Tree Comparable(Tree tree) {
  for (const char* name : {"bin/launcher-old", "bin/zorviks-old", "ota.seed", "tq.lock", "seed/" }) tree.erase(name);
  for (auto it = tree.begin(); it != tree.end();) {
    it = it->first.starts_with("seed/client-ota-1.1") ? tree.erase(it) : std::next(it);
  }
  tree["seed/"] = "";
  return tree;
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSink()->Clear();
    MakeTree(client, kInstalled);
    WriteAll((client / "ota.seed").string(), (client / "seed" / kOldArchive).string());
    archive = ZipTree(dir, kRelease, "client/seed/" + kNewArchive);
  }

  Installer MakeInstaller(std::function<void(const std::string&)> checkpoint = {},
                          std::function<void(int)> exitProcess = [](int) {}) {
    InstallerOptions options;
    options.services = services;
    options.registration = &registration;
    options.checkpoint = std::move(checkpoint);
    options.exitProcess = std::move(exitProcess);
    options.lockTries = 2;
    options.lockTiming = {std::chrono::milliseconds(100), std::chrono::milliseconds(10), std::chrono::milliseconds(5)};
    return Installer(std::move(options));
  }

  // An installer for a child process, ended at chosen steps.
  auto ChildInstaller() {
    return [this](std::function<void(const std::string&)> checkpoint,
                  std::function<std::shared_ptr<deployer::Folder>(const std::string&)> folder) {
      InstallerOptions options;
      options.services = services;
      options.registration = &registration;
      options.checkpoint = std::move(checkpoint);
      options.makeFolder = std::move(folder);
      options.lockTries = 2;
      return Installer(std::move(options));
    };
  }

  TempDir dir;
  fs::path client = dir.path() / "client";
  std::string archive;
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  FakeRegistration registration;
};

TEST_F(InstallerTest, InstallsTheReleaseAroundStoppedServicesAndRecordsIt) {
  ASSERT_FALSE(MakeInstaller().Install(archive, client.string()));
  Tree after = ReadTree(client);
  EXPECT_EQ(Comparable(after), kExpected);
  // The release lacks bin/launcher and bin/zorviks, so the merge deleted them
  // before the swap: no previous copies are kept.
  EXPECT_EQ(after.count("bin/launcher-old"), 0u);
  EXPECT_EQ(after["ota.seed"], archive);
  EXPECT_FALSE(fs::exists(client / "ota.ready"));
  EXPECT_EQ(services->calls, (std::vector<std::string>{"query zorviks", "stop zorviks", "start zorviks"}));
  EXPECT_FALSE(fs::exists(client / "seed" / kOldArchive)) << "the old seed went";

  services->calls.clear();
  ASSERT_FALSE(MakeInstaller().Install(archive, client.string()));
  EXPECT_EQ(Comparable(ReadTree(client)), kExpected) << "a second run changes nothing";
}

TEST_F(InstallerTest, LibraryFolderChangeRestartsItsServiceToo) {
  Tree release = kRelease;
  release["pxmlib/"] = "";
  release["pxmlib/x.dll"] = "x";
  archive = ZipTree(dir, release, "client/seed/" + kNewArchive);
  services->bioStopped = true;
  ASSERT_FALSE(MakeInstaller().Install(archive, client.string()));
  EXPECT_EQ(services->calls,
            (std::vector<std::string>{"stop tovra", "query zorviks", "start tovra", "start zorviks"}));
}

TEST_F(InstallerTest, MismatchedReSealedKeyStopsBeforeAnyChange) {
  auto key = std::make_shared<model::StationKey>();
  key->KeyVersion = "2";
  registration.key = std::shared_ptr<const model::StationKey>(key);
  registration.keyCheckError = Error("updated key is for 1.2-1-windows-64");
  Error error = MakeInstaller().Install(archive, client.string());
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Text(), "error verifying updated station key during install process: updated key is for 1.2-1-windows-64");
  EXPECT_EQ(services->calls, (std::vector<std::string>{"query zorviks", "stop zorviks"})) << "left stopped";
  Tree before = kInstalled;
  before["ota.seed"] = (client / "seed" / kOldArchive).string();
  before["ota.ready"] = archive;
  before["tq.lock"] = "";
  Tree after = ReadTree(client);
  after.erase("seed/" + kNewArchive);
  EXPECT_EQ(after, before);

  ASSERT_NO_FATAL_FAILURE(MakeInstaller().ResumeInstallIfInProgress(client.string()));
  EXPECT_EQ(CountLogged("ResumeInstall Error"), 1);
  EXPECT_FALSE(fs::exists(client / "ota.ready"));
}

TEST_F(InstallerTest, UnreadableArchiveChangesNothing) {
  WriteAll(archive, "not a zip");
  EXPECT_TRUE(MakeInstaller().Install(archive, client.string()));
  EXPECT_FALSE(fs::exists(client / "ota.ready"));
  EXPECT_TRUE(services->calls.empty());
}

TEST_F(InstallerTest, EveryCopiedFileAndItsFolderAreFlushedBeforeTheMarkerMovesAndItsMoveIsFlushed) {
  const std::string root = fs::canonical(client).string();
  updater::testing::StartRecordingFileCalls();
  ASSERT_FALSE(MakeInstaller().Install(archive, client.string()));
  const std::vector<std::string> calls = updater::testing::StopRecordingFileCalls();
  auto at = [&](const std::string& call) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  };
  const std::size_t markerMove = at("rename " + (client / "ota.ready").string() + " " + (client / "ota.seed").string());
  ASSERT_LT(markerMove, calls.size()) << "the marker never moved";
  EXPECT_LT(at("fsync " + root + "/ota.ready"), markerMove);
  EXPECT_LT(markerMove, calls.size() - 1);
  EXPECT_NE(std::find(calls.begin() + markerMove, calls.end(), "fsync " + root), calls.end())
      << "the marker's folder is flushed after its move";
  std::size_t copies = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].starts_with("rename ") || calls[i].find(".part ") == std::string::npos) continue;
    ++copies;
    const std::string part = calls[i].substr(7, calls[i].find(' ', 7) - 7);
    const std::string target = part.substr(0, part.size() - 5);
    SCOPED_TRACE(target);
    const std::string resolved = fs::weakly_canonical(part).string();
    const std::size_t flushed = std::find(calls.begin(), calls.begin() + i, "fsync " + resolved) - calls.begin();
    EXPECT_LT(flushed, i) << "the copy is flushed before it takes the target's place";
    const std::string folder = "fsync " + fs::weakly_canonical(fs::path(target).parent_path()).string();
    const std::size_t folderFlushed = std::find(calls.begin() + i, calls.end(), folder) - calls.begin();
    EXPECT_LT(folderFlushed, markerMove) << "its folder is flushed before the marker moves";
  }
  EXPECT_GE(copies, 3u) << ::testing::PrintToString(calls);
}

// A folder that ends the process before its n-th file copy, or tears it.
class CrashingFolder : public deployer::OSFolder {
 public:
  CrashingFolder(const std::string& root, int crashAt, bool torn)
      : OSFolder(root), crashAt_(crashAt), torn_(torn) {}
  Error CopyFile(deployer::Reader& reader, const std::string& path, std::uint32_t mode) override {
    if (++copies_ == crashAt_) {
      if (torn_) {
        WriteAll(Root() + "/" + path, "torn");
      }
      _exit(9);
    }
    return OSFolder::CopyFile(reader, path, mode);
  }

 private:
  int crashAt_;
  bool torn_;
  int copies_ = 0;
};

struct Crash {
  std::string step;  // a checkpoint, or "copy-<n>" / "torn-<n>" for the n-th file copy
};

// Runs an installation (or a resumption) in a child process that ends at the step.
int RunChildUntil(const std::function<Installer(std::function<void(const std::string&)>,
                                                std::function<std::shared_ptr<deployer::Folder>(const std::string&)>)>& make,
                  const std::string& archive, const std::string& clientDir, const Crash& crash, bool resume) {
  pid_t pid = fork();
  if (pid == 0) {
    int copyAt = 0;
    bool torn = false;
    if (crash.step.starts_with("copy-")) copyAt = std::stoi(crash.step.substr(5));
    if (crash.step.starts_with("torn-")) copyAt = std::stoi(crash.step.substr(5)), torn = true;
    Installer installer = make(
        [&](const std::string& step) {
          if (step == crash.step) _exit(9);
        },
        [&](const std::string& root) { return std::make_shared<CrashingFolder>(root, copyAt, torn); });
    if (resume) {
      installer.ResumeInstallIfInProgress(clientDir);
    } else {
      installer.Install(archive, clientDir);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallerTest, ProcessDeathAtAnyStepIsFinishedByTheNextStart) {
  auto make = ChildInstaller();
  const std::vector<std::string> steps = {"marker-written", "locked", "services-stopped", "key-checked", "copy-1",
                                          "torn-2", "copy-3", "updated", "launcher-copied", "zorviks-copied",
                                          "seed-removed"};
  // Each death, alone and followed by a death of the resumption at a copy.
  for (const std::string& second : {std::string(), std::string("torn-1"), std::string("launcher-copied")}) {
    for (const std::string& first : steps) {
      TempDir local;
      fs::path root = local.path() / "client";
      MakeTree(root, kInstalled);
      WriteAll((root / "ota.seed").string(), (root / "seed" / kOldArchive).string());
      std::string release = ZipTree(local, kRelease, "client/seed/" + kNewArchive);
      SCOPED_TRACE("death at " + first + (second.empty() ? "" : ", then at " + second));

      ASSERT_EQ(RunChildUntil(make, release, root.string(), {first}, false), 9);
      EXPECT_EQ(ReadAll((root / "ota.ready").string()), release);
      if (!second.empty()) {
        int code = RunChildUntil(make, release, root.string(), {second}, true);
        EXPECT_TRUE(code == 9 || code == 0) << code;
      }
      make({}, [](const std::string& r) { return std::make_shared<deployer::OSFolder>(r); })
          .ResumeInstallIfInProgress(root.string());
      Tree after = ReadTree(root);
      EXPECT_EQ(Comparable(after), kExpected);
      EXPECT_EQ(after["ota.seed"], release);
      EXPECT_EQ(after["data/own.txt"], "station data");
      EXPECT_FALSE(fs::exists(root / "ota.ready"));
    }
  }
}

// Ends an installation, or a resumption, in a child process before its n-th
// fsync or rename; the child's exit code.
int RunChildUntilFileCall(const std::function<Installer(std::function<void(const std::string&)>,
                                                        std::function<std::shared_ptr<deployer::Folder>(const std::string&)>)>& make,
                          const std::string& archive, const std::string& clientDir, int call, bool resume) {
  pid_t pid = fork();
  if (pid == 0) {
    Installer installer = make({}, [](const std::string& root) { return std::make_shared<deployer::OSFolder>(root); });
    updater::testing::ExitBeforeFileCall(call);
    if (resume) {
      installer.ResumeInstallIfInProgress(clientDir);
    } else {
      installer.Install(archive, clientDir);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallerTest, DeathBeforeEveryFlushAndRenameAlsoInTheResumptionEndsAsACleanInstall) {
  auto make = ChildInstaller();
  int calls = 0;
  {
    updater::testing::StartRecordingFileCalls();
    ASSERT_FALSE(MakeInstaller().Install(archive, client.string()));
    calls = static_cast<int>(updater::testing::StopRecordingFileCalls().size());
  }
  ASSERT_GT(calls, 10);
  std::printf("deaths before each of %d flushes and renames\n", calls);
  for (int first = 1; first <= calls; ++first) {
    for (int second : {0, first}) {  // the resumption dies at the same call, or runs through
      TempDir local;
      fs::path root = local.path() / "client";
      MakeTree(root, kInstalled);
      WriteAll((root / "ota.seed").string(), (root / "seed" / kOldArchive).string());
      std::string release = ZipTree(local, kRelease, "client/seed/" + kNewArchive);
      const Tree before = ReadTree(root);
      SCOPED_TRACE("death before file call " + std::to_string(first) +
                   (second ? ", then in the resumption before call " + std::to_string(second) : ""));

      ASSERT_EQ(RunChildUntilFileCall(make, release, root.string(), first, false), 9);
      if (second) {
        int code = RunChildUntilFileCall(make, release, root.string(), second, true);
        EXPECT_TRUE(code == 9 || code == 0) << code;
      }
      make({}, [](const std::string& r) { return std::make_shared<deployer::OSFolder>(r); })
          .ResumeInstallIfInProgress(root.string());
      Tree after = ReadTree(root);
      for (const auto& [name, content] : after) EXPECT_FALSE(name.ends_with(".part")) << name;
      if (after == before) continue;  // died before the marker: nothing to resume
      EXPECT_EQ(Comparable(after), kExpected);
      EXPECT_EQ(after["ota.seed"], release);
      EXPECT_FALSE(fs::exists(root / "ota.ready"));
    }
  }
}

TEST_F(InstallerTest, DeathBeforeTheMarkerLeavesTheClientFolderAsItWas) {
  auto make = ChildInstaller();
  Tree before = ReadTree(client);
  ASSERT_EQ(RunChildUntil(make, archive, client.string(), {"prepared"}, false), 9);
  MakeInstaller().ResumeInstallIfInProgress(client.string());
  EXPECT_EQ(ReadTree(client), before);
}

TEST_F(InstallerTest, NewUpdateServiceIsSwappedInAndTheProcessEndsWithCodeOne) {
  Tree release = kRelease;
  release["bin/updagent-updated"] = "service B";
  archive = ZipTree(dir, release, "client/seed/" + kNewArchive);
  pid_t pid = fork();
  if (pid == 0) {
    InstallerOptions options;
    options.services = services;
    options.registration = &registration;
    Installer installer(std::move(options));  // the real exit
    installer.Install(archive, client.string());
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadAll((client / "bin/updagent").string()), "service B");
  EXPECT_EQ(ReadAll((client / "bin/updagent-old").string()), "service A");
  EXPECT_EQ(ReadAll((client / "ota.seed").string()), archive);
}

TEST(SkipRuleTest, ProtectedPaths) {
  struct Case {
    std::string path;
    bool inRelease, skip;
  } cases[] = {
      {"data", true, true},          {"data/x", true, true},        {"data.bak", true, false},
      {"zorvik/rp/cache/x", true, true}, {"zorvik/rp", true, false},  {"conf", false, true},
      {"conf", true, false},         {"conf/saved.dat", true, true}, {"conf/config.json", true, false},
      {"bin/updagent", true, true},  {"bin/updagent-updated", true, false}, {"readme.txt", false, true},
      {"bin", false, true},          {"bin/old.dll", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(skipFolderFunc(c.path, c.inRelease), c.skip) << c.path;
}

}  // namespace
