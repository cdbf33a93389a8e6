// The image modification command: its init report, the simple functions
// against numpy/scipy on real photos, the three illumination corrections
// against a float32 numpy reference, and the standalone use of the exported
// class without a registry.
#include "CommandFixture.h"

#include "FaceCommands/ModifyImage.h"
#include "CvaImage/IOImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include "platform/testsupport.h"

namespace kqcmd::testing::modify {
namespace {

namespace fs = std::filesystem;

#ifndef SKIP_WITHOUT_PYTHON
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the test running. For the same reason it belongs directly in a test body.
#define SKIP_WITHOUT_PYTHON(modules)                                            \
  if (!pythonHas(modules)) GTEST_SKIP() << "python3 with " << modules << " is not installed"
#endif

const fs::path facesC = platform::testsupport::sampleData("face");

// A real photo, or null (the test then skips) when the shared data is absent.
std::unique_ptr<wtimg::Image> photo(const std::string& relativeA) {
  return std::unique_ptr<wtimg::Image>(kqioi::IOImageFactory::createFromFile((facesC / relativeA).string()));
}
// Skips when the photo is absent; a present photo that does not load fails.
#define PHOTO_OR_SKIP(variable, path)                 \
  SKIP_WITHOUT_SAMPLE_DATA(facesC / (path));          \
  std::unique_ptr<wtimg::Image> variable = photo(path); \
  ASSERT_NE(variable, nullptr) << (facesC / (path)).string();

// Copies the raw pixels in the image's own memory order. The string is only a byte container and
// may hold zeros; it is used for comparisons and as the standard input of the python references.
std::string bytesOf(const wtimg::Image& imageA) {
  return std::string(reinterpret_cast<const char*>(imageA.bytePixelPtr()), imageA.byteCount());
}

// The caller owns the returned image. The three weights add up to 1, so white stays 255. The cast
// relies on the grey conversion of a byte image giving a byte image again.
wtimg::ByteImage* grayOf(const wtimg::Image& imageA) {
  std::unique_ptr<wtimg::Image> gray(imageA.convertToGray(0.212671f, 0.71516f, 0.072169f));
  return new wtimg::ByteImage(static_cast<wtimg::ByteImage&>(*gray));
}

// The bytes go through uint8_t because char may be signed: 255 would otherwise read as -1 and
// differ from 0 by only 1. Different lengths fail the test, but the common part is still compared.
int worstDifference(const std::string& aA, const std::string& bA) {
  EXPECT_EQ(aA.size(), bA.size());
  int worst = 0;
  for (std::size_t i = 0; i < std::min(aA.size(), bA.size()); ++i)
    worst = std::max(worst, std::abs(int(std::uint8_t(aA[i])) - int(std::uint8_t(bA[i]))));
  return worst;
}

// Runs a command that is expected to initialise without any report. A report fails the test but
// does not stop it, so execute is called in either case.
float runCommand(CommandFixture& fixtureA, std::initializer_list<std::pair<std::string, std::string>> attributesA) {
  Command* command = fixtureA.command("modifyImage", attributesA);
  EXPECT_EQ(fixtureA.report(), "");
  return command->execute();
}

TEST(ModifyImage, InitReports) {
  // The initializer_list only refers to its elements, which live as long as the array cases. A
  // Case must not be copied out of this scope.
  struct Case {
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* report;
  };
  // Function names are case sensitive, so Log is unknown. Missing parameters are listed in a fixed
  // order, and smoothingRange gets one line for each value out of range. The upper limit 1 is
  // allowed. illuCorrENT works without faceRoiId, as the last case shows, whereas illuCorrXp
  // requires it.
  const Case cases[] = {
      {{{"imageId", "a"}}, "ModifyImage::init(...)\n\tfunction unspecified.\n"},
      {{{"function", "log"}}, "ModifyImage::init(...)\n\timageId unspecified.\n"},
      {{{"imageId", "a"}, {"function", "Log"}}, "ModifyImage::init(...)\n\tfunction name 'Log' unknown.\n"},
      {{{"imageId", "a"}, {"function", "copy"}}, "ModifyImage::init(...)\n\tdestImage unspecified.\n"},
      {{{"imageId", "a"}, {"function", "illuCorr"}},
       "ModifyImage::init(...)\n\tmaskSize1Factor unspecified.\n\tmaskSize2Factor unspecified.\n"
       "\tfacialFeaturePointsId unspecified.\n"},
      {{{"imageId", "a"}, {"function", "illuCorrXp"}},
       "ModifyImage::init(...)\n\tscale unspecified.\n\tsigma unspecified.\n\tmu unspecified.\n"
       "\tfaceRoiId unspecified.\n"},
      {{{"imageId", "a"}, {"function", "illuCorrENT"}},
       "ModifyImage::init(...)\n\tsigma unspecified.\n\tmu unspecified.\n\tsmoothingRange unspecified.\n"},
      {{{"imageId", "a"}, {"function", "recursiveFilter"}}, "ModifyImage::init(...)\n\tscale unspecified.\n"},
      // Smoothing coefficients must lie in (0, 1].
      {{{"imageId", "a"}, {"function", "recursiveFilter"}, {"scale", "1.5"}},
       "ModifyImage::init(...)\n\tscale 1.5 outside (0, 1].\n"},
      {{{"imageId", "a"}, {"function", "illuCorrXp"}, {"scale", "2"}, {"sigma", "1"}, {"mu", "1"}, {"faceRoiId", "r"}},
       "ModifyImage::init(...)\n\tscale 2 outside (0, 1].\n"},
      {{{"imageId", "a"}, {"function", "illuCorrENT"}, {"sigma", "40"}, {"mu", "128"}, {"smoothingRange", "0.5, 0,1.25"}},
       "ModifyImage::init(...)\n\tsmoothingRange value 0 outside (0, 1].\n\tsmoothingRange value 1.25 outside (0, 1].\n"},
      {{{"imageId", "a"}, {"function", "median"}, {"colour", "x"}}, "ModifyImage::init(...)\n\tunknown parameter: colour\n"},
      {{{"imageId", "a"}, {"function", "illuCorrENT"}, {"sigma", "40"}, {"mu", "128"}, {"smoothingRange", "0.25,1"}}, ""},
  };
  for (const Case& c : cases) {
    // A new fixture per case starts with an empty report, so the texts of one case cannot leak
    // into the next.
    CommandFixture fixture;
    fixture.command("modifyImage", c.attributes);
    EXPECT_EQ(fixture.report(), c.report);
  }
}

TEST(ModifyImage, LogMapsGreyAndColour) {
  CommandFixture fixture;
  // Pixel x holds the value x, so after the command p[v] is the result for input v and one row
  // covers the whole byte range.
  wtimg::ByteImage* gray = fixture.image("g", 256, 1, 1, [](unsigned x, unsigned, unsigned) { return x; });
  runCommand(fixture, {{"imageId", "g"}, {"function", "log"}});
  const std::uint8_t* p = gray->bytePixelPtr();
  // ln(2) * 32 = 22.18 gives 22 and ln(255) * 32 = 177.3 gives 177. The input is capped at 254
  // before 1 is added, so 254 and 255 share one result.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 22);
  EXPECT_EQ(p[254], 177);
  EXPECT_EQ(p[255], 177);
  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(p[v], int(std::nearbyint(std::log(double(std::min(v, 254) + 1)) * 32.0))) << v;

  // Each channel is shifted by its index, so the three values of a pixel differ and a mix-up of
  // channels would be noticed.
  wtimg::ByteImage* rgb = fixture.image("c", 256, 1, 3, [](unsigned x, unsigned, unsigned c) { return (x + c) & 255; });
  runCommand(fixture, {{"imageId", "c"}, {"function", "log"}});
  for (unsigned x = 0; x < 256; ++x)
    for (unsigned c = 0; c < 3; ++c) {
      const int v = (x + c) & 255;
      // Colour uses the factor 64 and saturates early: 52 gives ln(53) * 64 = 254.1, thus 254, and
      // 53 gives 255.3, thus 255. Larger inputs would pass the byte range and stay at 255.
      const int expected = v >= 53 ? 255 : int(std::nearbyint(std::log(double(v + 1)) * 64.0));
      EXPECT_EQ(*rgb->data(x, 0, c), expected) << v;
    }
}

// log and the 3 x 3 median on a grey photo, the 5 x 5 vector median on its colours.
TEST(ModifyImage, LogAndMedianOnPhotoMatchNumpy) {
  SKIP_WITHOUT_PYTHON("numpy, scipy.ndimage");
  PHOTO_OR_SKIP(colour, "meds_ii/S001-01-t10_01.jpg");
  const unsigned w = colour->width(), h = colour->height();
  CommandFixture fixture;
  // The pointer stays in use after the image is registered, because the commands change this very
  // object in place.
  wtimg::ByteImage* gray = grayOf(*colour);
  fixture.data().addImage("g", static_cast<wtimg::Image*>(gray), nullptr, nullptr, 0, 0);
  // Saved before the first command overwrites the pixels; both grey references start from it.
  const std::string original = bytesOf(*gray);
  // numpy counts rows first, so the height precedes the width.
  const std::string shape = "(" + std::to_string(h) + ", " + std::to_string(w) + ")";

  runCommand(fixture, {{"imageId", "g"}, {"function", "log"}});
  EXPECT_EQ(bytesOf(*gray), runPython("import sys, numpy as np\n"
                                      "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).astype(np.float64)\n"
                                      "r = np.rint(np.log(np.minimum(a, 254) + 1) * 32)\n"
                                      "sys.stdout.buffer.write(np.clip(r, 0, 255).astype(np.uint8).tobytes())\n",
                                      original));

  // log has overwritten the image, so it is refilled from the photo before the median runs.
  // Assigning keeps the same object registered under g.
  gray->assign(*std::unique_ptr<wtimg::Image>(grayOf(*colour)));
  runCommand(fixture, {{"imageId", "g"}, {"function", "median"}});
  // The command leaves a frame of one pixel unchanged. The reference therefore takes only the
  // inner part from scipy, whose own treatment of the border must not enter the result.
  EXPECT_EQ(bytesOf(*gray), runPython("import sys, numpy as np\nfrom scipy.ndimage import median_filter\n"
                                      "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape" + shape + "\n"
                                      "m = a.copy()\nm[1:-1, 1:-1] = median_filter(a, size=3)[1:-1, 1:-1]\n"
                                      "sys.stdout.buffer.write(m.tobytes())\n",
                                      original));

  // The colour median keeps a two-pixel frame and takes every inner colour from its window.
  // A 120 x 100 piece of the photo keeps the brute-force reference quick.
  std::unique_ptr<wtimg::Image> piece(colour->crop(int(w / 2) - 60, int(h / 3), 120, 100));
  // The command works on a copy, because piece must stay unfiltered as input for the reference.
  auto* rgb = new wtimg::ByteImage(static_cast<wtimg::ByteImage&>(*piece));
  fixture.data().addImage("c", static_cast<wtimg::Image*>(rgb), nullptr, nullptr, 0, 0);
  runCommand(fixture, {{"imageId", "c"}, {"function", "median"}});
  // For each of the 25 colours in a window the reference adds up the absolute channel differences
  // to all 25 and keeps the colour with the smallest sum. argmin takes the first of equal sums, so
  // ties go to the earliest position row by row. int32 is needed because differences of unsigned
  // bytes would wrap. The inner area is 116 x 96 pixels.
  const std::string medianRgb = runPython(
      "import sys, numpy as np\n"
      "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(100, 120, 3).astype(np.int32)\n"
      "h, w = a.shape[:2]\nout = a.copy()\n"
      "win = [a[dy:h-4+dy, dx:w-4+dx] for dy in range(5) for dx in range(5)]\n"
      "cost = [sum(np.abs(p - q).sum(axis=2) for q in win) for p in win]\n"
      "best = np.argmin(np.stack(cost), axis=0)\n"
      "pick = np.stack(win)[best, np.arange(h-4)[:, None], np.arange(w-4)[None, :]]\n"
      "out[2:-2, 2:-2] = pick\n"
      "sys.stdout.buffer.write(out.astype(np.uint8).tobytes())\n",
      bytesOf(*piece));
  EXPECT_EQ(bytesOf(*rgb), medianRgb);
}

// The byte recursive filter against a reference of the same passes.
TEST(ModifyImage, RecursiveFilterBytesExact) {
  SKIP_WITHOUT_PYTHON("numpy");
  PHOTO_OR_SKIP(colour, "meds_ii/S001-02-t10_01.jpg");
  CommandFixture fixture;
  wtimg::ByteImage* gray = grayOf(*colour);
  fixture.data().addImage("g", static_cast<wtimg::Image*>(gray), nullptr, nullptr, 0, 0);
  const std::string original = bytesOf(*gray);
  runCommand(fixture, {{"imageId", "g"}, {"function", "recursiveFilter"}, {"scale", "0.7"}});
  // Scale weighs the running value, not the new pixel: at 0.7 a running 100 meets a pixel of 200
  // and becomes 70 + 60 = 130. The running value keeps its fraction while the stored byte is cut.
  // Each row is filtered forwards and then backwards over the result, and the transposed image
  // repeats this for the columns. 0.7 is rounded to float32 first, since the small difference can
  // change a cut byte.
  const std::string reference = runPython(
      "import sys, numpy as np\n"
      "a = np.frombuffer(sys.stdin.buffer.read(), np.uint8).reshape(" + std::to_string(gray->height()) + ", " +
          std::to_string(gray->width()) + ").copy()\n"
      "s = float(np.float32(0.7))\n"
      "def passes(m):\n"
      "  n = m.shape[1]\n"
      "  y = m[:, 0].astype(np.float64)\n"
      "  for i in range(n):\n"
      "    y = s * y + (1.0 - s) * m[:, i]\n"
      "    m[:, i] = np.clip(y, 0, 255).astype(np.uint8)\n"
      "  y = m[:, n - 1].astype(np.float64)\n"
      "  for i in range(n - 1, -1, -1):\n"
      "    y = s * y + (1.0 - s) * m[:, i]\n"
      "    m[:, i] = np.clip(y, 0, 255).astype(np.uint8)\n"
      "passes(a)\nt = np.ascontiguousarray(a.T)\npasses(t)\n"
      "sys.stdout.buffer.write(np.ascontiguousarray(t.T).tobytes())\n",
      original);
  EXPECT_EQ(bytesOf(*gray), reference);

  // Scale 1 spreads the top-left value of each channel.
  wtimg::ByteImage* rgb = fixture.image("c", 9, 7, 3, [](unsigned x, unsigned y, unsigned c) { return x * 20 + y + c * 3; });
  // At scale 1 new pixels have weight 0. The row passes copy the first value of each row along it,
  // and the column passes then copy the top one down, so pixel (0, 0) with its values 0, 3 and 6
  // fills the image.
  runCommand(fixture, {{"imageId", "c"}, {"function", "recursiveFilter"}, {"scale", "1"}});
  for (unsigned y = 0; y < 7; ++y)
    for (unsigned x = 0; x < 9; ++x)
      for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(*rgb->data(x, y, c), c * 3);
}

// The float32 reference of the three corrections (region clipped as the command clips it).
const char* const illuminationReferenceC = R"(
import sys, numpy as np
f32 = np.float32
args = sys.argv
raw = sys.stdin.buffer.read()
def rf(a, s, rounded):
  a = a.copy()
  def both(m):
    n = m.shape[1]
    y = m[:, 0].astype(np.float64)
    for i in range(n):
      y = s * y + (1.0 - s) * m[:, i].astype(np.float64)
      if rounded: y = y.astype(f32).astype(np.float64)
      m[:, i] = y.astype(f32)
    y = m[:, n - 1].astype(np.float64)
    for i in range(n - 1, -1, -1):
      y = s * y + (1.0 - s) * m[:, i].astype(np.float64)
      if rounded: y = y.astype(f32).astype(np.float64)
      m[:, i] = y.astype(f32)
  both(a)
  t = np.ascontiguousarray(a.T)
  both(t)
  return np.ascontiguousarray(t.T)
def box(a, d):
  h, w = a.shape
  m = a.copy()
  if d > w or d > h: return m
  c = np.zeros((h + 1, w + 1))
  c[1:, 1:] = a.astype(np.float64).cumsum(0).cumsum(1)
  s = c[d:, d:] - c[:-d, d:] - c[d:, :-d] + c[:-d, :-d]
  r = d // 2
  m[r:r + h - d + 1, r:r + w - d + 1] = (s / (d * d)).astype(f32)
  return m
def normalise(b, roi, sigma, mu):
  x, y, w, h = roi
  region = b[y:y + h, x:x + w].astype(np.float64)
  mean, std = region.mean(), region.std()
  b = b - f32(mean)
  if f32(std) != 0: b = b / f32(std)
  return b * f32(sigma) + f32(mu)
def out(b):
  sys.stdout.buffer.write(np.clip(np.rint(np.nan_to_num(b, nan=0.0)), 0, 255).astype(np.uint8).tobytes())
kind = args[1]
h, w = int(args[2]), int(args[3])
a = np.frombuffer(raw, np.uint8).reshape(h, w).astype(f32)
if kind == 'illuCorr':
  d1, d2 = int(args[4]), int(args[5])
  out(a - box(a, d1) + box(a, d2))
elif kind == 'illuCorrXp':
  scale, av, sigma, mu = [float(v) for v in args[4:8]]
  roi = [int(v) for v in args[8:12]]
  s = rf(a, float(f32(scale)), True) + f32(av)
  out(normalise(a / s, roi, sigma, mu))
else:
  sigma, mu = float(args[4]), float(args[5])
  roi = [int(v) for v in args[6:10]]
  coefficients = [float(f32(v)) for v in args[10:]]
  B = a / f32(255)
  G = B ** f32(0.24)
  G = G + (f32(1) - B) * f32(0.5)
  G = (G + B * B) / f32(2)
  acc = np.zeros_like(a)
  for s in coefficients:
    F = np.maximum(rf(a, s, False), f32(0))
    D = F / np.maximum(a, f32(1))
    acc = acc + G ** D
  acc = acc * f32(f32(255) / f32(len(coefficients)))
  out(normalise(acc, roi, sigma, mu))
)";

// Runs the script above on one grey image. Its box means come from a table of running sums, and
// pixels whose window would leave the image keep their input. The recursive filter rounds its
// running value to float32 for illuCorrXp only. Normalisation skips the division when the region
// has no deviation. NaN becomes 0 before rounding and clipping to bytes.
std::string illuminationReference(const wtimg::Image& grayA, const std::string& argumentsA) {
  TempDir dir;
  const std::string script = dir.write("illumination.py", illuminationReferenceC);
  const std::string input = dir.write("input.bin", bytesOf(grayA));
  const std::string command = pythonPath() + " " + script + " " + argumentsA + " < " + input;
  // A pipe opened for reading carries only the script's output, so the pixels reach it through a
  // redirected file.
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  // Reads until the script closes its output. The pipe has to be drained before pclose, which
  // waits for the process to end and returns its status; a python error thus fails the test.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0);
  return output;
}

// Writes the image as PNG and lets pngcheck read it.
void expectPngcheckPasses(const wtimg::Image& imageA, const TempDir& dirA, const std::string& nameA) {
  // pngcheck is optional: without it the check is left out silently and the calling test is not
  // skipped.
  if (std::system("command -v pngcheck > /dev/null 2>&1") != 0) return;
  const std::string file = dirA.file(nameA + ".png");
  {
    // The inner block ends the stream's life, so the file is completely written before pngcheck
    // opens it.
    std::ofstream out(file, std::ios::binary);
    // IOImage takes a non-const reference, hence the cast.
    kqioi::IOImage(const_cast<wtimg::Image&>(imageA)).writePng(out, nullptr);
  }
  EXPECT_EQ(std::system(("pngcheck -q " + file + " > /dev/null").c_str()), 0) << nameA;
}

TEST(ModifyImage, IlluminationCorrectionsOnPhotosMatchFloatReference) {
  SKIP_WITHOUT_PYTHON("numpy");
  PHOTO_OR_SKIP(colour, "meds_ii/S001-01-t10_01.jpg");
  TempDir dir;
  // Stays unmodified throughout: each case corrects its own copy, and the reference reads this
  // one.
  const std::unique_ptr<wtimg::ByteImage> source(grayOf(*colour));
  const unsigned w = source->width(), h = source->height();
  const std::string size = std::to_string(h) + " " + std::to_string(w) + " ";
  CommandFixture fixture;
  // Eyes 100 apart: masks round(0.15 * 100) = 15 and round(0.42 * 100) = 42 -> 43.
  fixture.eyes("eyes", {int(w / 2) - 50, int(h / 3)}, {int(w / 2) + 50, int(h / 3)});
  // The face region reaches past the left edge: it is clipped to x 0.
  fixture.roi("face", -20, int(h / 4), w / 2, h / 2);
  // The region starts 20 pixels left of the image, so clipping moves its left edge to 0 and takes
  // 20 off the width. With a photo 400 wide, -20 and 200 become 0 and 180. The reference does no
  // clipping and needs the final numbers.
  const std::string clipped = "0 " + std::to_string(h / 4) + " " + std::to_string(w / 2 - 20) + " " + std::to_string(h / 2);
  struct Case {
    const char* name;
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    std::string arguments;
  };
  // The arguments follow the order in which the script reads them for each kind. The illuCorrXp
  // case sets no attribute a, so the 0.00001 handed to the reference has to agree with what the
  // command uses by default. The blank inside the smoothingRange list must be tolerated.
  const Case cases[] = {
      {"illuCorr",
       {{"function", "illuCorr"}, {"maskSizeFactorFst", "0.15"}, {"maskSizeFactorSnd", "0.42"},
        {"facialFeaturePointsId", "eyes"}},
       "illuCorr " + size + "15 43"},
      {"illuCorrXp",
       {{"function", "illuCorrXp"}, {"scale", "0.9"}, {"sigma", "40"}, {"mu", "128"}, {"faceRoiId", "face"}},
       "illuCorrXp " + size + "0.9 0.00001 40 128 " + clipped},
      {"illuCorrENT",
       {{"function", "illuCorrENT"}, {"sigma", "45"}, {"mu", "127"}, {"smoothingRange", "0.5, 0.8,0.95"},
        {"faceRoiId", "face"}},
       "illuCorrENT " + size + "45 127 " + clipped + " 0.5 0.8 0.95"},
  };
  for (const Case& c : cases) {
    // A new copy is registered under the same id for every case, so no correction starts from the
    // result of another.
    auto* image = new wtimg::ByteImage(*source);
    fixture.data().addImage("g", static_cast<wtimg::Image*>(image), nullptr, nullptr, 0, 0);
    // The command is constructed directly here, so the test builds the argument array itself: name
    // and value in turn, closed by a null pointer.
    std::vector<std::pair<std::string, std::string>> attributes(c.attributes);
    attributes.emplace_back("imageId", "g");
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (const auto& [name, value] : attributes) {
      texts.push_back(name);
      texts.push_back(value);
    }
    // The pointers are collected only after texts is complete. A growing vector moves its strings,
    // and short strings hold their characters inside the object, so pointers taken earlier would
    // dangle.
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    // Reports are collected in the shared command data, so the text is cleared before init and the
    // check below sees this case alone.
    fixture.data().clearErrorString();
    ModifyImage command(&fixture.data());
    command.init(pointers.data());
    ASSERT_EQ(fixture.report(), "") << c.name;
    EXPECT_EQ(command.execute(), 1.0f);
    const std::string reference = illuminationReference(*source, c.arguments);
    const int worst = worstDifference(bytesOf(*image), reference);
    std::printf("%-12s %ux%u worst difference to the float32 reference: %d\n", c.name, w, h, worst);
    // One grey level is allowed because a tiny float difference near a half can round to the
    // neighbouring byte.
    EXPECT_LE(worst, 1) << c.name;
    // Makes sure that the correction really altered the photo.
    EXPECT_NE(bytesOf(*image), bytesOf(*source)) << c.name;
    expectPngcheckPasses(*image, dir, c.name);
  }
}

// In a uniform region the deviation is 0, so the normalisation must not divide by it. Every pixel
// equals the mean, and 0 * sigma + mu leaves 117.
TEST(ModifyImage, UniformImageBecomesMu) {
  for (const char* function : {"illuCorrXp", "illuCorrENT"}) {
    CommandFixture fixture;
    wtimg::ByteImage* image = fixture.image("u", 40, 30, 90);
    fixture.roi("face", 5, 5, 20, 20);
    // One attribute list serves both functions: illuCorrENT ignores scale and illuCorrXp ignores
    // smoothingRange, and neither gets a report for the parameter it does not use.
    runCommand(fixture, {{"imageId", "u"}, {"function", function}, {"scale", "0.5"}, {"sigma", "30"}, {"mu", "117"},
                         {"smoothingRange", "0.3,0.9"}, {"faceRoiId", "face"}});
    EXPECT_EQ(bytesOf(*image), std::string(40 * 30, char(117))) << function;
  }
}

TEST(ModifyImage, IlluCorrEntRefusalsNameTheStep) {
  CommandFixture fixture;
  fixture.image("c", 8, 8, 3, [](unsigned x, unsigned, unsigned) { return x; });
  fixture.image("g", 400, 10, 1, [](unsigned x, unsigned y, unsigned) { return x + y; });
  // The region starts at x 500 in an image 400 wide. Its right edge 540 is clipped to 400, so the
  // width becomes 400 - 500 = -100, the number expected in the message, while the height of 10
  // fits and stays.
  fixture.roi("outside", 500, 0, 40, 10);
  fixture.command("modifyImage", {{"imageId", "c"}, {"function", "illuCorrENT"}, {"sigma", "40"}, {"mu", "128"},
                                  {"smoothingRange", "0.5"}});
  // init cannot object to the colour image and accepts it; the refusal comes from execute.
  Command* colour = fixture.command("modifyImage", {{"imageId", "c"}, {"function", "illuCorrENT"}, {"sigma", "40"},
                                                    {"mu", "128"}, {"smoothingRange", "0.5"}});
  std::string thrown = thrownText([&] { colour->execute(); });
  // The message carries the number of the step that failed: 1 for the colour check and 11 for the
  // region, so the colour check comes well before the region is looked at.
  EXPECT_NE(thrown.find("kqxcp caught: currentCmd: 1, "), std::string::npos) << thrown;
  EXPECT_NE(thrown.find("illuCorrENT: color -> not implemented.\n"), std::string::npos) << thrown;

  Command* outside = fixture.command("modifyImage", {{"imageId", "g"}, {"function", "illuCorrENT"}, {"sigma", "40"},
                                                     {"mu", "128"}, {"smoothingRange", "0.5"}, {"faceRoiId", "outside"}});
  thrown = thrownText([&] { outside->execute(); });
  EXPECT_NE(thrown.find("kqxcp caught: currentCmd: 11, "), std::string::npos) << thrown;
  EXPECT_NE(thrown.find("face roi size invalid: left: 500, top: 0, width: -100, height: 10.\n"), std::string::npos)
      << thrown;

  // illuCorrXp clips its region the same way: one wholly outside is refused, not read.
  Command* xp = fixture.command("modifyImage", {{"imageId", "g"}, {"function", "illuCorrXp"}, {"scale", "0.5"},
                                                {"sigma", "40"}, {"mu", "128"}, {"faceRoiId", "outside"}});
  thrown = thrownText([&] { xp->execute(); });
  EXPECT_NE(thrown.find("face roi size invalid: left: 500"), std::string::npos) << thrown;
}

TEST(ModifyImage, IlluCorrRefusesColourAndKeepsSmallImages) {
  CommandFixture fixture;
  fixture.image("c", 8, 8, 3, [](unsigned x, unsigned, unsigned) { return x; });
  // The eyes are 4 apart, and the mask sizes are the factors times this distance.
  fixture.eyes("eyes", {2, 3}, {6, 3});
  Command* colour = fixture.command("modifyImage", {{"imageId", "c"}, {"function", "illuCorr"}, {"maskSizeFactorFst", "1"},
                                                    {"maskSizeFactorSnd", "2"}, {"facialFeaturePointsId", "eyes"}});
  EXPECT_NE(thrownText([&] { colour->execute(); }).find("ModifyImage::functionIlluCorr(...): unsupported channelsequence: 1.\n"),
            std::string::npos);
  // Masks larger than the image compute nothing: the image comes back unchanged.
  wtimg::ByteImage* small = fixture.image("s", 6, 5, 1, [](unsigned x, unsigned y, unsigned) { return 10 * x + y; });
  // With factors 2 and 3 the masks are at least 8 and 12 wide, more than the 6 x 5 image. Both
  // means then fall back to the input, and a - a + a gives the image itself.
  const std::string before = bytesOf(*small);
  runCommand(fixture, {{"imageId", "s"}, {"function", "illuCorr"}, {"maskSizeFactorFst", "2"},
                       {"maskSizeFactorSnd", "3"}, {"facialFeaturePointsId", "eyes"}});
  EXPECT_EQ(bytesOf(*small), before);
  // A missing eye is named.
  auto* oneEye = new wtimg::FacialFeaturePoints;
  // Only the left eye is set. init needs just the id of the points, so the gap is found when
  // execute looks for the right eye.
  oneEye->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {1, 1});
  fixture.data().addFacialFeaturePoints("oneEye", oneEye);
  Command* missing = fixture.command("modifyImage", {{"imageId", "s"}, {"function", "illuCorr"}, {"maskSizeFactorFst", "1"},
                                                     {"maskSizeFactorSnd", "2"}, {"facialFeaturePointsId", "oneEye"}});
  EXPECT_NE(thrownText([&] { missing->execute(); }).find("\nPoint rightEyeCenterC undefined.\n"), std::string::npos);
}

