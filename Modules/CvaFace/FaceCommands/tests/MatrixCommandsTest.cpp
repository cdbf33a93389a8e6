// The matrix commands: creation from values and files, arithmetic against
// numpy and element copies.
#include "FaceCommands/MatrixCommands.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "CvaImage/ByteImage.h"
#include "Matrix/Matrix"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

using cmdtest::Attributes;
using kqcmd::AssignToMatrix;
using kqcmd::CopyMatrix;
using kqcmd::CreateMatrix;
using kqcmd::CreateMatrixFromFile;

// Flattens row by row: value() takes the column first, so element (x, y) lands at y * width + x.
// This is the order of the values attribute and of numpy's flatten(), so results can be compared
// directly with both.
std::vector<float> elements(const wtmtx::Matrix& matrixA) {
  std::vector<float> values;
  for (unsigned y = 0; y < matrixA.height(); ++y)
    for (unsigned x = 0; x < matrixA.width(); ++x) values.push_back(matrixA.value(x, y));
  return values;
}

// An empty expected text means that init accepts the attributes. Otherwise the full report is
// compared, so wording and order of the messages both count.
TEST(CreateMatrix, InitTexts) {
  const std::string head = "CreateMatrix::init(...)\n\terror message    :\n";
  // Five values for 3 * 2 = 6 elements are refused. Unknown parameters are reported before missing
  // and invalid ones, and a single init reports all of them. 100000 * 100000 is 10,000,000,000
  // elements, which would wrap to 1,410,065,408 in 32-bit arithmetic, so the product needs its own
  // check although both factors are valid.
  const struct {
    cmdtest::Pairs attributes;
    std::string errors;
  } cases[] = {
      {{{"matrixId", "m"}, {"dimX", "3"}, {"dimY", "2"}, {"values", "1,2,3,4,5,6"}}, ""},
      {{{"matrixId", "m"}, {"dimX", "3"}, {"dimY", "2"}, {"values", "1,2,3,4,5"}},
       head + "\t number of values are not equal to (dimX * dimYM ) \n"},
      {{{"dimX", "0"}, {"dimY", "-2"}, {"rows", "2"}},
       head + "\tunknown parameter: rows\n\tParameter 'matrixId' not specified.\n\tParameter 'dimX' is invalid.\n"
              "\tParameter 'dimY' is invalid.\n"},
      {{{"matrixId", "m"}, {"dimX", "100000"}, {"dimY", "100000"}},
       head + "\tParameter 'dimX' * 'dimY' is too large.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdtest::initErrors<CreateMatrix>(c.attributes), c.errors);
}

TEST(CreateMatrix, ValuesRowByRowOrZeros) {
  kqcmd::CommandData data;
  CreateMatrix filled(&data);
  // The blank before 2 is tolerated, and x still counts as a value but reads as 0. The count
  // therefore stays at the required six and init accepts the list.
  Attributes values{{"matrixId", "m"}, {"dimX", "3"}, {"dimY", "2"}, {"values", "1, 2,3,4,x,6"}};
  filled.init(values.get());
  EXPECT_EQ(filled.execute(), 1.0f);
  const wtmtx::Matrix& m = *data.getMatrixById("m");
  EXPECT_EQ(m.width(), 3u);
  EXPECT_EQ(m.height(), 2u);
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 3, 4, 0, 6}));

  // Without a values attribute the matrix is still created, with every element 0.
  CreateMatrix zeros(&data);
  Attributes none{{"matrixId", "z"}, {"dimX", "2"}, {"dimY", "2"}};
  zeros.init(none.get());
  zeros.execute();
  EXPECT_EQ(elements(*data.getMatrixById("z")), (std::vector<float>(4, 0.0f)));

  // init only records the invalid dimX in the command data. The refusal becomes an exception when
  // execute finds nothing to register.
  CreateMatrix unbuilt(&data);
  Attributes bad{{"matrixId", "u"}, {"dimX", "0"}, {"dimY", "2"}};
  unbuilt.init(bad.get());
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { unbuilt.execute(); }), "Matix not initialized"));
}

