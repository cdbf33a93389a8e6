/*
 * Checks the test helpers against small files written on the spot and, where present, the shared
 * sample data. The PGM tests send bytes through writeFile and back through readPgm, once for
 * headers it must accept and once for input it must refuse. The exception-text tests feed fixed
 * strings to thrownAt and a two-line file to sourceLine. Each test that writes has its own
 * TempDir, so the fixed file names inside do not collide between tests.
 */
#include "platform/testsupport.h"

#include <gtest/gtest.h>

namespace {

using platform::testsupport::PgmImage;
using platform::testsupport::readPgm;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

// Headers as the Netpbm format allows them: any white space between the
// fields, comments up to a line end, one white-space byte before the pixels.
TEST(TestSupportPgm, ReadsTheHeadersTheFormatAllows) {
  TempDir dir;
  const std::string pixels = "\x00\x7f\xff\x0a\x20\x0d";
  // The three headers cover line ends, plain spaces, and comments mixed with a tab; the last one
  // ends in a carriage return as its single closing white-space byte.
  for (const std::string header : {"P5\n3 2\n255\n", "P5 3 2 255 ", "P5\n# made by hand\n3\t2\n# twice\n255\r"}) {
    writeFile(dir.path("a.pgm"), header + std::string(pixels.data(), 6));
    const PgmImage image = readPgm(dir.path("a.pgm"));
    EXPECT_EQ(image.width, 3) << header;
    EXPECT_EQ(image.height, 2) << header;
    EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), std::string(pixels.data(), 6)) << header;
  }
}

TEST(TestSupportPgm, RefusesWhatIsNoEightBitPgm) {
  TempDir dir;
  // The empty text and P2 fail on the signature, 65535 and width 0 on the value check, and three
  // bytes for 2 x 2 on the pixel count. The rest break the header: no third field, a comment
  // without a line end, a letter for a number, and nothing after 255.
  const std::string cases[] = {
      "",           "P2\n1 1\n255\n0",  "P5\n1 1\n65535\n\0\0", "P5\n0 1\n255\n",   "P5\n2 2\n255\n\1\2\3",
      "P5\n2 2\n",  "P5\n# open comment", "P5\n2 x\n255\n\1\2\3\4", "P5\n1 1\n255",
  };
  for (const std::string& bytes : cases) {
    // The same file is reused; writeFile truncates it, so no bytes of a longer earlier case
    // remain.
    writeFile(dir.path("b.pgm"), bytes);
    EXPECT_THROW(readPgm(dir.path("b.pgm")), std::runtime_error) << bytes;
  }
  // An absent file reads as empty and so is refused for its missing signature.
  EXPECT_THROW(readPgm(dir.path("absent.pgm")), std::runtime_error);
}

TEST(TestSupportSampleData, NamesWhatIsMissing) {
  EXPECT_EQ(platform::testsupport::missingSampleData(STATION_SOURCE_DIR), "");
  const TempDir dir;
  // Nothing creates this entry in the fresh folder, so it is sure to be missing.
  const std::string text = platform::testsupport::missingSampleData(dir.path("sample"));
  EXPECT_EQ(text, "sample data not found at " + dir.path("sample") + " (../shared/data)");
  EXPECT_EQ(platform::testsupport::sampleData(), std::filesystem::path(STATION_SHARED_DATA_DIR));
  EXPECT_EQ(platform::testsupport::sampleData("face"), std::filesystem::path(STATION_SHARED_DATA_DIR) / "face");
}

// The shared data's reference originals read to their full size.
TEST(TestSupportSampleData, ReadsTheReferenceOriginals) {
  const auto folder = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  // This must come before the loop, since directory_iterator throws on a folder that does not
  // exist; the skip returns from the test.
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".pgm") continue;
    const PgmImage image = readPgm(entry.path());
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * image.height) << entry.path();
    EXPECT_GT(image.width, 100) << entry.path();
    ++read;
  }
  // Without this count a folder holding no .pgm file would pass with nothing checked.
  EXPECT_GT(read, 0);
}

}  // namespace

TEST(TestSupportThrownAt, TakesTheLastTailApart) {
  // The second case has two tails: only the last is taken apart, and the first stays in the
  // message. The fourth starts like a tail but has no line in parentheses, so the whole text, its
  // leading line break included, stays the message.
  struct Case {
    const char* text;
    const char* message;
    const char* function;
    const char* revision;
    const char* source;
    unsigned line;
  } cases[] = {
      {"broken\nin ns::A::f[r 1] @ lib/src/A.cpp(12)", "broken", "ns::A::f", "r 1", "lib/src/A.cpp", 12},
      {"outer: inner\nin g[] @ x/y(1)\nin h[] @ lib/src/H(7)", "outer: inner\nin g[] @ x/y(1)", "h", "", "lib/src/H", 7},
      {"no tail at all", "no tail at all", "", "", "", 0},
      {"\nin f[] @ broken", "\nin f[] @ broken", "", "", "", 0},
  };
  for (const Case& c : cases) {
    const platform::testsupport::ThrownAt at = platform::testsupport::thrownAt(c.text);
    EXPECT_EQ(at.message, c.message) << c.text;
    EXPECT_EQ(at.function, c.function) << c.text;
    EXPECT_EQ(at.revision, c.revision) << c.text;
    EXPECT_EQ(at.source, c.source) << c.text;
    EXPECT_EQ(at.line, c.line) << c.text;
  }
}

TEST(TestSupportThrownAt, SourceLineCountsFromOne) {
  platform::testsupport::TempDir dir;
  platform::testsupport::writeFile(dir.path() / "f.txt", "one\ntwo\n");
  EXPECT_EQ(platform::testsupport::sourceLine(dir.path() / "f.txt", 1), "one");
  EXPECT_EQ(platform::testsupport::sourceLine(dir.path() / "f.txt", 2), "two");
  EXPECT_EQ(platform::testsupport::sourceLine(dir.path() / "f.txt", 3), "");
  EXPECT_EQ(platform::testsupport::sourceLine(dir.path() / "f.txt", 0), "");
}
