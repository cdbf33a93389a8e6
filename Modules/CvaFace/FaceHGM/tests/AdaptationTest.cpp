// Projection-matrix training, files, selection and adaptation.
#include "FaceHGM/HgmPyrAdaptation.h"
#include "HgmTestSupport.h"
#include "rd/BCmdLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

using namespace RD;
using namespace hgmtest;

namespace {

// An orthonormal basis of n columns (a seeded rotation).
BMatrix<float> orthonormal(int n, uint32_t seed) {
  // The random values may differ between standard libraries, so a test should rely on the columns
  // being orthonormal and not on particular numbers.
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss;
  std::vector<std::vector<double>> cols;
  for (int j = 0; j < n; ++j) {
    std::vector<double> c(static_cast<size_t>(n));
    for (double& x : c) x = gauss(rng);
    // Gram-Schmidt: the share along each earlier column is taken out before the new one is scaled
    // to length 1. The dot product uses the column as already reduced, which limits rounding
    // errors.
    for (const auto& prev : cols) {
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += prev[size_t(i)] * c[size_t(i)];
      for (int i = 0; i < n; ++i) c[size_t(i)] -= dot * prev[size_t(i)];
    }
    double norm = 0;
    for (double x : c) norm += x * x;
    for (double& x : c) x /= std::sqrt(norm);
    cols.push_back(c);
  }
  BMatrix<float> e(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) e.data()[i + j * n] = float(cols[size_t(j)][size_t(i)]);
  return e;
}

// The rank of a symmetric projector/whitener: the kept columns give back
// S x Ek^T, so applying it to column c of E is scales[c] * column c for kept
// columns and 0 for dropped ones.
std::vector<float> columnGains(const BMatrix<float>& m, const BMatrix<float>& e) {
  std::vector<float> gains;
  for (int c = 0; c < e.columns(); ++c) {
    const BVector<float> col = e.getColumn(c);
    const BVector<float> image = m * col;
    // The columns of e are orthonormal, so this product isolates the factor that m applies to
    // direction c.
    gains.push_back(image * col);
  }
  return gains;
}

// 56 standard parts of 100 values, each value belonging to one of 10 directions on levels of size
// 1, 2, 3 and 4: 10 * (1 + 2 + 3 + 4) = 100.
HgmPyrAdaptation engineAdaptation() {
  HgmPyrAdaptation a;
  a.init(56, 100);
  a.levelSizes = {1, 2, 3, 4};
  // Must follow init(), which sets 100 here. Four levels of 10 directions give 40 parts.
  a.nRearrangedParts = 40;
  a.levelStride = 10;
  return a;
}

// Training-tool configuration with the given options.
HgmPyrAdaptation toolAdaptation(std::vector<const char*> options, int parts, int length) {
  // Takes the place of the program name, which comes first in an argument list.
  options.insert(options.begin(), "adapt");
  BCmdLine cmd(int(options.size()), options.data());
  return HgmPyrAdaptation(cmd, parts, length);
}

// Collects what the call writes to std::cerr. The old buffer goes back on both paths, since after
// an exception std::cerr would otherwise keep pointing into the destroyed string stream.
std::string capture(const std::function<void()>& call) {
  std::ostringstream text;
  auto* old = std::cerr.rdbuf(text.rdbuf());
  try {
    call();
  } catch (...) {
    std::cerr.rdbuf(old);
    throw;
  }
  std::cerr.rdbuf(old);
  return text.str();
}

}  // namespace