// A division by 0 in illuCorrXp (a = 0 on black) gives NaN, which reaches the bytes as 0.
TEST(ModifyImage, NotANumberBecomesZero) {
  CommandFixture fixture;
  // The image is 0 everywhere, so its smoothed version is 0 too, and with a = 0 each pixel becomes
  // 0 / 0. The NaN also enters the mean and the deviation of the region and passes through the
  // normalisation.
  wtimg::ByteImage* black = fixture.image("b", 12, 9, 0);
  fixture.roi("face", 0, 0, 12, 9);
  runCommand(fixture, {{"imageId", "b"}, {"function", "illuCorrXp"}, {"scale", "0.5"}, {"sigma", "40"}, {"mu", "128"},
                       {"a", "0"}, {"faceRoiId", "face"}});
  // The constructor with a count is needed here, because a text literal would end at the first
  // zero byte.
  EXPECT_EQ(bytesOf(*black), std::string(12 * 9, '\0'));
}

TEST(ModifyImage, CopyAndConvertToGray) {
  CommandFixture fixture;
  fixture.image("c", 5, 4, 3, [](unsigned x, unsigned y, unsigned c) { return 30 * c + x + y; });
  // The target starts as a single pixel, so copy has to give it the size and channels of the
  // source.
  wtimg::ByteImage* target = fixture.image("t", 1, 1);
  runCommand(fixture, {{"imageId", "c"}, {"destImageId", "t"}, {"function", "copy"}});
  // The target is refilled in place and not replaced, so pointers to it remain valid.
  EXPECT_EQ(fixture.data().getImageById("t"), target);
  EXPECT_EQ(bytesOf(*target), bytesOf(*fixture.data().getImageById("c")));

  // With a destination the source keeps its three channels; only the target turns grey. Being
  // filled already, it must also shrink from three channels to one.
  runCommand(fixture, {{"imageId", "c"}, {"destImageId", "t"}, {"function", "convertToGray"}});
  EXPECT_EQ(target->channelsPerPixel(), 1u);
  EXPECT_EQ(fixture.data().getImageById("c")->channelsPerPixel(), 3u);
  // Pixel (0, 0) holds 0, 30 and 60, so the grey value is 21.45 + 4.33 = 25.78, rounded to 26.
  EXPECT_EQ(*target->data(0, 0, 0), std::uint8_t(std::lround(0.715160 * 30 + 0.072169 * 60)));

  wtimg::ByteImage* gray = fixture.image("g", 3, 3, 77);
  // Recording starts only here, so the conversion into t above is not among the messages counted
  // below.
  ChannelRecorder debug(kqntc::debug);
  runCommand(fixture, {{"imageId", "g"}, {"function", "convertToGray"}});
  EXPECT_EQ(bytesOf(*gray), std::string(9, char(77)));
  EXPECT_EQ(debug.count("convertToGray: image is a grayscale image. Therefore, no  conversion to gray necessary"), 1u);
  // Without a destination the image itself is converted.
  runCommand(fixture, {{"imageId", "c"}, {"function", "convertToGray"}});
  EXPECT_EQ(fixture.data().getImageById("c")->channelsPerPixel(), 1u);
  // std::count compares whole messages, so the longer text about the grey image does not match and
  // only the last conversion is counted.
  EXPECT_EQ(std::count(debug.messages().begin(), debug.messages().end(), "conversion to gray"), 1);
}

