/*
 * Drives the subspace calculator through its public calls with seeded synthetic templates and
 * compares the files it writes with a Python reference, reads some back through the face module,
 * and pins the exact texts of its errors. The usual path is setCalculationMode, then one update
 * call per template, then a calculate call that writes a file. The numpy tests append the same
 * templates to pop.f32, so both sides compute from identical floats. Those tests skip without
 * Python; the others need no script. Sums live inside a calculator and build up over calls, so
 * tests create a new one wherever a clean start matters.
 */
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "AdaptFixtures.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using adapt_test::bytesOf;
using adapt_test::kRawBytes;
using adapt_test::messageOf;
using adapt_test::Population;
using Calculator = wtidy::SubSpaceTrafoPromatCalculator;
using platform::testsupport::TempDir;

// The check directory is a string literal joined in at compile time. The result goes to
// std::system, so the shell splits it at blanks, and the paths put into argumentsA must not
// contain any.
std::string python(const std::string& argumentsA) {
  return adapt_test::pythonCommand() + " " ADAPT_CHECK_DIR "/" + argumentsA;
}

// A calculator in mode modeA that has seen countA templates; the templates
// also go to populationFileA when it is not empty.
void feed(Calculator& calculatorA, unsigned countA, unsigned seedA, const std::string& populationFileA,
          const std::function<void(const std::vector<unsigned char>&)>& sinkA) {
  // The seed alone fixes the sequence, so two calls with equal seedA and countA feed identical
  // templates. The first test relies on this to check two calculators against one population file.
  Population population(seedA);
  for (unsigned t = 0; t < countA; ++t) {
    const std::vector<float> values = population.next();
    if (!populationFileA.empty()) adapt_test::appendFloats(populationFileA, values);
    sinkA(bytesOf(values));
  }
  (void)calculatorA;
}

TEST(PromatCalculator, WhiteningPromatsOfBothKindsMatchNumpy) {
  if (!adapt_test::havePython()) GTEST_SKIP() << "python3 with numpy and scipy missing";
  TempDir dir;
  Calculator calculator;
  // After the mode come the two skip counts, the singular value threshold, the number of sfm bins,
  // the selector's node count, its eigenvector count and the largest number of selector templates.
  // They are positional and mostly unsigned, so swapped values still compile.
  calculator.setCalculationMode(Calculator::covBothC, 4, 4, 1e-6f, 200, 61, 20, 1000);
  calculator.setAlgorithm(wtidy::hgmRaw);
  feed(calculator, 120, 7, dir.path("pop.f32"),
       [&](const auto& bytesA) { calculator.updateCovarianceMatrices(bytesA.data(), unsigned(bytesA.size())); });
  // In covBothC every template enters both sums, yet it counts once: 120 templates give 120, not
  // 240.
  EXPECT_EQ(calculator.nTemplatesAtCalcTime(), 120u);
  calculator.calculatePromatsFromCovarianceMatrices(dir.path("s.pmt"));
  // The script receives the skip counts and threshold as text, so 4 4 1e-6 must stay equal to the
  // values given to setCalculationMode. EXPECT_EQ with 0 needs the script to run and to exit with
  // success.
  EXPECT_EQ(std::system(python("promat_reference.py std " + dir.path("pop.f32") + " " + dir.path("s.pmt") +
                               " 4 4 1e-6").c_str()),
            0);
  // The rearranged sums with the run's other skip counts.
  Calculator rearranged;
  rearranged.setCalculationMode(Calculator::covRearrangedC, 10, 20, 1e-6f, 200, 61, 20, 1000);
  // No population file is passed, because the script reads the pop.f32 written above. Seed 7 and
  // count 120 must therefore match the first feed; appending here as well would leave 240
  // templates in the file.
  feed(rearranged, 120, 7, "",
       [&](const auto& bytesA) { rearranged.updateCovarianceMatrices(bytesA.data(), unsigned(bytesA.size())); });
  rearranged.calculatePromatsFromCovarianceMatricesRearrangedFeatures(dir.path("r.pmt"));
  EXPECT_EQ(std::system(python("promat_reference.py rearr " + dir.path("pop.f32") + " " + dir.path("r.pmt") +
                               " 10 20 1e-6").c_str()),
            0);

  // The face module reads both files back.
  kqegm::SubspaceTransform standard, perFeature;
  standard.readProjMat(dir.path("s.pmt"));
  perFeature.readProjMat(dir.path("r.pmt"));
  // The version number tells the two layouts apart: 3003 for the standard promats, 3004 for the
  // rearranged ones. Template count, algorithm and skip counts must also survive the trip through
  // the file.
  EXPECT_EQ(standard.version(), 3003u);
  EXPECT_EQ(perFeature.version(), 3004u);
  EXPECT_EQ(standard.nTemplatesAtCalcTime(), 120u);
  EXPECT_EQ(standard.algorithm(), unsigned(wtidy::hgmRaw));
  EXPECT_EQ(perFeature.ngsv(), 10u);
  EXPECT_EQ(perFeature.nssv(), 20u);
}

