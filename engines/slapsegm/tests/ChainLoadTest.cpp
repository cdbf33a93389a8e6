// Loading a slap into the chain: kinds, sizes and codes, the decimation and
// contrast stretch against a numpy model of the loading rules, the noise
// outside the input against a Python model of the generator.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "SlapTestSupport.h"
#include "slapsegm/Codex.h"

namespace {

using namespace Nuvx::Slap;


// The record borrows pixelsA through data(), so the vector must outlive each Process call that
// uses the record. Fields not set here keep LoadRecord's defaults, and a test that needs another
// rotation, filter size or work resolution writes it afterwards.
LoadRecord recordFor(char kindA, const std::vector<std::uint8_t>& pixelsA, int widthA, int heightA, int ppiA) {
  LoadRecord record;
  record.kind = std::uint8_t(kindA);
  record.width = std::uint16_t(widthA);
  record.height = std::uint16_t(heightA);
  record.inputPpi = std::uint16_t(ppiA);
  record.workPpi = 500;
  record.fillGrey = 220;
  record.pixels = pixelsA.data();
  return record;
}

// Bright background with dark blobs: a slap-like two-mode histogram.
std::vector<std::uint8_t> slapLike(int widthA, int heightA, unsigned seedA, int backgroundA) {
  // A seeded mt19937 gives the same sequence on each run and standard library, so the chain and
  // the Python model can be compared on a reproducible image.
  std::mt19937 rng(seedA);
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * std::size_t(heightA));
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      // Cells are 37 x 29 pixels, and a cell is dark when its column and row numbers add up to a
      // multiple of 3. Pixel (0, 0) is in a dark cell, (40, 0) in cell column 1 is bright, and
      // (111, 0) in column 3 is dark again. About a third of the image is therefore dark, in
      // diagonal runs.
      const bool dark = ((x / 37) + (y / 29)) % 3 == 0;
      // Dark pixels fall in 70..119 and bright ones in background - 10 to background + 9, so a
      // background of 200 gives 190..209 and leaves the greys between the two modes empty.
      const int v = dark ? 70 + int(rng() % 50) : backgroundA - 10 + int(rng() % 20);
      // The clamp comes before the narrowing cast because a value above 255 would otherwise wrap
      // round to a dark grey.
      pixels[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = std::uint8_t(std::clamp(v, 0, 255));
    }
  return pixels;
}

// The loading rules for kinds S and T (histogram, smoothing, filters,
// percentiles, stretch) in numpy, on the decimated (T) or copied (S) image.
constexpr const char* kLoadModel = R"(
import sys, math, numpy as np
def r(x): return int(math.copysign(math.floor(abs(x) + 0.5), x))
COS = [r(8192*math.cos(math.radians(k))) for k in range(361)]
COS2 = [r(8192*math.cos(math.radians(k))*abs(math.cos(math.radians(k)))) for k in range(361)]
def red(k):
    k = abs(k)
    return (k - 1) % 360 + 1 if k > 360 else k
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
def refl(t, n):
    hi = n - 1
    if t > hi: t = 2*hi - t if t <= 2*hi else 0
    elif t < 0: t = -t if t >= -hi else hi
    return min(max(t, 0), hi)
def fill(src, reach):
    n = len(src); out = []
    for i in range(n):
        v = src[i]
        if v == 0:
            j, c, a, b = reach + 1, 0, reach + 1, 0
            for s in range(1, reach + 1):
                if src[refl(i + s, n)]: j, c = s, src[refl(i + s, n)]; break
            for s in range(1, reach + 1):
                if src[refl(i - s, n)]: a, b = s, src[refl(i - s, n)]; break
            v = tdiv(j*b + a*c, a + j)
        out.append(v)
    return out
def kernel(src, w, div, diff):
    n = len(src); out = []
    for j in range(n):
        s = 0
        for k in range(len(w)):
            a, b = src[refl(j + k, n)], src[refl(j - k, n)]
            s += w[k] * (a - b if diff else a + b)
        out.append(tdiv(s, div) if div else 0)
    return out
def smooth(v, reach):
    w = [COS2[red(tdiv(90*k, reach))] for k in range(reach + 1)]
    return kernel(fill(v, reach), w, sum(2*x for x in w), False)