// A second run keeps the registered matrix and its changes; after the matrix
// was destroyed it registers a new one with the values of init.
TEST(CreateMatrix, RunAgainAfterChangeAndAfterDestroy) {
  kqcmd::CommandData data;
  CreateMatrix create(&data);
  Attributes values{{"matrixId", "m"}, {"dimX", "2"}, {"dimY", "1"}, {"values", "7,8"}};
  create.init(values.get());
  create.execute();
  // This pointer is the registered object itself, not a copy, so it serves both to change the
  // matrix and to prove later that the same object is still registered.
  wtmtx::Matrix* first = data.getMatrixById("m");
  first->setValue(0, 0, 70.0f);
  create.execute();
  EXPECT_EQ(data.getMatrixById("m"), first);
  EXPECT_EQ(elements(*first), (std::vector<float>{70, 8}));
  // From here on first must not be used, since the matrix it pointed to is gone. The next execute
  // has to build the matrix from the values kept since init, so the 70 written above is lost and 7
  // returns.
  data.destroyMatrix("m");
  create.execute();
  EXPECT_EQ(elements(*data.getMatrixById("m")), (std::vector<float>{7, 8}));
  // The recreated matrix follows the same rule as the first one: another run leaves the 80 alone
  // instead of restoring 8.
  data.getMatrixById("m")->setValue(1, 0, 80.0f);
  create.execute();
  EXPECT_EQ(elements(*data.getMatrixById("m")), (std::vector<float>{7, 80}));
}

TEST(CreateMatrixFromFile, ReadsTheFileNamedAfterAnImage) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("matrix-files-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // All four numbers are exact in binary floating point, so the values read back can be compared
  // for equality.
  const float stored[] = {1.5f, -2.0f, 3.25f, 4.0f};
  wtmtx::Matrix(2, 2, stored).write((dir / "face01.mtx").string());
  kqcmd::CommandData data;
  // The image supplies the name: from D:/in/face01.jpg the command keeps face01, drops directory
  // and extension, and looks for face01.mtx in completePath.
  data.addImage("img", new wtimg::ByteImage(2, 2, 0, 0, nullptr, wtimg::unitNone, 0, 0), "D:/in/face01.jpg", "", 0,
                0);
  CreateMatrixFromFile read(&data);
  Attributes attributes{{"matrixId", "m"}, {"byImageId", "img"}, {"completePath", dir.string()}};
  read.init(attributes.get());
  EXPECT_EQ(data.getErrorString(), "");
  EXPECT_EQ(read.execute(), 1.0f);
  EXPECT_EQ(elements(*data.getMatrixById("m")), (std::vector<float>{1.5f, -2.0f, 3.25f, 4.0f}));
  // The second execute throws although m is already registered, so the file is opened on every run
  // and an existing matrix does not hide its absence.
  std::filesystem::remove(dir / "face01.mtx");
  EXPECT_THROW(read.execute(), kqxcp::Exception);
  std::filesystem::remove_all(dir);

  // A filename is accepted in place of byImageId, which leaves only the unknown parameter and the
  // missing matrixId to report.
  EXPECT_EQ(cmdtest::initErrors<CreateMatrixFromFile>({{"filename", "a"}, {"completePath", "/tmp"}, {"kind", "x"}}),
            "CreateMatrixFromFile::init(...)\n\terror message    :\n\tunknown parameter: kind\n"
            "\tParameter 'matrixId' not specified.\n");
}

