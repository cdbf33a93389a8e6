#include "core/ZipArchive.h"

#include "TestSupport.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using coretest::readFile;
using coretest::TempDir;
using coretest::writeFile;
using kqutl::UnzipFiles;
using kqutl::ZipFiles;

constexpr KQint64 zipJan17C = 1326807544007;  // 2012-01-17 13:39:04 UTC

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32Bytes(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& entriesA) {
  ZipFiles zip;
  for (const auto& [name, data] : entriesA) zip.addFile(name, data);
  std::string bytes;
  zip.archive(bytes);
  return bytes;
}

UnzipFiles readBytes(const std::string& bytesA) {
  UnzipFiles reader;
  std::istringstream in(bytesA);
  reader.read(in);
  return reader;
}

std::string messageOf(const std::string& bytesA) {
  try {
    readBytes(bytesA);
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "";
}

class ZipTest : public testing::Test {
protected:
  TempDir dir;
  coretest::ZoneScope zone{"UTC0"};
  coretest::FixedClock clock{zipJan17C};
};

TEST_F(ZipTest, WritesTheExactRecords) {
  EXPECT_EQ(archiveOf({}), le32Bytes(0x06054B50) + std::string(18, '\0'));

  const std::string bytes = archiveOf({{"a.txt", "abc"}});
  const std::string dosTime = le16(13 * 2048 + 39 * 32 + 2) + le16(32 * 512 + 1 * 32 + 17);
  const std::string common = le16(0) + le16(0) + dosTime + le32Bytes(0x352441C2) + le32Bytes(3) + le32Bytes(3) + le16(5) + le16(0);
  const std::string local = le32Bytes(0x04034B50) + le16(10) + common + "a.txt" + "abc";
  const std::string central = le32Bytes(0x02014B50) + le16(10) + le16(10) + common + le16(0) + le16(0) + le16(0) +
                              le32Bytes(0) + le32Bytes(0) + "a.txt";
  const std::string end = le32Bytes(0x06054B50) + le32Bytes(0) + le16(1) + le16(1) + le32Bytes(51) + le32Bytes(38) + le16(0);
  ASSERT_EQ(local.size(), 38u);
  ASSERT_EQ(central.size(), 51u);
  EXPECT_EQ(bytes, local + central + end);

  ZipFiles zip;
  zip.addFile("a.txt", "abc");
  zip.writeArchive(dir.path("a.zip"));
  EXPECT_EQ(readFile(dir.path("a.zip")), bytes);
  zip.clearArchive();
  zip.writeArchive(dir.path("empty.zip"));
  EXPECT_EQ(readFile(dir.path("empty.zip")).size(), 22u);
}

TEST_F(ZipTest, ReadsBackWhatItWrites) {
  const std::string binary("\0\x01\xff\r\n", 5);
  UnzipFiles reader = readBytes(archiveOf({{"x", "first"}, {"bin", binary}, {"x", "second"}, {"empty", ""}}));
  ASSERT_EQ(reader.numFiles(), 4u);
  EXPECT_EQ(reader.getFilename(1), "bin");
  EXPECT_EQ(reader.getFiledata(1), binary);
  EXPECT_EQ(reader.getFiledata("x"), "second");
  EXPECT_EQ(reader.getFiledata(0u), "first");
  EXPECT_EQ(reader.getFiledata("empty"), "");
  EXPECT_THROW(reader.getFilename(4), kqxcp::Exception);
  try {
    reader.getFiledata("nope");
    FAIL();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("The file with the name nopedoes not exist in the zip archive.\nin "
                                                "kqutl::UnzipFiles::getFiledata[] @ ", 0), 0u);
  }
  EXPECT_EQ(readBytes(archiveOf({})).numFiles(), 0u);

  ZipFiles zip;
  zip.addFile("e", "");
  zip.writeArchive(dir.path("r.zip"));
  reader.archive(dir.path("r.zip"));
  EXPECT_EQ(reader.numFiles(), 1u);
  reader.archive(dir.path("missing.zip"));
  EXPECT_EQ(reader.numFiles(), 0u);
}