// An eigenvector v and its negative -v are equally valid, and two solvers may return either, so
// rows can only be compared up to sign.
TEST(PromatCalculator, FaceClassifierRowsMatchNumpyUpToSign) {
  if (!adapt_test::havePython()) GTEST_SKIP() << "python3 with numpy and scipy missing";
  TempDir dir;
  Calculator calculator;
  calculator.setCalculationMode(Calculator::faceClassifierC, 0, 0, 1e-6f, 200, 61, 20, 1000);
  feed(calculator, 120, 11, dir.path("pop.f32"),
       [&](const auto& bytesA) { calculator.updateCovarianceMatrices(bytesA.data(), unsigned(bytesA.size())); });
  // The 25 is the number of components and is repeated in the script's arguments; both must change
  // together.
  calculator.calculateFaceClassifierPromats(dir.path("fc.pmt"), 25);
  EXPECT_EQ(std::system(python("promat_reference.py fc " + dir.path("pop.f32") + " " + dir.path("fc.pmt") + " 25")
                            .c_str()),
            0);
}

TEST(PromatCalculator, SelectorRowsFromRecordFilesMatchNumpyAndLoadInTheFaceModule) {
  if (!adapt_test::havePython()) GTEST_SKIP() << "python3 with numpy and scipy missing";
  TempDir dir;
  Population population(21);
  std::vector<std::string> files;
  for (unsigned t = 0; t < 120; ++t) {
    const std::vector<float> values = population.next();
    adapt_test::appendFloats(dir.path("pop.f32"), values);
    files.push_back(dir.path("r" + std::to_string(t) + ".tpl"));
    // Each record also carries a three-byte sta block. The calculator has to pick the block by the
    // requested algorithm, since three bytes could never pass as a 32448-byte template.
    adapt_test::faceRecord({{wtidy::hgmRaw, bytesOf(values)}, {wtidy::sta, {1, 2, 3}}}).write(files.back());
  }
  Calculator calculator;
  // This overload takes its settings as arguments and reads the files itself, so neither
  // setCalculationMode nor setAlgorithm is called first. The next check shows that it records the
  // algorithm.
  calculator.calculatePromatSelectorMat(files, wtidy::hgmRaw, dir.path("hgm.psm"), 61, 20, 1000);
  EXPECT_EQ(calculator.algorithm(), KQint64(wtidy::hgmRaw));
  EXPECT_EQ(std::system(python("promat_reference.py psm " + dir.path("pop.f32") + " " + dir.path("hgm.psm") +
                               " 61 20").c_str()),
            0);
  kqegm::PromatSelector selector;
  selector.addPromat(dir.path("hgm.psm"), "", "", "", "");
  ASSERT_EQ(selector.nSelectorMatrices(), 1u);
  // These are the 20 eigenvectors and 61 nodes requested above, now read from the file's own
  // header data by the selector.
  EXPECT_EQ(selector.selectorMatrix(0)->nBasisVectors, 20u);
  EXPECT_EQ(selector.selectorMatrix(0)->nPsmNodes, 61u);
}