TEST(AdaptationMatrixTest, GetMatrixCutoffs) {
  // A default object is enough, because getMatrix() works from its arguments alone.
  const HgmPyrAdaptation a;
  const BMatrix<float> e = orthonormal(8, 7);
  const float risingScales[8] = {0.1f, 0.5f, 1.0f, 50.0f, 200.0f, 300.0f, 400.0f, 500.0f};
  const float lowScales[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  struct Case {
    const float* scales;
    int low, high;
    bool scaled;
    std::vector<int> kept;  // columns that pass
  } cases[] = {
      {risingScales, 0, -100, false, {0, 1, 2, 3}},     // eigenvalues below 1e-4 dropped: 4
      {risingScales, 1, -100, true, {1, 2, 3}},         // low cut-off as well, whitened
      {lowScales, 0, -100, false, {0, 1, 2, 3}},        // none below: still the last 4
      {risingScales, 0, -10, false, {0, 1, 2, 3}},      // 5 below 1/100, at most half
      {lowScales, 0, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
      {lowScales, 2, 3, true, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    const BVector<float> scales(c.scales, 8);
    const std::vector<float> gains = columnGains(a.getMatrix(e, scales, c.low, c.high, c.scaled), e);
    for (int col = 0; col < 8; ++col) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), col) != c.kept.end();
      // A whitened direction comes back multiplied by its scale, an unscaled one unchanged, and a
      // dropped one as 0.
      const float expected = kept ? (c.scaled ? c.scales[col] * 1.0f : 1.0f) : 0.0f;
      EXPECT_NEAR(gains[size_t(col)], expected, 1e-4f * std::max(1.0f, expected))
          << "low " << c.low << " high " << c.high << " column " << col;
    }
  }
  // low 0, high 0, unscaled on an orthonormal basis: the identity.
  const BMatrix<float> identity = a.getMatrix(e, BVector<float>(lowScales, 8), 0, 0, false);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(identity(i, j), i == j ? 1.0f : 0.0f, 1e-5f);

  // A negative low is refused by getMatrix() itself, whereas low 5 with high 3 leaves the empty
  // range 5 to 8 - 3 = 5, which getColumns() refuses.
  EXPECT_EQ(thrownText([&] { a.getMatrix(e, BVector<float>(lowScales, 8), -1, 0, false); }),
            "Wrong low argument in Adaptation::getMatrix\n");
  EXPECT_EQ(thrownText([&] { a.getMatrix(e, BVector<float>(lowScales, 8), 5, 3, false); }),
            "Try to get columns 5 to 5 in a 8x8 matrix\n");
  // Four scales for eight columns must throw instead of being read past their end.
  EXPECT_NE(thrownText([&] { a.getMatrix(e, BVector<float>(lowScales, 4), 0, 0, false); }), "");
}

TEST(AdaptationPartsTest, LayoutErrorsAndZeroParts) {
  HgmPyrAdaptation a = engineAdaptation();
  BVector<float> v(5600);
  // Each value is its own index plus one, so a wrong position shows up as a wrong number.
  for (int i = 0; i < v.length(); ++i) v.at(i) = float(i + 1);
  // Rearranged part 13: level 1, direction 3: values 10 + 3 and 20 + 3 of every node.
  const BVector<float> r = a.getPart(v, 13, 1);
  ASSERT_EQ(r.length(), 112);
  float squares = 0;
  for (int g = 0; g < 56; ++g)
    for (int k = 0; k < 2; ++k) squares += std::pow(float(g * 100 + 13 + 10 * k + 1), 2.0f);
  // Entry 3 is the second value of standard part 1: position 100 + 13 + 10 = 123, which holds 124.
  // Multiplying by the length undoes the scaling to unit length.
  EXPECT_NEAR(r[3] * std::sqrt(squares), float(1 * 100 + 23 + 1), 0.05f);
  EXPECT_NEAR(a.getPart(v, 2, 0) * a.getPart(v, 2, 0), 1.0f, 1e-5f);

  // 56 and 40 are the first numbers past the end in their modes, and mode 2 doesn't exist.
  EXPECT_EQ(thrownText([&] { a.getPart(v, 56, 0); }), "wrong p 1\n");
  EXPECT_EQ(thrownText([&] { a.getPart(v, 40, 1); }), "wrong p 2\n");
  EXPECT_EQ(thrownText([&] { a.getPart(v, 0, 2); }), "wrong mode\n");
  // Part 2 ends at value 300, so 250 values are too few although the part starts inside the
  // vector.
  BVector<float> shortV(250);
  shortV.fill(1.0f);
  std::string text;
  const std::string out = capture([&] { text = thrownText([&] { a.getPart(shortV, 2, 0); }); });
  EXPECT_EQ(text, "Wrong parameters in Adaptation::getPart\n");
  EXPECT_EQ(out, "Wrong parameters in Adaptation::getPart 250 2 100\n");
  // A rearranged part needs the whole vector (it reads every node).
  EXPECT_EQ(thrownText([&] { a.getPart(shortV, 0, 1); }), "Wrong parameters in Adaptation::getPart\n");

  // An all-zero part has length 0 and must come back as zeros, not as NaN.
  BVector<float> zero(5600);
  zero.fill(0.0f);
  const BVector<float> z = a.getPart(zero, 0, 0);
  for (int i = 0; i < z.length(); ++i) EXPECT_EQ(z[i], 0.0f);

  // Selection vector: every third value; with step 0 the first 61 parts.
  EXPECT_EQ(a.getSelectionVector(v).length(), 1866);
  // Step 3 puts position 6 at index 2, and that position holds 7.
  EXPECT_EQ(a.getSelectionVector(v)[2], 7.0f);
  a.selectionVectorStep = 0;
  // 61 * 100 would be 6100, more than the vector has, so all 5600 values are taken. With a part
  // length of 10 the limit of 610 applies.
  EXPECT_EQ(a.getSelectionVector(v).length(), 5600);
  a.partLength = 10;
  EXPECT_EQ(a.getSelectionVector(v).length(), 610);
}

