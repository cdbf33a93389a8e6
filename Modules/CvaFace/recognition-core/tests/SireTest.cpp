// The reconstruction model on small seeded models written by the test.
#include "RecognitionTestSupport.h"
#include "recognition/Sire.h"

#include "rd/BCanonicalFace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace RD;
using rctest::thrownText;
namespace fs = std::filesystem;

namespace {

// Builds small reconstruction models in memory, saves them to a temporary directory and checks
// what SIRE and SireModel make of them. The byte string from sireModelBytes goes through SireFiles
// to a path, and the path to a SIRE, whose getters, transform and normalizeInputImage are compared
// with values worked out in the tests. Damaged byte strings are read straight into a SireModel,
// which must throw and keep its earlier content. The last test exchanges model files with a Python
// script in both directions. A SireFiles object has to outlive the use of its paths, because its
// destructor deletes the directory.
struct Geometry {
  int inputEyeDistance, outputWidth, outputHeight, outputEyeDistance, outputEyeY, outputEyeLX;
};

// A model of the given geometry with seeded coefficients and mean.
std::string sireModelBytes(const Geometry& g, uint32_t seed) {
  SireModel m;
  m.inputEyeDistance = g.inputEyeDistance;
  m.outputWidth = g.outputWidth;
  m.outputHeight = g.outputHeight;
  m.outputEyeDistance = g.outputEyeDistance;
  m.outputEyeY = g.outputEyeY;
  m.outputEyeLX = g.outputEyeLX;
  // The geometry has to be set before this point, since inputWidth() and inputHeight() are derived
  // from it: 64 x 80 at eye distance 56 with input distance 14 gives 16 x 20 inputs.
  const int outCount = g.outputWidth * g.outputHeight;
  const int inCount = m.inputWidth() * m.inputHeight();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coefficient(-0.05f, 0.05f);
  // One row per input pixel and one column per output pixel, so the coefficient from input i to
  // output j lies at i * outCount + j.
  BMatrix<float> matrix(outCount, inCount);
  for (int i = 0; i < matrix.size(); ++i) matrix.data()[i] = coefficient(rng);
  m.setMatrix(matrix);
  m.outputMean = BVector<float>(outCount);
  // 37 is odd, so 256 consecutive indices hit every value 0 .. 255 once. A model with at least 256
  // output pixels therefore has a mean that already spans the full range, and the stretching of
  // the mean leaves it as it is.
  for (int i = 0; i < outCount; ++i) m.outputMean.at(i) = static_cast<float>((i * 37 + 11) % 256);
  std::ostringstream out;
  m.write(out);
  return out.str();
}

// The directory name holds the process id, so test processes running side by side do not share
// files. Two objects alive in one process would share the directory, and the first to end would
// delete it for both.
struct SireFiles {
  fs::path dir = fs::temp_directory_path() / ("sire_" + std::to_string(::getpid()));
  SireFiles() { fs::create_directories(dir); }
  ~SireFiles() { fs::remove_all(dir); }
  std::string model(const std::string& name, const std::string& bytes) const {
    const fs::path p = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

}  // namespace

// Input sizes are output sizes times 14 / 56, rounded down: the eye row 30 becomes 7.5 and is
// reported as 7, the left eye column 4 becomes 1.
TEST(SireTest, GeometryRoundTripAndDamagedModels) {
  SireFiles files;
  const std::string bytes = sireModelBytes({14, 64, 80, 56, 30, 4}, 1);
  const SIRE sire(files.model("a.sire", bytes).c_str());
  EXPECT_EQ(sire.getInputWidth(), 16);
  EXPECT_EQ(sire.getInputHeight(), 20);
  EXPECT_EQ(sire.getInputEyeLX(), 1);
  EXPECT_EQ(sire.getInputEyeY(), 7);
  EXPECT_EQ(sire.getInputInterEyeDistance(), 14);
  EXPECT_EQ(sire.getOutputWidth(), 64);
  EXPECT_EQ(sire.getOutputInterEyeDistance(), 56);
  EXPECT_EQ(sire.model->inputMean.length(), 16 * 20);

  // Written again: the same bytes (the mean already spans 0 .. 255).
  std::ostringstream again;
  sire.model->write(again);
  EXPECT_EQ(again.str(), bytes);
  // A mean of 10 .. 20 comes back stretched.
  SireModel narrow = *sire.model;
  // The values run from 10 to 20, so the stretch factor is 255 / 10 = 25.5 and indices 0, 5 and 10
  // land on the low end, the middle and the high end.
  for (int i = 0; i < narrow.outputMean.length(); ++i) narrow.outputMean.at(i) = 10.0f + static_cast<float>(i % 11);
  std::ostringstream stretched;
  narrow.write(stretched);
  SireModel reread;
  // The stream is made on the heap because read() takes an lvalue; it lives until the end of the
  // statement. The second argument is the number of bytes available.
  reread.read(*std::make_unique<std::istringstream>(stretched.str()), static_cast<int64_t>(stretched.str().size()));
  EXPECT_EQ(reread.outputMean[0], 0.0f);
  EXPECT_EQ(reread.outputMean[10], 255.0f);
  EXPECT_EQ(reread.outputMean[5], 128.0f);  // 5 * 25.5 = 127.5, rounded
  // Coefficients are two-byte integers, hence count * 2. Only the mean is stretched; the matrix
  // has to come back bit for bit.
  EXPECT_EQ(std::memcmp(reread.matrix.data(), sire.model->matrix.data(), size_t(reread.matrix.count()) * 2), 0);

  // A small model: every cut, forged sizes and a mean that does not fit.
  const std::string small = sireModelBytes({7, 16, 20, 28, 8, 2}, 9);
  std::vector<std::string> damaged;
  // The first 64 bytes are cut at every position to hit each boundary and middle of the leading
  // fields. After that an odd step of 7 samples the bulk, ending both between and inside the
  // two-byte coefficients.
  for (size_t cut = 0; cut < small.size(); cut += (cut < 64 ? 1 : 7)) damaged.push_back(small.substr(0, cut));
  // The last offset is that of the four bytes ahead of the final 320 bytes, which hold one byte
  // for each of the 16 x 20 output pixels.
  for (size_t at : {size_t{0}, size_t{4}, size_t{12}, size_t{24}, size_t{28}, small.size() - 16 * 20 - 4}) {
    for (int32_t v : {-1, 0, 0x7FFFFFFF}) {
      std::string f = small;
      std::memcpy(f.data() + at, &v, 4);
      damaged.push_back(f);
    }
  }
  // One object takes all the failing reads in turn, so a single read that changed it would show in
  // the checks that follow. Its width is 64 against 16 in the damaged files, which makes a partly
  // stored geometry visible.
  SireModel kept = *sire.model;
  for (const auto& d : damaged) {
    std::istringstream in(d);
    EXPECT_NE(thrownText([&] { kept.read(in, static_cast<int64_t>(d.size())); }), "(nothing thrown)") << d.size();
    EXPECT_EQ(kept.outputWidth, 64);
    EXPECT_EQ(kept.matrix.count(), sire.model->matrix.count());
  }
  const std::string absent = (files.dir / "absent").string();
  // rfind with position 0 is a prefix test: the message must start with this text and may go on
  // after the path.
  EXPECT_EQ(thrownText([&] { SIRE(absent.c_str()); }).rfind("Can't open SIRE model " + absent, 0), 0u);
}

// The expected picture is computed independently in double precision, then compared pixel by pixel
// with the output of the model.
TEST(SireTest, TransformStretchesTheLinearMap) {
  SireFiles files;
  const SIRE sire(files.model("t.sire", sireModelBytes({14, 24, 28, 56, 10, 2}, 2)).c_str());
  const SireModel& m = *sire.model;
  const int inW = sire.getInputWidth(), inH = sire.getInputHeight();
  ASSERT_EQ(inW * inH, 6 * 7);
  const auto input = rctest::randomBytes(static_cast<size_t>(inW * inH), 3);
  // Prefilled with 7, so that pixels the transform leaves untouched stand out in the comparison.
  std::vector<unsigned char> output(24 * 28, 7);
  unsigned char* out = output.data();
  sire.transform(input.data(), &out);

  // The map in double precision, stretched to 0 .. 255.
  std::vector<double> y(24 * 28);
  // Output j is its mean plus the sum over all inputs of coefficient times (input - input mean).
  // Stored coefficients are divided by 15000 to get back the real ones: 0.05 is held as 750.
  for (int j = 0; j < 24 * 28; ++j) {
    double s = m.outputMean[j];
    for (int i = 0; i < inW * inH; ++i)
      s += m.matrix.data()[i * 24 * 28 + j] / 15000.0 * (input[static_cast<size_t>(i)] - m.inputMean[i]);
    y[static_cast<size_t>(j)] = s;
  }
  const double lo = *std::min_element(y.begin(), y.end()), hi = *std::max_element(y.begin(), y.end());
  int minSeen = 255, maxSeen = 0;
  for (size_t j = 0; j < y.size(); ++j) {
    // One grey level of tolerance covers the rounding to bytes and the different precision; the
    // ends 0 and 255 must still be reached exactly, as checked after the loop.
    EXPECT_NEAR(output[j], (y[j] - lo) * 255.0 / (hi - lo), 1.0) << j;
    minSeen = std::min<int>(minSeen, output[j]);
    maxSeen = std::max<int>(maxSeen, output[j]);
  }
  EXPECT_EQ(minSeen, 0);
  EXPECT_EQ(maxSeen, 255);

  // Both a null buffer and a null pointer to the buffer are accepted. Nothing is compared here;
  // the calls only have to return.
  unsigned char* none = nullptr;
  sire.transform(input.data(), &none);  // returns at once
  sire.transform(input.data(), nullptr);

  // A model without coefficients gives its (constant) mean: all 0.
  SireModel flat = m;
  // The changes go to a copy, so the shared model stays intact. With all coefficients zero the
  // result is 90 everywhere, its maximum equals its minimum, and the stretch has no range to
  // divide by.
  flat.matrix = BImage<short>(24 * 28, inW * inH);
  std::fill_n(flat.matrix.data(), flat.matrix.count(), short{0});
  flat.outputMean.fill(90.0f);
  const BImage<unsigned char> constant = flat.transform(BImage<unsigned char>(input.data(), inW, inH));
  EXPECT_EQ(*std::max_element(constant.data(), constant.data() + constant.count()), 0);
}

// Each result of normalizeInputImage is compared byte for byte with the same steps done by hand.
// The buffer got is reused, so each comparison has to come before the next call.
TEST(SireTest, NormalisedInputsAndSharedModels) {
  SireFiles files;
  const std::string path56 = files.model("56.sire", sireModelBytes({14, 64, 72, 56, 30, 20}, 4));
  const SIRE sire(path56.c_str());
  const int inW = sire.getInputWidth(), inH = sire.getInputHeight();
  ASSERT_EQ(inW, 16);
  ASSERT_EQ(inH, 18);
  const auto pixels = rctest::randomBytes(256 * 256, 5);
  std::vector<unsigned char> got(static_cast<size_t>(inW * inH));
  unsigned char* out = got.data();

  // 256 x 256 with output eye distance 56: the crop, then the reduction.
  sire.normalizeInputImage(pixels.data(), 256, 256, &out);
  BImage<float> face(256, 256);
  for (int i = 0; i < 256 * 256; ++i) face.data()[i] = pixels[static_cast<size_t>(i)];
  // The eyes of the 256 x 256 face lie at (100, 125) and (156, 125), 56 apart like the output
  // eyes, so no scaling is needed. The box from (80, 95) to (144, 167) is 64 x 72 and puts the
  // left eye at (20, 30), as the geometry asks.
  const BImage<float> crop = face.cropExtended(100 - 20, 125 - 30, 64 - 20 + 100, 72 - 30 + 125, 1);
  const BImage<unsigned char> viaCrop = BImage<unsigned char>::fromFloat(sire.model->reduce(crop));
  EXPECT_EQ(std::memcmp(got.data(), viaCrop.data(), got.size()), 0);

  // 128 x 128: a canonical face at half scale, eyes (50, 62) and (78, 62).
  sire.normalizeInputImage(pixels.data(), 128, 128, &out);
  BFaceLocation eyes;
  // Half of (100, 125) and (156, 125), with 62.5 lowered to 62.
  eyes.left = BPoint(50, 62);
  eyes.right = BPoint(78, 62);
  BImage<float> warped(inW, inH);
  const int target[2] = {sire.getInputEyeLX(), sire.getInputEyeY()};
  makeCanonicalImageT(pixels.data(), 128, 128, warped.data(), inW, inH, target, 14, eyes, 0.0f);
  const BImage<unsigned char> viaWarp = BImage<unsigned char>::fromFloat(warped);
  EXPECT_EQ(std::memcmp(got.data(), viaWarp.data(), got.size()), 0);

  // Output eye distance 60: 256 x 256 is warped like any size.
  const SIRE sire60(files.model("60.sire", sireModelBytes({15, 64, 72, 60, 30, 20}, 6)).c_str());
  std::vector<unsigned char> got60(static_cast<size_t>(sire60.getInputWidth() * sire60.getInputHeight()));
  unsigned char* out60 = got60.data();
  sire60.normalizeInputImage(pixels.data(), 256, 256, &out60);
  eyes.left = BPoint(100, 125);
  eyes.right = BPoint(156, 125);
  BImage<float> warped60(sire60.getInputWidth(), sire60.getInputHeight());
  const int target60[2] = {sire60.getInputEyeLX(), sire60.getInputEyeY()};
  makeCanonicalImageT(pixels.data(), 256, 256, warped60.data(), warped60.width(), warped60.height(), target60, 15,
                      eyes, 0.0f);
  const BImage<unsigned char> viaWarp60 = BImage<unsigned char>::fromFloat(warped60);
  EXPECT_EQ(std::memcmp(got60.data(), viaWarp60.data(), got60.size()), 0);

  // Ratios 2, 4, 8 and inexact ones reduce to the getters' geometry.
  for (const Geometry& g : {Geometry{112, 20, 24, 56, 10, 4}, Geometry{224, 10, 12, 56, 5, 2},
                            Geometry{7, 10, 12, 10, 5, 2}, Geometry{56, 20, 24, 56, 10, 4}}) {
    SireModel m;
    // INT64_MAX as the size means that only the stream itself limits the read.
    m.read(*std::make_unique<std::istringstream>(sireModelBytes(g, 7)), INT64_MAX);
    EXPECT_EQ(m.inputMean.length(), m.inputWidth() * m.inputHeight()) << g.inputEyeDistance;
    EXPECT_EQ(m.inputWidth(), static_cast<int>(int64_t{g.outputWidth} * g.inputEyeDistance / g.outputEyeDistance));
  }

  // Assignment shares the model; both objects end without a double delete.
  {
    SIRE a(path56.c_str());
    SIRE b(files.model("60b.sire", sireModelBytes({15, 64, 72, 60, 30, 20}, 8)).c_str());
    // Afterwards b reports the eye distance 56 of a, no longer its own 60.
    b = a;
    EXPECT_EQ(a.model.get(), b.model.get());
    EXPECT_EQ(b.getOutputInterEyeDistance(), 56);
  }
}

TEST(SireTest, FloatFormAndInputResolution) {
  std::ostringstream out;
  // Writes the four bytes as they lie in memory, so the fields have the byte order of the machine.
  auto put = [&out](int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto putFloats = [&out](const std::vector<float>& v) {
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  };
  put(2);
  putFloats({9.0f, 9.0f});  // skipped
  put(12);
  putFloats(std::vector<float>(12, 50.0f));
  put(12);
  put(5);  // basis: 5 columns of 12
  std::vector<float> basis(60);
  // Each value is half its index, so a value tells its position: at(1, 1) is index 12 + 1 = 13 and
  // must read 6.5, which only a row length of 12 gives.
  for (int i = 0; i < 60; ++i) basis[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
  putFloats(basis);
  // 4 x 3 = 12 agrees with the length of the mean and the width of the basis.
  for (int32_t v : {4, 3, 4, 1, 0}) put(v);  // width, height, eye distance, eye row, left eye
  const std::string bytes = out.str();

  SireModel m;
  std::istringstream in(bytes);
  m.readFloatForm(in, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(m.outputWidth, 4);
  EXPECT_EQ(m.outputHeight, 3);
  EXPECT_EQ(m.outputEyeDistance, 4);
  EXPECT_EQ(m.outputMean.length(), 12);
  EXPECT_EQ(m.basis.width(), 12);
  EXPECT_EQ(m.basis.height(), 5);
  EXPECT_EQ(m.basis.at(1, 1), 6.5f);
  // Reading this form fills the basis only; the coefficient matrix is still empty at this point.
  EXPECT_EQ(m.matrix.count(), 0);

  // Starting at component 1 of 5 leaves 4, so the requested 10 is lowered to 4. The input eye
  // distance equals the output one, which makes the input 4 x 3 as well.
  m.setInputResolution(1, 10, 4);
  EXPECT_EQ(m.componentCount, 4);  // lowered to the basis height less the first
  EXPECT_EQ(m.firstComponent, 1);
  EXPECT_EQ(m.inputMean.length(), 12);
  // The refused call must leave the earlier input resolution in force.
  EXPECT_NE(thrownText([&] { m.setInputResolution(0, 1, 0); }), "(nothing thrown)");
  EXPECT_EQ(m.inputEyeDistance, 4);

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // A fresh copy for each cut, so that one failed read cannot influence the next.
    SireModel kept = m;
    std::istringstream part(bytes.substr(0, cut));
    EXPECT_NE(thrownText([&] { kept.readFloatForm(part, static_cast<int64_t>(cut)); }), "(nothing thrown)") << cut;
    EXPECT_EQ(kept.outputWidth, 4);
    EXPECT_EQ(kept.basis.height(), 5);
  }
}

// The model file against a reader and a writer made with Python's struct from
// the file layout alone.
TEST(SireTest, PythonReadsOurModelsAndWeReadItsModels) {
  SireFiles files;
  const char* python = std::getenv("CVAFACE_PYTHON");
  const auto run = [&](const std::string& mode, const std::string& file) {
    const fs::path out = files.dir / (mode + ".json");
    const std::string command = std::string(python ? python : "/usr/bin/python3") + " " + RECOGNITION_TESTS_DIR +
                                "/tools/sire_model.py " + mode + " " + file + " > " + out.string();
    // EXPECT and not ASSERT, because the lambda returns a value and ASSERT works only in void
    // functions. If the script leaves no JSON, the parse below throws and ends the test.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return nlohmann::json::parse(std::ifstream(out));
  };
  const auto expectFields = [](const nlohmann::json& f, const SireModel& m) {
    EXPECT_EQ(f["geometry"], nlohmann::json({m.inputEyeDistance, m.outputWidth, m.outputHeight, m.outputEyeDistance,
                                             m.outputEyeY, m.outputEyeLX}));
    EXPECT_EQ(f["input"], nlohmann::json({m.inputWidth(), m.inputHeight()}));
    EXPECT_EQ(f["matrix"], nlohmann::json({m.matrix.width(), m.matrix.height()}));
    // 64 bits, since the first model alone has 5120 x 320 coefficients, whose sum could pass 32
    // bits.
    int64_t sum = 0;
    for (int i = 0; i < m.matrix.count(); ++i) sum += m.matrix.data()[i];
    EXPECT_EQ(f["matrixSum"].get<int64_t>(), sum);
    // The sum does not depend on the order of the coefficients; the first eight values do.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f["matrixHead"][size_t(i)].get<int>(), m.matrix.data()[i]) << i;
    // Stops before the loop indexes a mean of another length. It leaves only this lambda, and the
    // test goes on.
    ASSERT_EQ(int(f["mean"].size()), m.outputMean.length());
    for (int i = 0; i < m.outputMean.length(); ++i)
      EXPECT_EQ(f["mean"][size_t(i)].get<float>(), m.outputMean[i]) << i;
  };
  const SIRE ours(files.model("ours.sire", sireModelBytes({14, 64, 80, 56, 30, 4}, 1)).c_str());
  expectFields(run("read", (files.dir / "ours.sire").string()), *ours.model);
  // In write mode the script both stores the model file and prints the fields it stored.
  const nlohmann::json written = run("write", (files.dir / "theirs.sire").string());
  const SIRE theirs((files.dir / "theirs.sire").c_str());
  expectFields(written, *theirs.model);
  EXPECT_EQ(theirs.getInputWidth(), 4);
  EXPECT_EQ(theirs.getInputHeight(), 5);
}
