/*
 * Turns a rough face rectangle into landmark positions and then into a refined rectangle.
 * PlaceModel picks the pose class, which nearly every later step reads from the object, so it has
 * to come first. Each template round then cuts a patch, smooths and equalizes it, builds the
 * prior, searches the landmarks one by one and pulls them back to a plausible shape. The rounds
 * share the work maps and patchTransform, so the steps cannot be reordered. The eye finder and the
 * rectangle come last, since both start from the landmarks.
 */
#include "face/aligner/DornAligner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

constexpr int32_t kSide = kPatchMapSide;
constexpr int32_t kSearchReach = 9;  // the landmark window: position -9 .. +8
constexpr int32_t kMaxShapeRounds = 11;

// Model points per class; (0, 0) where the class does not see the landmark.
constexpr FinderPoint kModels[kPoseClasses][kLandmarkCount] = {
    {{-320, -706}, {0, 0}, {-46, -17}, {213, -11}, {0, 0}, {-90, 448}, {244, 287}, {0, 0}},
    {{-303, -456}, {342, -441}, {-112, 60}, {138, 114}, {0, 0}, {-225, 402}, {159, 321}, {0, 0}},
    {{-335, -418}, {333, -421}, {-196, 2}, {5, 49}, {195, 7}, {-268, 277}, {3, 234}, {264, 276}},
    {{-342, -441}, {303, -456}, {0, 0}, {-138, 114}, {112, 60}, {0, 0}, {-159, 321}, {225, 402}},
    {{0, 0}, {320, -706}, {0, 0}, {-213, -11}, {46, -17}, {0, 0}, {-244, 287}, {90, 448}},
};
// The two landmarks whose connecting segment fixes scale, rotation and position for a class. Both
// must be visible in that class, or the mapping would be built on a (0, 0) placeholder.
constexpr int32_t kAnchors[kPoseClasses][2] = {{0, 6}, {0, 6}, {0, 1}, {1, 6}, {1, 6}};
// Where the two anchors land inside the 96 x 96 patch. Classes 0 and 1 have no entry of their own
// because they are switched to 4 and 3 before a patch is cut.
constexpr FinderPoint kPatchAnchors[kPoseClasses][2] = {
    {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{32, 26}, {62, 26}}, {{60, 24}, {32, 64}}, {{40, 20}, {24, 64}}};
// Descriptor arcs (start, end) per class 2..4 and landmark; 0..0 where not seen.
constexpr int32_t kArcs[3][kLandmarkCount][2] = {
    {{0, 360}, {0, 360}, {0, 360}, {0, 360}, {0, 360}, {-135, 60}, {0, 360}, {120, 315}},
    {{-45, 115}, {0, 360}, {0, 0}, {-120, 125}, {-135, 140}, {0, 0}, {-105, 125}, {0, 360}},
    {{0, 0}, {-120, 120}, {0, 0}, {-90, 90}, {-120, 120}, {0, 0}, {-90, 90}, {-120, 120}},
};
// Landmark permutation of the mirror image.
constexpr int32_t kMirrored[kLandmarkCount] = {1, 0, 4, 3, 2, 7, 6, 5};

// Either coordinate being zero marks a point as unseen, so a model point must not lie on an axis.
bool Seen(FinderPoint p) { return p.x != 0 && p.y != 0; }
bool Visible(int32_t poseClass, int32_t landmark) { return Seen(kModels[poseClass][landmark]); }

// Network of a visible landmark of class 2..4: classes' networks follow one
// another, each in landmark order.
int32_t NetworkIndex(int32_t poseClass, int32_t landmark) {
  // Class 3, landmark 3: class 2 contributes 8, and class 3 sees landmarks 0 and 1 before it,
  // giving 10. Class 4, landmark 7 gives 8 + 6 + 4 = 18, the last of the 19. Changing which model
  // points are zero therefore shifts every later network.
  int32_t index = 0;
  for (int32_t c = 2; c < poseClass; ++c)
    for (int32_t i = 0; i < kLandmarkCount; ++i) index += Visible(c, i);
  for (int32_t i = 0; i < landmark; ++i) index += Visible(poseClass, i);
  return index;
}

