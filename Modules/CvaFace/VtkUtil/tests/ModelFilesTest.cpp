// The rotation warp's file readers without a display: the POINTS reader
// against files VTK's own writer makes, plain and enciphered model files
// (enciphered by python's cryptography), the neighbourhood table's checks,
// and bounded mutation of all three under the sanitizers.
#include "ModelFile.h"
#include "NeighborTable.h"
#include "PolyDataPoints.h"
#include "VtkTestSupport.h"
#include "WarpFixtures.h"

#include "Command/ScriptKey.h"
#include "Matrix/Matrix"
#include "VtkUtil/Functions.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <tuple>

namespace {

using namespace vtktest;

std::string writtenByVtk(vtkPolyData* dataA, bool binaryA) {
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  // The writer returns its result as a string, so the reader can be tested on VTK's own output
  // without a file. The file type has to be set before Write.
  writer->SetInputData(dataA);
  writer->WriteToOutputStringOn();
  if (binaryA)
    writer->SetFileTypeToBinary();
  else
    writer->SetFileTypeToASCII();
  writer->Write();
  return writer->GetOutputStdString();
}

vtkSmartPointer<vtkPolyData> polyData(bool doubleA, int countA) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  // vtkPoints holds floats unless told otherwise, and the type has to be chosen before the first
  // point goes in.
  if (doubleA) points->SetDataTypeToDouble();
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-3, 3);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (int i = 0; i < countA; ++i) {
    // The third coordinate is a thousand times smaller, so the text form also contains small
    // numbers. The fixed seed gives the same points on each call with the same arguments.
    points->InsertNextPoint(value(random), value(random), value(random) * 1e-3);
    const vtkIdType id = i;
    // One vertex cell per point puts a further section after the points in the written file, which
    // the reader has to leave alone.
    cells->InsertNextCell(1, &id);
  }
  auto data = vtkSmartPointer<vtkPolyData>::New();
  data->SetPoints(points);
  data->SetVerts(cells);
  return data;
}

void writeFile(const std::filesystem::path& pathA, const std::string& bytesA) {
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // function returns. Binary mode keeps line ends and cipher bytes unchanged.
  std::ofstream(pathA, std::ios::binary).write(bytesA.data(), std::streamsize(bytesA.size()));
}

std::string readFile(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pointsError(const std::string& bytesA) {
  return errorText([&] { kqvut::readPolyDataPoints(bytesA, "t.vtk"); });
}

TEST(PolyDataPointsTest, ReadsWhatVtkWrites) {
  for (bool binary : {false, true})
    for (bool isDouble : {false, true}) {
      auto data = polyData(isDouble, 257);
      const std::string bytes = writtenByVtk(data, binary);
      const std::vector<float> xyz = kqvut::readPolyDataPoints(bytes, "written");
      ASSERT_EQ(xyz.size(), 3u * 257) << binary << isDouble;
      // The reader returns floats, so the source coordinate is narrowed to float before comparing.
      // Values are below 3 in size, where six significant digits leave an error of at most about
      // 0.000005, within the 1e-5 allowed for ASCII floats.
      double worst = 0;
      for (vtkIdType i = 0; i < 257; ++i)
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::fabs(double(xyz[3 * i + k]) - double(float(data->GetPoint(i)[k]))));
      // Binary is exact; in ASCII VTK writes floats with six significant digits.
      EXPECT_LE(worst, binary ? 0.0 : isDouble ? 1e-6 : 1e-5) << "binary " << binary << " double " << isDouble;
    }
}