TEST(AdaptationTrainingTest, ComputeWithoutVectorsAndToolDefaults) {
  ScratchDir dir("compute");
  // No vector was added, so there are no collectors and the file is just its header: format 1 and
  // part count 0.
  HgmPyrAdaptation empty = toolAdaptation({}, 2, 6);
  const std::string out = capture([&] { empty.compute((dir.path() / "empty.pmt").string(), false); });
  EXPECT_EQ(out, "Solve eigenvalue problem...\nStored 0 matrixes.\n");
  EXPECT_EQ(fileBytes(dir.path() / "empty.pmt"), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0}));

  // Tool defaults, two parts of 6: three parts in the file, the last empty.
  HgmPyrAdaptation a = toolAdaptation({"-cutoff-low-standard", "1", "-cutoff-high-standard", "1",
                                       "-nof-vectors-selection", "3"},
                                      2, 6);
  // The tool has the jet selector off by default, so the third collector is fed and ends up as a
  // selection basis.
  EXPECT_FALSE(a.useJetSelector);
  EXPECT_FALSE(a.useRearranged);
  for (int i = 0; i < 50; ++i) a.add(randomRaw(12, 100 + uint32_t(i)));
  capture([&] { a.compute((dir.path() / "tool.pmt").string(), false); });
  EXPECT_FALSE(fs::exists(dir.path() / "tool.pmt.tmp"));
  const std::vector<unsigned char> bytes = fileBytes(dir.path() / "tool.pmt");
  // 8 header + 2 x (8 + 144 promat, 8 empty selector, 4 + 24 mean) + 20 empty.
  EXPECT_EQ(bytes.size(), 8u + 2u * (152u + 8u + 28u) + 20u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 20, bytes.end()), std::vector<unsigned char>(20, 0));
  EXPECT_EQ(a.setCount(), 1);
  // Three columns come from the option. The basis has 12 rows because step 0 takes up to 61 * 6
  // values and the vector has 12.
  EXPECT_EQ(a.selectionBases[0].columns(), 3);
  EXPECT_EQ(a.selectionBases[0].rows(), 12);
  EXPECT_EQ(a.promats[0][2].size(), 0);

  // The file reads back as the same set.
  HgmPyrAdaptation b = toolAdaptation({}, 2, 6);
  // This object has other cut-offs than the one that wrote the file. The matrices must still be
  // equal, since a promat file holds them finished.
  b.read((dir.path() / "tool.pmt").string());
  ASSERT_EQ(b.setCount(), 1);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 36; ++i) EXPECT_EQ(b.promats[0][size_t(p)].data()[i], a.promats[0][size_t(p)].data()[i]);

  // A collector that saw nothing: the error leaves no file and no new set.
  HgmPyrAdaptation c = toolAdaptation({}, 2, 6);
  // Resizing by hand gives three collectors with no data. compute() has already opened its
  // temporary file when the first one throws, so the clean-up is tested as well.
  c.collectors.resize(3);
  EXPECT_EQ(thrownText([&] { capture([&] { c.compute((dir.path() / "bad.pmt").string(), false); }); }),
            "Counter is 0 in BCovarianceMatrix::computeCov()\n");
  EXPECT_FALSE(fs::exists(dir.path() / "bad.pmt"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad.pmt.tmp"));
  EXPECT_EQ(c.setCount(), 0);
}

TEST(AdaptationTrainingTest, EigenDecompositionRefusals) {
  BMatrix<float> e;
  BVector<float> values;
  EXPECT_EQ(thrownText([&] { ComputeEigen(BMatrix<float>(3, 4), e, values); }),
            "Matrix is not symmetric in ComputeEigen()\n");
  BMatrix<float> bad(2, 2);
  // A matrix of NaN is square and passes the first check, so the refusal has to come from the
  // decomposition.
  for (int i = 0; i < 4; ++i) bad.data()[i] = std::nanf("");
  std::string text;
  capture([&] { text = thrownText([&] { ComputeEigen(bad, e, values); }); });
  // Just the fixed part of the message is compared; the status text in the brackets comes from the
  // library.
  EXPECT_NE(text.find("covariance failed ("), std::string::npos) << text;
}

TEST(AdaptationTrainingTest, ComputeMatchesNumpyWhitening) {
  ScratchDir dir("numpy");
  // Two parts of 8 values and a selection vector; standard cut-offs low 1,
  // high 2, so every part keeps eigen-directions 1 .. 5, whitened.
  HgmPyrAdaptation a = toolAdaptation({"-cutoff-low-standard", "1", "-cutoff-high-standard", "2",
                                       "-nof-vectors-selection", "4"},
                                      2, 8);
  std::mt19937 rng(2024);
  std::normal_distribution<float> gauss;
  // The first eight spreads belong to part 0, the others to part 1. They differ within a part,
  // which keeps the eigenvalues apart and the order of directions clear.
  const float spread[16] = {5, 3, 2, 1.5f, 1, 0.8f, 0.5f, 0.3f, 4, 2.5f, 2, 1.2f, 1, 0.6f, 0.4f, 0.2f};
  std::ofstream vectors(dir.path() / "vectors.f32", std::ios::binary);
  for (int n = 0; n < 2000; ++n) {
    BVector<float> v(16);
    for (int i = 0; i < 16; ++i) v.at(i) = spread[i] * gauss(rng);
    // 16 floats of 4 bytes make the 64 bytes of one vector. The file receives the same values as
    // add(), so the tool can work out the matrices on its own.
    vectors.write(reinterpret_cast<const char*>(v.data()), 64);
    a.add(v);
  }
  // Closed before the tool runs, or the last vectors might still sit in the stream's buffer.
  vectors.close();
  capture([&] { a.compute((dir.path() / "out.pmt").string(), false); });
  // The tool gets the same part count, part length and cut-offs as the object above; its exit code
  // decides the test.
  ASSERT_EQ(runTool("whitening " + (dir.path() / "vectors.f32").string() + " " + (dir.path() / "out.pmt").string() +
                    " 2 8 1 2 1e-4"),
            0);
}

TEST(AdaptationFilesTest, PythonWrittenPromatAndEigenFiles) {
  ScratchDir dir("pyfiles");
  ASSERT_EQ(runTool("write-files " + dir.str()), 0);
  // Promat file: 3 parts, the tool's numbers i + 0.5 * part.
  HgmPyrAdaptation a = toolAdaptation({}, 2, 4);
  // The name is appended directly, so str() has to end with a separator.
  a.read(dir.str() + "promat.pmt");
  ASSERT_EQ(a.setCount(), 1);
  ASSERT_EQ(a.promats[0].size(), 3u);
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(a.promats[0][size_t(p)].rows(), 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.promats[0][size_t(p)].data()[i], float(i) + 0.5f * float(p));
    EXPECT_EQ(a.partMeans[0][size_t(p)].length(), 4);
    EXPECT_EQ(a.partMeans[0][size_t(p)][3], 3.0f - float(p));
  }
  // The file can hold empty part selectors, and they must read back as empty matrices.
  EXPECT_EQ(a.partSelectors[0][0].size(), 0);
  // Eigen file: per part scales, mean, eigenvectors; the tool also wrote the
  // expected whitening matrices (float64) and the selection basis.
  HgmPyrAdaptation b = toolAdaptation({"-cutoff-low-standard", "1", "-cutoff-high-standard", "1",
                                       "-nof-vectors-selection", "2"},
                                      2, 4);
  // The cut-offs are applied during this read, so the options above must match those behind the
  // expected matrices.
  b.read(dir.str() + "eigen.dat");
  ASSERT_EQ(b.setCount(), 1);
  const std::vector<unsigned char> expected = fileBytes(dir.path() / "expected.f64");
  // Two 4 x 4 matrices and a basis of 8 rows and 2 columns make 48 doubles. The basis therefore
  // starts at number 32.
  ASSERT_EQ(expected.size(), (2u * 16u + 8u * 2u) * 8u);
  const auto* e = reinterpret_cast<const double*>(expected.data());
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(b.promats[0][size_t(p)].data()[i], e[p * 16 + i], 1e-5) << p << " " << i;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(b.selectionBases[0].data()[i], e[32 + i], 1e-6);
  // An eigen file whose first int is 1 is a promat file; one whose first int
  // is n (not 0 or 1) holds n parts.
  HgmPyrAdaptation c = toolAdaptation({"-cutoff-low-standard", "1", "-cutoff-high-standard", "1",
                                       "-nof-vectors-selection", "2"},
                                      2, 4);
  // Here the file starts with its part count, without a format number. Checking part 1 shows that
  // the parts after the first are also found at the right place.
  c.read(dir.str() + "eigen-bare.dat");
  ASSERT_EQ(c.setCount(), 1);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c.promats[0][1].data()[i], e[16 + i], 1e-5);
}