// Descriptor radii per class 2..4 (1/128 pixel): 16 steps from 1 pixel to R.
const std::array<std::array<int32_t, 16>, 3>& Radii() {
  static const std::array<std::array<int32_t, 16>, 3> radii = [] {
    std::array<std::array<int32_t, 16>, 3> t{};
    for (int32_t c = 0; c < 3; ++c) {
      const double r = c == 0 ? 48.0 : 96.0;
      // This is 128 * r^(k/16). The exponent stops at 15/16, so the outermost ring stays inside r:
      // about 37.7 pixels for r = 48. Close rings near the centre sample it more densely than the
      // outskirts.
      for (int32_t k = 0; k < 16; ++k) t[c][k] = static_cast<int32_t>(128.0 * std::exp(k * std::log(r) * 0.0625));
    }
    return t;
  }();
  return radii;
}

float AngleOf(float dx, float dy) { return dx == 0.0f ? 0.0f : std::atan2(dy, dx); }

// Adds a half and cuts toward zero, so 2.6 becomes 3 and -2.6 becomes -2.
int32_t TruncRound(double v) {
  const double r = v + 0.5;
  // Casting a float that does not fit an int is undefined, so such values become 0. The negated
  // test also catches NaN, for which both comparisons are false.
  if (!(r > std::numeric_limits<int32_t>::min() && r < std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(r);
}

int32_t Clamp32(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); }

// Least-squares similarity that takes `from` (centred on its own mean) onto
// `to`, applied to `from` and moved to the mean of `to`. False when `from`
// has no spread.
bool AlignShapes(float* from, const float* to, int32_t n) {
  // Points are stored as n x values followed by n y values. For example, (0,0),(2,0) aligned onto
  // (0,0),(0,4) gives norm 2, a = 0 and c = 2, a quarter turn at double size that lands exactly on
  // the target.
  float fx = 0, fy = 0, tx = 0, ty = 0;
  for (int32_t i = 0; i < n; ++i) {
    fx += from[i];
    fy += from[n + i];
    tx += to[i];
    ty += to[n + i];
  }
  fx /= static_cast<float>(n);
  fy /= static_cast<float>(n);
  tx /= static_cast<float>(n);
  ty /= static_cast<float>(n);
  float norm = 0, a = 0, c = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float x = from[i] - fx, y = from[n + i] - fy;
    norm += x * x + y * y;
    // Only `from` is centred here. The mean of `to` drops out of both sums because the centred x
    // and y each add up to zero.
    a += to[i] * x + to[n + i] * y;
    c += x * to[n + i] - y * to[i];
  }
  // Written as a negation so that NaN is refused as well; `from` is still unchanged at this point.
  if (!(norm > 0) || !std::isfinite(norm)) return false;
  a /= norm;
  c /= norm;
  for (int32_t i = 0; i < n; ++i) {
    // Both centred coordinates are taken before either is overwritten, as the result replaces the
    // input.
    const float x = from[i] - fx, y = from[n + i] - fy;
    from[i] = a * x - c * y + tx;
    from[n + i] = c * x + a * y + ty;
  }
  return true;
}

// Both lists must hold 2 * count values and at most 16, since the copies do not check the array
// size. Unused tail entries stay 0.
ShapeModel MakeModel(int32_t count, std::initializer_list<float> mean, std::initializer_list<float> mode, float min,
                     float span) {
  ShapeModel m;
  m.count = count;
  std::copy(mean.begin(), mean.end(), m.mean.begin());
  std::copy(mode.begin(), mode.end(), m.mode.begin());
  m.modeMin = min;
  m.modeSpan = span;
  return m;
}

}  // namespace

const ShapeModel& ShapeModelOfClass(int32_t poseClass) {
  static const ShapeModel models[3] = {
      MakeModel(8,
                {-0.335074f, 0.333246f, -0.196101f, 0.005127f, 0.194863f, -0.268296f, 0.003288f, 0.263957f,
                 -0.418028f, -0.421064f, 0.002488f, 0.048826f, 0.007221f, 0.276898f, 0.23387f, 0.269791f},
                {0.091687f, -0.095823f, 0.166796f, -0.014071f, -0.154065f, 0.518385f, -0.01181f, -0.501134f,
                 -0.24005f, -0.241681f, -0.02711f, -0.248147f, -0.015755f, 0.319878f, 0.109813f, 0.343051f},
                -0.232924f, 0.382228f),
      MakeModel(6,
                {-0.342414f, 0.303462f, -0.138068f, 0.111853f, -0.159175f, 0.225348f, -0.440919f, -0.455666f,
                 0.113994f, 0.059888f, 0.320885f, 0.401817f},
                {0.529108f, -0.443021f, 0.104232f, -0.24055f, 0.215982f, -0.165774f, -0.351306f, -0.322826f,
                 0.225552f, 0.169753f, 0.27118f, 0.007649f},
                -0.168243f, 0.311455f),
      MakeModel(5,
                {0.31972f, -0.212334f, 0.046097f, -0.244054f, 0.089558f, -0.706341f, -0.011512f, -0.017517f,
                 0.287375f, 0.449007f},
                {0.198277f, -0.510422f, -0.01162f, -0.336891f, 0.660635f, 0.279356f, 0.114667f, -0.100382f,
                 -0.093351f, -0.200269f},
                -0.206228f, 0.531098f),
  };
  // The clamp keeps the index within the three models even for a class outside 2..4.
  return models[std::clamp(poseClass, 2, 4) - 2];
}