TEST(PolyDataPointsTest, Refusals) {
  // Both heads are valid up to the dataset line, so a case that appends to one of them fails on
  // the appended part.
  const std::string head = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\n";
  const std::string binaryHead = "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET POLYDATA\n";
  struct Case {
    std::string bytes, expected;
  };
  // Coordinates are counted from 0, so a bad sixth number is coordinate 5. 1e300 is finite as a
  // double but too large for a float. Two binary float points need 2 * 3 * 4 = 24 bytes, and that
  // case supplies 20.
  const Case cases[] = {
      {"# vtk DataFil\n", "does not begin with"},
      {"# vtk DataFile Version 3.0\nt\nXML\nDATASET POLYDATA\n", "neither ASCII nor BINARY"},
      {"# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\n", "no DATASET POLYDATA"},
      {head + "FIELD FieldData 1\n", "expected POINTS n type"},
      {head + "POINTS 2 int\n1 2 3 4 5 6\n", "neither float nor double"},
      {head + "POINTS -1 float\n", "is not a number"},
      {head + "POINTS 99999999999 float\n1 2 3\n", "do not fit"},
      {head + "POINTS 2 float\n1 2 3 4 5 x\n", "coordinate 5 is not a number"},
      {head + "POINTS 1 float\n1 nan 3\n", "coordinate 1 is not a finite float"},
      {head + "POINTS 1 double\n1 2 1e300\n", "coordinate 2 is not a finite float"},
      {binaryHead + "POINTS 2 float\n" + std::string(20, '\0'), "do not fit"},
      {head, "ends before the POINTS section"},
  };
  for (const Case& c : cases) EXPECT_NE(pointsError(c.bytes).find(c.expected), std::string::npos) << pointsError(c.bytes);
  // Sections after the points are not read.
  EXPECT_EQ(kqvut::readPolyDataPoints(head + "POINTS 1 float\n1 2 3\nVERTICES garbage", "t").size(), 3u);
}

TEST(ModelFileTest, PlainAndEncipheredFilesGiveTheSamePoints) {
  std::string why;
  const std::filesystem::path folder = warpFixtures(why);
  // An empty path means that the fixtures could not be made. The test is then skipped with the
  // reason and does not fail.
  if (folder.empty()) GTEST_SKIP() << why;
  const std::string key = kqcmd::scriptKey();
  for (const char* name : {"model.vtk", "landmarks.vtk"}) {
    const std::string plain = (folder / name).string(), enciphered = plain + ".enc";
    EXPECT_TRUE(kqvut::ModelFile::isAscii(plain));
    EXPECT_FALSE(kqvut::ModelFile::isAscii(enciphered));
    // The plain text is not a multiple of 8 long: the last block is part-filled.
    const std::string text = readFile(plain);
    // A length that is a multiple of 8 would leave the part-filled last block untested, so the
    // test stops here if the fixture ever gets one. The deciphered text must then have the exact
    // length, with no filler left at its end.
    ASSERT_NE(text.size() % 8, 0u) << name;
    EXPECT_EQ(kqvut::ModelFile::decrypt(enciphered, key), text) << name;
    // The key is passed for the plain file too, so readPoints has to work out for itself whether
    // to decipher.
    EXPECT_EQ(kqvut::ModelFile::readPoints(enciphered, key), kqvut::ModelFile::readPoints(plain, key)) << name;
  }
  // A binary body enciphered reads the same too.
  auto data = polyData(true, 100);
  const std::filesystem::path binary = folder / "binary.vtk", binaryEnc = folder / "binary.vtk.enc";
  // Binary cell numbers contain zero bytes, so this body would be cut short if its length were
  // taken from a terminating zero.
  writeFile(binary, writtenByVtk(data, true));
  std::string output;
  int status = 0;
  ASSERT_TRUE(runWarpScript({"encipher", binary.string(), binaryEnc.string()}, output, status));
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(kqvut::ModelFile::readPoints(binaryEnc.string(), key), kqvut::ModelFile::readPoints(binary.string(), key));

  // Failures: missing file, cipher length, wrong key.
  const std::string missing = (folder / "missing.vtk").string();
  // A plain try block is used because the exception type matters here: anything other than an
  // IOException escapes and fails the test.
  try {
    kqvut::ModelFile::readPoints(missing, key);
    ADD_FAILURE() << "nothing thrown";
  } catch (const kqxcp::IOException& e) {
    // The fixed opening is 19 characters long, and the extra 1 takes in the line break after the
    // name. What follows is left out of the comparison.
    EXPECT_EQ(std::string(e.getMessage()).substr(0, 19 + missing.size() + 1), "cannot open file : " + missing + "\n");
  }
  const std::filesystem::path odd = folder / "odd.enc";
  // 13 bytes are one whole block of 8 and 5 bytes over.
  writeFile(odd, readFile(folder / "model.vtk.enc").substr(0, 13));
  EXPECT_NE(errorText([&] { kqvut::ModelFile::readPoints(odd.string(), key); }).find("NOT a multiple of 8"),
            std::string::npos);
  // Files are bounded before being read whole (a sparse file: nothing is written).
  const std::filesystem::path large = folder / "large.vtk";
  writeFile(large, "# vtk DataFile Version 3.0\n");
  // One byte above the limit is the smallest size that has to be refused.
  std::filesystem::resize_file(large, kqvut::ModelFile::maxBytesC + 1);
  EXPECT_NE(errorText([&] { kqvut::ModelFile::readPoints(large.string(), key); }).find("more than the 67108864 allowed"),
            std::string::npos);
  std::filesystem::remove(large);
  // A wrong key yields unreadable text, and it is the check of the VTK opening words that reports
  // it.
  EXPECT_NE(errorText([&] { kqvut::ModelFile::readPoints((folder / "model.vtk.enc").string(), "another key"); })
                .find("does not begin with"),
            std::string::npos);
}

