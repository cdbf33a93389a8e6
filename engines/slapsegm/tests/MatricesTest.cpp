// Matrix subscripts and their log, text blocks, reading, subspace dumps,
// image copies and integer points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SlapTestSupport.h"
#include "imaging-toolkit/Coord.h"
#include "slapsegm/Matrices.h"
#include "slapsegm/ComponentTable.h"
#include "slapsegm/Subspaces.h"

namespace {

using Nuvx::MatrixT;
using Nuvx::MatrixTCM;

// Runs the test in a fresh current directory (the log goes there).
class InTempDir : public testing::Test {
protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / ("slapsegm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  static std::string slurp(const std::string& nameA) {
    std::ifstream in(nameA, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The time stamps ("time_stamp= " six numbers joined by dots, a space)
  // replaced by a fixed text; a malformed stamp is left as it is.
  static std::string unstamped(const std::string& textA) {
    static const std::string key = "time_stamp= ";
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = textA.find(key, at)) != std::string::npos;) {
      std::size_t end = found + key.size();
      int numbers = 0;
      while (end < textA.size() && std::isdigit(static_cast<unsigned char>(textA[end]))) {
        while (end < textA.size() && std::isdigit(static_cast<unsigned char>(textA[end]))) ++end;
        ++numbers;
        if (end < textA.size() && textA[end] == '.' && numbers < 6) ++end;
      }
      const bool stamp = numbers == 6 && end < textA.size() && textA[end] == ' ';
      out += textA.substr(at, found - at) + (stamp ? "<stamp>" : key);
      at = stamp ? end + 1 : found + key.size();
    }
    return out + textA.substr(at);
  }
  std::filesystem::path previous, dir;
};

using SlapMatrices = InTempDir;

TEST_F(SlapMatrices, BadSubscriptsAreLogged) {
  MatrixTCM<float> m;
  ASSERT_TRUE(m.reshape(2, 3));
  m(2, 3) = 7.0f;
  EXPECT_EQ(m.getAt(1, 2), 7.0f);
  const MatrixTCM<float>& cm = m;
  struct Case {
    int i, j;
    bool valid;
  };
  for (const Case& c : {Case{0, 1, false}, Case{2, 3, true}, Case{3, 1, false}}) {
    std::filesystem::remove("Log.mat.txt");
    EXPECT_EQ(m.isValid1(c.i, c.j), c.valid);
    const float v = cm(c.i, c.j);
    if (c.valid) {
      EXPECT_EQ(v, 7.0f);
      EXPECT_FALSE(std::filesystem::exists("Log.mat.txt"));
    } else {
      EXPECT_TRUE(v == 0.0f || v == 5.0f);
      m(c.i, c.j) = 5.0f;  // lands on the dummy element, which later bad reads answer
      const std::string expected = "<stamp>MatrixTCM<float>::operator() : invalid subscript(" + std::to_string(c.i) + "," +
                                   std::to_string(c.j) + ")\n<stamp>nonconst MatrixTCM<float>::operator() : invalid subscript(" +
                                   std::to_string(c.i) + "," + std::to_string(c.j) + ")\n";
      EXPECT_EQ(unstamped(slurp("Log.mat.txt")), expected);
    }
  }
  std::filesystem::remove("Log.mat.txt");
  EXPECT_EQ(cm[6], 5.0f);
  EXPECT_EQ(cm(7), 5.0f);
  EXPECT_EQ(cm(6), 7.0f);  // linear subscripts run down the lines
  MatrixT<float> plain;
  ASSERT_TRUE(plain.allocate(2, 2));
  const MatrixT<float>& cp = plain;
  EXPECT_EQ(cp(3, 1), 0.0f);
  EXPECT_EQ(unstamped(slurp("Log.mat.txt")),
            "<stamp>const MatrixT<float>::operator[] : invalid subscript [6]\n"
            "<stamp>const MatrixT<float>::operator() : invalid subscript(7)\n"
            "<stamp>MatrixT<float>::operator() : invalid subscript(3,1)\n");
  // The stamp is the local time as year.month.day.hour.minute.second.
  int year = 0, month = 0;
  ASSERT_EQ(std::sscanf(slurp("Log.mat.txt").c_str(), "time_stamp= %d.%d.", &year, &month), 2);
  EXPECT_GE(year, 2000);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

TEST_F(SlapMatrices, WriteLimitsAndReadBack) {
  MatrixTCM<float> m;
  ASSERT_TRUE(m.reshape(2, 3));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) m.setAt(i, j, float(10 * i + j));
  for (const int limit : {2, 0, 3}) {
    std::filesystem::remove("m.txt");
    m.write(limit, "m.txt");
    const std::string expected = limit == 2 ? "Row= 2, Col= 2\nMatrix= \n0.000000 \t1.000000 \t\n10.000000 \t11.000000 \t\n\n"
                                            : "Row= 2, Col= 3\nMatrix= \n0.000000 \t1.000000 \t2.000000 \t\n"
                                              "10.000000 \t11.000000 \t12.000000 \t\n\n";
    EXPECT_EQ(slurp("m.txt"), expected) << limit;
  }
  // Reading a block of another shape reshapes the matrix.
  MatrixTCM<float> r;
  ASSERT_TRUE(r.reshape(1, 1));
  std::FILE* f = std::fopen("m.txt", "r");
  ASSERT_TRUE(r.read(f));
  std::fclose(f);
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(r.cols, 3);
  EXPECT_EQ(r(2, 3), 12.0f);
  // Outside input: shapes not positive or beyond 2^24 elements, and broken text, are refused.
  for (const char* text : {"Row= 0, Col= 3\nMatrix= \n", "Row= -2, Col= 3\nMatrix= \n",
                           "Row= 5000, Col= 5000\nMatrix= \n", "Row= 2, Col= 2\nMatrix= \n1 2 3\n", "Col= 1\n", ""}) {
    std::ofstream("bad.txt", std::ios::trunc) << text;
    std::FILE* b = std::fopen("bad.txt", "r");
    MatrixTCM<float> target;
    ASSERT_TRUE(target.reshape(1, 1));
    EXPECT_FALSE(target.read(b)) << text;
    std::fclose(b);
    EXPECT_LE(target.rows * target.cols, 4);
  }
  // The dump.
  m.PrintMat("p.txt");
  EXPECT_EQ(unstamped(slurp("p.txt")),
            "<stamp>\nMatrixT<float>::PrintMat: Row=2, Col=3\n0.000000 \t1.000000 \t2.000000 \t\n"
            "10.000000 \t11.000000 \t12.000000 \t\n\n");
}

TEST_F(SlapMatrices, FreshSubspaceDump) {
  Nuvx::TFpL1PatManifold<0, 20, 4, 5, float> manifold;
  std::ofstream("s.txt") << "old contents";
  manifold.subspace.write("s.txt", 3);
  EXPECT_EQ(unstamped(slurp("s.txt")),
            "<stamp>\nNDim= 0\nNSmp= 0\n#Mean Vector\nRow= 0, Col= 0\nMatrix= \n\n"
            "#Eigen Matrix\nRow= 0, Col= 0\nMatrix= \n\n#Eigen Value\nRow= 0, Col= 0\nMatrix= \n\n");
  // At most nVectors columns of the eigen matrix.
  Nuvx::TFpL1PatSubspace<1, 10, 4, float> subspace;
  ASSERT_TRUE(subspace.eigenMatrix.reshape(2, 20));
  subspace.write("e.txt", 3);
  const std::string text = slurp("e.txt");
  EXPECT_NE(text.find("#Eigen Matrix\nRow= 2, Col= 3\nMatrix= \n0.000000 \t0.000000 \t0.000000 \t\n"), std::string::npos);
  // Unwritable file: nothing written, no failure.
  EXPECT_NE(subspace.write("missing/dir/x.txt", 3), 0);
  EXPECT_FALSE(subspace.read("missing/dir/x.txt"));
}

TEST(SlapMatrixStorage, AllocateAndPoints) {
  MatrixTCM<float> m;
  ASSERT_TRUE(m.allocate(3, 4));
  EXPECT_EQ(m.size(), 12);
  EXPECT_EQ(m.lines0Offset(0), 0);
  EXPECT_EQ(m.lines0Offset(1), 4);
  EXPECT_EQ(m.lines0Offset(2), 8);
  EXPECT_FALSE(m.allocate(1 << 20, 1 << 20));
  EXPECT_EQ(m.size(), 0);
  const Nuvx::Coord3D<int> p(1, -2, 3), q(2, 2, 2);
  EXPECT_FLOAT_EQ(p.norm(), std::sqrt(14.0f));
  EXPECT_EQ(p.dot(q), 4.0);
  const auto printed = toolkit_testing::capture([&] { p.print(); });
  EXPECT_EQ(printed.err, "(x,y,z)=(1, -2, 3)\n");
}

}  // namespace