float FitShape(const ShapeModel& model, float* points) {
  const int32_t n = model.count, size = 2 * n;
  const float* m = model.mean.data();
  const float* u = model.mode.data();
  std::array<float, 16> s{}, copy{};
  float b = 0;
  for (int32_t round = 0; round < kMaxShapeRounds; ++round) {
    for (int32_t i = 0; i < size; ++i) s[i] = m[i] + b * u[i];
    // Every round aligns a fresh copy of the original points, so rounding and earlier guesses of b
    // do not pile up. Only b is carried over.
    std::copy(points, points + size, copy.begin());
    if (!AlignShapes(copy.data(), s.data(), n)) return 0;
    float dot = 0;
    for (int32_t i = 0; i < size; ++i) dot += copy[i] * m[i];
    if (!(dot != 0) || !std::isfinite(dot)) return 0;
    float next = 0;
    // Dividing by dot scales the copy so that its product with the mean is 1. As the mean has unit
    // length up to rounding, the remainder is at right angles to it, and its projection on the
    // mode is the new coefficient.
    for (int32_t i = 0; i < size; ++i) next += (copy[i] / dot - m[i]) * u[i];
    next = std::clamp(next, model.modeMin, model.modeMin + model.modeSpan);
    // With b at 0 there is nothing to divide by, so 0.07 stands in and forces another round.
    // Otherwise a step of 5 percent or less ends the loop: 0.100 to 0.104 is 4 percent and stops.
    const float change = b == 0 ? 0.07f : std::fabs((b - next) / b);
    b = next;
    if (change <= 0.05f) break;
  }
  for (int32_t i = 0; i < size; ++i) s[i] = m[i] + b * u[i];
  // The direction is now reversed: the model shape moves onto the points, so the result has the
  // model's form at the measured place, size and angle.
  if (!AlignShapes(s.data(), points, n)) return 0;
  std::copy(s.begin(), s.begin() + size, points);
  return b;
}

const std::array<int32_t, kKernelSide * kKernelStride>& GaborKernel() {
  static const std::array<int32_t, kKernelSide * kKernelStride> kernel = [] {
    std::array<int32_t, kKernelSide * kKernelStride> k{};
    const double theta = 1.57079;
    for (int32_t r = -6; r <= 6; ++r)
      for (int32_t c = -6; c <= 6; ++c) {
        const float x = static_cast<float>(std::cos(theta) * c + std::sin(theta) * r);
        const float y = static_cast<float>(std::cos(theta) * r - std::sin(theta) * c);
        // theta is about a quarter turn, so the wave runs down the rows with a period of 6. The
        // centre is -1023 and three rows above or below is 687, which gives a strong response on a
        // dark horizontal band between brighter ones.
        const double v = 1024.0 * std::exp(-(double{x} * x + double{y} * y) / 22.57920179443363) *
                         std::cos(x * 6.28318 / 6 + 3.14159);
        k[static_cast<size_t>((r + 6) * kKernelStride + c + 6)] = static_cast<int32_t>(v);
      }
    return k;
  }();
  return kernel;
}

// The network set is borrowed, so it must outlive the aligner. A set of the wrong size is treated
// like a missing one, because NetworkIndex counts on the full sequence.
CDornAligner::CDornAligner(EyePairCheck faceCheck, const std::vector<PatchNet>* networks)
    : CEyesFinder(std::move(faceCheck)),
      networks_(networks != nullptr && networks->size() == kLandmarkNetworks ? networks : nullptr) {
  Radii();
  GaborKernel();
}

