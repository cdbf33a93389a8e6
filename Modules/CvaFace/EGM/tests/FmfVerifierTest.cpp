/*
 * Checks a verifier that looks for patches of a probe image in a gallery image by FFT correlation
 * and scores how consistently they moved. The path is the same in most tests: patch and scale
 * files configure an FMFVerifier, setProbe() stores spectra in an FmfData, and verify() correlates
 * them with the gallery. Results are compared with a numpy script or with geometry known from
 * shifted textures. Further tests cover refused input, the floating-point state of the caller, the
 * copying of FmfData and the debug image log, which depends on the working directory and a
 * process-wide counter.
 */
#include "EGM/FmfVerifier.h"

#include "EGM/FmfDebugImageLog.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "CvaImage/IOImage.h"
#include "Matrix/Matrix"
#include "core/DateTime.h"
#include "core/Notification.h"

#include "FaceTestSupport.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kqegm;
namespace fs = std::filesystem;

namespace {

// Both are powers of two, as the verifier demands. They differ, so swapped directions show up in a
// test.
constexpr unsigned widthC = 128, heightC = 64;

// One row of the patch file: left column, top row, width and height in probe pixels.
struct Patch {
  float x, y, w, h;
};

// Smoothed noise: every patch of a few pixels is distinctive.
std::vector<std::uint8_t> texture(unsigned seedA) {
  std::mt19937 random(seedA);
  std::uniform_real_distribution<float> uniform(0.0f, 255.0f);
  std::vector<float> noise(widthC * heightC);
  for (float& value : noise) value = uniform(random);
  std::vector<std::uint8_t> pixels(noise.size());
  for (unsigned y = 0; y < heightC; ++y)
    for (unsigned x = 0; x < widthC; ++x) {
      float sum = 0.0f;
      // Averages a 2 x 2 block: k % 2 steps to the right and k / 2 steps down. The modulo wraps at
      // the borders, so the texture also continues smoothly when moved() shifts it around an edge.
      for (unsigned k = 0; k < 4; ++k) sum += noise[((y + k / 2) % heightC) * widthC + (x + k % 2) % widthC];
      pixels[y * widthC + x] = std::uint8_t(sum / 4.0f);
    }
  return pixels;
}

// The image moved by (dx, dy) with wrap-around; columns from splitA on moved by (dx2, dy2).
std::vector<std::uint8_t> moved(const std::vector<std::uint8_t>& pixelsA, int dxA, int dyA, unsigned splitA = widthC,
                                int dx2A = 0, int dy2A = 0) {
  std::vector<std::uint8_t> out(pixelsA.size());
  for (int y = 0; y < int(heightC); ++y)
    for (int x = 0; x < int(widthC); ++x) {
      const int dx = unsigned(x) < splitA ? dxA : dx2A, dy = unsigned(x) < splitA ? dyA : dy2A;
      // The remainder of a negative number is negative in C++, hence the added width and the
      // second modulo. Example: x = 0 with dx = 3 gives -3, then 125. The casts to int keep the
      // calculation signed.
      const int sx = ((x - dx) % int(widthC) + int(widthC)) % int(widthC);
      const int sy = ((y - dy) % int(heightC) + int(heightC)) % int(heightC);
      out[y * widthC + x] = pixelsA[sy * widthC + sx];
    }
  return out;
}

// Returns a new image that the caller has to place: the tests either pass it to FmfData::setData()
// and do not delete it, or hold it in a unique_ptr.
wtimg::ByteImage* grey(const std::vector<std::uint8_t>& pixelsA, unsigned widthA = widthC, unsigned heightA = heightC) {
  return new wtimg::ByteImage(widthA, heightA, 0, 0, pixelsA.data(), wtimg::unitNone, 0, 0);
}

// Collects the debug output while it exists. It registers itself with the global debug channel and
// the destructor sets the device to null, so use one at a time and keep it alive during the calls
// whose output is wanted.
class DebugRecorder : public kqntc::Device {
public:
  DebugRecorder() { kqntc::debug.setDevice(this); }
  ~DebugRecorder() override { kqntc::debug.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { text += textA.substr(0, textA.find('\0')); }  // records end in NUL
  std::string text;
};

// Splits at line ends and drops empty lines, so a silent script gives an empty list, which the
// callers take as no reference.
std::vector<std::string> lines(const std::string& textA) {
  std::vector<std::string> out;
  std::istringstream in(textA);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Every exception masked, rounding up, denormals kept: a caller's state that
// changes results if the work runs in it.
constexpr unsigned roundingUpC = 0x1F80u | 0x4000u;

}  // namespace

// Gives each test a scratch folder, helpers that write the verifier's input files, and the numpy
// reference. The helpers reuse fixed file names, so a later call overwrites the files of an
// earlier one; this works because a verifier reads them in its constructor.
class FmfVerifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    csrM = _mm_getcsr();
    folderM = fs::temp_directory_path() / ("fmf-verifier-" + std::to_string(getpid()));
    fs::create_directories(folderM);
  }
  void TearDown() override {
    // Runs after a failed assertion too; otherwise a changed rounding mode would leak into the
    // tests that follow in this process.
    _mm_setcsr(csrM);  // tests set a caller's state of their own
    fs::remove_all(folderM);
  }