def bandpass(v, n):
    c = [COS[red(tdiv(180*k, n))] for k in range(n + 1)]
    return kernel(v, c, sum(abs(x) for x in c), False)
def derivative(v, n):
    s = [COS[red(tdiv(180*k, n) - 90)] for k in range(n + 1)]
    return kernel(v, s, sum(s), True)
def lowerp(v, a):
    c = ((a * (1 + sum(v))) >> 10) + 1
    for i, b in enumerate(v):
        c -= b
        if c <= 0: return i + 1
    return 1
def upperp(v, a):
    c = ((a * (1 + sum(v))) >> 10) + 1
    for i in range(len(v) - 1, -1, -1):
        c -= v[i]
        if c <= 0: return i - 1
    return len(v) - 2
def peak(v, pos):
    best = 1
    for i in range(max(pos, 0), len(v)):
        if v[i] > best: best, pos = v[i], i
    return best, pos
def valley(v, pos):
    best = -1
    for i in range(min(pos, len(v) - 1), -1, -1):
        if v[i] < best: best, pos = v[i], i
    return best, pos
for line in sys.stdin:
    f = line.split()
    kind, thumbs, W, H = f[0], int(f[1]), int(f[2]), int(f[3])
    img = np.array(list(map(int, f[4:])), dtype=np.int64).reshape(H, W)
    if kind == 'T':
        w, h = (W // 2) & ~3, (H // 2) & ~3
        ys = (H >> 1) + 2 * (np.arange(h) - (h >> 1)); xs = (W >> 1) + 2 * (np.arange(w) - (w >> 1))
        work = img[np.ix_(ys, xs)]
        m = 70
    else:
        w, h = W & ~3, H & ~3
        work = img[np.ix_((H >> 1) - (h >> 1) + np.arange(h), (W >> 1) - (w >> 1) + np.arange(w))]
        m = 22
    hist = np.bincount(work[m:h - m, m:w - m].ravel(), minlength=256).tolist()
    mx = max(1, max(hist)); hist = [(b << 10) // mx for b in hist]
    hist = smooth(hist, 6)
    if kind == 'T':
        aux = derivative(hist, 9)
        upper = upperp(hist, 650)
        pk, pos = peak(aux, upper)
        if pk > 1: upper = pos; hist = hist[:upper] + [0] * (256 - upper)
        lower = lowerp(hist, 35)
        va, pos = valley(aux, lower)
        if va < -1: lower = pos; hist = [0] * (lower + 1) + hist[lower + 1:]
        lower = lowerp(hist, 21)
        if lower > (170 if thumbs else 220): lower = 0
        narrow = 2
    else:
        aux = bandpass(hist, 6)
        upper = upperp(hist, 99)
        pk, pos = peak(aux, upper)
        if pk > 1: upper = pos; hist = hist[:upper] + [0] * (256 - upper)
        lower = lowerp(hist, 18)
        va, pos = valley(aux, lower)
        if va < -1: lower = pos; hist = [0] * (lower + 1) + hist[lower + 1:]
        lower = lowerp(hist, 2)
        lower, upper = min(max(lower - 7, 0), 255), min(max(upper + 7, 0), 255)
        narrow = 14
    if upper - lower > 254: out = work
    elif upper - lower <= narrow: print(-4); continue
    else:
        lut = np.array([0 if i < lower else 255 if i > upper else 255 * (i - lower) // (upper - lower) for i in range(256)])
        out = lut[work]
    print(w, h, lower, upper, ' '.join(map(str, out.ravel().tolist())))
)";

// The model gets one line per case and answers with one flat list of numbers: -4 alone for a
// refused image, or width, height, lower, upper and then width x height pixels. The test walks
// that list with one index, so each branch must advance it by exactly what the model printed for
// the case.
TEST(SlapChainLoad, DecimationAndStretchAgreeWithNumpyModel) {
  SKIP_WITHOUT_NUMPY();
  struct Case {
    char kind;
    int thumbs, width, height, background;
  };
  // The sizes cover rounding down to multiples of 4. For S, 403 x 260 becomes 400 x 260 with the
  // crop starting at column 201 - 200 = 1, and 242 rows become 240. For T, 600 x 440 is halved to
  // 300 x 220. The second case sets thumbs, which lowers the limit above which the model resets
  // the lower grey from 220 to 170.
  const Case cases[] = {{'T', 0, 600, 440, 200}, {'T', 1, 520, 480, 180}, {'T', 0, 480, 400, 235},
                        {'S', 0, 300, 242, 200}, {'S', 0, 403, 260, 150}};
  std::ostringstream input;
  std::vector<std::vector<std::uint8_t>> images;
  unsigned seed = 1;
  for (const auto& c : cases) {
    // The images are kept because they are used twice: written out for the model here, and pointed
    // to by the records in the second loop.
    images.push_back(slapLike(c.width, c.height, seed++, c.background));
    input << c.kind << ' ' << c.thumbs << ' ' << c.width << ' ' << c.height;
    for (auto p : images.back()) input << ' ' << int(p);
    input << '\n';
  }
  // All cases go through a single Python run, so the results come back in the order of the cases.
  const auto expected = toolkit_testing::runPython(kLoadModel, input.str());
  std::size_t at = 0;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    Codex chain;
    LoadRecord record = recordFor(c.kind, images[k], c.width, c.height, 500);
    const int code = chain.Process(record, poolPreset(3), c.thumbs);
    ASSERT_LT(at, expected.size());
    // A width cannot be negative, so -4 in this place is unambiguous. It is the single number
    // printed for the case, hence the step of one.
    if (expected[at] == -4) {
      EXPECT_EQ(code, -4) << k;
      ++at;
      continue;
    }
    ASSERT_EQ(code, 0) << k;
    // The sizes are asserted rather than expected, since w and h bound the pixel loop below and a
    // wrong size would make it read the work image out of step.
    const int w = int(expected[at]), h = int(expected[at + 1]);
    ASSERT_EQ(chain.levelWidth[0], w) << k;
    ASSERT_EQ(chain.levelHeight[0], h) << k;
    // Process writes the work resolution back: taking every second pixel turns 500 into 250 for T,
    // while S stays at 500.
    EXPECT_EQ(record.workPpi, c.kind == 'T' ? 250 : 500);
    // Steps over width, height, lower and upper. Until the pixels are skipped as well, expected[at
    // - 2] and expected[at - 1] are the grey limits that the failure message prints.
    at += 4;
    int mismatches = 0;
    // Differences are counted instead of asserted one by one, so a wrong stretch gives one message
    // per case and not up to 66,000 for the 300 x 220 image.
    for (int i = 0; i < w * h; ++i) mismatches += record.workImage[i] != int(expected[at + std::size_t(i)]);
    EXPECT_EQ(mismatches, 0) << "case " << k << " lower " << expected[at - 2] << " upper " << expected[at - 1];
    at += std::size_t(w) * std::size_t(h);
  }
  // Reaching the exact end shows that the model printed nothing beyond what the cases consumed.
  EXPECT_EQ(at, expected.size());
}

// One chain serves all the loads in turn. The kind A load succeeds and leaves planes behind, so
// the later checks that plane (0, 0) is gone also show that a failed load drops what an earlier
// one had set up.
TEST(SlapChainLoad, FailureCodes) {
  Codex chain;
  const std::vector<std::uint8_t> big(1000 * 1000, 128);
  LoadRecord large = recordFor('L', big, 1000, 1000, 500);
  EXPECT_EQ(chain.Process(large, poolPreset(3), 0), -2);
  EXPECT_EQ(large.workImage, nullptr);  // refused before any plane existed
  EXPECT_FALSE(chain.HasPlane(0, 0));
  const auto varied = slapLike(1000, 1000, 4, 200);
  LoadRecord sameAsA = recordFor('A', varied, 1000, 1000, 500);
  EXPECT_EQ(chain.Process(sameAsA, poolPreset(3), 0), 0);  // kind A: no size limit
  EXPECT_EQ(chain.levelWidth[0], 1000);

  // For kind T, 150 is halved to 75 and cut to 72. The model's histogram margin of 70 on each side
  // would leave no pixel of such an image to count.
  const std::vector<std::uint8_t> small(150 * 150, 128);
  LoadRecord tiny = recordFor('T', small, 150, 150, 500);
  EXPECT_EQ(chain.Process(tiny, poolPreset(3), 0), -3);
  EXPECT_FALSE(chain.HasPlane(0, 0));

  // A near-black image: the smoothed histogram leaves no grey range. (For S
  // and A the smoothing and widening always leave more than their limits.)
  const std::vector<std::uint8_t> flat(400 * 400, 2);
  for (const char kind : {'T'}) {
    // The model gives -4 for T when upper - lower is 2 or less; for the other branch the limit is
    // 14.
    LoadRecord record = recordFor(kind, flat, 400, 400, 500);
    EXPECT_EQ(chain.Process(record, poolPreset(3), 0), -4) << kind;
    EXPECT_FALSE(chain.HasPlane(0, 0));
  }
  LoadRecord unknown = recordFor('X', flat, 400, 400, 500);
  // 333 is a marker that no load would produce here. Finding it unchanged afterwards shows that an
  // unknown kind is refused before the record's resolution is written.
  unknown.workPpi = 333;
  EXPECT_EQ(chain.Process(unknown, poolPreset(3), 0), -6);
  EXPECT_EQ(unknown.workPpi, 333);

  // Kind A sizes are formed in 64 bits and refused above 16,384 per side.
  std::vector<std::uint8_t> wide(20000 * 4, 100);
  // The image is 20,000 wide but 4 high, 80,000 pixels in all, so it is the length of a side and
  // not the area that gets it refused. 20,000 still fits the record's 16-bit width.
  LoadRecord tooWide = recordFor('A', wide, 20000, 4, 500);
  EXPECT_EQ(chain.Process(tooWide, poolPreset(3), 0), -2);
  LoadRecord upscaled = recordFor('A', varied, 1000, 1000, 10);  // 1000 x 500 / 10 = 50,000
  EXPECT_EQ(chain.Process(upscaled, poolPreset(3), 0), -2);
  // The input resolution is the divisor in the size formula, so zero has to be refused before the
  // division. It shares the code -2 with sizes that are too large.
  LoadRecord noResolution = recordFor('A', varied, 1000, 1000, 0);
  EXPECT_EQ(chain.Process(noResolution, poolPreset(3), 0), -2);
  LoadRecord slim = recordFor('A', varied, 3, 1000, 500);  // zero-wide work image
  EXPECT_EQ(chain.Process(slim, poolPreset(3), 0), -3);
}

TEST(SlapChainLoad, RecordFieldsAndBrightBackground) {
  Codex chain;
  const auto pixels = slapLike(600, 440, 9, 200);
  LoadRecord record = recordFor('T', pixels, 600, 440, 500);
  // These four fields get values that a T load must replace, so the checks after it cannot pass on
  // values that were merely left alone.
  record.rotation = 30;
  record.filterSize = 40;
  record.levelShift = 3;
  record.mask = 1;
  ASSERT_EQ(chain.Process(record, poolPreset(3), 0), 0);
  EXPECT_EQ(record.rotation, 0);
  // Together with the pairs below this gives the rule for the filter size: at least 3, at most 17,
  // and an even size goes up to the next odd one.
  EXPECT_EQ(record.filterSize, 17);
  EXPECT_EQ(record.levelShift, 0);
  EXPECT_EQ(record.mask, 0);
  // The input centre is 600 / 2 = 300. The work image is 220 high after halving, which puts its
  // centre row at 110.
  EXPECT_EQ(record.centreIn[0], 300);
  EXPECT_EQ(record.centreWork[1], 110);
  for (const auto& [in, out] : {std::pair{0, 3}, std::pair{4, 5}, std::pair{16, 17}}) {
    // The load writes the adjusted size back into the record, so the size under test must be set
    // again before each call.
    record.filterSize = std::uint8_t(in);
    ASSERT_EQ(chain.Process(record, poolPreset(3), 0), 0);
    EXPECT_EQ(record.filterSize, out) << in;
  }
  // A bright image (lower percentile above 170): mode 0 becomes 1 in thumbs mode.
  const auto bright = slapLike(600, 440, 10, 240);
  LoadRecord light = recordFor('T', bright, 600, 440, 500);
  std::vector<std::uint8_t> brighter = bright;
  // Lifting the dark blobs from 70..119 to 200 leaves no grey below 200, which pushes the lower
  // percentile over the limit of 170. The template argument is needed because std::max cannot
  // deduce one type from a byte and an int.
  for (auto& p : brighter) p = std::uint8_t(std::max<int>(p, 200));
  // The record still points at the first image, so it is redirected to the brightened copy.
  light.pixels = brighter.data();
  ASSERT_EQ(chain.Process(light, poolPreset(3), 1), 0);
  EXPECT_EQ(light.mode, 1);
}

// Pixels whose source lies outside the input: 220 plus the generator's
// noise, in raster order, continuing from one image to the next.
TEST(SlapChainLoad, OutsidePixelsFollowTheNoiseGenerator) {
  SKIP_WITHOUT_NUMPY();
  const auto pixels = slapLike(100, 100, 2, 200);
  // For each outside pixel the model prints its raster index and its grey, with -1 closing each
  // image. The top four bits of the signed seed give -8..7, so the greys lie in 212..227. The seed
  // is set once before the image loop and moves on for outside pixels alone, which makes the
  // second image's values depend on how many the first one used.
  const auto expected = toolkit_testing::runPython(R"(
import math
def r(x): return int(math.copysign(math.floor(abs(x) + 0.5), x))
C = [r(8192*math.cos(math.radians(k))) for k in range(361)]
def cos(k):
    k = abs(k)
    return C[(k - 1) % 360 + 1 if k > 360 else k]
def r13p(v): return (v + 4096) >> 13 if v > 0 else (v - 4096) >> 13
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
seed = 0xF0E9FBAF
out = []
for image in range(2):
    t, W, H = 45, 100, 100
    w = (abs(r13p(W * cos(t))) + abs(r13p(H * cos(t - 90)))) & ~3
    h = (abs(r13p(W * cos(t - 90))) + abs(r13p(H * cos(t)))) & ~3
    for y in range(h):
        for x in range(w):
            a, b = 64 * (x - (w >> 1)), 64 * (y - (h >> 1))
            a, b = r13p(a * cos(t) - b * cos(t - 90)), r13p(a * cos(t - 90) + b * cos(t))
            sx, sy = (W >> 1) + tdiv(a, 64), (H >> 1) + tdiv(b, 64)
            if 0 <= sx < W and 0 <= sy < H: continue
            seed = (seed * 214013 + 2531011) % 2**32
            s = seed - 2**32 if seed >= 2**31 else seed
            v = (s >> 28) + 220
            v = 0 if v > 510 else 255 if v < -255 else 510 - v if v > 255 else -v if v < 0 else v
            out += [y * w + x, v]
    out.append(-1)
print(' '.join(map(str, out)))
)", "");
  // Both images go through this one chain, because the model carries its seed over from the first
  // to the second.
  Codex chain;
  std::size_t at = 0;
  for (int image = 0; image < 2; ++image) {
    LoadRecord record = recordFor('A', pixels, 100, 100, 500);
    record.rotation = 45;
    record.workPpi = 500;
    ASSERT_EQ(chain.Process(record, poolPreset(3), 0), 0);
    // In fixed point, cos 45 is 5793, and 100 x 5793 rounds to 71 after the shift by 13. Two such
    // parts make 142, cut to the multiple of 4 below it, 140.
    EXPECT_EQ(chain.levelWidth[0], 140);
    int checked = 0;
    // Reads index and grey in pairs and stops at the -1 that ends the image.
    for (; at < expected.size() && expected[at] >= 0; at += 2, ++checked)
      ASSERT_EQ(record.workImage[std::size_t(expected[at])], int(expected[at + 1])) << "image " << image << " pixel " << expected[at];
    // Steps over the -1, so the next image starts at its first pair.
    ++at;
    // Keeps the test from passing on an empty list. The turned 100 x 100 input covers about 10,000
    // of the 140 x 140 = 19,600 work pixels, so thousands must lie outside.
    EXPECT_GT(checked, 2000);
  }
}

}  // namespace