TEST_F(ZipTest, OutsideToolsAcceptOurArchives) {
  ZipFiles zip;
  zip.addFile("a.txt", "abc");
  zip.addFile("sub/b.bin", std::string(70000, '\x7f'));
  zip.addFile("empty", "");
  const std::string file = dir.path("ours.zip");
  zip.writeArchive(file);
  std::string output;
  EXPECT_EQ(coretest::run("unzip -t '" + file + "' 2>&1", &output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
  EXPECT_EQ(coretest::run("zipinfo '" + file + "' 2>&1", &output), 0) << output;
  EXPECT_NE(output.find("3 files"), std::string::npos) << output;
  EXPECT_NE(output.find("12-Jan-17 13:39"), std::string::npos) << output;
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(';'.join('%s=%d/%d/%s' % (i.filename, i.compress_type, i.file_size, i.date_time) for i in z.infolist()))\n"
      "assert z.read('a.txt') == b'abc' and z.read('sub/b.bin') == b'\\x7f' * 70000\n";
  writeFile(dir.path("check.py"), script);
  EXPECT_EQ(coretest::run("/usr/bin/python3 '" + dir.path("check.py") + "' '" + file + "' 2>&1", &output), 0)
      << output;
  EXPECT_EQ(output,
            "a.txt=0/3/(2012, 1, 17, 13, 39, 4);sub/b.bin=0/70000/(2012, 1, 17, 13, 39, 4);"
            "empty=0/0/(2012, 1, 17, 13, 39, 4)\n");
}

TEST_F(ZipTest, ReadsStoredArchivesOfZip) {
  fs::create_directory(dir.path("in"));
  writeFile(dir.path("in/one.txt"), "first file\n");
  writeFile(dir.path("in/two.bin"), std::string(5000, '\0'));
  std::string output;
  ASSERT_EQ(coretest::run("cd '" + dir.path("in") + "' && zip -q -0 -X ../tool.zip one.txt two.bin 2>&1", &output),
            0)
      << output;
  UnzipFiles reader;
  reader.archive(dir.path("tool.zip"));
  ASSERT_EQ(reader.numFiles(), 2u);
  EXPECT_EQ(reader.getFiledata("one.txt"), "first file\n");
  EXPECT_EQ(reader.getFiledata("two.bin"), std::string(5000, '\0'));
}

TEST_F(ZipTest, RefusesWhatItDoesNotWrite) {
  fs::create_directory(dir.path("in"));
  writeFile(dir.path("in/text.txt"), std::string(1000, 'a'));
  ASSERT_EQ(coretest::run("cd '" + dir.path("in") + "' && zip -q -X ../deflated.zip text.txt"), 0);
  ASSERT_EQ(coretest::run("cd '" + dir.path("in") + "' && zip -q -0 ../extra.zip text.txt"), 0);
  UnzipFiles reader;
  try {
    reader.archive(dir.path("deflated.zip"));
    FAIL();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_EQ(text.rfind("Failed to extract zip arcive. \ndetails:", 0), 0u) << text;
    EXPECT_NE(text.find("Compression Method flags should be zero (expected/current): 0/ 8\n"), std::string::npos);
    EXPECT_NE(text.find("compressed and uncompressed filesize are not equal. (com/un)"), std::string::npos);
    EXPECT_NE(text.find("in kqutl::UnzipFiles::read[1.1] @ "), std::string::npos) << text;
  }
  try {
    reader.archive(dir.path("extra.zip"));
    FAIL();
  } catch (const kqxcp::Exception& e) {
    EXPECT_NE(std::string(e.getMessage()).find("Extra field length should be zero : "), std::string::npos);
  }
}

// Every truncation and a set of corrupted fields fail with the library's
// exception or stop cleanly at a record boundary; nothing reads past the
// input (run under the sanitizer build too).
TEST_F(ZipTest, MalformedArchivesFailCleanly) {
  const std::string good = archiveOf({{"a.txt", "abc"}, {"b", std::string(300, 'b')}});
  const std::size_t secondRecord = 38;
  const std::size_t centralStart = 38 + 30 + 1 + 300;
  for (std::size_t length = 1; length < good.size(); ++length) {
    const std::string cut = good.substr(0, length);
    if (length == secondRecord || length == centralStart || length >= centralStart + 4) {
      EXPECT_EQ(readBytes(cut).numFiles(), length == secondRecord ? 1u : 2u) << length;
    } else {
      EXPECT_NE(messageOf(cut), "") << length;
    }
  }
  struct Corruption {
    std::size_t at;
    std::string bytes;
    const char* line;
  } corruptions[] = {
      {0, le32Bytes(0x12345678), "Wrong file signature : 305419896\n"},
      {4, le16(20), "Version needed to extract is invalid (expected/current): 10/ 20\n"},
      {6, le16(8), "GeneralPurpose flags should be zero (expected/current): 0/ 8\n"},
      {8, le16(8), "Compression Method flags should be zero (expected/current): 0/ 8\n"},
      {18, le32Bytes(2), "compressed and uncompressed filesize are not equal. (com/un)2/ 3\n"},
      {26, le16(0), "Length of the filename is null: \n"},
      {28, le16(4), "Extra field length should be zero : 4\n"},
      {18, le32Bytes(0xFFFFFFF0) + le32Bytes(0xFFFFFFF0), "File name and data are truncated (expected/current): "},
      {26, le16(0xFFFF), "File name and data are truncated (expected/current): "},
  };
  for (const Corruption& c : corruptions) {
    std::string bad = good;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_NE(messageOf(bad).find(c.line), std::string::npos) << c.at << ": " << messageOf(bad);
  }
  // Any single damaged byte: the library's exception or what the intact
  // records hold, never more.
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (char value : {'\0', '\xff'}) {
      std::string damaged = good;
      damaged[at] = value;
      try {
        EXPECT_LE(readBytes(damaged).numFiles(), 2u) << at;
      } catch (const kqxcp::Exception&) {
      }
    }
  }
  // The entries before the damage stay.
  std::string bad = good;
  bad.replace(secondRecord, 4, le32Bytes(0));
  UnzipFiles reader;
  std::istringstream in(bad);
  EXPECT_THROW(reader.read(in), kqxcp::Exception);
  EXPECT_EQ(reader.numFiles(), 1u);
}

TEST_F(ZipTest, ExtractsBelowTheTargetOnly) {
  UnzipFiles reader = readBytes(archiveOf({{"a.txt", "abc"},
                                           {"sub/x.bin", "x"},
                                           {"../escape", "no"},
                                           {"/abs", "no"},
                                           {"C:evil", "no"},
                                           {"b.txt", "b"}}));
  const std::string target = dir.path("out/deeper");
  try {
    reader.extractTo(target);
    FAIL();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_EQ(text.rfind("Failed to extract file : " + target + "/sub/x.bin\n" + "Failed to extract file : " +
                             target + "/../escape\n" + "Failed to extract file : " + target + "//abs\n" +
                             "Failed to extract file : " + target + "/C:evil\n" +
                             "\nin kqutl::UnzipFiles::extractTo[1.1] @ ",
                         0),
              0u)
        << text;
  }
  EXPECT_EQ(readFile(target + "/a.txt"), "abc");
  EXPECT_EQ(readFile(target + "/b.txt"), "b");
  EXPECT_FALSE(fs::exists(dir.path("out/escape")));

  fs::create_directory(target + "/sub");
  UnzipFiles withSub = readBytes(archiveOf({{"sub/x.bin", "x"}}));
  withSub.extractTo(target);
  EXPECT_EQ(readFile(target + "/sub/x.bin"), "x");
}

// Symbolic links already in the target, to a folder or a file outside it,
// are not followed; a zero byte in a name is refused and shown in the report.
TEST_F(ZipTest, ExtractingFollowsNoLinkAndShowsTheWholeName) {
  const std::string target = dir.path("target");
  const std::string outside = dir.path("outside");
  fs::create_directories(target + "/sub");
  fs::create_directory(outside);
  writeFile(outside + "/kept.txt", "kept");
  fs::create_directory_symlink("../outside", target + "/link");
  fs::create_directory_symlink("../../outside", target + "/sub/link");
  fs::create_symlink("../outside/kept.txt", target + "/file-link");
  UnzipFiles reader = readBytes(archiveOf({{"link/f.txt", "no"},
                                           {"sub/link/g.txt", "no"},
                                           {"file-link", "no"},
                                           {std::string("nul\0.txt", 8), "no"},
                                           {"sub/in.txt", "yes"}}));
  std::string text;
  try {
    reader.extractTo(target);
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  EXPECT_EQ(text.rfind("Failed to extract file : " + target + "/link/f.txt\n" + "Failed to extract file : " + target +
                           "/sub/link/g.txt\n" + "Failed to extract file : " + target + "/file-link\n" +
                           "Failed to extract file : " + target + "/nul\\0.txt\n" +
                           "\nin kqutl::UnzipFiles::extractTo[1.1] @ ",
                       0),
            0u)
      << text;
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), fs::directory_iterator()),
            std::vector<fs::path>{outside + "/kept.txt"});
  EXPECT_EQ(readFile(outside + "/kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(target + "/nul"));
  EXPECT_EQ(readFile(target + "/sub/in.txt"), "yes");
}

// Runs extractTo in a child process so that an extraction that blocks (on a
// FIFO, say) fails the test after a timeout; gives the child's exit code, 0
// when extraction threw, 1 when it did not, -1 on the timeout.
int extractInChild(const UnzipFiles& readerA, const std::string& targetA) {
  const pid_t child = ::fork();
  if (child == 0) {
    UnzipFiles copy = readerA;
    try {
      copy.extractTo(targetA);
    } catch (const kqxcp::Exception&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  for (int waited = 0; waited < 500; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    ::usleep(10'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// Entries whose names are already taken: a hard link to a file outside is
// replaced, never written through; a FIFO, a socket and a folder are refused
// without blocking; a plain file is replaced.
TEST_F(ZipTest, ExtractingReplacesFilesAndRefusesOtherEntries) {
  const std::string target = dir.path("target");
  const std::string outside = dir.path("outside");
  fs::create_directories(target + "/folder");
  fs::create_directory(outside);
  writeFile(outside + "/kept.txt", "kept");
  fs::create_hard_link(outside + "/kept.txt", target + "/hard.txt");
  ASSERT_EQ(::mkfifo((target + "/fifo").c_str(), 0644), 0);
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = target + "/socket";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  writeFile(target + "/plain.txt", "old");

  const UnzipFiles reader = readBytes(archiveOf(
      {{"hard.txt", "new"}, {"fifo", "no"}, {"fifo/below.txt", "no"}, {"socket", "no"}, {"folder", "no"},
       {"plain.txt", "new"}}));
  EXPECT_EQ(extractInChild(reader, target), 0);
  ::close(socketFd);

  EXPECT_EQ(readFile(outside + "/kept.txt"), "kept");
  EXPECT_EQ(fs::hard_link_count(outside + "/kept.txt"), 1u);
  EXPECT_EQ(readFile(target + "/hard.txt"), "new");
  EXPECT_EQ(readFile(target + "/plain.txt"), "new");
  EXPECT_TRUE(fs::is_fifo(target + "/fifo"));
  EXPECT_TRUE(fs::is_socket(target + "/socket"));
  EXPECT_TRUE(fs::is_empty(target + "/folder"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "folder", "hard.txt", "plain.txt", "socket"}));
}

TEST_F(ZipTest, AddsFilesFromDiskAndRefusesWhatDoesNotFit) {
  writeFile(dir.path("disk.bin"), "content");
  ZipFiles zip;
  zip.addFile(dir.path("disk.bin"));
  std::string bytes;
  zip.archive(bytes);
  EXPECT_EQ(readBytes(bytes).getFiledata("disk.bin"), "content");
  try {
    zip.addFile(dir.path("none.bin"));
    FAIL();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("Failed to read from harddisk: " + dir.path("none.bin"), 0), 0u);
  }
  EXPECT_THROW(zip.writeArchive(dir.path("no/such/folder.zip")), kqxcp::Exception);
  EXPECT_THROW(zip.addFile("", "x"), kqxcp::Exception);
  EXPECT_THROW(zip.addFile(std::string(70000, 'n'), "x"), kqxcp::Exception);
}

}  // namespace
