// The STFT enhancer's entry operation: gratings, a uniform image, small
// regions, threads, and real prints measured by an outside numpy script
// (ridge coherence and ridge-spectrum share before and after).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/ScaledResampling.h"
#include "platform/testsupport.h"

namespace {

using namespace Nuvx;
using Enhancer = TFingerEnhSTFT<uchar>;

void drawGrating(ImageT<uchar>& imageA, int widthA, int heightA, double periodA, double degreesA) {
  imageA.create(widthA, heightA);
  const double a = degreesA * M_PI / 180.0;
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x)
      *imageA.pixel(x, y) = uchar(128 + 60 * std::cos(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / periodA));
}

TEST(Enhance, GratingMapsAndOutput) {
  ImageT<uchar> input, output;
  drawGrating(input, 132, 120, 8.0, 30.0);
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->enhance(input, output);
  // (132 - 12 - 0) / 12 = 10 columns, (120 - 12) / 12 = 9 rows.
  ASSERT_EQ(enhancer->orientationMap.width(), 10);
  ASSERT_EQ(enhancer->orientationMap.height(), 9);
  EXPECT_EQ(output.width(), 132);
  EXPECT_TRUE(input.roiIsWhole());
  for (int y = 2; y < 7; ++y)
    for (int x = 2; x < 8; ++x) {
      EXPECT_NEAR(*enhancer->orientationMap.pixel(x, y), M_PI / 6, 0.035) << x << ", " << y;
      EXPECT_NEAR(*enhancer->periodMap.pixel(x, y), 8.0, 0.5) << x << ", " << y;
      EXPECT_NE(*enhancer->blockMask.pixel(x, y), 0) << x << ", " << y;
    }
  // Where the output is valid its ridges follow the input's.
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  for (int i = 0; i < output.count(); ++i) {
    if (enhancer->coverageMask.data()[i] != 255) continue;
    const double a = input.data()[i], b = output.data()[i];
    sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, ++n;
  }
  ASSERT_GT(n, 3000);
  const double r = (sab / n - sa / n * sb / n) / std::sqrt((saa / n - sa * sa / n / n) * (sbb / n - sb * sb / n / n));
  EXPECT_GT(r, 0.9);
}