TEST(PromatCalculator, RefusesWrongSizesModesAndMissingSums) {
  // The raw size is 169 * 48 * 4 = 32448 bytes, so short_ misses it by one. Its real length equals
  // the length passed, so the call itself never claims more bytes than exist.
  const std::vector<unsigned char> short_(kRawBytes - 1), exact(kRawBytes, 0);
  struct Case {
    const char* name;
    std::function<void(Calculator&)> call;
    const char* message;  // empty: succeeds
  };
  // Messages are compared whole, so trailing blanks count: the covariance and sfm size errors end
  // in one, the psm error does not. The lambdas hold short_ and exact by reference, so both must
  // outlive the table.
  const std::vector<Case> cases = {
      {"32447 bytes", [&](Calculator& c) { c.updateCovarianceMatrices(short_.data(), kRawBytes - 1); },
       "Invalid size of incoming feature array. "},
      {"32448 bytes", [&](Calculator& c) { c.updateCovarianceMatrices(exact.data(), kRawBytes); }, ""},
      {"psm 32447 bytes", [&](Calculator& c) { c.updatePsmFeatureMatrix(short_.data(), kRawBytes - 1); },
       "Invalid size of incoming feature array."},
      {"sfm 32447 bytes", [&](Calculator& c) { c.updateSfmMinMax(short_.data(), kRawBytes - 1); },
       "Invalid size of incoming feature array. "},
      {"histograms first", [&](Calculator& c) { c.updateSfmHistograms(exact.data(), kRawBytes); }, "not initialized."},
      {"std without sums", [&](Calculator& c) { c.calculatePromatsFromCovarianceMatrices(""); },
       "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatrices: covariance matrices not present."},
      {"rearr without sums", [&](Calculator& c) { c.calculatePromatsFromCovarianceMatricesRearrangedFeatures(""); },
       "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatricesRearrangedFeatures: covariance matrices "
       "not present."},
      {"fc without sums", [&](Calculator& c) { c.calculateFaceClassifierPromats("x", 1); },
       "SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats: covariance matrices not present."},
      {"no promats", [&](Calculator& c) { (void)c.finalProMatRearrangedFeatures(); },
       "SubSpaceTrafoPromatCalculator::finalProMat(): promats not calculated yet! "},
  };
  for (const Case& item : cases) {
    // A new calculator per case keeps the sums of the "32448 bytes" case from reaching the later
    // cases that expect none. All cases run in covStandardC, and the psm and sfm calls are still
    // expected to complain about the size, not the mode.
    Calculator calculator;
    calculator.setCalculationMode(Calculator::covStandardC, 0, 0, 1e-6f, 30, 61, 20, 1000);
    const std::string message = messageOf([&] { item.call(calculator); });
    // messageOf yields "<no exception>" when the call returns normally, so an empty expected
    // message is translated to that text.
    EXPECT_EQ(message, item.message[0] != 0 ? item.message : "<no exception>") << item.name;
  }
  // None of these modes collects covariances. The template has the right size, which leaves the
  // mode as the only reason to refuse it.
  for (auto mode : {Calculator::sfmC, Calculator::psmC, Calculator::folderStandardC}) {
    Calculator calculator;
    calculator.setCalculationMode(mode, 0, 0, 1e-6f, 30, 61, 20, 1000);
    EXPECT_EQ(messageOf([&] { calculator.updateCovarianceMatrices(exact.data(), kRawBytes); }),
              "SubSpaceTrafoPromatCalculator::updateCovarianceMatrices: unknown calculation mode! ")
        << mode;
  }
  // calculatePromats resets first, so the sum-based modes never find sums.
  const char* expected[] = {
      "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatrices: covariance matrices not present.",
      "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatricesRearrangedFeatures: covariance "
      "matrices not present.",
      "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatrices: covariance matrices not present.",
      "SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats: covariance matrices not present."};
  // The index is mode - 2, so mode 4, which keeps both sums, uses the third entry: it fails at the
  // standard calculation before reaching the rearranged one.
  for (unsigned mode = 2; mode <= 5; ++mode) {
    Calculator calculator;
    calculator.setCalculationMode(static_cast<Calculator::CalculationMode>(mode), 0, 0, 1e-6f, 30, 61, 20, 1000);
    // Modes 2 to 4 get three templates first, so the error that follows proves that
    // calculatePromats dropped existing sums. Mode 5 is tested with no templates at all.
    for (unsigned t = 0; t < 3 && mode != 5; ++t) calculator.updateCovarianceMatrices(exact.data(), kRawBytes);
    EXPECT_EQ(messageOf([&] { calculator.calculatePromats("", "", mode, 0, 0, 1, 1e-6f); }), expected[mode - 2])
        << mode;
  }
  Calculator calculator;
  EXPECT_EQ(messageOf([&] { calculator.calculatePromats("", "", 8u, 0, 0, 0, 1e-6f); }),
            "SubSpaceTrafoPromatCalculator::calculatePromats: unknown calculation mode: 8");
}

TEST(PromatCalculator, ModeFourCountsBothSumsAndTheLargerCountIsReported) {
  Population population(3);
  Calculator calculator;
  calculator.setCalculationMode(Calculator::covBothC, 0, 0, 1e-6f, 30, 61, 20, 1000);
  for (unsigned t = 0; t < 10; ++t) {
    const auto bytes = bytesOf(population.next());
    calculator.updateCovarianceMatrices(bytes.data(), kRawBytes);
  }
  // Changing the mode keeps the sums already collected. The standard count stays at 10 while the
  // rearranged count goes from 10 to 12, and the larger one, 12, is reported.
  calculator.setCalculationMode(Calculator::covRearrangedC, 0, 0, 1e-6f, 30, 61, 20, 1000);
  for (unsigned t = 0; t < 2; ++t) {
    const auto bytes = bytesOf(population.next());
    calculator.updateCovarianceMatrices(bytes.data(), kRawBytes);
  }
  EXPECT_EQ(calculator.nTemplatesAtCalcTime(), 12u);
}