  std::string matrixFile(const std::string& nameA, unsigned colsA, const std::vector<float>& valuesA) {
    // The number of rows follows from the values, whose count has to be a multiple of the columns.
    // A column count other than four is used on purpose to produce a bad patch file.
    wtmtx::Matrix matrix(colsA, unsigned(valuesA.size() / colsA), valuesA.data());
    const std::string path = (folderM / nameA).string();
    matrix.write(path);
    return path;
  }
  std::string patchFile(const std::vector<Patch>& patchesA) {
    std::vector<float> values;
    for (const Patch& p : patchesA) values.insert(values.end(), {p.x, p.y, p.w, p.h});
    return matrixFile("patches.vm", 4, values);
  }
  // In the ASCII form.
  std::string scaleFile(const std::vector<float>& scalesA) {
    // One scale per row in a single column. The patches go through Matrix::write() instead, so a
    // verifier built with these helpers exercises two ways of storing a matrix.
    wtmtx::Matrix matrix(1, unsigned(scalesA.size()), scalesA.data());
    const std::string path = (folderM / "scales.txt").string();
    std::ofstream(path) << matrix;
    return path;
  }
  // The last three numbers take effect when countPairsA is false: they limit how far a location
  // may move and how far two locations may disagree. The pair-counting tests leave them at 0.
  FMFVerifier verifier(const std::vector<Patch>& patchesA, const std::vector<float>& scalesA, bool squareA,
                       bool debugA, bool countPairsA, float maxShiftA = 0, float toleranceA = 0,
                       float deviationA = 0) {
    return FMFVerifier(widthC, heightC, patchFile(patchesA), scaleFile(scalesA), squareA, debugA, countPairsA,
                       maxShiftA, toleranceA, deviationA);
  }
  // Prepares a probe of the pixels and verifies the gallery pixels.
  static float run(FMFVerifier& verifierA, const std::vector<std::uint8_t>& probeA,
                   const std::vector<std::uint8_t>& galleryA) {
    // setProbe() fills the patch spectra, and in square mode the support spectra too; verify()
    // only reads them. The order is therefore fixed: image, setProbe(), verify().
    FmfData probe;
    probe.setData(grey(probeA));
    verifierA.setProbe(&probe);
    std::unique_ptr<wtimg::ByteImage> gallery(grey(galleryA));
    return verifierA.verify(*gallery, probe.matchingData(), probe.squareFFT());
  }

  // Lines of the numpy reference; empty when python3 with numpy is missing.
  std::vector<std::string> reference(const std::vector<std::uint8_t>& probeA, const std::vector<std::uint8_t>& galleryA,
                                     const std::vector<Patch>& patchesA, const std::vector<float>& scalesA,
                                     bool squareA, bool countPairsA, float maxShiftA, float toleranceA,
                                     float deviationA) {
    const fs::path probe = folderM / "probe.raw", gallery = folderM / "gallery.raw";
    std::ofstream(probe, std::ios::binary).write(reinterpret_cast<const char*>(probeA.data()), probeA.size());
    std::ofstream(gallery, std::ios::binary).write(reinterpret_cast<const char*>(galleryA.data()), galleryA.size());
    std::ostringstream command;
    // Streaming a filesystem path puts it in quotes, which the shell removes again, so folders
    // with blanks work. The flags are printed as 0 or 1.
    command << "/usr/bin/python3 " << (fs::path(__FILE__).parent_path() / "tools" / "fmf_verifier_reference.py")
            << " " << probe << " " << gallery << " " << widthC << " " << heightC << " " << squareA << " "
            << countPairsA << " " << maxShiftA << " " << toleranceA << " " << deviationA << " \"";
    // Patches are joined as x,y,w,h;x,y,w,h, for example 10,8,16,16;40,10,20,12. The semicolon
    // would end a shell command, hence the quotes around the whole list.
    for (std::size_t i = 0; i < patchesA.size(); ++i)
      command << (i ? ";" : "") << patchesA[i].x << "," << patchesA[i].y << "," << patchesA[i].w << ","
              << patchesA[i].h;
    command << "\" \"";
    for (std::size_t j = 0; j < scalesA.size(); ++j) command << (j ? "," : "") << scalesA[j];
    command << "\" 2>/dev/null";
    return lines(facetest::commandOutput(command.str()));
  }

  unsigned csrM = 0;
  fs::path folderM;
};