void CDornAligner::PlaceModel(SPositionDorn2& c) {
  // The previous class is passed in along with the yaw, so the result may depend on the candidate
  // handled before.
  poseClass = PoseClassOfYaw(c.yaw90, poseClass);
  subWindow = {};
  const int64_t w = int64_t{c.rect.right} - c.rect.left;
  const int64_t l = c.rect.left, t = c.rect.top, r = c.rect.right, b = c.rect.bottom;
  const auto at = [](int64_t x, int64_t y) {
    return FinderPoint{Clamp32(x, INT32_MIN, INT32_MAX), Clamp32(y, INT32_MIN, INT32_MAX)};
  };
  FinderPoint p1, p2;
  // Gives the target positions of the class's two anchors. Vertical offsets are also fractions of
  // the width, not the height. For class 2 and a rectangle from (100,100) to (200,200), 202 * 100
  // >> 10 is 19, so the anchors go to (119,119) and (181,119).
  switch (poseClass) {
    case 0: p1 = at(l + 2 * w / 3, t + w / 4); p2 = at(l + 4 * w / 5, b - w / 3); break;
    case 1: p1 = at(l + 13 * w / 30, t + 3 * w / 14); p2 = at(l + 4 * w / 5, b - w / 4); break;
    case 3: p1 = at(l + 17 * w / 30, t + 3 * w / 14); p2 = at(l + w / 5, b - w / 4); break;
    case 4: p1 = at(l + w / 3, t + w / 4); p2 = at(l + w / 5, b - w / 3); break;
    default:
      p1 = at(l + ((202 * w) >> 10), t + ((202 * w) >> 10));
      p2 = at(r - ((202 * w) >> 10), t + ((202 * w) >> 10));
      // Bounds are half open, so this window is 64 x 72 pixels. The other classes keep the whole
      // patch.
      subWindow = {15, 10, 79, 82};
      break;
  }
  MapModel(c, p1, p2);
}

void CDornAligner::MapModel(SPositionDorn2& c, FinderPoint p1, FinderPoint p2) const {
  const FinderPoint m1 = kModels[poseClass][kAnchors[poseClass][0]], m2 = kModels[poseClass][kAnchors[poseClass][1]];
  const float mdx = static_cast<float>(m2.x - m1.x), mdy = static_cast<float>(m2.y - m1.y);
  const float pdx = static_cast<float>(int64_t{p2.x} - p1.x), pdy = static_cast<float>(int64_t{p2.y} - p1.y);
  // Scale is target distance over model distance. With the class 2 anchors at (119,119) and
  // (181,119), it is 62 / 668, about 0.093, and landmark 6 at model (3,234) ends at (150,180).
  const float k = SqrtF(pdx * pdx + pdy * pdy) / SqrtF(mdx * mdx + mdy * mdy);
  const float theta = AngleOf(mdx, mdy) - AngleOf(pdx, pdy);
  const float cs = k * std::cos(theta), sn = -k * std::sin(theta);
  // The translation is solved so that the first model anchor falls exactly on p1; scale and
  // rotation then carry the second one to p2.
  const float tx = static_cast<float>(p1.x) - (static_cast<float>(m1.x) * cs - static_cast<float>(m1.y) * sn);
  const float ty = static_cast<float>(p1.y) - (static_cast<float>(m1.x) * sn + static_cast<float>(m1.y) * cs);
  for (int32_t i = 0; i < kLandmarkCount; ++i) {
    const FinderPoint m = kModels[poseClass][i];
    if (!Seen(m)) {
      c.landmarks[i] = {};
      continue;
    }
    const float mx = static_cast<float>(m.x), my = static_cast<float>(m.y);
    c.landmarks[i] = {TruncRound(mx * cs - my * sn + tx), TruncRound(mx * sn + my * cs + ty)};
  }
}

void CDornAligner::RectFromLandmarks(SPositionDorn2& c, int32_t width, int32_t height) const {
  const FinderPoint p1 = c.landmarks[kAnchors[poseClass][0]], p2 = c.landmarks[kAnchors[poseClass][1]];
  const int64_t dx = int64_t{p2.x} - p1.x, dy = int64_t{p2.y} - p1.y;
  const int64_t s = static_cast<int64_t>(1.75 * SqrtF(static_cast<float>(dx * dx + dy * dy)));
  int64_t left, top, right, bottom;
  switch (poseClass) {
    case 0: left = p1.x - 3 * s / 5; top = p1.y - s / 4; right = left + s; bottom = p2.y + s / 3; break;
    case 1:
    case 3: left = p1.x - s / 2; top = p1.y - 3 * s / 14; right = left + s; bottom = p2.y + s / 3; break;
    case 4: left = p1.x - 2 * s / 5; top = p1.y - s / 4; right = left + s; bottom = p2.y + s / 3; break;
    default: {
      // Undoes the placement in PlaceModel, where the eyes sit 202/1024 in from each side and so
      // 620/1024 of the width apart. Eyes 62 pixels apart give a width of 102.
      const int64_t e = dx * 1024 / 620;
      left = p1.x - 202 * e / 1024;
      top = std::min(p1.y, p2.y) - 161 * e / 1024;
      right = left + e;
      bottom = c.landmarks[6].y + e / 3;
      break;
    }
  }
  c.rect = {Clamp32(left, 0, INT32_MAX), Clamp32(top, 0, INT32_MAX), Clamp32(right, INT32_MIN, width),
            Clamp32(bottom, INT32_MIN, height)};
}

