// Blob handles against files, memory and the MD5-based checksum.
#include "CorvanaBridge.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Copies by pointer and length, so zero bytes inside the blob survive and the result stays valid
// after the blob is reloaded.
std::string bytesOf(CvbBlobHandle blobA) {
  const unsigned char* data = nullptr;
  int size = -1;
  EXPECT_TRUE(cvbBlobGetDataPointer(blobA, &data, &size));
  return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
}

// A null text becomes "<null>", which keeps it apart from an empty error text; one test below
// expects the empty one.
std::pair<int, std::string> blobLastError(CvbBlobHandle blobA) {
  int code = -1;
  const char* text = nullptr;
  cvbGetLastError(blobA, &code, &text);
  return {code, text != nullptr ? text : "<null>"};
}

// GoogleTest builds a new fixture for each test, so no blob content, error state or file carries
// over. TearDown runs before the members are destroyed, so the blob goes before its folder.
class BlobTest : public ::testing::Test {
protected:
  void TearDown() override { cvbDestroyBlob(&blobM); }
  CvbBlobHandle blobM = cvbCreateBlob();
  platform::testsupport::TempDir dirM;
};

TEST_F(BlobTest, NewBlobIsEmptyWithTheChecksumOfNothing) {
  EXPECT_EQ(bytesOf(blobM), "");
  EXPECT_STREQ(cvbBlobGetCStr(blobM), "");
  uint32_t checksum[2] = {1, 1};
  ASSERT_TRUE(cvbBlobCalculateChecksum(blobM, checksum));
  // First eight bytes of MD5("") = d41d8cd98f00b204, read little-endian.
  EXPECT_EQ(checksum[0], 0xD98C1DD4u);
  EXPECT_EQ(checksum[1], 0x04B2008Fu);
}

TEST_F(BlobTest, MemoryLoadKeepsZeroBytes) {
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, "a\0b", 3));
  EXPECT_EQ(bytesOf(blobM), std::string("a\0b", 3));
  // The C string view ends at the first zero byte, so it shows one character although the blob
  // holds three bytes.
  EXPECT_STREQ(cvbBlobGetCStr(blobM), "a");
}

TEST_F(BlobTest, RefusedMemoryLoadEmptiesTheBlob) {
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, "abc", 3));
  // Only the size 0 pass starts with "abc" in the blob; the -5 pass starts from the blob just
  // emptied.
  for (int size : {0, -5}) {
    EXPECT_FALSE(cvbBlobLoadFromMemory(blobM, "abc", size));
    EXPECT_EQ(blobLastError(blobM), std::make_pair(2, std::string("Invalid input parameter(s)")));
    EXPECT_EQ(bytesOf(blobM), "");
  }
  EXPECT_FALSE(cvbBlobLoadFromMemory(blobM, nullptr, 3));
}

TEST_F(BlobTest, FilesOfChunkBoundarySizesRoundTrip) {
  // Covers an empty file, exactly 8192 bytes, and one byte more.
  for (std::size_t size : {std::size_t(0), std::size_t(8192), std::size_t(8193)}) {
    std::string content(size, '\0');
    // 7 is odd, so the pattern runs through all 256 byte values before it repeats: 3, 10, 17 and
    // so on, with a zero byte at index 219.
    for (std::size_t i = 0; i < size; ++i) content[i] = char(i * 7 + 3);
    const auto in = dirM.path() / ("in" + std::to_string(size));
    platform::testsupport::writeFile(in, content);
    // The same blob serves each size, so a load has to replace the earlier content, not append to
    // it.
    ASSERT_TRUE(cvbBlobLoadFromFile(blobM, in.c_str()));
    EXPECT_EQ(bytesOf(blobM), content);
    uint32_t loaded[2];
    cvbBlobCalculateChecksum(blobM, loaded);

    const auto out = dirM.path() / ("out" + std::to_string(size));
    ASSERT_TRUE(cvbBlobWriteToFile(blobM, out.c_str()));
    EXPECT_EQ(platform::testsupport::readFile(out), content);
    ASSERT_TRUE(cvbBlobLoadFromFile(blobM, out.c_str()));
    uint32_t reloaded[2];
    cvbBlobCalculateChecksum(blobM, reloaded);
    EXPECT_EQ(loaded[0], reloaded[0]);
    EXPECT_EQ(loaded[1], reloaded[1]);
  }
}

TEST_F(BlobTest, FileFailuresName400AndTheFile) {
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, "abc", 3));
  // The folder "no" is never created, so the path can be neither written nor read.
  const std::string missingFolder = (dirM.path() / "no" / "file").string();
  EXPECT_FALSE(cvbBlobWriteToFile(blobM, missingFolder.c_str()));
  EXPECT_EQ(blobLastError(blobM), std::make_pair(400, "cvbBlobWriteToFile: Cannot write to file (" + missingFolder + ")."));

  EXPECT_FALSE(cvbBlobLoadFromFile(blobM, missingFolder.c_str()));
  EXPECT_EQ(blobLastError(blobM), std::make_pair(400, "cvbBlobReadFromFile: Cannot read from file (" + missingFolder + ")."));
  EXPECT_EQ(bytesOf(blobM), "") << "a failed load leaves the blob empty";

  // A null name gives code 2 with an empty text, whereas the refused memory load gives code 2 with
  // a message.
  EXPECT_FALSE(cvbBlobWriteToFile(blobM, nullptr));
  EXPECT_EQ(blobLastError(blobM), std::make_pair(2, std::string()));
}

TEST_F(BlobTest, WriteThatCannotReachTheDiskFails) {
  // On Linux this device opens normally but fails writes with "no space left". Three bytes can sit
  // in a stream buffer, so the error may appear only at flush or close.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(cvbBlobLoadFromMemory(blobM, "abc", 3));
  EXPECT_FALSE(cvbBlobWriteToFile(blobM, "/dev/full"));
  EXPECT_EQ(blobLastError(blobM).first, 400);
}

}  // namespace