namespace {

void expectSameEntry(const std::string& oursA, const std::string& theirsA, const std::string& whatA) {
  int ours[4], theirs[4];
  float ourScore, theirScore;
  // An entry is patch x, patch y, match x, match y and the correlation. A failed parse leaves only
  // this helper; the caller goes on with its next entry.
  ASSERT_EQ(std::sscanf(oursA.c_str(), "%d,%d,%d,%d,%f", &ours[0], &ours[1], &ours[2], &ours[3], &ourScore), 5)
      << oursA;
  ASSERT_EQ(std::sscanf(theirsA.c_str(), "%d,%d,%d,%d,%f", &theirs[0], &theirs[1], &theirs[2], &theirs[3],
                        &theirScore), 5)
      << theirsA;
  // Positions must agree exactly, while the correlation may differ by a rounding error that grows
  // with its size.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ours[k], theirs[k]) << whatA << ": " << oursA << " vs " << theirsA;
  EXPECT_NEAR(ourScore, theirScore, 1e-4f * (1.0f + std::fabs(theirScore))) << whatA << ": " << oursA;
}

// Sizes and positions vary, and every patch lies inside the 128 x 64 probe. Tests take the first
// few when they need a smaller or an odd number.
const std::vector<Patch> sixPatchesC = {{10, 8, 16, 16}, {40, 10, 20, 12}, {70, 20, 15, 17},
                                        {100, 30, 16, 16}, {20, 40, 12, 14}, {40, 44, 18, 10}};

}  // namespace

// Per entry (match position, correlation) and the score, in the plain and the
// square-FFT mode, with one and several scales (resized patches, an unpaired
// last entry) and both consistency rules. The gallery's right part moved apart
// from its left part, so some pairs agree and others do not.
TEST_F(FmfVerifierTest, VerificationEqualsNumpy) {
  const std::vector<std::uint8_t> probe = texture(7);
  // Columns below 64 move by (3, 2), the others by (-6, 5). Patch 1 ends up in columns 43 to 62
  // and patch 2 in 64 to 78, so each patch stays whole on its side: 0, 1, 4 and 5 agree with each
  // other, and so do 2 and 3.
  std::vector<std::uint8_t> gallery = moved(probe, 3, 2, 64, -6, 5);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  // Noise keeps the match from being perfect, and the clamp keeps the conversion to a byte
  // defined.
  for (std::uint8_t& value : gallery) value = std::uint8_t(std::clamp(float(value) + noise(random), 0.0f, 255.0f));
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    std::vector<float> scales;
    bool square, countPairs;
    float maxShift, tolerance, deviation;
  };
  // With three scales, five patches make 15 entries. Entries are transformed in pairs, so the last
  // one has no partner.
  const std::vector<Patch> fivePatches(sixPatchesC.begin(), sixPatchesC.end() - 1);
  for (const Case& c : {Case{"plain, one scale, consistent pairs", sixPatchesC, {1.0f}, false, true, 0, 0, 0},
                        Case{"plain, three scales, thresholds", sixPatchesC, {0.8f, 1.0f, 1.25f}, false, false, 9.0f,
                             1.0f, 0.1f},
                        Case{"square FFT, three scales, odd entry count", fivePatches, {1.0f, 1.3f, 1.005f}, true,
                             true, 0, 0, 0},
                        Case{"square FFT, one scale, thresholds", sixPatchesC, {1.0f}, true, false, 20.0f, 2.0f,
                             0.8f}}) {
    // Debug output is on, because the single entries are visible only through the lines written to
    // the debug channel.
    FMFVerifier fmf = verifier(c.patches, c.scales, c.square, true, c.countPairs, c.maxShift, c.tolerance,
                               c.deviation);
    // Registered after the construction, so the text holds only what setProbe() and verify()
    // write.
    DebugRecorder debug;
    const float score = run(fmf, probe, gallery);
    const std::vector<std::string> expected = reference(probe, gallery, c.patches, c.scales, c.square, c.countPairs,
                                                        c.maxShift, c.tolerance, c.deviation);
    if (expected.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
    const std::vector<std::string> ours = lines(debug.text);
    // The reference prints one line more than the verifier: the final score.
    ASSERT_EQ(ours.size() + 1, expected.size()) << c.what << "\n" << debug.text;
    for (std::size_t e = 0; e < ours.size(); ++e) expectSameEntry(ours[e], expected[e], c.what);
    const float expectedScore = std::stof(expected.back());
    EXPECT_NEAR(score, expectedScore, 1e-4f * (1.0f + std::fabs(expectedScore))) << c.what;
    // Rules out that both sides agree merely because no pair was found.
    EXPECT_GT(score, 0.0f) << c.what;
  }
}