TEST(AdaptationFilesTest, DamagedFilesThrowAndChangeNothing) {
  ScratchDir dir("damaged");
  ASSERT_EQ(runTool("write-files " + dir.str()), 0);
  for (const char* name : {"promat.pmt", "eigen.dat"}) {
    const std::vector<unsigned char> good = fileBytes(dir.path() / name);
    HgmPyrAdaptation a = toolAdaptation({"-cutoff-low-standard", "1", "-cutoff-high-standard", "1",
                                         "-nof-vectors-selection", "2"},
                                        2, 4);
    a.read((dir.path() / name).string());
    const BMatrix<float> before = a.promats[0][0];
    // Every cut but the whole file, and forged counts.
    std::vector<std::vector<unsigned char>> bad;
    // Starts at length 0, so the empty file is among the cases, and stops one byte short of the
    // whole file.
    for (size_t cut = 0; cut < good.size(); ++cut) bad.emplace_back(good.begin(), good.begin() + long(cut));
    for (int32_t forged : {-1, 0x7FFFFFFF, 1000000}) {
      // Offset 4 is the part count and offset 8 a size of the first item. Offset 12 is the second
      // matrix size in the promat file, but in the eigen file it is already a scale, so a forged
      // value there can still read.
      for (size_t at : {size_t(4), size_t(8), size_t(12)}) {
        std::vector<unsigned char> f = good;
        std::memcpy(f.data() + at, &forged, 4);
        bad.push_back(f);
      }
    }
    int refused = 0;
    for (const auto& bytes : bad) {
      writeBytes(dir.path() / "bad.bin", bytes);
      const std::string text = thrownText([&] { a.read((dir.path() / "bad.bin").string()); });
      if (text.empty()) {
        // The five vectors are trimmed together, because a set number must mean the same set in
        // each of them.
        a.promats.erase(a.promats.begin());  // a forged value that still reads: drop it again
        a.partMeans.erase(a.partMeans.begin());
        a.partSelectors.erase(a.partSelectors.begin());
        a.selectionBases.erase(a.selectionBases.begin());
        a.selectionMeans.erase(a.selectionMeans.begin());
        continue;
      }
      ++refused;
      ASSERT_EQ(a.setCount(), 1) << name;
      // Addresses are compared, not values: before was copied from this matrix, and the test
      // expects the two to go on sharing storage after a refused read. as_const selects the const
      // data(), so that looking does not itself separate them.
      EXPECT_EQ(std::as_const(a.promats[0][0]).data(), before.data()) << name;
    }
    // Every shortened file has to be refused; the forged ones may add to the number.
    EXPECT_GE(refused, int(good.size())) << name;
  }
}

