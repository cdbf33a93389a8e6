// Matrix files and text forms: the binary and ASCII files, the stream form
// with its region line, the column dumps and matrices inline in a text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MatrixTestSupport.h"
#include "platform/testsupport.h"

namespace wtmtx {
namespace {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;
using testing::elements;
using testing::matrixOf;
using testing::Thrown;
using testing::thrownBy;

TEST(MatrixBinaryFile, GoldenBytesAndRoundTrip) {
  TempDir dir;
  Matrix m = matrixOf({{1.5f, -2.0f}});
  // The region covers only the second element, yet both must reach the file: write ignores the
  // region and stores none, so the matrix read back has a region 2 wide, not 1.
  m.setRoi(1, 0, 1, 1);
  m.write(dir.path("m.vm"));
  // The layout is 'VM', columns and rows as little-endian 32-bit counts, then the floats: 2 + 4 +
  // 4 + 2 * 4 = 18 bytes. 1.5f is 0x3FC00000 and so appears as 00 00 c0 3f. The length is given
  // because the literal holds NUL bytes, at which the string would otherwise end.
  const std::string expected("VM\x02\x00\x00\x00\x01\x00\x00\x00\x00\x00\xc0\x3f\x00\x00\x00\xc0", 18);
  EXPECT_EQ(readFile(dir.path("m.vm")), expected);
  Matrix back(dir.path("m.vm"));
  EXPECT_EQ(elements(back), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(back.roi().width, 2u);
  std::istringstream in(expected);
  Matrix s;
  s.read(in);
  EXPECT_EQ(elements(s), elements(back));
  // An empty matrix is a header alone.
  Matrix().write(dir.path("e.vm"));
  EXPECT_EQ(readFile(dir.path("e.vm")), std::string("VM\0\0\0\0\0\0\0\0", 10));
  Matrix e(dir.path("e.vm"));
  EXPECT_TRUE(e.empty());
}

TEST(MatrixBinaryFile, RefusedInputsLeaveTheMatrix) {
  TempDir dir;
  const std::string header("VM\x03\x00\x00\x00\x02\x00\x00\x00", 10);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The header asks for 6 floats, 24 bytes, so 23 is one short. The huge size tests overflow:
  // 4294967295 * 4294967295 wraps to 1 in 32 bits, and a length check done that way would be
  // satisfied by the four bytes "abcd".
  const Case cases[] = {
      {"other magic", "VX\x01\x00", "not a valid matrix (ascii or binary) data file. VX"},
      {"one byte", "V", "not a valid matrix (ascii or binary) data file. V"},
      {"empty", "", "not a valid matrix (ascii or binary) data file. "},
      {"size cut", std::string("VM\x03\x00\x00", 5), "not a valid matrix binary data file (size missing)"},
      {"elements cut", header + std::string(23, '\0'), "not a valid matrix binary data file (too short for 3 x 2 elements)"},
      {"huge size", std::string("VM\xff\xff\xff\xff\xff\xff\xff\xff", 10) + "abcd",
       "not a valid matrix binary data file (too short for 4294967295 x 4294967295 elements)"},
  };
  for (const Case& c : cases) {
    writeFile(dir.path("bad"), c.bytes);
    // Each case starts from a fresh matrix, so the last check of the loop shows that a refused
    // file changes neither size nor content.
    Matrix m(1, 1, 5.0f);
    Thrown t = thrownBy([&] { m.read(dir.path("bad")); });
    EXPECT_EQ(t.message, c.message) << c.name;
    EXPECT_EQ(t.function, "wtmtx::Matrix::read") << c.name;
    EXPECT_EQ(t.source, "Matrix/src/Matrix") << c.name;
    EXPECT_EQ(elements(m), std::vector<float>{5.0f}) << c.name;
  }
  // Given a stream, read accepts the binary form alone; given a file name it also considers ASCII,
  // hence the different wording in the cases above.
  std::istringstream notVm("XY");
  Matrix m;
  EXPECT_EQ(thrownBy([&] { m.read(notVm); }).message,
            "not a valid matrix binary data file (magic number 'VM' not found): XY");
  Thrown t = thrownBy([&] { m.read(dir.path("missing")); });
  EXPECT_EQ(t.message, "Matrix::read(fileNameA): matrix data file not found : " + dir.path("missing"));
  EXPECT_EQ(thrownBy([&] { Matrix f(dir.path("missing")); }).function, "wtmtx::Matrix::read");
  t = thrownBy([&] { m.write(dir.path("no/such/folder/m.vm")); });
  EXPECT_EQ(t.message, "Matrix::write(): could not open matrix data file");
  EXPECT_EQ(t.function, "wtmtx::Matrix::write");
}

// A write that fails part-way (a full device) is reported, not taken for success.
TEST(MatrixBinaryFile, FailedWritesThrow) {
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  // /dev/full opens normally and refuses the data. 512 * 512 floats are 1 MiB, more than a usual
  // stream buffer holds, so the error arises while elements are still being written.
  Matrix m(512, 512, 1.0f);
  EXPECT_EQ(thrownBy([&] { m.write("/dev/full"); }).message, "Matrix::write(): could not open matrix data file");
  EXPECT_EQ(thrownBy([&] { m.writeASCII("/dev/full", false); }).message,
            "Matrix::writeASCII(fileNameA): could not open matrix data file");
  EXPECT_EQ(thrownBy([&] { Matrix64f(m).writeASCII("/dev/full"); }).function, "wtmtx::Matrix64f::writeASCII");
}

TEST(MatrixAsciiFile, ReadsThePartsCases) {
  TempDir dir;
  writeFile(dir.path("a.txt"), "# version 2.0\n# 2, 2\n1,2\n3,4\n");
  Matrix m(dir.path("a.txt"));
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 3, 4}));
  // Only the stream reader skips leading white space: a file must begin with "VM" or "# ".
  writeFile(dir.path("b.txt"), "\n# version 2.0\n# 1, 1\n1\n");
  EXPECT_EQ(thrownBy([&] { m.read(dir.path("b.txt")); }).message, "not a valid matrix (ascii or binary) data file. \n#");
  // Leading blank lines, CR LF line ends, blank lines between rows, blanks in values.
  std::istringstream b("\n\n  # version 2.0\r\n# 3, 1\r\n\r\n 1.5e1, -2 ,+3x\r\n");
  // Blanks around a value are skipped, and a value ends at the first character that can't belong
  // to the number, so "+3x" gives 3.
  m.readASCII(b);
  EXPECT_EQ(elements(m), (std::vector<float>{15, -2, 3}));
  writeFile(dir.path("c.txt"), "# version 2.0\n# 2, 1\nabc,\n");
  EXPECT_EQ(thrownBy([&] { m.read(dir.path("c.txt")); }).message, "Wrong number of columns in line 2");
  writeFile(dir.path("c.txt"), "# version 2.0\n# 2, 1\nabc,,\n");
  m.read(dir.path("c.txt"));
  EXPECT_EQ(elements(m), (std::vector<float>{0, 0}));