// The verifier flushes denormals for its own work: a caller rounding up gets
// the same score bits and its own state back after each step.
TEST_F(FmfVerifierTest, ScoresDoNotDependOnTheCallersFloatingPointState) {
  // The textures are made once, before the rounding mode changes, so both runs see identical
  // pixels.
  const std::vector<std::uint8_t> probe = texture(7), gallery = moved(probe, 3, 2, 64, -6, 5);
  for (const bool square : {false, true}) {
    SCOPED_TRACE(square ? "square FFT" : "plain");
    const auto score = [&](unsigned stateA) {
      _mm_setcsr(stateA);
      FMFVerifier fmf = verifier(sixPatchesC, {0.8f, 1.0f, 1.25f}, square, false, true);
      // The lowest six bits of the register are exception flags that ordinary arithmetic may
      // raise. They are masked out, and only the control bits have to be unchanged.
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, stateA);
      FmfData data;
      data.setData(grey(probe));
      fmf.setProbe(&data);
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, stateA);
      std::unique_ptr<wtimg::ByteImage> image(grey(gallery));
      const float result = fmf.verify(*image, data.matchingData(), data.squareFFT());
      EXPECT_EQ(_mm_getcsr() & ~0x3Fu, stateA);
      return result;
    };
    const float plain = score(0x1F80u);
    // Comparing the bits admits no tolerance: the rounding mode of the caller must not reach even
    // the last digit. The register stays on rounding up afterwards, until TearDown() or the next
    // call sets it.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(score(roundingUpC)), std::bit_cast<std::uint32_t>(plain)) << plain;
  }
}

TEST_F(FmfVerifierTest, ScoreRulesOnKnownGeometry) {
  const std::vector<std::uint8_t> probe = texture(11);
  const std::vector<Patch> three(sixPatchesC.begin(), sixPatchesC.begin() + 3);
  {  // identical images: one pair (0, 1), r = 0
    FMFVerifier fmf = verifier(three, {1.0f}, false, false, true);
    // A perfectly consistent pair counts as 1, so the score is log10(1 + 1), about 0.301.
    EXPECT_FLOAT_EQ(run(fmf, probe, probe), std::log10(2.0f));
  }
  {  // scales 0.8 and 1: the second matches best and is kept
    FMFVerifier twoScales = verifier({sixPatchesC[0]}, {0.8f, 1.0f}, false, false, true);
    FMFVerifier oneScale = verifier({sixPatchesC[0]}, {1.0f}, false, false, true);
    // Exact equality is possible because a location contributes only its best scale, and for
    // identical images that is the unresized patch.
    EXPECT_EQ(run(twoScales, probe, probe), run(oneScale, probe, probe));
  }
  {  // two locations: no pair
    FMFVerifier fmf = verifier({sixPatchesC[0], sixPatchesC[1]}, {1.0f}, false, false, true);
    EXPECT_EQ(run(fmf, probe, probe), 0.0f);
  }
  {  // one location: its best score, the patch's correlation with itself over its size
    FMFVerifier fmf = verifier({sixPatchesC[0]}, {1.0f}, false, false, true);
    double sum = 0, squares = 0, mean = 0;
    std::vector<double> values;
    for (unsigned y = 8; y < 24; ++y)
      for (unsigned x = 10; x < 26; ++x) values.push_back(probe[y * widthC + x]), sum += values.back();
    double galleryMean = 0;
    for (std::uint8_t v : probe) galleryMean += v;
    galleryMean /= probe.size();
    mean = sum / values.size();
    double correlation = 0;
    // The patch is centred on its own mean and divided by its norm, the gallery on its overall
    // mean. As the centred patch sums to 0, the gallery mean cancels out and the expected value
    // equals sqrt(squares) / 256, with 256 as the number of patch pixels.
    for (double v : values) squares += (v - mean) * (v - mean), correlation += (v - mean) * (v - galleryMean);
    EXPECT_NEAR(run(fmf, probe, probe), correlation / std::sqrt(squares) / 256.0, 1e-4);
  }
  // Shifted by 10: a location moved more than maxShift adds nothing.
  const std::vector<std::uint8_t> shifted = moved(probe, 10, 0);
  float pairScores = 0.0f;
  // A verifier with one location returns that location's best score, which gives the two summands
  // for the pair rule below.
  for (unsigned i : {0u, 1u}) {
    FMFVerifier single = verifier({three[i]}, {1.0f}, false, false, false);
    pairScores += run(single, probe, shifted);
  }
  for (float maxShift : {5.0f, 20.0f}) {
    FMFVerifier fmf = verifier(three, {1.0f}, false, false, false, maxShift, 1.0f, 0.5f);
    const float score = run(fmf, probe, shifted);
    // Both locations moved by 10 columns. A limit of 5 drops them and the score is 0; a limit of
    // 20 keeps them, and their scores enter the logarithm as 1 + s0 + s1.
    if (maxShift < 10.0f) EXPECT_EQ(score, 0.0f);
    else EXPECT_NEAR(score, std::log10(1.0f + pairScores), 1e-5f);  // the pair (0, 1) alone
  }
  {  // a patch of width 16 found at column 0 of the correlation map: x = W - 7
    FMFVerifier fmf = verifier({{8, 8, 16, 16}}, {1.0f}, false, true, true);
    DebugRecorder debug;
    run(fmf, probe, moved(probe, -15, 0));
    // The patch starts at column 8 and moves 15 to the left, to -7. Positions wrap around the
    // image, so 128 - 7 = 121 is reported.
    EXPECT_TRUE(facetest::startsWith(debug.text, "8,8," + std::to_string(widthC - 7) + ",8,")) << debug.text;
  }
}