// The neighbourhood file of an n-point model: row i lists the others in order.
std::string neighborBytes(std::int32_t formatA, std::int32_t rowLengthA, std::int32_t rowsA, std::uint32_t nA) {
  std::string bytes;
  auto put32 = [&](std::int32_t vA) {
    // The number is written low byte first whatever the machine's own order, and it is made
    // unsigned before the shift so that negative values are split up cleanly.
    for (int k = 0; k < 4; ++k) bytes += char((std::uint32_t(vA) >> (8 * k)) & 0xFF);
  };
  // The header takes 12 bytes: format, entries per row and number of rows. These come from
  // separate arguments, so a header can contradict the table that nA writes after it.
  put32(formatA);
  put32(rowLengthA);
  put32(rowsA);
  for (std::uint32_t i = 0; i < nA; ++i)
    for (std::uint32_t j = 0; j < nA; ++j)
      if (j != i) {
        // An entry is two bytes, low byte first. Five points give 12 + 5 * 4 * 2 = 52 bytes, and
        // nA of 0 gives the header alone.
        bytes += char(j & 0xFF);
        bytes += char(j >> 8);
      }
  return bytes;
}

TEST(NeighborTableTest, FormatAndSizeChecks) {
  const std::filesystem::path file = outputFolder() / "neighbors-test.bin";
  const std::string good = neighborBytes(2, 4, 5, 5);
  std::string highIndex = good;
  // Rows have 4 entries, so entry 7 is the last one of row 1, which held 4. Only its low byte
  // changes, as the high byte is 0 already.
  highIndex[12 + 2 * 7] = 5;  // row 1 names point 5 of 5
  // The sizes agree with 65537 points, but a two-byte index ends at 65535. No table follows the
  // header, so the expected format message shows that the count is refused before any row is read.
  std::string huge = neighborBytes(2, 65536, 65537, 0);
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t n;
    std::string expected;
  };
  // The messages separate two kinds of failure: contents that do not suit the model are a wrong
  // format, while a file that ends too early is a reading error.
  const Case cases[] = {
      {"accepted", good, 5, ""},
      {"format 1", neighborBytes(1, 4, 5, 5), 5, "neighborhood data file has wrong format"},
      {"swapped sizes", neighborBytes(2, 5, 4, 5), 5, "neighborhood data file has wrong format"},
      {"other model", good, 6, "neighborhood data file has wrong format"},
      {"truncated table", good.substr(0, good.size() - 1), 5, "error reading neighborhood data file"},
      {"truncated header", good.substr(0, 10), 5, "error reading neighborhood data file"},
      {"index not below N", highIndex, 5, "neighborhood data file has wrong format"},
      {"more than 65536 points", huge, 65537, "neighborhood data file has wrong format"},
  };
  for (const Case& c : cases) {
    writeFile(file, c.bytes);
    const std::string text = errorText([&] { kqvut::NeighborTable(file.string(), c.n); });
    if (c.expected.empty())
      EXPECT_EQ(text, "(nothing thrown)") << c.what;
    else
      EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.what << ": " << text;
  }
  // The loop left its last refused case in the file, so the good table has to be written again.
  writeFile(file, good);
  const kqvut::NeighborTable table(file.string(), 5);
  EXPECT_EQ(table.rowLength(), 4u);
  // Row 2 leaves out its own point and holds 0, 1, 3, 4, so entry 2 is 3.
  EXPECT_EQ(table.row(2)[2], 3u);
  EXPECT_EQ(errorText([&] { kqvut::NeighborTable((outputFolder() / "none.bin").string(), 5); })
                .substr(0, 32),
            "neighborhood data file not found");
}