  struct Case {
    const char* name;
    const char* text;
    std::string message;
  };
  // Bad sizes are refused with the message for the size line, before any row is judged: 100000 *
  // 100000 is 10^10 elements, and 1000 * 1000 can't come from a file with one value left. In the
  // last case the region ends at column 1 + 2 = 3 of a matrix with 2.
  const Case cases[] = {
      {"other version", "# version 2.1\n# 2, 2\n1,2\n3,4\n", "not a valid matrix ascii data file '# version 2.0' not found: "},
      {"one size", "# version 2.0\n# 2\n1,2\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"zero rows", "# version 2.0\n# 2, 0\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"negative size", "# version 2.0\n# -2, 1\n1,2\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"size past 32 bits", "# version 2.0\n# 4294967296, 1\n1\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"size past the cap", "# version 2.0\n# 100000, 100000\n1\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"size past the file", "# version 2.0\n# 1000, 1000\n1\n", "not a valid matrix ascii data file second ro must be (cols,rows): "},
      {"three values", "# version 2.0\n# 2, 2\n1,2,3\n3,4\n", "Wrong number of columns in line 2"},
      {"row missing", "# version 2.0\n# 2, 3\n1,2\n3,4\n", "Wrong number of columns in line 4"},
      {"row missing no end", "# version 2.0\n# 2, 3\n1,2\n3,4", "Wrong number of columns in line 4"},
      {"bad roi line", "# version 2.0\n# 2, 2\n# roi1,1\n1\n", "not a valid matrix ascii data file third row must be # roi(x,y,width,height): "},
      {"roi outside", "# version 2.0\n# 2, 2\n# roi1,1,2,1\n1,2\n", "roi doesn't fit into matrix "},
  };
  for (const Case& c : cases) {
    writeFile(dir.path("bad.txt"), c.text);
    std::ifstream in(dir.path("bad.txt"));
    Thrown t = thrownBy([&] { m.readASCII(in); });
    EXPECT_EQ(t.message, c.message) << c.name;
    EXPECT_EQ(t.function, "wtmtx::Matrix::readASCII") << c.name;
    // read(fileName) hands every "# " file to the ASCII reader.
    EXPECT_EQ(thrownBy([&] { m.read(dir.path("bad.txt")); }).message, c.message) << c.name;
  }
  // A failure after the size leaves the rows read so far.
  writeFile(dir.path("part.txt"), "# version 2.0\n# 2, 3\n1,2\n3\n");
  EXPECT_EQ(thrownBy([&] { m.read(dir.path("part.txt")); }).message, "Wrong number of columns in line 3");
  // The 2 x 3 size was applied and the row 1,2 stored before the failure. The short row is refused
  // as a whole, so its 3 doesn't appear. Unlike the binary reader, this one doesn't keep the old
  // matrix.
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 0, 0, 0, 0}));
}