// Sums of one repeated template: every node's matrix has rank 1 with the
// singular value 1 (unit-length levels: trace 4 over rank 1 is 4; here
// one level is set, so exactly 1).
TEST(PromatCalculator, SingularValueAtTheThresholdAndFullSkipsGiveZeroBlocks) {
  std::vector<float> values(adapt_test::kRawFloats, 0.0f);
  // The last index written is 168 * 48 = 8064, inside the 8112 values. The other three levels of
  // each node stay zero.
  for (unsigned n = 0; n < 169; ++n) values[n * 48] = 1.0f;  // level 0 of every node: (1, 0, ..., 0)
  const auto bytes = bytesOf(values);
  // With singular value 1, threshold 0.5 keeps it and the result is not zero. Threshold 1.0 drops
  // it, so a value must exceed the threshold to count. In the third row the skips 24 + 24 use up
  // all 48 directions of a node.
  for (const auto& [threshold, ngsv, nssv, zero] :
       std::vector<std::tuple<float, unsigned, unsigned, bool>>{{0.5f, 0, 0, false}, {1.0f, 0, 0, true}, {1e-6f, 24, 24, true}}) {
    Calculator calculator;
    calculator.setCalculationMode(Calculator::covStandardC, ngsv, nssv, threshold, 30, 61, 20, 1000);
    calculator.updateCovarianceMatrices(bytes.data(), kRawBytes);
    calculator.calculatePromatsFromCovarianceMatrices("");
    double sum = 0;
    // Absolute values keep positive and negative entries from cancelling, so the sum is 0 only if
    // every entry is 0.
    for (double value : calculator.finalProMat()) sum += std::fabs(value);
    EXPECT_EQ(sum == 0, zero) << threshold << " " << ngsv << " " << nssv;
  }
}

TEST(PromatCalculator, RefusesCallerErrorsThatWouldReadOutOfBounds) {
  TempDir dir;
  Population population(5);
  const auto bytes = bytesOf(population.next());
  Calculator fc;
  fc.setCalculationMode(Calculator::faceClassifierC, 0, 0, 1e-6f, 30, 61, 20, 1000);
  fc.updateCovarianceMatrices(bytes.data(), kRawBytes);
  // 170 is one more than the 169 nodes of a graph. Only a fragment of the message is matched here,
  // so the rest of its wording may change.
  EXPECT_NE(messageOf([&] { fc.calculateFaceClassifierPromats(dir.path("fc"), 170); }).find("170 components"),
            std::string::npos);
  const double matrix[2] = {1, 2};
  EXPECT_NE(messageOf([&] { Calculator::writeMatrixToFile(matrix, 0, 2, dir.path("m.txt")); }).find("width"),
            std::string::npos);
  Calculator psm;
  // Room for two templates but three eigenvectors wanted: the first two updates fill the store,
  // the third is refused, and the calculation then fails because two templates cannot supply three
  // eigenvectors.
  psm.setCalculationMode(Calculator::psmC, 0, 0, 0, 0, 61, 3, 2);
  psm.updatePsmFeatureMatrix(bytes.data(), kRawBytes);
  psm.updatePsmFeatureMatrix(bytes.data(), kRawBytes);
  EXPECT_EQ(messageOf([&] { psm.updatePsmFeatureMatrix(bytes.data(), kRawBytes); }),
            "Number of psmTemplates exceeded. Only 2 templates allowed.");
  EXPECT_NE(messageOf([&] { psm.calculatePromatSelectorMat(""); }).find("for 3 eigenvectors"), std::string::npos);
  Calculator wide;
  // The node count is checked when a template arrives, not in setCalculationMode: 170 nodes are
  // asked of a graph that has 169.
  wide.setCalculationMode(Calculator::psmC, 0, 0, 0, 0, 170, 1, 2);
  EXPECT_NE(messageOf([&] { wide.updatePsmFeatureMatrix(bytes.data(), kRawBytes); }).find("than nPsmNodes (170)"),
            std::string::npos);
}