TEST(AssignToMatrix, InitTexts) {
  const std::string head = "AssignToMatrix::init(...)\n\terror message    :\n";
  // A scalar without a matrix operand is refused here for add but accepted for substract, where
  // only execute refuses it. The operator value needs scalarOperand, rowIndex and colIndex, and
  // each missing one gets its own line. A missing operator and an unknown one have different
  // texts.
  const struct {
    cmdtest::Pairs attributes;
    std::string errors;
  } cases[] = {
      {{{"dstMatrixId", "d"}, {"operator", "multiply"}, {"matrixOperand1Id", "a"}, {"matrixOperand2Id", "b"}}, ""},
      {{{"dstMatrixId", "d"}, {"operator", "add"}, {"scalarOperand", "2"}},
       head + "\tuse either tags scalarOperand1 and matrixOperand2Id or matrixOperand1Id and matrixOperand2Id for "
              "operator.\nadd"},
      {{{"dstMatrixId", "d"}, {"operator", "substract"}, {"scalarOperand", "2"}}, ""},
      {{{"dstMatrixId", "d"}, {"operator", "value"}, {"rowIndex", "1"}},
       head + "\tscalarOperand must be defined for operator value.\n\tcolIndex must be defined for operator value.\n"},
      {{{"operator", "divide"}, {"kind", "x"}},
       head + "\tunknown parameter: kind\n\tdstMatrixId unspecified.\n\tinvalid operator specified.\n"},
      {{{"dstMatrixId", "d"}}, head + "\toperator unspecified.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdtest::initErrors<AssignToMatrix>(c.attributes), c.errors);
}

// Products, sums and differences against numpy float32.
TEST(AssignToMatrix, ArithmeticEqualsNumpy) {
  if (facetest::commandOutput("/usr/bin/python3 -c 'import numpy; print(1)'") != "1\n")
    GTEST_SKIP() << "/usr/bin/python3 with numpy not available";
  // The fixed seed repeats the same operands on every run, so a failure can be reproduced.
  std::mt19937 random(124);
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  // Returns a bare pointer; each caller wraps it in Owned at once.
  const auto randomMatrix = [&](unsigned colsA, unsigned rowsA) {
    auto matrix = new wtmtx::Matrix(colsA, rowsA);
    for (unsigned y = 0; y < rowsA; ++y)
      for (unsigned x = 0; x < colsA; ++x) matrix->setValue(x, y, value(random));
    return matrix;
  };
  kqcmd::CommandData data;
  // Width comes first: a is 4 wide and 3 high, b is 2 wide and 4 high, so a times b is defined and
  // gives 2 columns and 3 rows. c has the shape of a for the sums, and d starts empty because each
  // result must bring its own size.
  data.addMatrix("a", kqcmd::Owned<wtmtx::Matrix>(randomMatrix(4, 3)));
  data.addMatrix("b", kqcmd::Owned<wtmtx::Matrix>(randomMatrix(2, 4)));
  data.addMatrix("c", kqcmd::Owned<wtmtx::Matrix>(randomMatrix(4, 3)));
  data.addMatrix("d", kqcmd::Owned<wtmtx::Matrix>(new wtmtx::Matrix()));
  const auto text = [&](const std::string& idA) {
    std::ostringstream out;
    // Nine significant digits are enough to write a float as text and read back the identical
    // float, so numpy starts from exactly the same operands.
    out.precision(9);
    const wtmtx::Matrix& m = *data.getMatrixById(idA);
    out << "np.array([";
    for (unsigned y = 0; y < m.height(); ++y) {
      out << "[";
      for (unsigned x = 0; x < m.width(); ++x) out << m.value(x, y) << ",";
      out << "],";
    }
    out << "], dtype=np.float32)";
    return out.str();
  };
  // With a scalar the matrix is given as operand 2, yet substract means matrix minus scalar.
  // np.float32 around the scalars keeps numpy in single precision, which the exact comparison
  // below depends on.
  const struct {
    cmdtest::Pairs attributes;
    std::string numpy;
  } cases[] = {
      {{{"operator", "multiply"}, {"matrixOperand1Id", "a"}, {"matrixOperand2Id", "b"}}, "A @ B"},
      {{{"operator", "add"}, {"matrixOperand1Id", "a"}, {"matrixOperand2Id", "c"}}, "A + C"},
      {{{"operator", "substract"}, {"matrixOperand1Id", "a"}, {"matrixOperand2Id", "c"}}, "A - C"},
      {{{"operator", "add"}, {"matrixOperand2Id", "a"}, {"scalarOperand", "2.5"}}, "A + np.float32(2.5)"},
      {{{"operator", "multiply"}, {"matrixOperand2Id", "a"}, {"scalarOperand", "-1.5"}}, "A * np.float32(-1.5)"},
      {{{"operator", "substract"}, {"matrixOperand2Id", "a"}, {"scalarOperand", "0.25"}}, "A - np.float32(0.25)"},
  };
  std::string script = "import numpy as np\nA = " + text("a") + "\nB = " + text("b") + "\nC = " + text("c") + "\n";
  std::vector<std::vector<float>> ours;
  for (const auto& c : cases) {
    // Each case gets a new command but the same d, so later results overwrite a matrix that
    // already has content and possibly another shape: 6 elements after the product, 12 after the
    // first sum.
    AssignToMatrix assign(&data);
    cmdtest::Pairs pairs = c.attributes;
    pairs.push_back({"dstMatrixId", "d"});
    Attributes attributes(pairs);
    assign.init(attributes.get());
    ASSERT_EQ(data.getErrorString(), "");
    EXPECT_EQ(assign.execute(), 1.0f);
    ours.push_back(elements(*data.getMatrixById("d")));
    // float(v) widens without loss and repr prints enough digits to restore it, so the numbers
    // survive the way through text. One line is printed per case, in the order of ours.
    script += "print(' '.join(repr(float(v)) for v in (" + c.numpy + ").flatten()))\n";
  }
  const std::string file = (std::filesystem::temp_directory_path() / ("assign-" + std::to_string(getpid()))).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before python opens it.
  std::ofstream(file) << script;
  std::istringstream expected(facetest::commandOutput("/usr/bin/python3 " + file));
  std::filesystem::remove(file);
  for (std::size_t k = 0; k < ours.size(); ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    std::istringstream numbers(line);
    std::vector<float> theirs;
    for (double v; numbers >> v;) theirs.push_back(float(v));
    // The sizes must agree before the loop indexes both vectors; this also catches a result of the
    // wrong shape.
    ASSERT_EQ(ours[k].size(), theirs.size()) << cases[k].numpy;
    // A tolerance of 0 demands equality. For a product element of 20 the allowance is 1e-5 * 21,
    // about 0.0002.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      // Products may sum in another order than numpy's; element-wise results are exact.
      EXPECT_NEAR(ours[k][i], theirs[i], cases[k].numpy == "A @ B" ? 1e-5f * (1 + std::fabs(theirs[i])) : 0.0f)
          << cases[k].numpy << " element " << i;
    }
  }
}

TEST(AssignToMatrix, ValueAndRefusals) {
  kqcmd::CommandData data;
  data.addMatrix("d", kqcmd::Owned<wtmtx::Matrix>(new wtmtx::Matrix(3, 3, 0.0f)));
  AssignToMatrix set(&data);
  // The fractional row 1.9 is cut to 1, not rounded to 2. The element set is column 2 of row 1,
  // hence value(2, 1) below.
  Attributes value{{"dstMatrixId", "d"}, {"operator", "value"}, {"scalarOperand", "9"}, {"rowIndex", "1.9"},
                   {"colIndex", "2"}};
  set.init(value.get());
  EXPECT_EQ(set.execute(), 1.0f);
  EXPECT_EQ(data.getMatrixById("d")->value(2, 1), 9.0f);

  // An operator that init refused makes execute return 0 without throwing, unlike the three
  // commands below.
  AssignToMatrix divide(&data);
  Attributes bad{{"dstMatrixId", "d"}, {"operator", "divide"}, {"scalarOperand", "2"}, {"matrixOperand2Id", "d"}};
  divide.init(bad.get());
  EXPECT_EQ(divide.execute(), 0.0f);

  // init accepts a scalar without a matrix for substract, so the missing operand shows up as an
  // exception from execute.
  AssignToMatrix scalarOnly(&data);
  Attributes onlyScalar{{"dstMatrixId", "d"}, {"operator", "substract"}, {"scalarOperand", "2"}};
  scalarOnly.init(onlyScalar.get());
  EXPECT_THROW(scalarOnly.execute(), kqxcp::Exception);

  // Row 3 is the first one outside a matrix of 3 rows. The command passes it on, and the message
  // comes from the matrix.
  AssignToMatrix outside(&data);
  Attributes far{{"dstMatrixId", "d"}, {"operator", "value"}, {"scalarOperand", "1"}, {"rowIndex", "3"},
                 {"colIndex", "0"}};
  outside.init(far.get());
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { outside.execute(); }),
                                   "Matrix::setValue(xPosA,yPosA,valueA): invalid arguments: "));
  // 1e20 does not fit an integer, so it is refused by name before it becomes an index. The text
  // therefore starts with rowIndex and not with the matrix's own message.
  AssignToMatrix huge(&data);
  Attributes hugeIndex{{"dstMatrixId", "d"}, {"operator", "value"}, {"scalarOperand", "1"}, {"rowIndex", "1e20"},
                       {"colIndex", "0"}};
  huge.init(hugeIndex.get());
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { huge.execute(); }), "rowIndex "));
}