TEST(AdaptationFilesTest, ReadAllOrderAndRejects) {
  ScratchDir dir("readall");
  ASSERT_EQ(runTool("write-files " + dir.str()), 0);
  const std::vector<unsigned char> promat = fileBytes(dir.path() / "promat.pmt");
  // Expected loads are listed in reading order. In the first case a.pmt comes before B.pmt, where
  // a plain byte comparison would put the capital letter first.
  struct Case {
    std::string reject;
    std::vector<std::string> files;
    std::vector<std::string> loaded;  // in reading order
  } cases[] = {
      {"", {"a.pmt", "B.pmt", "names.txt", "c.pmt.tmp"}, {"a.pmt", "B.pmt"}},
      {"Frgc1", {"Frgc1.pmt", "Frgc2.x.pmt", "MBGC.pmt"}, {"MBGC.pmt"}},
      {"MBGC", {"MBGC.pmt", "Frgc2.pmt", "Frgc1.pmt"}, {"Frgc1.pmt"}},
      {"Australia", {"Australia.pmt", "Australia5k.pmt", "Europe.pmt"}, {"Europe.pmt"}},
  };
  for (const Case& c : cases) {
    // The position of the case in the array gives each one a folder of its own, so files of one
    // case can't be read by another.
    ScratchDir folder("readall-" + std::to_string(&c - cases));
    for (size_t i = 0; i < c.files.size(); ++i) {
      std::vector<unsigned char> bytes = promat;
      // The first promat value tells the files apart.
      const float tag = float(i + 1) * 100.0f;
      // Offset 16 follows the format, the part count and the two sizes of the first matrix, 4
      // bytes each.
      std::memcpy(bytes.data() + 16, &tag, 4);
      writeBytes(folder.path() / c.files[i], bytes);
    }
    HgmPyrAdaptation a = toolAdaptation({}, 2, 4);
    a.selectorReject = c.reject;
    const std::string out = capture([&] { a.readAll(folder.path().string()); });
    ASSERT_EQ(a.setCount(), int(c.loaded.size())) << c.reject << "\n" << out;
    // Set 0 is the file read last.
    for (size_t k = 0; k < c.loaded.size(); ++k) {
      const size_t fileIndex = size_t(std::find(c.files.begin(), c.files.end(), c.loaded[k]) - c.files.begin());
      // Of two loaded files the first read is set 1 and the second set 0, as each read pushes the
      // earlier sets back. The tag of 100, 200 and so on tells which file it was.
      EXPECT_EQ(a.promats[c.loaded.size() - 1 - k][0].data()[0], float(fileIndex + 1) * 100.0f) << c.loaded[k];
    }
    for (const std::string& f : c.files) {
      const bool loaded = std::find(c.loaded.begin(), c.loaded.end(), f) != c.loaded.end();
      const bool reported = out.find("Reject this selector : " + folder.path().string() + "/" + f + "\n") !=
                            std::string::npos;
      // names.txt and temporary files are passed over without a message, so they are left out of
      // this check.
      if (f != "names.txt" && f.find(".tmp") == std::string::npos) {
        EXPECT_EQ(reported, !loaded) << f;
      }
    }
  }
}