int32_t CDornAligner::AlignFace(SPositionDorn2& c, const uint8_t* image, int32_t width, int32_t height,
                                int32_t* scores) {
  PlaceModel(c);
  const bool templates = eyeFinderOnly == 0 && networks_ != nullptr && image != nullptr && width > 0 && height > 0;
  if (templates) AlignLandmarks(c, image, width, height, scores);
  // The eye finder starts from the landmarks, with eyeA paired to landmark 1 and eyeB to landmark
  // 0. The copies back below must keep this pairing.
  c.eyeA = c.landmarks[1];
  c.eyeB = c.landmarks[0];
  int32_t darkness = 0;
  FindEyes(image, width, height, c, darkness);
  if (templates) {
    // Two independent estimates exist here, so landmark and eye both become their midpoint, in
    // whole pixels: 40 and 45 give 42. Without the template stage the eye finder's result is taken
    // as it is.
    for (auto [landmark, eye] : {std::pair{&c.landmarks[0], &c.eyeB}, std::pair{&c.landmarks[1], &c.eyeA}}) {
      *landmark = {static_cast<int32_t>((int64_t{landmark->x} + eye->x) / 2),
                   static_cast<int32_t>((int64_t{landmark->y} + eye->y) / 2)};
      *eye = *landmark;
    }
  } else {
    c.landmarks[0] = c.eyeB;
    c.landmarks[1] = c.eyeA;
  }
  RectFromLandmarks(c, width, height);
  return darkness;
}

