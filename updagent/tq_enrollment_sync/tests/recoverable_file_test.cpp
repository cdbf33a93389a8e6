#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fault_file_system.h"
#include "updagent/testsupport/temp_dir.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using updagent::testsupport::ReadAll;
using updagent::testsupport::WriteAll;

class RecoverableFileTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_ / "packetstatus.json"; }
  std::string companion(const char* suffix) const { return path() + suffix; }
  void put(const char* suffix, const std::string& content) { WriteAll(path() + suffix, content); }
  bool has(const char* suffix) const { return fs::exists(path() + suffix); }
  std::string read(std::string& content) {
    RecoverableFile file(*fs_, path());
    auto failure = file.Read(content);
    return failure ? failure.ShortName() : "";
  }

  updagent::testsupport::TempDir dir_;
  std::shared_ptr<FaultFileSystem> fs_ = std::make_shared<FaultFileSystem>();
};

// Every mix of companions: what a read answers and which files stay.
TEST_F(RecoverableFileTest, ReadAnswersTheNewestCommittedValueOfEachCompanionMix) {
  struct Case {
    const char* target;
    const char* old;
    const char* tmp;
    const char* want;  // null: FileNotFound
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, "partial", nullptr},
      {"X", nullptr, nullptr, "X"},         {"X", nullptr, "partial", "X"},
      {"X", "Y", nullptr, "X"},             {"X", "Y", "whole", "X"},
      {nullptr, "Y", nullptr, "Y"},         {nullptr, "Y", "whole", "Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target ? c.target : "-") + "/" + (c.old ? c.old : "-") + "/" + (c.tmp ? c.tmp : "-"));
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    if (c.target) put("", c.target);
    if (c.old) put(".old", c.old);
    if (c.tmp) put(".tmp", c.tmp);
    std::string content;
    const std::string failure = read(content);
    if (!c.want) {
      EXPECT_EQ(failure, "FileNotFound");
      EXPECT_FALSE(has(""));
      continue;
    }
    EXPECT_EQ(failure, "");
    EXPECT_EQ(content, c.want);
    EXPECT_EQ(ReadAll(path()), c.want);
    EXPECT_EQ(has(".old"), c.target && c.old) << "the .old companion stays only beside a target";
    EXPECT_EQ(has(".tmp"), c.tmp != nullptr) << "a read never touches the .tmp companion";
  }
}

TEST_F(RecoverableFileTest, WritesKeepThePreviousContentAsOldCompanionAndReuseALeftOverTmp) {
  RecoverableFile file(*fs_, path());
  ASSERT_FALSE(file.Write("first"));
  EXPECT_FALSE(has(".old"));
  ASSERT_FALSE(file.Write("second"));
  EXPECT_EQ(ReadAll(companion(".old")), "first");
  put(".tmp", "a much longer partial leftover");
  ASSERT_FALSE(file.Write("third"));
  EXPECT_EQ(ReadAll(path()), "third");
  EXPECT_EQ(ReadAll(companion(".old")), "second");
  EXPECT_FALSE(has(".tmp"));
}

TEST_F(RecoverableFileTest, ExistsCountsTheOldCompanion) {
  RecoverableFile file(*fs_, path());
  EXPECT_FALSE(*file.Exists());
  put(".tmp", "x");
  EXPECT_FALSE(*file.Exists());
  put(".old", "y");
  EXPECT_TRUE(*file.Exists());
  fs_->FaultAt(2, FaultFileSystem::Mode::kFail);  // the question about ".old"
  fs::remove(companion(".old"));
  EXPECT_FALSE(file.Exists().ok());
}

// A write that fails at any one of its file calls reports ErrFileWrite with the
// cause, leaves the previous content readable, and the next write succeeds.
TEST_F(RecoverableFileTest, AWriteFailingAtEachCallLeavesThePreviousContent) {
  put("", "A");
  put(".old", "Z");
  fs_->FaultAt(0, FaultFileSystem::Mode::kNone);
  { RecoverableFile dry(*fs_, path()); ASSERT_FALSE(dry.Write("A")); }
  const int calls = fs_->calls();
  fs_->clearLog();
  ASSERT_EQ(calls, 9) << "create, write, sync, close, 2 stats, remove, 2 renames";
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    fs_->clearLog();
    fs_->FaultAt(k, FaultFileSystem::Mode::kFail);
    RecoverableFile file(*fs_, path());
    auto failure = file.Write("B");
    const bool removalOnly = fs_->log()[static_cast<std::size_t>(k - 1)].starts_with("remove") ||
                             fs_->log()[static_cast<std::size_t>(k - 1)].starts_with("stat");
    fs_->FaultAt(0, FaultFileSystem::Mode::kNone);
    std::string content;
    ASSERT_EQ(read(content), "");
    if (removalOnly) {
      // Failed questions count as absent and a failed removal is ignored.
      EXPECT_TRUE(!failure || failure.ShortName() == "ErrFileWrite");
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure.ShortName(), "ErrFileWrite");
      EXPECT_EQ(failure.Error(), "error while writing file");
      EXPECT_TRUE(failure.NestedError());
      EXPECT_EQ(content, "A");
    }
    RecoverableFile again(*fs_, path());
    ASSERT_FALSE(again.Write("A"));
    ASSERT_EQ(read(content), "");
    ASSERT_EQ(content, "A");
  }
}

TEST_F(RecoverableFileTest, FailedQuestionsAndReadsAreReadErrors) {
  put(".old", "Y");
  struct Case {
    int call;
    const char* message;
  };
  const Case cases[] = {{1, "error while checking if file present"},
                        {2, "error while checking if old file present"},
                        {4, "error while checking if file present"},
                        {5, "error while reading file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    fs::remove(path());
    put(".old", "Y");
    fs_->FaultAt(c.call, FaultFileSystem::Mode::kFail);
    RecoverableFile file(*fs_, path());
    std::string content;
    auto failure = file.Read(content);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.ShortName(), "ErrFileRead");
    EXPECT_EQ(failure.Error(), c.message);
    EXPECT_TRUE(failure.NestedError());
  }
  fs_->FaultAt(0, FaultFileSystem::Mode::kNone);
  fs::remove(path());
  fs::remove(companion(".old"));
  RecoverableFile file(*fs_, path());
  std::string content;
  auto missing = file.Read(content);
  EXPECT_EQ(missing.ShortName(), "FileNotFound");
  EXPECT_EQ(missing.Error(), "error while reading file, file not found");
  EXPECT_FALSE(missing.NestedError());
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