TEST(MatrixAsciiFile, StreamFormWithRegionReadsBackIntoTheRegion) {
  Matrix m = matrixOf({{1, 2, 3}, {4, 5.25f, -6}});
  m.setRoi(1, 0, 2, 2);
  std::ostringstream out;
  out << m;
  // The size line describes the whole matrix while the rows hold just the region's columns 1 and
  // 2. The values 1 and 4 are not in the text, which is why they come back as 0 below.
  EXPECT_EQ(out.str(), "# version 2.0\n# 3, 2\n# roi1,0,2,2\n2,3\n5.25,-6\n");
  std::istringstream in(out.str());
  Matrix back;
  back.readASCII(in);
  EXPECT_EQ(back.numberOfCols(), 3u);
  EXPECT_EQ(back.numberOfRows(), 2u);
  EXPECT_EQ(back.roi().x, 1u);
  EXPECT_EQ(back.roi().width, 2u);
  EXPECT_EQ(elements(back), (std::vector<float>{0, 2, 3, 0, 5.25f, -6}));
  // A whole 4 x 3 matrix: its region line and all rows.
  Matrix w(4, 3, 0.1f);
  std::ostringstream whole;
  whole << w;
  // The 36 characters are the three header lines, 14 + 7 + 13, and the start of the first value.
  // Its further digits are left open here, but reading back must recover exactly the same float.
  EXPECT_EQ(whole.str().substr(0, 36), "# version 2.0\n# 4, 3\n# roi0,0,4,3\n0.");
  std::istringstream wholeIn(whole.str());
  back.readASCII(wholeIn);
  EXPECT_EQ(elements(back), elements(w));
  // Region lines of a wrong width are refused with the line's number.
  std::istringstream wrong("# version 2.0\n# 3, 2\n# roi1,0,2,2\n1,2,3\n");
  // Three values match the matrix's 3 columns but not the region's width of 2, which is what
  // counts once a region line is given.
  EXPECT_EQ(thrownBy([&] { back.readASCII(wrong); }).message, "Wrong number of columns in line 3");
  // The rest of the stream is left for the caller.
  std::istringstream two("# version 2.0\n# 1, 1\n7\n# version 2.0\n# 1, 1\n8\n");
  back.readASCII(two);
  EXPECT_EQ(back.value(0, 0), 7.0f);
  back.readASCII(two);
  EXPECT_EQ(back.value(0, 0), 8.0f);
}