TEST(CopyMatrix, ElementIntoAFloatValue) {
  EXPECT_EQ(cmdtest::initErrors<CopyMatrix>({{"kind", "x"}}),
            "CopyMatrix::init(...)\n\terror message    :\n\tunknown parameter: kind\n\tsrcMatrixId unspecified.\n"
            "\tdstValueId unspecified.\n\trowIndex unspecified.\n\tcolIndex unspecified.\n");
  kqcmd::CommandData data;
  // The element in row r and column c is 3 * r + c + 1, so each value identifies its position.
  const float values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  data.addMatrix("m", kqcmd::Owned<wtmtx::Matrix>(new wtmtx::Matrix(3, 3, values)));
  // Builds a new command per call and leaves the init report unchecked, so a bad index shows up as
  // whatever execute does with it.
  const auto copy = [&](const std::string& rowA, const std::string& colA) {
    CopyMatrix command(&data);
    Attributes attributes{{"srcMatrixId", "m"}, {"dstValueId", "v"}, {"rowIndex", rowA}, {"colIndex", colA}};
    command.init(attributes.get());
    return command.execute();
  };
  // This command returns 0 on success, where the other matrix commands return 1. Row 2, column 0
  // holds 3 * 2 + 0 + 1 = 7, and v comes into being with the copy.
  EXPECT_EQ(copy("2", "0"), 0.0f);
  EXPECT_EQ(data.getFloatById("v"), 7.0f);
  // Plain text that is no number counts as row 0, so column 1 gives 2.
  copy("abc", "1");
  EXPECT_EQ(data.getFloatById("v"), 2.0f);
  // rfind with start 0 can match only at the beginning, so this is a prefix test. Unlike abc,
  // @missing is not taken as 0 but throws, and the message wraps the inner reason checked next.
  EXPECT_EQ(facetest::thrownText([&] { copy("@missing", "1"); }).rfind("kqxcp exc caught:", 0), 0u);
  EXPECT_NE(facetest::thrownText([&] { copy("@missing", "1"); })
                .find("\t Couldn't convert rowIndex string to int value"),
            std::string::npos);
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { copy("3", "0"); }),
                                   "Matrix::value(xPosA,yPosA): invalid arguments"));
}

}  // namespace