TEST(ModifyImage, PlanarColourMedianIsRefused) {
  CommandFixture fixture;
  wtimg::ByteImage* planar = fixture.image("p", 6, 6, 3, [](unsigned x, unsigned, unsigned) { return x; });
  // The registered image itself is reordered, so the command meets separate colour planes, for
  // which the colour median has no implementation.
  planar->convertDataOrder(wtimg::dataOrderPlanar);
  Command* median = fixture.command("modifyImage", {{"imageId", "p"}, {"function", "median"}});
  EXPECT_NE(thrownText([&] { median->execute(); }).find("median filtering: color, dataOrderplaneC -> not implemented.\n"),
            std::string::npos);
}

// The framework's use: no registry, literal values, its own image; the work
// arrays grow for a larger image and are reused for a smaller one.
TEST(ModifyImage, StandaloneCorrectionReusesWorkArrays) {
  // Builds a repeatable pattern that also shifts from row to row, so equal sizes give equal images
  // and neighbouring rows differ.
  const auto image = [](unsigned wA, unsigned hA) {
    std::vector<std::uint8_t> bytes(std::size_t(wA) * hA);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t((i * 37 + i / wA * 11) % 251);
    return wtimg::ByteImage(wA, hA, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
  };
  // init insists on an imageId even though the calls below hand over the image directly; the id is
  // never looked up.
  Attributes attributes({{"imageId", "unused"}, {"function", "illuCorrENT"}, {"sigma", "40"}, {"mu", "128"},
                         {"smoothingRange", "0.4,0.9"}});
  ModifyImage reused;
  reused.init(attributes.get());
  // The region lies inside the first two sizes. In the 17 x 9 image it reaches past the right and
  // bottom edges and is cut to 15 x 6.
  const wtimg::Roi face(2, 3, 20, 15);
  // 600 pixels grow to 3072 and then drop to 153. Values left over from the large image would make
  // the small result differ from that of a new command.
  for (auto [w, h] : {std::pair{30u, 20u}, std::pair{64u, 48u}, std::pair{17u, 9u}}) {
    wtimg::ByteImage a = image(w, h), b = image(w, h);
    reused.functionIlluCorrENT(&a, &face);
    ModifyImage fresh;
    fresh.init(attributes.get());
    fresh.functionIlluCorrENT(&b, &face);
    EXPECT_EQ(bytesOf(a), bytesOf(b)) << w << "x" << h;
  }
  wtimg::ByteImage whole = image(30, 20), clippedByHand = image(30, 20);
  // A null region stands for the whole image. The region from -5 to 95 covers all 30 x 20 pixels,
  // so clipping it must lead to the same bytes.
  reused.functionIlluCorrENT(&whole, nullptr);
  const wtimg::Roi everything(-5, -5, 100, 100);
  reused.functionIlluCorrENT(&clippedByHand, &everything);
  EXPECT_EQ(bytesOf(whole), bytesOf(clippedByHand));

  // Without a registry a report is thrown rather than collected.
  Attributes bad({{"imageId", "x"}, {"function", "illuCorrENT"}, {"sigma", "40"}, {"mu", "128"}});
  ModifyImage refused;
  EXPECT_NE(thrownText([&] { refused.init(bad.get()); }).find("\tsmoothingRange unspecified.\n"), std::string::npos);
  // Calling the correction without init is refused with an exception, because there are no
  // smoothing coefficients to work with.
  ModifyImage uninitialised;
  wtimg::ByteImage some = image(8, 8);
  EXPECT_NE(thrownText([&] { uninitialised.functionIlluCorrENT(&some, nullptr); }).find("smoothingRange unspecified"),
            std::string::npos);
}

}  // namespace
}  // namespace kqcmd::testing::modify