void CDornAligner::AlignLandmarks(SPositionDorn2& c, const uint8_t* image, int32_t width, int32_t height,
                                  int32_t* scores) {
  const int32_t givenClass = poseClass;
  const bool mirrored = givenClass < 2;
  std::vector<uint8_t> mirror;
  SPositionDorn2 copy;
  SPositionDorn2* work = &c;
  const uint8_t* source = image;
  if (mirrored) {
    mirror.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = image + static_cast<ptrdiff_t>(y) * width;
      std::reverse_copy(in, in + width, mirror.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    source = mirror.data();
    // Class 0 becomes 4 and 1 becomes 3, the only classes with networks, arcs and patch anchors.
    // The yaw is reflected about 90 to match, so 60 turns into 120.
    poseClass = 4 - givenClass;
    copy.yaw90 = 180 - c.yaw90;
    // Landmarks swap index as well as side, since a left eye becomes a right eye in the mirror
    // image. The permutation is its own inverse, so the same table and formula bring them back at
    // the end.
    for (int32_t i = 0; i < kLandmarkCount; ++i)
      copy.landmarks[kMirrored[i]] = {static_cast<int32_t>(int64_t{width} - c.landmarks[i].x), c.landmarks[i].y};
    work = &copy;
  }

  int32_t found[kLandmarkCount] = {};
  for (int32_t round = 0; round < iterations; ++round) {
    // Without a patch the loop ends and keeps the landmarks and scores reached so far.
    if (!CutPatch(*work, source, width, height)) break;
    SmoothPatch();
    // Has to follow SmoothPatch, whose rescaling to 0..2047 makes the pixel values valid table
    // indices.
    EqualizeSubWindow();
    if (usePrior) BuildPrior();
    // Cleared per round, so the map ends up holding the responses of the last round only.
    responseMap.fill(0);
    const float a = patchTransform[0], b = patchTransform[1], tx = patchTransform[2], ty = patchTransform[3];
    const float norm = a * a + b * b;
    for (int32_t i = 0; i < kLandmarkCount; ++i) {
      if (!Visible(poseClass, i)) continue;
      FinderPoint& p = work->landmarks[i];
      const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
      int32_t px = TruncRound(a * x - b * y + tx), py = TruncRound(b * x + a * y + ty);
      found[i] = static_cast<int16_t>(SearchLandmark(i, px, py));
      const float fx = static_cast<float>(px), fy = static_cast<float>(py);
      // Applies the inverse of the transform above; norm is its squared scale. With a = 0.5, b = 0
      // and both offsets 10, image (40,60) is patch (30,40), and a find at (31,40) returns to
      // image (42,60).
      p = {TruncRound(((fx - tx) * a + (fy - ty) * b) / norm), TruncRound(((tx - fx) * b + (fy - ty) * a) / norm)};
    }
    if (useShapeModel) FitShapeModel(*work);
  }

  if (mirrored) {
    // The given class must be restored, because the eye finder and RectFromLandmarks run on the
    // original image afterwards.
    poseClass = givenClass;
    for (int32_t i = 0; i < kLandmarkCount; ++i)
      c.landmarks[i] = {static_cast<int32_t>(int64_t{width} - copy.landmarks[kMirrored[i]].x), copy.landmarks[kMirrored[i]].y};
  }
  if (scores != nullptr)
    for (int32_t i = 0; i < kLandmarkCount; ++i) scores[i] = found[mirrored ? kMirrored[i] : i];
}

bool CDornAligner::CutPatch(const SPositionDorn2& c, const uint8_t* image, int32_t width, int32_t height) {
  const FinderPoint p1 = c.landmarks[kAnchors[poseClass][0]], p2 = c.landmarks[kAnchors[poseClass][1]];
  const FinderPoint q1 = kPatchAnchors[poseClass][0], q2 = kPatchAnchors[poseClass][1];
  const float idx = static_cast<float>(int64_t{p2.x} - p1.x), idy = static_cast<float>(int64_t{p2.y} - p1.y);
  const float qdx = static_cast<float>(q2.x - q1.x), qdy = static_cast<float>(q2.y - q1.y);
  // k is the number of image pixels per patch pixel: class 2 anchors are 30 apart in the patch, so
  // eyes 62 pixels apart give about 2.07.
  const float k = SqrtF(idx * idx + idy * idy) / SqrtF(qdx * qdx + qdy * qdy);
  if (!(k > 0) || !std::isfinite(k)) return false;  // anchors on one point: no patch
  const float angle = AngleOf(idx, idy) - AngleOf(qdx, qdy);
  const float cs = std::cos(angle), sn = std::sin(angle);
  const float kc = k * cs, ks = k * sn;
  const float ox = static_cast<float>(p1.x) - (static_cast<float>(q1.x) * kc - static_cast<float>(q1.y) * ks);
  const float oy = static_cast<float>(p1.y) - (static_cast<float>(q1.x) * ks + static_cast<float>(q1.y) * kc);
  const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
  for (int32_t py = 0; py < kSide; ++py)
    for (int32_t px = 0; px < kSide; ++px) {
      const float X = static_cast<float>(px), Y = static_cast<float>(py);
      // Patch pixels that fall outside the image repeat its border, which keeps the reads in range
      // for faces cut off by the edge.
      const float sx = std::clamp(X * kc - Y * ks + ox, 0.0f, maxX);
      const float sy = std::clamp(X * ks + Y * kc + oy, 0.0f, maxY);
      const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
      const int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
      const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
      const auto at = [&](int32_t x, int32_t y) { return static_cast<float>(image[static_cast<ptrdiff_t>(y) * width + x]); };
      const float top = at(x0, y0) + fx * (at(x1, y0) - at(x0, y0));
      const float bottom = at(x0, y1) + fx * (at(x1, y1) - at(x0, y1));
      patch[static_cast<size_t>(py * kSide + px)] = static_cast<int16_t>(top + fy * (bottom - top) + 0.5f);
    }
  const float a = cs / k, b = -sn / k;
  // Stores the inverse mapping, image to patch, with offsets chosen so that p1 maps to q1.
  // AlignLandmarks uses it in both directions.
  patchTransform = {a, b, b * static_cast<float>(p1.y) + static_cast<float>(q1.x) - a * static_cast<float>(p1.x),
                    static_cast<float>(q1.y) - b * static_cast<float>(p1.x) - a * static_cast<float>(p1.y)};
  return true;
}

void CDornAligner::SmoothPatch() {
  std::array<int32_t, kSide * kSide> values, smoothed;
  std::copy(patch.begin(), patch.end(), values.begin());
  // One 5-tap pass along lines of `step` apart; `next` moves along a line.
  const auto pass = [&](int32_t step, int32_t next) {
    for (int32_t line = 0; line < kSide; ++line) {
      const int32_t* v = values.data() + line * step;
      int32_t* out = smoothed.data() + line * step;
      const auto s = [&](int32_t i) { return v[i * next]; };
      for (int32_t i = 0; i < kSide; ++i) {
        // The inner weights 1, 4, 16, 4, 1 and the one-sided border weights have the same gain,
        // 26/16 and 13/8, so edges come out neither darker nor brighter. A flat 100 becomes 162 in
        // either branch.
        int32_t r;
        if (i < 3)
          r = ((8 * s(i) + 4 * s(i + 1) + s(i + 2)) * 128) >> 10;
        else if (i >= kSide - 3)
          r = ((s(i - 2) + 4 * s(i - 1) + 8 * s(i)) * 128) >> 10;
        else
          r = ((s(i - 2) + 4 * s(i - 1) + 16 * s(i) + 4 * s(i + 1) + s(i + 2)) * 64) >> 10;
        out[i * next] = r;
      }
    }
    // The column pass must read the output of the row pass.
    values = smoothed;
  };
  pass(kSide, 1);  // rows
  pass(1, kSide);  // columns
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const int32_t low = *lo, range = *hi - *lo;
  // Stretches the result to 0..2047, which also removes the gain of the two passes. A flat patch
  // has no range to divide by and becomes all 0.
  for (size_t i = 0; i < values.size(); ++i)
    patch[i] = static_cast<int16_t>(range == 0 ? 0 : (values[i] - low) * 2047 / range);
}

void CDornAligner::EqualizeSubWindow() {
  const SubWindow& s = subWindow;
  std::array<int32_t, 2048> cumulative{};
  for (int32_t y = s.y0; y < s.y1; ++y)
    for (int32_t x = s.x0; x < s.x1; ++x) ++cumulative[static_cast<size_t>(patch[static_cast<size_t>(y * kSide + x)])];
  for (size_t i = 1; i < cumulative.size(); ++i) cumulative[i] += cumulative[i - 1];
  const int32_t area = (s.x1 - s.x0) * (s.y1 - s.y0);
  for (int32_t y = s.y0; y < s.y1; ++y)
    for (int32_t x = s.x0; x < s.x1; ++x) {
      int16_t& v = patch[static_cast<size_t>(y * kSide + x)];
      // A pixel's new value is the share of window pixels at or below its level. In a 64 x 72
      // window, a level reached by 2304 of the 4608 pixels becomes 1023. Pixels outside the window
      // keep their values.
      v = static_cast<int16_t>(std::min(2047, cumulative[static_cast<size_t>(v)] * 2047 / area));
    }
}

void CDornAligner::BuildPrior() {
  const SubWindow& s = subWindow;
  priorMap.fill(0);
  for (int32_t y = s.y0; y < s.y1; ++y)
    for (int32_t x = s.x0; x < s.x1; ++x) priorMap[static_cast<size_t>(y * kSide + x)] = patch[static_cast<size_t>(y * kSide + x)];
  workMap.fill(0);
  const int32_t* kernel = GaborKernel().data();
  // The limits 6 and 90 keep the 13 x 13 window, six pixels to each side, inside the 96 x 96 map.
  for (int32_t y = std::max(6, s.y0); y < std::min(90, s.y1); ++y)
    for (int32_t x = std::max(6, s.x0); x < std::min(90, s.x1); ++x)
      workMap[static_cast<size_t>(y * kSide + x)] =
          Correlate13x13(priorMap.data() + (y - 6) * kSide + (x - 6), kernel, cpuPath);
  const auto [lo, hi] = std::minmax_element(workMap.begin(), workMap.end());
  // An entirely flat response uses a range of 1, which avoids dividing by zero and leaves the
  // prior at 0.
  const int64_t low = *lo, range = *hi == *lo ? 1 : int64_t{*hi} - *lo;
  for (size_t i = 0; i < workMap.size(); ++i) priorMap[i] = static_cast<int16_t>((workMap[i] - low) * 2047 / range);
  std::array<int32_t, 2048> histogram{};
  for (int32_t y = s.y0; y < s.y1; ++y)
    for (int32_t x = s.x0; x < s.x1; ++x) ++histogram[static_cast<size_t>(priorMap[static_cast<size_t>(y * kSide + x)])];
  const int32_t area = (s.x1 - s.x0) * (s.y1 - s.y0);
  // Walks down from the brightest level until at least 11 percent of the window is covered, 507 of
  // 4608 pixels. Values strictly above that level are then raised to 2047, so the strongest
  // responses weigh the same.
  int32_t level = 2047, count = 0;
  for (; level > 0; --level) {
    count += histogram[static_cast<size_t>(level)];
    if (count * 100 / area >= 11) break;
  }
  for (int32_t y = s.y0; y < s.y1; ++y)
    for (int32_t x = s.x0; x < s.x1; ++x) {
      int16_t& v = priorMap[static_cast<size_t>(y * kSide + x)];
      if (v > level) v = 2047;
    }
}

int32_t CDornAligner::SearchLandmark(int32_t landmark, int32_t& px, int32_t& py) {
  const int32_t cls = poseClass - 2;
  const PatchNet& net = (*networks_)[static_cast<size_t>(NetworkIndex(poseClass, landmark))];
  const int32_t* radii = Radii()[static_cast<size_t>(cls)].data();
  const int32_t start = kArcs[cls][landmark][0], end = kArcs[cls][landmark][1];
  scoreMap.fill(0);
  // The subtraction runs in 64 bits because a landmark far off the patch can carry an extreme
  // coordinate. For 48 the range is 39 up to but not including 57; for 200 it is empty.
  const auto from = [](int32_t v) { return static_cast<int32_t>(std::max<int64_t>(0, int64_t{v} - kSearchReach)); };
  const auto to = [](int32_t v) { return static_cast<int32_t>(std::min<int64_t>(kSide, int64_t{v} + kSearchReach)); };
  const int32_t x0 = from(px), x1 = to(px), y0 = from(py), y1 = to(py);
  alignas(16) int16_t descriptor[kDescriptorSamples];
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      SamplePolarPatch(x, y, end, start, radii, descriptor, patch.data(), cpuPath);
      // Shifts the network output from -1024..1024 to 0..1024, so the averages and the weighting
      // below work on non-negative numbers.
      workMap[static_cast<size_t>(y * kSide + x)] = (EvaluatePatchNet(net, descriptor, cpuPath) + 1024) >> 1;
    }
  // Starting from 0 and the given position means the landmark stays put when the window is empty
  // or nothing scores above 0.
  int32_t best = 0, bestX = px, bestY = py;
  // One cell is left out on each side because the 3 x 3 mean needs scored neighbours. Beyond the
  // window, workMap still holds values from the prior or from another landmark.
  for (int32_t y = y0 + 1; y < y1 - 1; ++y)
    for (int32_t x = x0 + 1; x < x1 - 1; ++x) {
      int32_t sum = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) sum += workMap[static_cast<size_t>((y + dy) * kSide + x + dx)];
      int32_t score = sum / 9;
      const size_t i = static_cast<size_t>(y * kSide + x);
      // The prior acts as a weight from 0 to just under 1: a score of 800 becomes 400 at prior
      // 1024 and 799 at 2047.
      if (usePrior) score = ((priorMap[i] >> 1) * score) >> 10;
      scoreMap[i] = static_cast<int16_t>(score);
      responseMap[i] = std::max(responseMap[i], score);
      // The strict comparison keeps the first of equal scores in row order.
      if (score > best) {
        best = score;
        bestX = x;
        bestY = y;
      }
    }
  px = bestX;
  py = bestY;
  return best;
}