TEST(Enhance, UniformSmallAndEmptyInputs) {
  auto enhancer = std::make_unique<Enhancer>();
  // Uniform: no contrast, every block background; the output is grey.
  ImageT<uchar> flat(60, 60, uchar(200)), output;
  enhancer->enhance(flat, output);
  ASSERT_EQ(enhancer->blockMaskWork.count(), 16);  // windows at 0, 12, 24, 36
  for (int i = 0; i < 16; ++i) EXPECT_EQ(enhancer->blockMaskWork.data()[i], 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(enhancer->contrastMap.data()[i], 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(enhancer->blockMask.data()[i], 0);
  // A region under one window: no block, the output sized and untouched.
  ImageT<uchar> grating, small;
  drawGrating(grating, 60, 60, 8.0, 0.0);
  grating.setRoi(10, 10, 32, 40);  // 23 wide
  enhancer->enhance(grating, small);
  EXPECT_EQ(enhancer->orientationMap.count(), 0);
  EXPECT_EQ(small.width(), 60);
  EXPECT_TRUE(grating.roiActive());
  EXPECT_EQ(grating.roiX1(), 32);
  // Empty input: nothing.
  ImageT<uchar> empty, kept(3, 3, uchar(4));
  enhancer->enhance(empty, kept);
  EXPECT_EQ(kept.data()[0], 4);
}

TEST(Enhance, ThreadsGiveTheSerialBytes) {
  // The threads run first, so in a fresh process they also make the shared plan together.
  std::vector<std::unique_ptr<ImageT<uchar>>> inputs, serial, parallel;
  for (int t = 0; t < 8; ++t) {
    inputs.push_back(std::make_unique<ImageT<uchar>>());
    drawGrating(*inputs.back(), 96, 84, 6.0 + t, 20.0 * t);
    serial.push_back(std::make_unique<ImageT<uchar>>());
    parallel.push_back(std::make_unique<ImageT<uchar>>());
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { Enhancer().enhance(*inputs[t], *parallel[t]); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) Enhancer().enhance(*inputs[t], *serial[t]);
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(std::vector<uchar>(serial[t]->data(), serial[t]->end()),
              std::vector<uchar>(parallel[t]->data(), parallel[t]->end()))
        << "thread " << t;
}

// Binary PGM (P5, maxval 255); false when it cannot be read.
bool readPgm(const std::string& pathA, ImageT<uchar>& imageA) {
  try {
    const platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(pathA);
    imageA.create(pgm.width, pgm.height);
    std::copy(pgm.pixels.begin(), pgm.pixels.end(), imageA.data());
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Reads "w h path_in path_out path_mask" lines (raw bytes); prints per image
// the coherence and ridge-spectrum share of the input and the output over
// the valid area (mask 255) eroded by 8 pixels.
const char* const ridgeMeasuresC = R"(
import sys
import numpy as np
from scipy import ndimage
def coherence(img, valid):
    g = ndimage.gaussian_filter(img, 1.0)
    gx, gy = ndimage.sobel(g, 1), ndimage.sobel(g, 0)
    jxx = ndimage.gaussian_filter(gx * gx, 4.0)
    jyy = ndimage.gaussian_filter(gy * gy, 4.0)
    jxy = ndimage.gaussian_filter(gx * gy, 4.0)
    c = np.sqrt((jxx - jyy) ** 2 + 4 * jxy ** 2) / (jxx + jyy + 1e-9)
    return c[valid].mean()
hann = np.outer(np.hanning(32), np.hanning(32))
fy, fx = np.mgrid[-16:16, -16:16]
rad = np.hypot(fx, fy)
ang = np.arctan2(fy, fx) % np.pi
ring = (rad >= 2) & (rad <= 8)
def share(img, valid):
    out = []
    for y in range(0, img.shape[0] - 31, 16):
        for x in range(0, img.shape[1] - 31, 16):
            if not valid[y:y + 32, x:x + 32].all():
                continue
            b = img[y:y + 32, x:x + 32]
            p = np.abs(np.fft.fftshift(np.fft.fft2((b - b.mean()) * hann))) ** 2
            p[16, 16] = 0
            total = p.sum()
            if total <= 0:
                out.append(0.0)
                continue
            k = np.argmax(np.where(ring, p, -1))
            d = np.abs((ang - ang.flat[k] + np.pi / 2) % np.pi - np.pi / 2)
            out.append(p[ring & (d <= np.deg2rad(15))].sum() / total)
    return float(np.mean(out)) if out else 0.0
for line in sys.stdin:
    w, h, a, b, m = line.split()
    w, h = int(w), int(h)
    before = np.fromfile(a, np.uint8).reshape(h, w).astype(np.float64)
    after = np.fromfile(b, np.uint8).reshape(h, w).astype(np.float64)
    valid = ndimage.binary_erosion(np.fromfile(m, np.uint8).reshape(h, w) == 255, iterations=8)
    print(coherence(before, valid), coherence(after, valid), share(before, valid), share(after, valid))
)";

TEST(Enhance, RealPrintsGainRidgeClarity) {
  SKIP_WITHOUT_NUMPY();
  const std::string data = platform::testsupport::sampleData("fingerprint/").string();
  // Rolled prints first (goals: coherence +0.15, ridge share +0.08), then
  // synthetic ones (neither may fall by more than 0.01). The normal suite
  // takes one of each; IMGTK_ALL_PRINTS=1 takes all ten.
  std::vector<std::string> rolled = {
      "nist_wsq_reference_v2/original/cmp00001.pgm", "nist_wsq_reference_v2/original/cmp00007.pgm",
      "nist_wsq_reference_v2/original/cmp00010.pgm", "nist_wsq_reference_v2/original/cmp00015.pgm",
      "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm"};
  std::vector<std::string> synthetic = {"nfiq2_sfinge/SFinGe_Test01.pgm", "nfiq2_sfinge/SFinGe_Test02.pgm",
                                        "nfiq2_sfinge/SFinGe_Test03.pgm", "nfiq2_sfinge/SFinGe_Test04.pgm",
                                        "nfiq2_sfinge/SFinGe_Test05.pgm"};
  const char* all = std::getenv("IMGTK_ALL_PRINTS");
  if (all == nullptr || std::string(all) != "1") {
    rolled = {rolled[2]};
    synthetic = {synthetic[4]};
  }
  std::vector<std::string> prints = rolled;
  prints.insert(prints.end(), synthetic.begin(), synthetic.end());
  SKIP_WITHOUT_SAMPLE_DATA(data + prints[0]);
  const auto dir = std::filesystem::temp_directory_path() / ("imgtk_enh_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ostringstream input;
  for (std::size_t i = 0; i < prints.size(); ++i) {
    ImageT<uchar> image, output;
    ASSERT_TRUE(readPgm(data + prints[i], image)) << prints[i];
    auto enhancer = std::make_unique<Enhancer>();
    enhancer->enhance(image, output);
    const std::string base = (dir / std::to_string(i)).string();
    auto dump = [](const std::string& pathA, const ImageT<uchar>& imageA) {
      std::ofstream(pathA, std::ios::binary).write(reinterpret_cast<const char*>(imageA.data()), imageA.count());
    };
    dump(base + ".in", image);
    dump(base + ".out", output);
    dump(base + ".mask", enhancer->coverageMask);
    input << image.width() << ' ' << image.height() << ' ' << base << ".in " << base << ".out " << base << ".mask\n";
  }
  const std::vector<double> m = toolkit_testing::runPython(ridgeMeasuresC, input.str());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(m.size(), 4 * prints.size());
  for (std::size_t i = 0; i < prints.size(); ++i) {
    const double c0 = m[4 * i], c1 = m[4 * i + 1], s0 = m[4 * i + 2], s1 = m[4 * i + 3];
    std::printf("%-70s coherence %.3f -> %.3f (%+.3f)  ridge share %.3f -> %.3f (%+.3f)\n", prints[i].c_str(), c0, c1,
                c1 - c0, s0, s1, s1 - s0);
    if (i < rolled.size()) {
      EXPECT_GE(c1 - c0, 0.15) << prints[i];
      EXPECT_GE(s1 - s0, 0.08) << prints[i];
    } else {
      EXPECT_GE(c1 - c0, -0.01) << prints[i];
      EXPECT_GE(s1 - s0, -0.01) << prints[i];
    }
  }
}

}  // namespace

namespace {

using namespace Nuvx;

// Every entry operation on random sizes, steps 0-13 and ROIs.
TEST(Enhance, RandomSizesStepsAndRoisStayInside) {
  std::mt19937 rng(424242);
  const int rounds = std::getenv("IMGTK_ENHANCE_ROUNDS") != nullptr ? std::atoi(std::getenv("IMGTK_ENHANCE_ROUNDS")) : 16;
  for (int round = 0; round < rounds; ++round) {
    // Small steps make many windows: their images stay under 100 pixels a side.
    const int step = int(rng() % 14), side = step < 4 ? 101 : 301;
    const int w = int(rng() % side), h = int(rng() % side);
    ImageT<uchar> input, output;
    if (w > 0 && h > 0) {
      input.create(w, h);
      for (int i = 0; i < input.count(); ++i) input.data()[i] = uchar(rng() % 256);
      if (round % 2 == 0)
        input.setRoiCornersUnclamped(int(rng() % (w + 20)) - 10, int(rng() % (h + 20)) - 10, int(rng() % (w + 20)) - 10,
                                     int(rng() % (h + 20)) - 10);
    }
    auto enhancer = std::make_unique<Enhancer>();
    enhancer->step = step;
    enhancer->maskEnergyThreshold = round % 3 == 0 ? 0.0f : 0.24f;
    enhancer->reconstructionMode = int(rng() % 2);
    enhancer->enhance(input, output);
    ASSERT_EQ(output.count(), input.count()) << "round " << round;
    ImageT<uchar> second;
    enhancer->dualOutputs = int(rng() % 2);
    enhancer->enhanceDual(input, output, second);
    enhancer->analyseRidgeField(input);
    float x = 0.0f, y = 0.0f;
    enhancer->locateForegroundCentre(x, y, 0.25f);
    enhancer->segmentForeground(input, output);
    enhancer->reconstruct(second);
    ASSERT_EQ(second.count(), input.count()) << "round " << round;
  }
}

}  // namespace

namespace {

using namespace Nuvx;

TEST(RidgeField, SegmentThenReconstructGivesTheEnhancedImage) {
  ImageT<uchar> input, enhanced, foreground, rebuilt;
  drawGrating(input, 132, 120, 8.0, 30.0);
  auto once = std::make_unique<Enhancer>();
  once->enhance(input, enhanced);
  auto split = std::make_unique<Enhancer>();
  split->segmentForeground(input, foreground);
  ASSERT_EQ(foreground.count(), input.count());
  // Foreground squares of the interior blocks from (6, 6), 12 apart.
  EXPECT_EQ(*foreground.pixel(6 + 12 * 4, 6 + 12 * 4), 255);
  EXPECT_EQ(*foreground.pixel(2, 2), 0);
  split->reconstruct(rebuilt);
  EXPECT_EQ(std::vector<uchar>(rebuilt.data(), rebuilt.end()), std::vector<uchar>(enhanced.data(), enhanced.end()));
  // Without mask the whole work region is foreground.
  ImageT<uchar> region;
  input.setRoi(10, 20, 99, 89);
  split->maskEnergyThreshold = 0.0f;
  split->segmentForeground(input, region);
  EXPECT_EQ(std::count(region.data(), region.end(), uchar(255)), 90 * 70);
  EXPECT_EQ(*region.pixel(10, 20), 255);
  EXPECT_EQ(*region.pixel(9, 20), 0);
  EXPECT_EQ(input.roiX0(), 10);
}

// An odd block size makes windows of 25 pixels while the taper table has
// 24 a side: the windows go untapered rather than read past the table (run
// under the address sanitizer).
TEST(RidgeField, OddBlockSizeReadsNoTaperBeyondItsTable) {
  ImageT<uchar> input;
  drawGrating(input, 100, 100, 8.0, 30.0);
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->blockSize = 13;
  enhancer->initSpectralMaps();
  ASSERT_EQ(enhancer->spectralWindow.width(), 24);
  enhancer->analyseRidgeField(input);
  ASSERT_GT(enhancer->periodMap.count(), 0);
  for (int i = 0; i < enhancer->periodMap.count(); ++i) ASSERT_TRUE(std::isfinite(enhancer->periodMap.data()[i])) << i;
  EXPECT_NEAR(enhancer->fieldPeriod, 8.0f, 1.0f);
}

TEST(RidgeField, PeriodAndCentreOfGratings) {
  for (double period : {5.0, 8.0, 10.0, 12.5}) {
    ImageT<uchar> input;
    drawGrating(input, 132, 132, period, 30.0);
    auto enhancer = std::make_unique<Enhancer>();
    enhancer->analyseRidgeField(input);
    // Long periods sit near the selection's inner radius (2 samples, period
    // 16): the cut lobe pulls the mean radius up, so periods 10 and 12.5
    // come out about 0.6 and 1.2 pixels short.
    EXPECT_NEAR(enhancer->fieldPeriod, period, period < 9.0 ? 0.5 : 1.25) << period;
    EXPECT_LE(enhancer->fieldPeriod, period + 0.5) << period;
    EXPECT_EQ(enhancer->gateMask.count(), 100);
  }
  // A grating patch on a flat ground: the centre lies on the patch.
  ImageT<uchar> patch, scene(144, 144, uchar(128));
  drawGrating(patch, 72, 72, 8.0, 60.0);
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 72; ++x) *scene.pixel(64 + x, 8 + y) = *patch.pixel(x, y);
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->analyseRidgeField(scene);
  float x = 0.0f, y = 0.0f;
  enhancer->locateForegroundCentre(x, y, 0.25f);
  EXPECT_NEAR(x, 64 + 36, 12.0f);
  EXPECT_NEAR(y, 8 + 36, 12.0f);
  // No foreground: the work region's centre, and no field period.
  ImageT<uchar> flat(100, 80, uchar(90));
  flat.setRoi(10, 10, 89, 69);
  enhancer->analyseRidgeField(flat);
  enhancer->locateForegroundCentre(x, y, 0.25f);
  EXPECT_EQ(x, 49.5f);
  EXPECT_EQ(y, 39.5f);
  EXPECT_EQ(enhancer->fieldPeriod, 0.0f);
}

// Input "w h step | pixels": per window of 24 (step apart, row-major) the
// contrast share min(c / (0.2 G), 1), c = cv x asymmetry of the window and G
// of the whole image, in double; then the window equalised, less its mean,
// tapered, transformed (ifft2 x 1024), centred, band-passed and scaled by
// |z|^0.5, as interleaved real and imaginary parts.
const char* const windowSpectraC = R"(
import sys
import numpy as np
F = np.float32
PI = F(3.1415925)
head, grey = sys.stdin.read().split("|")
w, h, step = (int(v) for v in head.split())
img = np.array(grey.split(), dtype=np.int64).reshape(h, w)
def contrast(v):
    v = v.astype(np.float64).ravel()
    m = v.mean()
    cv = np.sqrt(max((v * v).mean() - m * m, 0.0)) / m if m > 0 else 0.0
    d = v - m
    up, lo = (d[d >= 0] ** 2), (d[d < 0] ** 2)
    u = up.mean() if up.size else 0.0
    l = lo.mean() if lo.size else 0.0
    if u > l:
        return cv * np.sqrt(l / u)
    return cv * np.sqrt(u / l) if lo.size else 0.0
gate = contrast(img)
y, x = np.mgrid[-16:16, -16:16]
r = np.sqrt((x * x + y * y).astype(F)) + F(1e-10)
bp = (F(1) / (F(1) + (r / (F(32) / F(3))) ** F(4))) * (F(1) / (F(1) + ((F(32) / F(18)) / r) ** F(4)))
i = np.arange(-12, 12)
v = np.where((-6 < i) & (i < 6), F(1), (F(1) + np.cos(((i - 6).astype(F) * PI / F(6)).astype(F))) / F(2)).astype(F)
win = np.outer(v.astype(np.float64), v.astype(np.float64)).astype(F)
out = []
for by in range(0, h - 23, step):
    for bx in range(0, w - 23, step):
        g = img[by:by + 24, bx:bx + 24]
        out.append(min(contrast(g) / (0.2 * gate), 1.0))
        cdf = np.cumsum(np.bincount(g.ravel(), minlength=256)).astype(F)
        e = (np.float32(cdf[g] / 576.0) * F(255)).astype(F)
        t = ((e - F(e.astype(np.float64).mean())).astype(F) * win).astype(F)
        pad = np.zeros((32, 32))
        pad[:24, :24] = t
        Z = np.fft.fftshift(np.fft.ifft2(pad) * 1024) * bp
        Z = Z * np.abs(Z) ** 0.5
        out.extend(np.column_stack([Z.real.ravel(), Z.imag.ravel()]).ravel())
print(" ".join(repr(float(v)) for v in out))
)";

// The per-window analysis of a textured image (a grating of varying
// strength over noise, a flat corner) against numpy: each window's contrast
// share and its stored, centred, band-passed and scaled spectrum.
TEST(RidgeField, WindowContrastAndSpectraAgreeWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  const int w = 120, h = 96;
  ImageT<uchar> input(w, h);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double a = 30.0 * M_PI / 180.0, amplitude = 10.0 + 0.8 * x;
      const double v = 120 + amplitude * std::cos(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / 9.0) + noise(random);
      *input.pixel(x, y) = x < 36 && y < 36 ? uchar(40) : uchar(std::clamp(v, 0.0, 255.0));
    }
  std::ostringstream text;
  text << w << ' ' << h << " 12 |";
  for (int i = 0; i < input.count(); ++i) text << ' ' << int(input.data()[i]);
  const std::vector<double> expected = toolkit_testing::runPython(windowSpectraC, text.str());

  auto enhancer = std::make_unique<Enhancer>();
  enhancer->analyseRidgeField(input);
  const int blocks = enhancer->contrastMap.count();
  ASSERT_EQ(blocks, 9 * 7);
  ASSERT_EQ(expected.size(), std::size_t(blocks) * (1 + 2048));
  ASSERT_EQ(enhancer->spectraStore.width(), 2048);
  int lowContrast = 0;
  for (int k = 0; k < blocks; ++k) {
    const double* reference = expected.data() + std::size_t(k) * 2049;
    EXPECT_NEAR(enhancer->contrastMap.data()[k], reference[0], 1e-5) << k;
    if (reference[0] < 1.0) ++lowContrast;
    double peak = 0.0;
    for (int i = 1; i <= 2048; ++i) peak = std::max(peak, std::fabs(reference[i]));
    const float* stored = enhancer->spectraStore.pixelAddress(0, k);
    for (int i = 0; i < 2048; ++i) ASSERT_NEAR(stored[i], reference[1 + i], 2e-5 * peak) << k << " " << i;
  }
  EXPECT_GE(lowContrast, 4);  // the flat corner and the faint ridges fall under the gate
}

}  // namespace

namespace {

using namespace Nuvx;

// Sum of two gratings of period 8 at the two angles.
void drawCrossed(ImageT<uchar>& imageA, double firstA, double secondA) {
  imageA.create(120, 120);
  const double a = firstA * M_PI / 180.0, b = secondA * M_PI / 180.0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      *imageA.pixel(x, y) = uchar(128 + 40 * std::cos(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / 8.0) +
                                  40 * std::cos(2 * M_PI * (x * std::cos(b) + y * std::sin(b)) / 8.0));
}

TEST(EnhanceDual, SecondCandidatesOfCrossedGratings) {
  struct Row {
    double apart;
    bool kept;
  };
  for (const Row& row : {Row{40, true}, Row{120, true}, Row{20, false}, Row{140, false}}) {
    ImageT<uchar> input, first, second;
    drawCrossed(input, 10.0, 10.0 + row.apart);
    auto enhancer = std::make_unique<Enhancer>();
    enhancer->enhanceDual(input, first, second);
    EXPECT_EQ(first.count(), input.count());
    EXPECT_EQ(second.count(), input.count());
    EXPECT_EQ(enhancer->dualChosen, 0);
    int withSecond = 0, interior = 0;
    for (int y = 2; y < enhancer->energyMap2.height() - 2; ++y)
      for (int x = 2; x < enhancer->energyMap2.width() - 2; ++x, ++interior)
        withSecond += *enhancer->energyMap2.pixel(x, y) != 0.0f;
    if (row.kept)
      EXPECT_GT(withSecond, interior * 3 / 4) << row.apart;
    else
      EXPECT_LT(withSecond, interior / 4) << row.apart;
    if (row.kept) {
      // The two outputs follow different ridge systems.
      EXPECT_NE(std::vector<uchar>(first.data(), first.end()), std::vector<uchar>(second.data(), second.end()));
    }
  }
}

TEST(EnhanceDual, FlatInputAndOneOutput) {
  ImageT<uchar> flat(80, 80, uchar(50)), first, second;
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->enhanceDual(flat, first, second);
  EXPECT_EQ(std::count(first.data(), first.end(), uchar(127)), 6400);
  EXPECT_EQ(std::count(second.data(), second.end(), uchar(127)), 6400);
  // One output, unmasked: the second still gets the input's size.
  ImageT<uchar> input, one, other;
  drawCrossed(input, 10.0, 70.0);
  enhancer->dualOutputs = 0;
  enhancer->maskEnergyThreshold = 0.0f;
  enhancer->enhanceDual(input, one, other);
  EXPECT_EQ(other.count(), input.count());
  // Masked overlap-add with one output: only the first is written.
  ImageT<uchar> untouched;
  enhancer->maskEnergyThreshold = 0.24f;
  enhancer->enhanceDual(input, one, untouched);
  EXPECT_EQ(untouched.count(), 0);
  EXPECT_EQ(one.count(), input.count());
}

}  // namespace

namespace {

using namespace Nuvx;

TEST(EnhanceDual, ScoringChoosesTheSecondWhenTheFirstScoresNothing) {
  ImageT<uchar> input, first, second;
  drawCrossed(input, 10.0, 70.0);
  auto probe = std::make_unique<Enhancer>();
  probe->enhanceDual(input, first, second);
  const float topFirst = *std::max_element(probe->energyMap.data(), probe->energyMap.end());
  std::vector<float> seconds(probe->energyMap2.data(), probe->energyMap2.end());
  std::sort(seconds.begin(), seconds.end());
  const float typicalSecond = seconds[seconds.size() / 2];
  // A mask threshold above every first share but, times 0.6, below most second shares.
  const float threshold = topFirst * 1.01f;
  ASSERT_LT(0.6f * threshold, typicalSecond) << topFirst << " " << typicalSecond;

  auto enhancer = std::make_unique<Enhancer>();
  enhancer->dualScoring = 1;
  enhancer->maskEnergyThreshold = threshold;
  ImageT<uchar> chosen, other;
  enhancer->enhanceDual(input, chosen, other);
  EXPECT_EQ(enhancer->dualChosen, 1);
  EXPECT_EQ(enhancer->score2, 0.0f);  // the first candidate's score, after the exchange
  EXPECT_GT(enhancer->score1, 0.0f);
  // Without scoring the same call keeps the order: the outputs are exchanged.
  auto unscored = std::make_unique<Enhancer>();
  unscored->maskEnergyThreshold = threshold;
  ImageT<uchar> plain1, plain2;
  unscored->enhanceDual(input, plain1, plain2);
  EXPECT_EQ(unscored->dualChosen, 0);
  EXPECT_EQ(std::vector<uchar>(chosen.data(), chosen.end()), std::vector<uchar>(plain2.data(), plain2.end()));
  EXPECT_EQ(std::vector<uchar>(other.data(), other.end()), std::vector<uchar>(plain1.data(), plain1.end()));
}

}  // namespace

namespace {

bool sameFloats(const ImageT<float>& aA, const ImageT<float>& bA) {
  return aA.width() == bA.width() && aA.height() == bA.height() &&
         std::equal(aA.data(), aA.data() + aA.count(), bA.data());
}

}  // namespace

TEST(PixelImages, GratingMapsOnThePixelGrid) {
  ImageT<uchar> input, output;
  drawGrating(input, 132, 120, 8.0, 30.0);
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->enhance(input, output);
  ASSERT_EQ(enhancer->periodMap.width(), 10);
  // At the analysed size blocks sit 12 apart from 6 in; at half size 6 apart.
  for (const int divisor : {1, 2}) {
    SCOPED_TRACE(divisor);
    const int width = 132 / divisor, height = 120 / divisor;
    enhancer->periodImage(width, height);
    enhancer->orientationImage(width, height, 0);
    BlockGrid grid;
    grid.referenceWidth = 132;
    grid.referenceHeight = 120;
    ImageT<float> period, orientation;
    upsampleBlockMap(grid, enhancer->periodMap, width, height, period);
    upsampleOrientationField(grid, enhancer->orientationMap, width, height, orientation);
    EXPECT_TRUE(sameFloats(period, enhancer->periodPixels));
    EXPECT_TRUE(sameFloats(orientation, enhancer->orientationPixels));
    EXPECT_EQ(enhancer->orientationPixels2.count(), 0);
    // Inside the grid: period 8, ridges along 30 + 90 degrees.
    for (int y = 30 / divisor; y < 90 / divisor; ++y)
      for (int x = 30 / divisor; x < 100 / divisor; ++x) {
        ASSERT_NEAR(*enhancer->periodPixels.pixel(x, y), 8.0f, 0.5f) << x << ", " << y;
        ASSERT_NEAR(*enhancer->orientationPixels.pixel(x, y), 2.0944f, 0.035f) << x << ", " << y;
      }
  }
  // With the second candidate chosen it comes first, even when only one was asked for.
  enhancer->orientationMap2.create(enhancer->orientationMap.width(), enhancer->orientationMap.height(), 0.5f);
  enhancer->periodMap2.create(enhancer->periodMap.width(), enhancer->periodMap.height(), 11.0f);
  enhancer->dualChosen = 1;
  enhancer->orientationImage(132, 120, 0);
  enhancer->periodImage(132, 120);
  EXPECT_NEAR(*enhancer->orientationPixels.pixel(60, 60), 0.5f + M_PI / 2, 1e-4);
  EXPECT_NEAR(*enhancer->orientationPixels2.pixel(60, 60), 2.0944f, 0.035f);
  EXPECT_NEAR(*enhancer->periodPixels.pixel(60, 60), 11.0f, 1e-4);
  EXPECT_NEAR(*enhancer->periodPixels2.pixel(60, 60), 8.0f, 0.5f);
}