TEST(AdaptationSelectionTest, SelectorsAndStatistics) {
  // Step 1 makes the selection vector equal to the whole vector, which keeps the distances easy to
  // work out.
  HgmPyrAdaptation a = toolAdaptation({"-selection-vector-step", "1"}, 1, 4);
  BVector<float> v(4);
  for (int i = 0; i < 4; ++i) v.at(i) = float(i);
  // One set: 0, the statistic untouched.
  a.addEmptyMatrixSet(2);
  // The set's basis is still empty; select() returns before using it, and the statistic keeps
  // length 0.
  EXPECT_EQ(a.select(v), 0);
  EXPECT_EQ(a.getSelectorStatistic().length(), 0);
  // Two sets with one basis column each; set 1 reconstructs v exactly.
  a.addEmptyMatrixSet(2);
  BMatrix<float> axis(4, 1), along(4, 1);
  for (int i = 0; i < 4; ++i) {
    axis.data()[i] = i == 0 ? 1.0f : 0.0f;
    // 0 + 1 + 4 + 9 = 14, so this is v scaled to length 1.
    along.data()[i] = float(i) / std::sqrt(14.0f);
  }
  BVector<float> zero(4);
  zero.fill(0.0f);
  a.selectionBases = {axis, along};
  a.selectionMeans = {zero, zero};
  // v has no share along the first axis, so set 0 leaves the full distance of about 3.74, while
  // set 1 leaves practically nothing.
  EXPECT_EQ(a.select(v), 1);
  // Equal distances: the lower index.
  a.selectionBases = {along, along};
  EXPECT_EQ(a.select(v), 0);
  EXPECT_EQ(a.select(v), 0);
  EXPECT_EQ(a.select(v), 0);
  EXPECT_EQ(a.lastDistances().length(), 2);
  const BVector<int> stat = a.getSelectorStatistic();
  ASSERT_EQ(stat.length(), 2);
  // Of the four counted selections one went to set 1 and three to set 0. The number of sets stayed
  // at 2 throughout, so no counter was reset in between.
  EXPECT_EQ(stat[0], 75);
  EXPECT_EQ(stat[1], 25);
  // Reading the statistic cleared it, so the second reading has no choices and must give zeros
  // without a division by zero.
  const BVector<int> next = a.getSelectorStatistic();
  EXPECT_EQ(next[0], 0);
  EXPECT_EQ(next[1], 0);

  // Jet selector with one set: all zeros.
  HgmPyrAdaptation jets = engineAdaptation();
  loadIdentitySet(jets);
  const BVector<int> choices = jets.select2(randomRaw(5600, 3));
  // One choice for each of the 56 standard and 40 rearranged parts.
  ASSERT_EQ(choices.length(), 96);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(choices[i], 0);
}

