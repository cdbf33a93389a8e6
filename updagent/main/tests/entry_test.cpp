#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "test_cipher.h"
#include "updagent/main/entrypoint.h"

namespace updagent {
namespace {

TEST(EntryTest, NoCommandWordReturnsZeroAndDoesNothing) {
  char program[] = "updagent";
  char* argv[] = {program, nullptr};
  std::filesystem::path before = std::filesystem::current_path();
  EXPECT_EQ(entry(1, argv, testing::ProvideTestKey, testing::EncryptCfb, testing::DecryptCfb), 0);
  EXPECT_EQ(entry(0, argv, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(EntryTest, InitialiseMovesIntoTheProgramsFolder) {
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  ASSERT_EQ(programPath().front(), '/') << "the test runs through its full path";
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_FALSE(initialise());
  EXPECT_EQ(std::filesystem::current_path(), program.parent_path());
}

TEST(EntryTest, UnknownWordEndsWithTheUsageAndCode2) {
  EXPECT_EXIT(executeCommand("bogus", "tesvc", "Varnel Quenby", {}), ::testing::ExitedWithCode(2),
              "^invalid command bogus\n\nusage: .* <command>\n");
}

TEST(EntryTest, BadCiphertextLengthEndsWithTheDecryptingError) {
  Bytes enciphered(16 + 17, 1);
  EXPECT_EXIT(executeUpdagent("install", enciphered, testing::DecryptCfb, {}), ::testing::ExitedWithCode(1),
              "^[0-9/]{10} [0-9:]{8} Error in decrypting distribution key Byte array length must be a "
              "multiple of 16.\n$");
}

}  // namespace
}  // namespace updagent
