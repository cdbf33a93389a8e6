// The VRML reader on generated meshes: LF and CR LF files, block ends,
// refusals and a bounded fuzz.
#include "EGM/ReadVRML.h"

#include "GraphTestSupport.h"
#include "Matrix/Matrix"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using kqegm::ReadVRML;
using graphtest::errorText;
namespace fs = std::filesystem;

// A mesh of nA rows per block in the layout the reader expects; the last
// row of each block carries the closing bracket or stands before it.
std::string mesh(int nA, const std::string& endA = "\n", bool secondPoints = true) {
  std::ostringstream text;
  auto block = [&](const std::string& headerA, int columnsA, bool indicesA, bool bracketOwnLineA) {
    text << "    " << headerA << endA;
    for (int i = 0; i < nA; ++i) {
      text << "      ";
      for (int c = 0; c < columnsA; ++c) text << (c ? " " : "") << (indicesA ? i + c : 0.5 * i + c);
      if (indicesA) text << " -1";
      const bool last = i + 1 == nA;
      text << (last ? (bracketOwnLineA ? "" : " ]") : ",") << endA;
    }
    if (bracketOwnLineA) text << "    ]" << endA;
  };
  text << "#VRML V2.0 utf8" << endA << endA << "Shape {" << endA << "  geometry IndexedFaceSet {" << endA;
  text << "    coord Coordinate {" << endA;
  block("point [", 3, false, true);
  text << "    }" << endA;
  block("coordIndex [", 3, true, false);
  if (secondPoints) block("texCoord TextureCoordinate { point [", 2, false, false);
  block("texCoordIndex [", 3, true, true);
  text << "  }" << endA << "}" << endA;
  return text.str();
}

struct Mesh {
  wtmtx::Matrix points{1, 1}, coordIndex{1, 1}, texCoords{1, 1}, texCoordIndex{1, 1};
};

std::string readInto(const fs::path& fileA, Mesh& meshA) {
  return errorText([&] {
    ReadVRML().readFile(fileA.string(), meshA.points, meshA.coordIndex, meshA.texCoords, meshA.texCoordIndex);
  });
}

TEST(ReadVRMLTest, LfAndCrLfFilesGiveTheSameMatrices) {
  const fs::path folder = graphtest::scratchFolder("vrml_lines");
  Mesh lf, crlf;
  { std::ofstream(folder / "lf.wrl", std::ios::binary) << mesh(1200); }
  { std::ofstream(folder / "crlf.wrl", std::ios::binary) << mesh(1200, "\r\n"); }
  EXPECT_EQ(readInto(folder / "lf.wrl", lf), "(nothing thrown)");
  EXPECT_EQ(readInto(folder / "crlf.wrl", crlf), "(nothing thrown)");
  for (auto [a, b, columns] : {std::tuple{&lf.points, &crlf.points, 3u}, std::tuple{&lf.coordIndex, &crlf.coordIndex, 3u},
                               std::tuple{&lf.texCoords, &crlf.texCoords, 2u},
                               std::tuple{&lf.texCoordIndex, &crlf.texCoordIndex, 3u}}) {
    ASSERT_EQ(a->height(), 1200u);
    ASSERT_EQ(a->width(), columns);
    EXPECT_TRUE(std::equal(a->dataPtr(), a->dataPtr() + 1200 * columns, b->dataPtr()));
  }
  // Rows as written: a last row without comma or bracket keeps its last digit,
  // the bracket row its values, "-1" is dropped.
  EXPECT_EQ(lf.points.value(2, 1199), 0.5f * 1199 + 2);
  EXPECT_EQ(lf.coordIndex.value(0, 1199), 1199.0f);
  EXPECT_EQ(lf.coordIndex.value(2, 1199), 1201.0f);
  EXPECT_EQ(lf.texCoords.value(1, 3), 2.5f);
  fs::remove_all(folder);
}

TEST(ReadVRMLTest, BlocksAndRefusals) {
  const fs::path folder = graphtest::scratchFolder("vrml_blocks");
  // readDataMatrix alone: a bracket row ends the block; two spaces give an empty piece, read as 0.
  {
    std::istringstream in("1.5 2.5 3.5,\n4  6,\n1.5 2.5 3.5 ]\nnext line\n");
    wtmtx::Matrix m(1, 1);
    ReadVRML().readDataMatrix(in, m, 3);
    ASSERT_EQ(m.height(), 3u);
    EXPECT_EQ(m.value(1, 1), 0.0f);
    EXPECT_EQ(m.value(2, 1), 6.0f);
    EXPECT_EQ(m.value(2, 2), 3.5f);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "next line");
  }
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  std::string tooMany = "point [\n";
  for (int i = 0; i < 200001; ++i) tooMany += "1 2 3,\n";
  const std::vector<Case> cases = {
      {"no second point block", mesh(1000, "\n", false), "Parsing of WRML file failed."},
      {"too few rows", mesh(999), "Parsing of WRML file failed."},
      {"short row", "point [\n1 2 3,\n1 2,\n", "Cannot parse WRML file : row 2 holds 2 of 3 values"},
      {"empty row", "point [\n1 2 3,\n\n4 5 6 ]\n", "Cannot parse WRML file : row 2 holds 0 of 3 values"},
      {"unterminated", "point [\n1 2 3,\n", "Cannot parse WRML file : the block ends without its closing row"},
      {"over 200000 rows", tooMany, "Cannot parse WRML file : more than 200000 rows in a block"},
  };
  for (const Case& c : cases) {
    { std::ofstream(folder / "m.wrl", std::ios::binary) << c.text; }
    Mesh m;
    EXPECT_EQ(readInto(folder / "m.wrl", m), c.error) << c.name;
  }
  Mesh none;
  EXPECT_EQ(readInto(folder / "none.wrl", none), "Cannot open WRL file : " + (folder / "none.wrl").string());

  // Mutated meshes: each read throws kqxcp::Exception or gives four matrices.
  std::mt19937 random(1432);
  const std::string seed = mesh(1000);
  const int rounds = facetest::fuzzCases(100);
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = seed;
    for (int edit = 0; edit < 8; ++edit) graphtest::mutate(bytes, random);
    { std::ofstream(folder / "f.wrl", std::ios::binary) << bytes; }
    Mesh m;
    const std::string text = readInto(folder / "f.wrl", m);
    EXPECT_FALSE(text.empty()) << round;
  }
  fs::remove_all(folder);
}

}  // namespace