TEST_F(FmfVerifierTest, ConstructionReadsFilesAndRefusesPatchesOutsideTheProbe) {
  const std::string scales = scaleFile({1.0f});
  // Stays in force for the rest of the test, so the refusals below are also produced while
  // rounding up.
  _mm_setcsr(roundingUpC);
  FMFVerifier fmf(widthC, heightC, patchFile({{0, 0, 16, 16}}), scales, false, false, true, 0, 0, 0);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, roundingUpC) << "the constructing thread keeps its state";
  EXPECT_EQ(fmf.patchCount(), 1u);

  const std::string missing = (folderM / "missing.vm").string();
  // The missing file is tried in each of the two file positions. The text is searched instead of
  // compared from its start, as the file reader may put words before it.
  EXPECT_NE(facetest::thrownText([&] { FMFVerifier(widthC, heightC, missing, scales, 0, 0, 1, 0, 0, 0); })
                .find("not found : " + missing),
            std::string::npos);
  EXPECT_NE(facetest::thrownText([&] {
              FMFVerifier(widthC, heightC, patchFile({{0, 0, 16, 16}}), missing, 0, 0, 1, 0, 0, 0);
            }).find("not found : " + missing),
            std::string::npos);
  EXPECT_TRUE(facetest::startsWith(
      facetest::thrownText([&] { FMFVerifier(100, 64, patchFile({{0, 0, 16, 16}}), scales, 0, 0, 1, 0, 0, 0); }),
      "FMFVerifier: the working size must be a power of two from 1 to 8192 in each direction: 100 x 64"));
  EXPECT_TRUE(facetest::startsWith(
      facetest::thrownText([&] { FMFVerifier(0, 64, patchFile({{0, 0, 16, 16}}), scales, 0, 0, 1, 0, 0, 0); }),
      "FMFVerifier: the working size must be"));
  // With three columns there is no patch height, so the matrix itself refuses the access to the
  // fourth column.
  EXPECT_NE(facetest::thrownText([&] {
              FMFVerifier(widthC, heightC, matrixFile("three.vm", 3, {0, 0, 16}), scales, 0, 0, 1, 0, 0, 0);
            }).find("Matrix::value(xPosA,yPosA): invalid arguments"),
            std::string::npos);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // refusal is the beginning of the expected message. Where it includes coordinates, it also fixes
  // how the patch is described to the user.
  struct Case {
    const char* what;
    Patch patch;
    float scale;
    const char* refusal;  // null: accepted
  };
  // A patch must end within 128 columns and 64 rows: 126 + 2 just fits, 127 + 2 does not. Resizing
  // needs a strip of rows centred on the patch. For 50 rows at scale 1.02 the strip has 52, so it
  // starts one row above the patch: outside for y = 0, inside for y = 1. At scale 1.5, 20 rows
  // from row 40 need rows 35 to 64, one too many.
  for (const Case& c : {
           Case{"whole probe", {0, 0, 128, 64}, 1.0f, nullptr},
           Case{"width 1 used as 2 at the last but one column", {126, 0, 1, 16}, 1.0f, nullptr},
           Case{"width 1 used as 2 at the last column", {127, 0, 1, 16},
                1.0f, "FMFVerifier: patch 0 (x 127, y 0, 2 x 16) at scale 1 leaves the 128 x 64 probe image"},
           Case{"left of the probe", {-1, 0, 16, 16}, 1.0f, "FMFVerifier: patch 0 (x -1, y 0, 16 x 16)"},
           Case{"beyond the right edge", {120, 0, 16, 16}, 1.0f, "FMFVerifier: patch 0 (x 120"},
           Case{"beyond the bottom", {0, 50, 16, 16}, 1.0f, "FMFVerifier: patch 0 (x 0, y 50"},
           Case{"1.005 counts as 1: no strip", {0, 0, 16, 50}, 1.005f, nullptr},
           Case{"1.02 resizes from a strip of 52 rows", {0, 0, 16, 50}, 1.02f,
                "FMFVerifier: patch 0 (x 0, y 0, 16 x 50) at scale 1.02 leaves"},
           Case{"the same strip inside", {0, 1, 16, 50}, 1.02f, nullptr},
           Case{"strip beyond the bottom", {0, 40, 16, 20}, 1.5f, "FMFVerifier: patch 0 (x 0, y 40, 16 x 20)"},
           Case{"shrunk strip inside", {0, 0, 16, 20}, 0.5f, nullptr},
           Case{"scale leaving no strip", {10, 10, 16, 16}, 0.0f, "FMFVerifier: patch 0 (x 10, y 10, 16 x 16) at "
                                                                  "scale 0 leaves"},
           Case{"negative scale", {10, 10, 16, 16}, -2.0f, "FMFVerifier: patch 0"},
           Case{"scale not a number", {10, 10, 16, 16}, nan, "FMFVerifier: patch 0"},
           Case{"huge scale", {10, 10, 16, 16}, 1e30f, "FMFVerifier: patch 0"},
           Case{"position beyond int", {1e10f, 0, 16, 16}, 1.0f,
                "FMFVerifier: patch 0 of "},
           Case{"size not a number", {0, 0, nan, 16}, 1.0f, "FMFVerifier: patch 0 of "},
       }) {
    const std::string text = facetest::thrownText([&] {
      FMFVerifier(widthC, heightC, patchFile({c.patch}), matrixFile("scale.vm", 1, {c.scale}), false, false, true,
                  0, 0, 0);
    });
    // An accepted patch must throw nothing at all; a null refusal must not reach the prefix
    // comparison.
    if (c.refusal == nullptr) {
      EXPECT_EQ(text, "(nothing thrown)") << c.what;
      continue;
    }
    EXPECT_TRUE(facetest::startsWith(text, c.refusal)) << c.what << ": " << text;
  }
}