namespace {

TEST(SlapMatrixStorage, LabelImageCopy) {
  Nuvx::ImageT<Nuvx::ushort> labels(5, 4);
  for (int i = 0; i < labels.count(); ++i) labels.data()[i] = Nuvx::ushort(i * 1000);
  labels.setRoi(1, 1, 3, 2);
  const Nuvx::ImageT<Nuvx::ushort> copy(labels);
  ASSERT_NE(copy.data(), labels.data());
  EXPECT_TRUE(std::equal(labels.data(), labels.data() + labels.count(), copy.data()));
  EXPECT_EQ(copy.width(), 5);
  EXPECT_EQ(copy.roiX0(), 1);
  EXPECT_EQ(copy.roiY1(), 2);
  EXPECT_EQ(copy.roiIsWhole(), labels.roiIsWhole());
  const Nuvx::ImageT<Nuvx::ushort> empty, emptyCopy(empty);
  EXPECT_EQ(emptyCopy.data(), nullptr);
  EXPECT_EQ(emptyCopy.width(), 0);
  EXPECT_EQ(emptyCopy.height(), 0);
}

TEST(SlapMatrixStorage, ComponentVectorGrowth) {
  Nuvx::Slap::CCTable table;
  table.reset(3);
  table[2].area = 9.0f;
  table.reserve(2);  // not above the capacity: nothing changes
  EXPECT_EQ(table.count(), 3);
  table.reserve(40);
  EXPECT_GE(table.components.capacity(), 40);
  EXPECT_EQ(table.count(), 3);
  EXPECT_EQ(table[2].area, 9.0f);
  EXPECT_EQ(table[2].label, 2);
  table.reset(5);  // label and sums restart
  EXPECT_EQ(table[2].area, 0.0f);
  EXPECT_EQ(table[4].label, 4);
  EXPECT_EQ(*table.kept.at(4), 1);
  EXPECT_EQ(*table.marks.at(4), 0);
}

}  // namespace