// Bounded mutation: every outcome is points or a core exception.
TEST(ModelFileFuzzTest, MutatedFilesAreReadOrRefused) {
  std::mt19937 random(11);
  // The bytes are taken by value, so the seed stays intact for the next round. Cutting can leave
  // nothing, and the loop then stops before it would take a remainder by 0.
  auto mutate = [&](std::string bytesA) {
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytesA.empty(); ++e) {
      const std::size_t at = random() % bytesA.size();
      switch (random() % 3) {
        case 0: bytesA[at] = char(random()); break;
        case 1: bytesA.resize(at); break;
        default: bytesA.insert(at, 1 + random() % 9, char(random()));
      }
    }
    return bytesA;
  };
  // One seed is text with floats and the other binary with doubles, so the edits reach both ways
  // of reading.
  const std::string seeds[] = {writtenByVtk(polyData(false, 40), false), writtenByVtk(polyData(true, 40), true)};
  int read = 0, refused = 0;
  for (const std::string& seed : seeds)
    for (int i = 0; i < 300; ++i) {
      try {
        kqvut::readPolyDataPoints(mutate(seed), "fuzz");
        // Many edits do no harm, such as those behind the points section, so both outcomes have to
        // occur often for the test to mean anything.
        ++read;
      } catch (const kqxcp::Exception&) {
        ++refused;
      }
    }
  EXPECT_GT(read, 20);
  EXPECT_GT(refused, 20);

  const std::filesystem::path file = outputFolder() / "fuzz.bin";
  std::string why;
  const std::filesystem::path folder = warpFixtures(why);
  // Without the fixtures only the cipher rounds are left out, and the table rounds below still
  // run.
  if (!folder.empty()) {
    const std::string enciphered = readFile(folder / "landmarks.vtk.enc");
    for (int i = 0; i < 100; ++i) {
      writeFile(file, mutate(enciphered));
      try {
        // The outcome is not counted: the call may return or throw the core exception, and
        // anything else fails the test.
        kqvut::ModelFile::readPoints(file.string(), kqcmd::scriptKey());
      } catch (const kqxcp::Exception&) {
      }
    }
  }
  const std::string table = neighborBytes(2, 9, 10, 10);
  int accepted = 0;
  for (int i = 0; i < 300; ++i) {
    writeFile(file, mutate(table));
    try {
      kqvut::NeighborTable(file.string(), 10);
      ++accepted;
    } catch (const kqxcp::Exception&) {
    }
  }
  // An edit may leave a valid table, for example by changing one index to another below 10, so
  // accepted files are expected. The bound only demands that at least one is refused.
  EXPECT_LT(accepted, 300);
}

// A failing call names the function it fails in and its source file; its
// line is the failing call's.
TEST(VtkErrorOrigin, FailingCallsNameTheirFunctionSourceAndLine) {
  const platform::testsupport::TempDir folder;
  // The folder is new and nothing is written to it, so opening either name has to fail.
  const std::string missingModel = folder.path("model.vtk"), missingNeighbors = folder.path("neighbors.dat");
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"model file", [&] { std::ignore = kqvut::ModelFile::isAscii(missingModel); },
       "kqvut::ModelFile::isAscii", "VtkUtil/src/ModelFile.cpp", "ModelFile.cpp", 0, "cannotOpen(nameA)"},
      {"neighbours", [&] { kqvut::NeighborTable(missingNeighbors, 4); },
       "kqvut::NeighborTable::NeighborTable", "VtkUtil/src/NeighborTable.cpp", "NeighborTable.cpp", 0,
       "neighborhood data file not found"},
      {"matrix size",
       [] {
         kqvut::Functions functions;
         vtkSmartPointer<vtkMatrix4x4> m = vtkSmartPointer<vtkMatrix4x4>::New();
         functions.convertHomMatrix(wtmtx::Matrix(3, 3), m);
       },
       "kqvut::Functions::convertHomMatrix", "VtkUtil/src/Functions.cpp", "Functions.cpp", 0, "notFourByFourC"},
  };
  // The helper returns the mismatches as strings, so comparing with an empty list prints each of
  // them on failure. It is given the source folder, so the test needs the source tree at the path
  // set when it was built.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/VtkUtil/src"),
            std::vector<std::string>{});
}

}  // namespace