TEST(MatrixTextForms, ColumnDumps) {
  Matrix m = matrixOf({{1, -2.5f}, {1e-7f, 123456789.0f}});
  m.setRoi(1, 1, 1, 1);
  // Each value is right-aligned in 15 characters with up to six significant digits, then a blank,
  // so 123456789 becomes 1.23457e+08. The region set above has no effect: all four elements are
  // dumped.
  const std::string dump = "2, 2\n"
                           "              1            -2.5 \n"
                           "          1e-07     1.23457e+08 \n";
  EXPECT_EQ(m.writeASCII(), dump);
  TempDir dir;
  m.writeASCII(dir.path("d.txt"), false);
  m.writeASCII(dir.path("d.txt"), true);
  EXPECT_EQ(readFile(dir.path("d.txt")), dump + dump);
  m.writeASCII(dir.path("d.txt"), false);
  EXPECT_EQ(readFile(dir.path("d.txt")), dump);
  EXPECT_EQ(Matrix64f(m).writeASCII(), "2, 2\n              1            -2.5 \n"
                                       "          1e-07     1.23457e+08 \n");
  const double d[2] = {0.1, 1.0 / 3};
  // One column and two rows: sizes are given and dumped with the columns first. Doubles get six
  // digits as well, so this text doesn't preserve 1/3 exactly.
  Matrix64f wide(1, 2, d);
  EXPECT_EQ(wide.writeASCII(), "1, 2\n            0.1 \n       0.333333 \n");
  wide.writeASCII(dir.path("w.txt"));
  EXPECT_EQ(readFile(dir.path("w.txt")), wide.writeASCII());
  Thrown t = thrownBy([&] { wide.writeASCII(dir.path("none/w.txt")); });
  EXPECT_EQ(t.message, "Matrix::writeASCII(fileNameA): could not open matrix data file");
  EXPECT_EQ(t.source, "Matrix/src/Matrix64f");
  EXPECT_EQ(thrownBy([&] { m.writeASCII(dir.path("none/d.txt"), true); }).function, "wtmtx::Matrix::writeASCII");
}

TEST(MatrixTextForms, InlineText) {
  Matrix m(5, 5, 1.0f);
  m.readFromString("1,2;3,4", ",", ";");
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 3, 4}));
  m.readFromString("1,2;3,4;", ",", ";");
  EXPECT_EQ(m.numberOfRows(), 2u);
  m.readFromString(" 0.5 , -1e2 ", ",", ";");
  EXPECT_EQ(elements(m), (std::vector<float>{0.5f, -100}));
  m.readFromString("", ",", ";");
  EXPECT_EQ(elements(m), (std::vector<float>{0.5f, -100}));
  // The first row fixes the width at 2 and the second falls short. By then the matrix has its new
  // size and first row, so 1,2,0,0 remains, as with the ASCII reader.
  Thrown t = thrownBy([&] { m.readFromString("1,2;3", ",", ";"); });
  EXPECT_EQ(t.message, "StringUtils::stringToMatrix(...) : row length mismatch");
  EXPECT_EQ(t.function, "wtmtx::Matrix::readFromString");
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 0, 0}));
  m.readFromString("7", "", "");
  EXPECT_EQ(elements(m), (std::vector<float>{7}));
}

}  // namespace
}  // namespace wtmtx