TEST(AdaptationApplyTest, AdaptGivesUnitParts) {
  HgmPyrAdaptation a = engineAdaptation();
  EXPECT_EQ(thrownText([&] { a.adapt(randomRaw(5600, 1)); }), "No Selectors in Adaptation::adapt\n");
  loadIdentitySet(a);
  const BVector<float> out = a.adapt(randomRaw(5600, 1));
  // 5600 values from the standard parts and 56 * 10 * (1 + 2 + 3 + 4) = 5600 from the rearranged
  // ones.
  ASSERT_EQ(out.length(), 11200);
  int start = 0;
  std::vector<int> lengths(56, 100);
  for (int l = 0; l < 4; ++l)
    for (int d = 0; d < 10; ++d) lengths.push_back(56 * (l + 1));
  ASSERT_EQ(lengths.size(), 96u);
  for (int length : lengths) {
    double squares = 0, sum = 0;
    for (int i = start; i < start + length; ++i) {
      squares += double(out[i]) * out[i];
      sum += out[i];
    }
    // Each part is scaled to length 1 on its own, so its squares add up to 1 whatever its length.
    EXPECT_NEAR(squares, 1.0, 1e-5);
    EXPECT_NEAR(sum, 0.0, 1e-4);  // promat type 1: zero mean
    start += length;
  }
  // A set without matrices for every part is refused, not read past.
  HgmPyrAdaptation small = engineAdaptation();
  loadIdentitySet(small);
  // Matrices 0 to 9 remain, so part 10 is the first without one. With a single set select2()
  // returns zeros without looking at the selectors, and the refusal comes from getOnePart().
  small.promats[0].resize(10);
  EXPECT_NE(thrownText([&] { small.adapt(randomRaw(5600, 1)); }).find("No matrix for part 10"), std::string::npos);
}

TEST(AdaptationApplyTest, ConcurrentSelectionsCountEveryChoice) {
  HgmPyrAdaptation a = toolAdaptation({"-selection-vector-step", "1"}, 1, 4);
  a.addEmptyMatrixSet(2);
  a.addEmptyMatrixSet(2);
  BMatrix<float> along(4, 1);
  // Four times 0.5 has length 1 and points along the vector of ones used below. Both sets
  // reconstruct it equally well, and the tie goes to set 0.
  for (int i = 0; i < 4; ++i) along.data()[i] = 0.5f;
  BVector<float> zero(4);
  zero.fill(0.0f);
  a.selectionBases = {along, along};
  a.selectionMeans = {zero, zero};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each thread has its own vector. select() just reads the sets, and the shared statistic
      // changes in count() under its lock.
      BVector<float> v(4);
      v.fill(1.0f);
      for (int i = 0; i < 50; ++i) EXPECT_EQ(a.select(v), 0);
    });
  // The threads refer to a and must end before the statistic is read.
  for (auto& t : threads) t.join();
  const BVector<int> stat = a.getSelectorStatistic();
  EXPECT_EQ(stat[0], 100);
  EXPECT_EQ(stat[1], 0);
}
