// The approved status file's write: a failure at any file call leaves the
// previous or the new content for a reader that falls back to the ".old" copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "approved_status.h"
#include "faulty_file_system.h"
#include "platform/testsupport.h"

namespace updagent::arvoserver {
namespace {

namespace fs = std::filesystem;
using platform::testsupport::readFile;
using platform::testsupport::writeFile;

// What the packet store's reader sees: the file, else its ".old" copy.
std::string Readable(const fs::path& file) {
  if (fs::exists(file)) return readFile(file);
  fs::path old = file.string() + ".old";
  return fs::exists(old) ? readFile(old) : "<none>";
}

TEST(ApprovedStatusTest, WritesTheStatusAndKeepsThePreviousFileAsOld) {
  platform::testsupport::TempDir dir;
  auto files = arvostore::NewPosixFileSystem(false);
  ASSERT_FALSE(CreateApprovedPacketStatusJson(*files, dir.path().string()));
  EXPECT_EQ(readFile(dir.path() / "packetstatus.json"), R"({"status":"approved"})");
  EXPECT_FALSE(fs::exists(dir.path() / "packetstatus.json.old"));
  writeFile(dir.path() / "packetstatus.json", R"({"status":"synced"})");
  writeFile(dir.path() / "packetstatus.json.tmp", "left by a failed write");
  ASSERT_FALSE(CreateApprovedPacketStatusJson(*files, dir.path().string()));
  EXPECT_EQ(readFile(dir.path() / "packetstatus.json"), R"({"status":"approved"})");
  EXPECT_EQ(readFile(dir.path() / "packetstatus.json.old"), R"({"status":"synced"})");
  EXPECT_FALSE(fs::exists(dir.path() / "packetstatus.json.tmp"));
}

TEST(ApprovedStatusTest, AFailureAtEachFileCallLeavesThePreviousOrTheNewContent) {
  for (bool withOld : {false, true}) {
    for (int call = 1; call <= 4; ++call) {
      SCOPED_TRACE("fail at call " + std::to_string(call) + (withOld ? " with an old copy" : ""));
      platform::testsupport::TempDir dir;
      const fs::path file = dir.path() / "status";
      writeFile(file, "previous");
      if (withOld) writeFile(file.string() + ".old", "older");
      auto faulty = std::make_shared<arvostore::testing::FaultyFileSystem>(arvostore::NewPosixFileSystem(false));
      faulty->FailAt(call, true);
      Error error = WriteRecoverably(*faulty, file.string(), "new");
      const std::string seen = Readable(file);
      if (error) {
        EXPECT_EQ(error.ShortName(), "ErrFileWrite");
        EXPECT_TRUE(error.Text().starts_with("error while writing file: injected ")) << error.Text();
        EXPECT_EQ(seen, "previous");
      } else {
        EXPECT_EQ(seen, "new");
      }
    }
  }
}

}  // namespace
}  // namespace updagent::arvoserver