TEST(PromatCalculator, TextDumpsWriteTabsOrBrackets) {
  TempDir dir;
  const double matrix[4] = {1, 0.5, -2, 3};
  Calculator::writeMatrixToFile(matrix, 2, 2, dir.path("m.txt"));
  Calculator::writePromatToFile(matrix, 2, 2, dir.path("p.txt"));
  // Rows are stored one after another, so {1, 0.5, -2, 3} becomes 1, 0.5 and -2, 3. Separators
  // stand only between values, and each row ends with a newline.
  EXPECT_EQ(platform::testsupport::readFile(dir.path("m.txt")), "1\t0.5\n-2\t3\n");
  EXPECT_EQ(platform::testsupport::readFile(dir.path("p.txt")), "[ 1, 0.5 ]\n[ -2, 3 ]\n");
}

TEST(PromatSelectorFiles, ListAndFolderFormsCountTemplatesAsTheyRead) {
  TempDir dir;
  Population population(9);
  std::vector<std::string> files;
  for (unsigned t = 0; t < 25; ++t) {
    files.push_back(dir.path("f" + std::to_string(t) + ".tpl"));
    // File 7 is a valid record without the requested algorithm, so 24 of the 25 files count.
    const wtidy::Algorithm algorithm = t == 7 ? wtidy::fHgmRaw : wtidy::hgmRaw;
    adapt_test::faceRecord({{algorithm, bytesOf(population.next())}}).write(files.back());
  }
  Calculator calculator;
  EXPECT_EQ(messageOf([&] {
              // The first 19 files are one short of the required 20.
              calculator.calculatePromatSelectorMat(std::vector<std::string>(files.begin(), files.begin() + 19),
                                                    wtidy::hgmRaw, "", 61, 20, 1000);
            }),
            "Too few templates found for projection matrix calculation. At least 20 templates required.");
  std::string message;
  const std::string said = fixtures::reportOf([&] {
    // messageOf must sit inside reportOf: it catches the exception so that the printed report can
    // still be returned. This shows that the count of 24 is printed before the call fails.
    message = messageOf([&] { calculator.calculatePromatSelectorMat(files, wtidy::hgmRaw, "", 61, 20, 1000); });
  });
  EXPECT_NE(said.find("\n24 valid templates found.\n"), std::string::npos);
  EXPECT_EQ(message,
            "invalid number of templates found for projection matrix calculation. 25 valid templates expected, but "
            "only 24 valid templates found.");
  // The vector type is spelled out because a bare {} could also mean an empty string, which would
  // make the choice between the list and folder overloads ambiguous.
  EXPECT_EQ(messageOf([&] { calculator.calculatePromatSelectorMat(std::vector<std::string>{}, wtidy::hgmRaw, "", 61, 20, 1000); }),
            "no templates found for projection matrix calculation.");
  EXPECT_EQ(messageOf([&] { calculator.calculatePromatSelectorMat(dir.path("none"), wtidy::hgmRaw, "", 61, 20, 1000); }),
            "no templates found for projection matrix calculation (*.gra; *.tpl). ");
  // 20 eigenvectors from the folder's 25 files, only the first 21 read.
  Calculator folder;
  // Without file 7 the folder holds 24 usable files, so it is the limit of 21 that ends the
  // reading.
  std::filesystem::remove(files[7]);
  const std::string folderSaid = fixtures::reportOf(
      [&] { folder.calculatePromatSelectorMat(dir.path().string(), wtidy::hgmRaw, "", 61, 20, 21); });
  EXPECT_NE(folderSaid.find("\n21 valid templates found.\n"), std::string::npos);
  // One value per eigenvector, node and feature: 20 * 61 * 48 = 58560.
  EXPECT_EQ(folder.psmSelectorMat().size(), 20u * 61 * 48);
}

TEST(PromatCalculator, FolderRouteNeedsAHundredGraphFiles) {
  TempDir dir;
  // 99 files are one below the minimum of 100.
  for (unsigned t = 0; t < 99; ++t) platform::testsupport::writeFile(dir.path("g" + std::to_string(t) + ".gra"), "x");
  for (unsigned mode = 0; mode <= 1; ++mode) {
    Calculator calculator;
    const std::string message =
        messageOf([&] { calculator.calculatePromats(dir.path().string(), "", mode, 0, 0, 0, 1e-6f); });
    // Both folder modes share the text after the prefix. The std::string around the conditional is
    // needed because two character pointers cannot be added.
    EXPECT_EQ(message, std::string(mode == 0 ? "SubSpaceTrafoPromatCalculator::calculatePromats: "
                                             : "SubSpaceTrafoPromatCalculator::calculatePromatsAtRearrangedFeatures: ") +
                           "Too few templates found for projection matrix calculation. At least 100 templates "
                           "required.");
  }
}

}  // namespace