// Random patch and scale files: every one is refused or prepares and verifies
// a probe reading inside it (checked under the address sanitizer).
TEST_F(FmfVerifierTest, RandomPatchFilesAreRefusedOrStayInsideTheProbe) {
  // Small sides make borders likely to be hit and keep the many constructions fast.
  constexpr unsigned w = 32, h = 16;
  std::mt19937 random(39);
  std::vector<std::uint8_t> pixels(w * h);
  for (std::uint8_t& value : pixels) value = std::uint8_t(random());
  std::unique_ptr<wtimg::ByteImage> image(grey(pixels, w, h));
  const float specials[] = {-1.0f, 0.0f, 1.0f, 2.0f, 15.0f, 16.0f, 31.0f, 32.0f, 33.0f, 1e9f, -1e9f,
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  // One draw in eight is a border value, a huge number, NaN or infinity; the others lie between -2
  // and the limit. With the limits at half the image size, position plus size often fits, so the
  // accepted path gets its share.
  const auto value = [&](float limitA) {
    return random() % 8 == 0 ? specials[random() % std::size(specials)]
                             : std::uniform_real_distribution<float>(-2.0f, limitA)(random);
  };
  unsigned accepted = 0;
  const int cases = facetest::fuzzCases(200);
  for (int n = 0; n < cases; ++n) {
    std::vector<float> patches, scales;
    for (unsigned i = 0, count = 1 + random() % 3; i < count; ++i)
      patches.insert(patches.end(), {value(w / 2), value(h / 2), value(w / 2), value(h / 2)});
    for (unsigned j = 0, count = 1 + random() % 2; j < count; ++j)
      scales.push_back(random() % 2 ? 1.0f : value(2.5f));
    try {
      FMFVerifier fmf(w, h, matrixFile("p.vm", 4, patches), matrixFile("s.vm", 1, scales), random() % 2, false,
                      random() % 2, 5.0f, 1.0f, 0.5f);
      FmfData probe;
      // The probe receives a copy of its own, because the original image is needed as the gallery
      // in each round.
      probe.setData(image->deepCopy());
      fmf.setProbe(&probe);
      fmf.verify(*image, probe.matchingData(), probe.squareFFT());
      ++accepted;
    } catch (const kqxcp::Exception& e) {
      // Only the patch check may refuse these files. An exception with another text means that bad
      // values got past it.
      EXPECT_TRUE(facetest::startsWith(e.getMessage(), "FMFVerifier: patch ")) << e.getMessage();
    }
  }
  // Both outcomes have to occur, for 200 rounds more than 10 accepted and at least one refused,
  // otherwise one of the branches went untested.
  EXPECT_GT(accepted, unsigned(cases) / 20);
  EXPECT_LT(accepted, unsigned(cases));
}

TEST_F(FmfVerifierTest, ImageChecksAndProbePreparation) {
  const std::vector<std::uint8_t> pixels = texture(5);
  const std::vector<Patch> five(sixPatchesC.begin(), sixPatchesC.end() - 1);
  FMFVerifier fmf = verifier(five, {1.0f}, false, false, true);
  FmfData probe;
  // Without an image the check has to throw before anything is prepared.
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { fmf.setProbe(&probe); }),
                                   "Check probe image.no image\nin kqegm::FMFVerifier::checkImage"));
  // The colour buffer holds three bytes per pixel, enough for the one-channel and the
  // three-channel image made from it.
  const std::vector<std::uint8_t> square(128 * 128, 9), rgb(widthC * heightC * 3, 9);
  struct Case {
    wtimg::Image* image;
    const char* text;
  };
  // Each image breaks one requirement: height, width, type or channel order. The other properties
  // are right, so the message identifies the check.
  for (const Case& c : {Case{grey(square, 128, 128), "Check probe image.Image height != workingWidth : 128, 64"},
                        Case{grey(square, 64, 64), "Check probe image.Image width != workingWidth : 64, 128"},
                        Case{new wtimg::ColorImage(widthC, heightC, rgb.data()),
                             "Check probe image.Image type is not byteImageC : 1"},
                        Case{new wtimg::ByteImage(widthC, heightC, 1, 0, rgb.data(), wtimg::unitNone, 0, 0),
                             "Check probe image.Image channelSequence is channelSequenceGrayC : 1"}}) {
    probe.setData(c.image);
    EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { fmf.setProbe(&probe); }), c.text)) << c.text;
    EXPECT_FALSE(probe.hasMatchingData()) << "a refused probe stays unprepared: " << c.text;
  }
  probe.setData(grey(pixels));
  fmf.setProbe(&probe);
  ASSERT_EQ(probe.matchingData().size(), 3u) << "five entries in pairs, the last alone";
  // Support spectra belong to the square mode alone.
  EXPECT_FALSE(probe.hasSquareFFT());
  std::unique_ptr<wtimg::ByteImage> gallery(grey(moved(pixels, 2, 1)));
  const float score = fmf.verify(*gallery, probe.matchingData(), probe.squareFFT());
  EXPECT_GT(score, 0.0f);

  // The last entry alone: the imaginary part of its spectrum's inverse is 0,
  // so its spectrum is Hermitian.
  const FmfSpectrum& last = probe.matchingData()[2];
  EXPECT_NEAR(last[1].re, last[widthC - 1].re, 1e-4f);
  EXPECT_NEAR(last[1].im, -last[widthC - 1].im, 1e-4f);

  // A second preparation changes nothing, even with another image.
  const std::vector<FmfSpectrum> before = probe.matchingData();
  // setData() replaces the image but not the spectra, and setProbe() leaves existing spectra as
  // they are. To prepare the new image, destroyMatchingData() has to be called first.
  probe.setData(grey(moved(pixels, 30, 3)));
  fmf.setProbe(&probe);
  ASSERT_EQ(probe.matchingData().size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k)
    EXPECT_EQ(std::memcmp(before[k].data(), probe.matchingData()[k].data(), before[k].size() * 8), 0);

  // A copy (shared transform plan) scores alike.
  FMFVerifier copy(fmf);
  EXPECT_EQ(copy.verify(*gallery, probe.matchingData(), probe.squareFFT()), score);

  std::unique_ptr<wtimg::ByteImage> wrongGallery(grey(square, 128, 128));
  EXPECT_TRUE(facetest::startsWith(
      facetest::thrownText([&] { fmf.verify(*wrongGallery, probe.matchingData(), probe.squareFFT()); }),
      "Check gallery image.Image height != workingWidth : 128, 64"));
  // Spectra that do not fit the verifier are refused before anything is read.
  FmfData unprepared;
  EXPECT_TRUE(facetest::startsWith(
      facetest::thrownText([&] { fmf.verify(*gallery, unprepared.matchingData(), unprepared.squareFFT()); }),
      "FMFVerifier::verify(): the probe is not prepared for this verifier: 0 patch spectra and 0 support spectra "
      "given, 3 and 0 of 128 x 64 values needed"));
  std::vector<FmfSpectrum> cut = probe.matchingData();
  // The number of spectra is still right, but one holds 10 values instead of 128 x 64 = 8192, so
  // the length of each has to be checked as well.
  cut[1].resize(10);
  EXPECT_TRUE(facetest::startsWith(facetest::thrownText([&] { fmf.verify(*gallery, cut, probe.squareFFT()); }),
                                   "FMFVerifier::verify(): the probe is not prepared"));
  // The plain preparation has patch spectra but no support spectra, which this mode requires.
  FMFVerifier squareMode = verifier(five, {1.0f}, true, false, true);
  EXPECT_TRUE(facetest::startsWith(
      facetest::thrownText([&] { squareMode.verify(*gallery, probe.matchingData(), probe.squareFFT()); }),
      "FMFVerifier::verify(): the probe is not prepared for this verifier: 3 patch spectra and 0 support spectra "
      "given, 3 and 1"));
  // Needed before the probe is prepared again: setProbe() would otherwise keep the plain spectra
  // and the support spectra would stay missing.
  probe.destroyMatchingData();
  squareMode.setProbe(&probe);
  EXPECT_EQ(probe.squareFFT().size(), 3u);
  EXPECT_GT(squareMode.verify(*gallery, probe.matchingData(), probe.squareFFT()), 0.0f);
}