void CDornAligner::FitShapeModel(SPositionDorn2& c) const {
  const ShapeModel& model = ShapeModelOfClass(poseClass);
  std::array<float, 16> points{};
  int32_t n = 0;
  for (int32_t i = 0; i < kLandmarkCount; ++i)
    if (Visible(poseClass, i)) {
      // Visible landmarks are packed without gaps in index order, the order of the model's own
      // values, and the y half starts at model.count. The write-back below has to walk them in the
      // same way.
      points[static_cast<size_t>(n)] = static_cast<float>(c.landmarks[i].x);
      points[static_cast<size_t>(model.count + n)] = static_cast<float>(c.landmarks[i].y);
      ++n;
    }
  FitShape(model, points.data());
  n = 0;
  for (int32_t i = 0; i < kLandmarkCount; ++i)
    if (Visible(poseClass, i)) {
      c.landmarks[i] = {TruncRound(points[static_cast<size_t>(n)]), TruncRound(points[static_cast<size_t>(model.count + n)])};
      ++n;
    }
}

void CDornAligner::GetAlignDiagnostic(uint8_t*& pixels, int32_t& width, int32_t& height) const {
  width = 2 * kSide;
  height = kSide;
  pixels = new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // The same index reads both maps, while the output row is twice as wide: responses on the
      // left, prior on the right. With usePrior 0 the prior is not rebuilt, so the right half
      // shows what an earlier run left.
      const size_t i = static_cast<size_t>(y * kSide + x);
      pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(responseMap[i] / 4);
      pixels[static_cast<size_t>(y * width + kSide + x)] = static_cast<uint8_t>(priorMap[i] / 8);
    }
}

}  // namespace Calder