TEST(FmfDataTest, CopiesTheImageNotTheSpectra) {
  const std::vector<std::uint8_t> pixels(16, 7);
  FmfData data;
  EXPECT_EQ(data.data(), nullptr);
  EXPECT_FALSE(data.hasMatchingData());
  data.setData(new wtimg::ByteImage(4, 4, 0, 0, pixels.data(), wtimg::unitNone, 0, 0));
  data.matchingData().assign(2, FmfSpectrum(16));
  data.squareFFT().assign(1, FmfSpectrum(16));
  FmfData copy(data);
  ASSERT_NE(copy.data(), nullptr);
  // The copy owns a separate image, so either object can be destroyed or changed without affecting
  // the other.
  EXPECT_NE(copy.data(), data.data());
  EXPECT_EQ(copy.data()->bytePixelPtr()[5], 7);
  EXPECT_FALSE(copy.hasMatchingData());
  EXPECT_FALSE(copy.hasSquareFFT());

  FmfData empty, target;
  target.matchingData().assign(1, FmfSpectrum(16));
  target = data;
  EXPECT_NE(target.data(), data.data());
  // The source holds two spectra and the target one; the count of 1 shows that assignment takes
  // over only the image.
  EXPECT_EQ(target.matchingData().size(), 1u) << "assignment keeps the spectra it holds";
  target = empty;
  EXPECT_EQ(target.data(), nullptr);
  // Self-assignment is tried with no image and with one; the second must not free the image before
  // copying it.
  target = target;
  data = data;
  EXPECT_NE(data.data(), nullptr);
  data.destroyMatchingData();
  EXPECT_FALSE(data.hasMatchingData());
  EXPECT_FALSE(data.hasSquareFFT());
}

namespace {

// Milliseconds since the epoch. A constant time makes the picture names predictable.
KQint64 fixedClock() { return 1767225907000; }

}  // namespace

TEST(FmfDebugImageLogTest, PicturesAndPageInTheWorkingDirectory) {
  const fs::path folder = fs::temp_directory_path() / ("fmf-debug-log-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  // The log writes its page and pictures into the working directory, so the test moves into an
  // empty folder of its own.
  fs::current_path(folder);
  kqutl::DateTime::setClockS(&fixedClock);
  // The counter belongs to the whole process and may have advanced already, so names and
  // expectations are relative to it.
  const unsigned first = FmfDebugImageLog::written();

  const std::vector<std::uint8_t> bytes = {0, 10, 20, 30, 40, 50, 60, 70};
  std::unique_ptr<wtimg::ByteImage> image(new wtimg::ByteImage(4, 2, 0, 0, bytes.data(), wtimg::unitNone, 0, 0));
  FmfDebugImageLog::write("image as it is", image.get());
  // The range -1 to 3 is stretched to 0 to 255: 0 becomes 63.75 and is stored as 64, 1 becomes
  // 127.5 and is stored as 128.
  const float floats[4] = {-1.0f, 0.0f, 1.0f, 3.0f};
  FmfDebugImageLog::write("floats from minimum to maximum", floats, 2, 2);
  // Only the real parts count, and the scale starts in the middle of their range, here 0. Thus -2
  // and 0 give 0, 1 gives 128 and 2 gives 255; the imaginary parts of 9 must leave no trace.
  const platform::ipp::Complex32f complex[4] = {{-2.0f, 9.0f}, {0.0f, 9.0f}, {1.0f, 0.0f}, {2.0f, -9.0f}};
  FmfDebugImageLog::write("real parts from the middle", complex, 2, 2);
  // The cast selects the image overload. A null image writes the text alone, yet it advances the
  // counter like a picture.
  FmfDebugImageLog::write("text alone", static_cast<const wtimg::Image*>(nullptr));
  EXPECT_EQ(FmfDebugImageLog::written(), first + 4);

  std::time_t seconds = fixedClock() / 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto nameOf = [&](unsigned counterA) {
    char name[64];
    // The name is the local time followed directly by the counter, padded to five digits, so
    // pictures of the same second stay apart.
    std::snprintf(name, sizeof name, "%d_%02d_%02d_%02d_%02d_%02d%05u.png", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, counterA);
    return std::string(name);
  };
  // The page header is written with the first entry of the process only; if another test has
  // logged before, the page starts without it.
  std::string expectedPage = first == 0 ? "<html><body>\n\n<hr/><hr/><br/><br/>\n\n" : "";
  const char* descriptions[3] = {"image as it is", "floats from minimum to maximum", "real parts from the middle"};
  const std::vector<std::vector<std::uint8_t>> pictures = {bytes, {0, 64, 128, 255}, {0, 0, 128, 255}};
  for (unsigned k = 0; k < 3; ++k) {
    expectedPage += std::string(descriptions[k]) + "<br/>\n<img src=\"" + nameOf(first + k) + "\" />\n<hr/>\n";
    std::unique_ptr<wtimg::Image> read(kqioi::IOImageFactory::createFromFile(nameOf(first + k)));
    ASSERT_NE(read, nullptr) << nameOf(first + k);
    EXPECT_EQ(std::vector<std::uint8_t>(read->bytePixelPtr(), read->bytePixelPtr() + read->byteCount()), pictures[k])
        << descriptions[k];
  }
  expectedPage += "text alone<br/>\n<hr/>\n";
  std::ifstream page("log.html");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(page), {}), expectedPage);
  // The text entry used up a number, but no picture file may exist under it.
  EXPECT_FALSE(fs::exists(nameOf(first + 3)));

  kqutl::DateTime::setClockS(nullptr);
  // The folder is left before it is deleted, so the process does not stay in a directory that no
  // longer exists.
  fs::current_path(previous);
  fs::remove_all(folder);
}
