#include "finger6/extract/ThinningStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <smmintrin.h>

#include "PairBlockPass.h"
#include "finger6/extract/BinarisationStage.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ContrastStage.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SkeletonTracer.h"

namespace finger6 {
namespace {

constexpr int kThinLevel = 1;
constexpr int kThinStep = 2;  // level-0 pixels per level-1 block side
static_assert(kThinLevel == 1, "blocks of level 1 hold 2 x 2 level-0 pixels");
constexpr std::uint8_t kOutsideBit = 0x10, kChangedBit = 0x20, kClassifiedBit = 0x04, kStableBit = 0x01;
constexpr std::uint8_t kAboutToGo = 112;
// Plane keys per toggle: each sweep reads one and writes the other.
constexpr int kReadPlane[2] = {WorkKey::Skeleton, WorkKey::LabelPlane};
constexpr int kWritePlane[2] = {WorkKey::LabelPlane, WorkKey::Skeleton};

bool Axial(int n) { return n % 2 == 0; }

// The five neighbour tests of a thinning step by grey value, bit t for test
// t, for a diagonal [0] and an axial [1] neighbour.
const std::array<std::array<std::uint8_t, 256>, 2>& NeighbourTests() {
  static const std::array<std::array<std::uint8_t, 256>, 2> tests = [] {
    std::array<std::array<std::uint8_t, 256>, 2> t{};
    for (int axial = 0; axial < 2; ++axial)
      for (int v = 0; v < 256; ++v) {
        const bool outside = axial == 1 && v == 255;
        t[std::size_t(axial)][std::size_t(v)] = std::uint8_t((v < 113 || outside ? 1 : 0) | (v < 8 ? 2 : 0) |
                                                             (v < 8 || outside ? 4 : 0) | (outside ? 8 : 0) |
                                                             (v < 2 ? 16 : 0));
      }
    return t;
  }();
  return tests;
}

// The five test bits of NeighbourTests spread one to a byte (test t at bit
// 8 t), so that eight neighbours shifted by their number add up to the five
// 8-bit neighbour masks side by side.
const std::array<std::array<std::uint64_t, 256>, 2>& SpreadNeighbourTests() {
  static const std::array<std::array<std::uint64_t, 256>, 2> spread = [] {
    std::array<std::array<std::uint64_t, 256>, 2> t{};
    for (std::size_t axial = 0; axial < 2; ++axial)
      for (std::size_t v = 0; v < 256; ++v)
        for (int bit = 0; bit < 5; ++bit)
          t[axial][v] |= std::uint64_t((NeighbourTests()[axial][v] >> bit) & 1u) << (8 * bit);
    return t;
  }();
  return spread;
}

// ThinningNeighbourMasks a lookup per neighbour.
std::uint64_t PlainNeighbourMasks(const std::uint8_t* at, int width) {
  const auto& spread = SpreadNeighbourTests();
  std::uint64_t masks = 0;
  for (int n = 0; n < 8; ++n) masks |= spread[Axial(n) ? 1 : 0][at[kNeighbourDy[n] * width + kNeighbourDx[n]]] << n;
  return masks;
}

// ThinningNeighbourMasks sixteen byte tests at once: the eight neighbours
// twice over, each half of the register against its own limit.
inline std::uint64_t FastNeighbourMasks(const std::uint8_t* at, int width) {
  // Four bytes a row, each load inside the image: x - 1 .. x + 2 above and
  // on the pixel's row (the row below follows), x - 2 .. x + 1 below.
  auto four = [](const std::uint8_t* p) {
    std::int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
  };
  const __m128i rows = _mm_setr_epi32(four(at - width - 1), four(at - 1), four(at + width - 2), 0);
  const __m128i n = _mm_shuffle_epi8(rows, _mm_setr_epi8(6, 11, 10, 9, 4, 0, 1, 2, 6, 11, 10, 9, 4, 0, 1, 2));
  const __m128i axialLow = _mm_setr_epi8(-1, 0, -1, 0, -1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i outside = _mm_and_si128(_mm_cmpeq_epi8(n, _mm_set1_epi8(-1)), axialLow);
  auto under = [&](__m128i limits) { return _mm_cmpeq_epi8(_mm_min_epu8(n, limits), n); };
  const __m128i a = under(_mm_setr_epi8(112, 112, 112, 112, 112, 112, 112, 112, 7, 7, 7, 7, 7, 7, 7, 7));
  const __m128i b = under(_mm_setr_epi8(7, 7, 7, 7, 7, 7, 7, 7, 1, 1, 1, 1, 1, 1, 1, 1));
  const auto t01 = std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(a, outside))));
  const auto t24 = std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(b, outside))));
  const auto t3 = std::uint64_t(unsigned(_mm_movemask_epi8(outside)));
  return t01 | (t24 & 0xFF) << 16 | t3 << 24 | (t24 >> 8) << 32;
}

// One pixel's thinning step in the read plane r and the written plane w:
// the moves a step makes and the decisions by the table entries of the
// neighbour tests (tA .. tE for tests 0 .. 4). An entry names a neighbour
// in its high nibble.
struct PixelStep {
  std::uint8_t* r;
  std::uint8_t* w;
  int i, stride;
  bool& blockChanged;
  bool& any;

  int Named(int entry) const { return i + kNeighbourDy[entry >> 4] * stride + kNeighbourDx[entry >> 4]; }
  void Changed() { blockChanged = any = true; }
  void Keep(std::uint8_t v) { r[i] = w[i] = v; }
  // Erased from the written plane, mark left in the read plane.
  void Erase(std::uint8_t mark) {
    Changed();
    w[i] = kErasedLabel;
    r[i] = mark;
  }
  // Erased, and the named neighbour about to go with it.
  void Remove(int n) {
    Erase(3);
    if (r[n] != 255) w[n] = kErasedLabel, r[n] = kAboutToGo;
  }
  // About to go, the named neighbour kept.
  void GoKeepingNeighbour(int n) {
    Erase(kAboutToGo);
    if (r[n] != 255) r[n] = w[n] = 3;
  }

  // Test 1's entry without bit 8.
  void ByFirstAndThirdTests(int tA, int tC) {
    if (tA & 4) {
      (tC & 4) ? Remove(Named(tC)) : Keep(3);
    } else if (tA & 2) {
      if (tC & 4) Remove(Named(tC));
      else if (tC & 2) GoKeepingNeighbour(Named(tC));
      else Keep(3);
    } else if ((tA & 1) == 0) {
      Keep(3);
    } else if (tC & 4) {
      Remove(Named(tC));
    } else if (tC & 2) {
      GoKeepingNeighbour(Named(tC));
    } else if (tC & 1) {
      Erase(kAboutToGo);
    } else {
      Keep(3);
    }
  }

  // Test 1's entry with bit 8 but not bit 4.
  void BySecondTest(int tB, int tD) {
    if (tB & 2) {
      GoKeepingNeighbour(Named(tB));
    } else if (tB & 1) {
      (tD & 4) == 0 ? Keep(7) : Erase(3);
    } else {
      if (r[i] >= 2) Changed();
      Keep(0);
    }
  }

  // Test 1's entry with bits 8 and 4.
  void ByFirstAndFifthTests(int tA, int tE) {
    if (r[i] > 1) Changed();
    if ((tA & 1) == 0) {
      (tE & 4) == 0 ? Keep(1) : Erase(kAboutToGo);
    } else {
      Erase(3);
    }
  }
};

class Thinner {
 public:
  explicit Thinner(Codex& codex)
      : codex_(codex), g0_(codex.level(0)), g1_(codex.level(kThinLevel)), w0_(g0_.width), w1_(g1_.width) {
    labels_ = codex.FindWorkBuffer(kThinLevel, WorkKey::BlockLabel);
    region_ = codex.FindWorkBuffer(kThinLevel, WorkKey::RegionMap);
    period_ = codex.FindWorkBuffer(kThinLevel, WorkKey::RidgePeriod);
    orientation_ = codex.FindWorkBuffer(kThinLevel, WorkKey::RidgeOrientation);
    changed_ = codex.AcquireWorkBuffer(kThinLevel, WorkKey::ScratchA);
    classes_ = codex.AcquireWorkBuffer(kThinLevel, WorkKey::BlockClass);
    presence_ = codex.AcquireWorkBuffer(kThinLevel, WorkKey::SkeletonPresence);
    if (!labels_ || !region_ || !period_ || !orientation_) codex.Fail(kMissingPlane);
    if (!changed_ || !classes_ || !presence_) codex.Fail(kNoMemory);
  }

  void Run() {
    for (int cycle = 0; cycle < 2; ++cycle) {
      std::fill_n(changed_, g1_.pixels, 0);
      if (cycle == 1) RefreshMarkedBlocks();
      bool any = true;
      while (any) {
        any = Sweep();
        MarkIsolatedBlocks();
        toggle_ ^= 1;
      }
      if (cycle == 0) CleanUp();
    }
    Classify();
    codex_.ReleaseWorkBuffer(kThinLevel, WorkKey::ScratchA);
  }

 private:
  std::uint8_t* Read() { return codex_.FindWorkBuffer(0, kReadPlane[toggle_]); }
  std::uint8_t* Write() { return codex_.FindWorkBuffer(0, kWritePlane[toggle_]); }

  // Thins the unstable blocks (labels 2 and 8) in row order; the blocks of
  // the outermost rows and columns only record that they did not change.
  bool Sweep() {
    std::uint8_t* r = Read();
    std::uint8_t* w = Write();
    bool any = false;
    const int h1 = g1_.height;
    for (int y = 0; y < h1; ++y) {
      const std::uint8_t* row = labels_ + y * w1_;
      for (int x = NextUnstable(row, 0); x < w1_; x = NextUnstable(row, x + 1)) {
        bool blockChanged = false;
        if (x >= 1 && y >= 1 && x < w1_ - 1 && y < h1 - 1) {
          const auto [fx, fy] = PairBlockStart(g0_, x, y);
          const int i = fy * w0_ + fx;
          if (AboveSeven(r + i) && AboveSeven(r + i + w0_)) {
            // No ridge pixel: each is written erased and none changes.
            w[i] = w[i + 1] = w[i + w0_] = w[i + w0_ + 1] = kErasedLabel;
          } else {
            for (int j = 0; j < kThinStep; ++j)
              for (int k = 0; k < kThinStep; ++k) ThinPixel(r, w, fx + k, fy + j, blockChanged, any);
          }
        }
        changed_[y * w1_ + x] = blockChanged ? 1 : 0;
      }
    }
    return any;
  }

  // Both labels of the pair from p above 7.
  static bool AboveSeven(const std::uint8_t* p) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return (v & 0x00F8) != 0 && (v & 0xF800) != 0;
  }

  // The first block at or after x whose label is 2 or 8 (the row width when
  // none), sixteen labels at a time.
  int NextUnstable(const std::uint8_t* row, int x) const {
    const __m128i two = _mm_set1_epi8(2), eight = _mm_set1_epi8(8);
    for (; x + 16 <= w1_; x += 16) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(l, two), _mm_cmpeq_epi8(l, eight)));
      if (hits != 0) return x + __builtin_ctz(unsigned(hits));
    }
    for (; x < w1_; ++x)
      if (row[x] == 2 || row[x] == 8) return x;
    return w1_;
  }

  void ThinPixel(std::uint8_t* r, std::uint8_t* w, int x, int y, bool& blockChanged, bool& any) {
    const int i = y * w0_ + x;
    if (r[i] > 7) {
      w[i] = kErasedLabel;
      return;
    }
    const std::uint64_t masks = FastNeighbourMasks(r + i, w0_);
    // The table entry of neighbour test t's mask.
    auto entry = [&](int t) { return int(table_[std::size_t((masks >> (8 * t)) & 0xFF)]); };
    PixelStep step{r, w, i, w0_, blockChanged, any};
    const int tB = entry(1);
    if ((tB & 8) == 0) {
      step.ByFirstAndThirdTests(entry(0), entry(2));
    } else if ((tB & 4) == 0) {
      step.BySecondTest(tB, entry(3));
    } else {
      step.ByFirstAndFifthTests(entry(0), entry(4));
    }
  }

  // A block is stable when no block of its 3 x 3 neighbourhood changed:
  // changes spread along the rows first, then down the columns.
  void MarkIsolatedBlocks() {
    const int w = w1_, h = g1_.height;
    rowChanged_.resize(std::size_t(g1_.pixels));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* c = changed_ + y * w;
      std::uint8_t* row = rowChanged_.data() + y * w;
      if (w == 1) {
        row[0] = c[0];
        continue;
      }
      row[0] = std::uint8_t(c[0] | c[1]);
      for (int x = 1; x + 1 < w; ++x) row[x] = std::uint8_t(c[x - 1] | c[x] | c[x + 1]);
      row[w - 1] = std::uint8_t(c[w - 2] | c[w - 1]);
    }
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = rowChanged_.data() + y * w;
      const std::uint8_t* above = y > 0 ? row - w : row;
      const std::uint8_t* below = y + 1 < h ? row + w : row;
      std::uint8_t* labels = labels_ + y * w;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t l = labels[x];
        const std::uint8_t quiet = (above[x] | row[x] | below[x]) == 0 ? kStableBit : 0;
        labels[x] = (l & kOutsideBit) != 0 ? l : std::uint8_t((l & ~kStableBit) | quiet);
      }
    }
  }

  void RefreshMarkedBlocks() {
    auto unstable = [&](int i) {
      if ((labels_[i] & kOutsideBit) == 0) labels_[i] &= std::uint8_t(~kStableBit);
    };
    for (int y = 0; y < g1_.height; ++y)
      for (int x = 0; x < g1_.width; ++x) {
        const int i = y * w1_ + x;
        if ((labels_[i] & kChangedBit) == 0) continue;
        unstable(i);
        codex_.WalkNeighbourRing(kThinLevel, 0, x, y, [&](int, int, int px, int py) { unstable(py * w1_ + px); });
        labels_[i] &= std::uint8_t(~kChangedBit);
      }
  }

  // pixel(bx, by, fx, fy) for the pixels labelled `target` of every block
  // of level 1 in row order, the outermost rows and columns included; a
  // block none of whose pixels holds it when its turn comes is passed over.
  template <class Pixel>
  void LabelledPixels(const std::uint8_t* r, std::uint8_t target, Pixel&& pixel) {
    for (int y = 0; y < g1_.height; ++y)
      for (int x = NextLabelled(r, target, 0, y); x < w1_; x = NextLabelled(r, target, x + 1, y)) {
        const auto [fx, fy] = PairBlockStart(g0_, x, y);
        for (int j = 0; j < kThinStep; ++j)
          for (int i = 0; i < kThinStep; ++i)
            if (r[(fy + j) * w0_ + fx + i] == target) pixel(x, y, fx + i, fy + j);
      }
  }

  // The first block at or after x of block row y with a pixel labelled
  // `target` (the row width when none): eight blocks at a time while their
  // pixels lie side by side, then one at a time.
  int NextLabelled(const std::uint8_t* r, std::uint8_t target, int x, int y) const {
    const int fy = PairBlockStart(g0_, 0, y).y;
    const std::uint8_t* top = r + fy * w0_;
    const __m128i t = _mm_set1_epi8(char(target));
    for (; 2 * x + 16 <= w0_; x += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + w0_ + 2 * x));
      const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, t), _mm_cmpeq_epi8(b, t)));
      if (hits != 0) return x + __builtin_ctz(unsigned(hits)) / 2;
    }
    for (; x < w1_; ++x) {
      const auto [fx, fy0] = PairBlockStart(g0_, x, y);
      const std::uint8_t* p = r + fy0 * w0_ + fx;
      if (p[0] == target || p[1] == target || p[w0_] == target || p[w0_ + 1] == target) return x;
    }
    return w1_;
  }

  void CleanUp() {
    std::uint8_t* r = Read();
    SkeletonTracer tracer(r, w0_, g0_.height);
    LabelledPixels(r, 1, [&](int bx, int by, int fx, int fy) {
      const int b = by * w1_ + bx;
      tracer.cursor = {fx, fy};
      tracer.branchCount = 0;
      tracer.PruneSpurs(period_[b], orientation_[b]);
    });
    LabelledPixels(r, 0, [&](int bx, int by, int fx, int fy) {
      const int b = by * w1_ + bx;
      for (int radius = period_[b] / 2 + 2; radius > 0; --radius) {
        tracer.cursor = {fx, fy};
        if (ResolveCrossing(tracer, r, radius, orientation_[b])) break;
      }
    });
    LabelledPixels(r, 1, [&](int bx, int by, int fx, int fy) {
      const int b = by * w1_ + bx;
      BridgeGap(tracer, r, fx, fy, period_[b], orientation_[b]);
    });
    // Blocks of region bit 0x20 not outside whose pixels the clean-up
    // changed in the read plane.
    const std::uint8_t* w = Write();
    auto pair = [](const std::uint8_t* p) {
      std::uint16_t v = 0;
      std::memcpy(&v, p, 2);
      return v;
    };
    for (int y = 0; y < g1_.height; ++y)
      for (int x = 0; x < w1_; ++x) {
        std::uint8_t& l = labels_[y * w1_ + x];
        if ((region_[y * w1_ + x] & 0x20) == 0 || (l & kOutsideBit) != 0) continue;
        const auto [fx, fy] = PairBlockStart(g0_, x, y);
        const int i = fy * w0_ + fx;
        if (pair(r + i) != pair(w + i) || pair(r + i + w0_) != pair(w + i + w0_)) l |= kChangedBit;
      }
  }

  bool ResolveCrossing(SkeletonTracer& t, std::uint8_t* r, int radius, std::int32_t ridge) {
    const Cursor centre = t.cursor;
    if (t.CountBranches(radius) == 0) return false;
    std::array<TraceBranch, 4> ends = t.branches;
    auto direction = [&](const TraceBranch& e) { return VectorDirection(e.x - centre.x, e.y - centre.y); };
    std::stable_sort(ends.begin(), ends.end(),
                     [&](const TraceBranch& a, const TraceBranch& b) { return direction(a) < direction(b); });
    auto deviation = [&](int a, int b) {
      return AcuteAngleBetween(VectorDirection(ends[b].x - ends[a].x, ends[b].y - ends[a].y), ridge);
    };
    const std::int32_t p = std::max(deviation(0, 1), deviation(2, 3));
    const std::int32_t q = std::max(deviation(1, 2), deviation(0, 3));
    const std::array<std::array<int, 2>, 2> pairs =
        p >= q ? std::array<std::array<int, 2>, 2>{{{1, 2}, {0, 3}}} : std::array<std::array<int, 2>, 2>{{{0, 1}, {2, 3}}};
    for (const auto& pair : pairs) {
      const TraceBranch& a = ends[std::size_t(pair[0])];
      const TraceBranch& b = ends[std::size_t(pair[1])];
      DrawSkeletonLine(codex_, r, Cursor{a.x, a.y}, b.x, b.y);
    }
    return true;
  }

  void BridgeGap(SkeletonTracer& t, std::uint8_t* r, int x, int y, std::int32_t period, std::int32_t ridge) {
    t.cursor = {x, y};
    t.BranchDirections(period);
    if (t.branchCount == 0) return;
    const std::int32_t b = t.branches[0].direction;
    const std::int32_t s = std::abs(SignedDifference(ridge, b + 180)) < 90 ? ridge : ridge + 180;
    for (int k = 0; k <= 20; ++k) {
      const int deviation = k == 0 ? 0 : (k % 2 == 1 ? 6 : -6) * ((k + 1) / 2);
      const int length = int(std::lround((period + 1) * std::cos(deviation * M_PI / 180)));
      Cursor found;
      if (!LineToLabel1(codex_, 0, r, Cursor{x, y}, s + deviation, length, found)) continue;
      t.cursor = found;
      t.BranchDirections(period);
      t.cursor = {x, y};
      if (t.branchCount == 0) continue;
      const std::int32_t other = NormaliseAngle(t.branches[0].direction - s);
      if (other < 90 || other > 270) {
        DrawSkeletonLine(codex_, r, Cursor{x, y}, found.x, found.y);
        return;
      }
    }
  }

  // a - b folded into -179..180.
  static std::int32_t SignedDifference(std::int32_t a, std::int32_t b) {
    const std::int32_t d = NormaliseAngle(a - b);
    return d > 180 ? d - 360 : d;
  }

  void Classify() {
    std::fill_n(classes_, g1_.pixels, 0);
    const std::uint8_t* r = Read();
    int count = 0;
    int bx = 0, by = 0;
    PairBlockPass(
        codex_, 0,
        [&](int x, int y, bool) {
          labels_[y * w1_ + x] |= kClassifiedBit;
          count = 0;
          bx = x, by = y;
          return true;
        },
        [&](int fx, int fy, bool) {
          const int v = r[fy * w0_ + fx];
          if (v > 7) return;
          ++count;
          if (v != 0 && v != 1) return;
          const int b = by * w1_ + bx;
          auto reaches = [&](int length) {
            for (int a = 0; a < 360; a += 45)
              if (LineTest(codex_, 0, r, Cursor{fx, fy}, a, length)) return true;
            return false;
          };
          std::uint8_t c = 2;
          if (v == 1 && reaches(period_[b] * 7 / 10)) c = 8;
          else if (reaches(period_[b] * 11 / 7)) c = 4;
          classes_[b] = std::max(classes_[b], c);
        },
        [&](int x, int y, bool) { presence_[y * w1_ + x] = count != 0 ? 255 : 0; });
  }

  Codex& codex_;
  // Looked up once: each lookup checks that the table is built.
  const std::array<std::uint8_t, 256>& table_ = ThinningTable();
  const Level &g0_, &g1_;
  int w0_, w1_;
  std::uint8_t *labels_, *region_, *changed_, *classes_, *presence_;
  std::vector<std::uint8_t> rowChanged_;
  const std::uint8_t *period_, *orientation_;
  int toggle_ = 1;
};

}  // namespace

const std::array<std::uint8_t, 256>& ThinningTable() {
  static constexpr std::array<std::uint8_t, 256> kTable{
      0x01, 0x0c, 0x0c, 0x24, 0x0c, 0x01, 0x04, 0x01, 0x0c, 0x09, 0x2a, 0x00, 0x44, 0x01, 0x01, 0x01,  // 0x00
      0x0c, 0x09, 0x09, 0x00, 0x01, 0x01, 0x01, 0x01, 0x24, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01,  // 0x10
      0x0c, 0x09, 0x09, 0x00, 0x09, 0x42, 0x00, 0x00, 0x4a, 0x08, 0x08, 0x00, 0x00, 0x42, 0x42, 0x00,  // 0x20
      0x64, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x22, 0x00, 0x01, 0x01, 0x01, 0x00,  // 0x30
      0x0c, 0x01, 0x09, 0x01, 0x09, 0x01, 0x00, 0x01, 0x09, 0x42, 0x08, 0x22, 0x00, 0x01, 0x00, 0x01,  // 0x40
      0x01, 0x01, 0x22, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x22, 0x01, 0x01, 0x00, 0x01, 0x00,  // 0x50
      0x44, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // 0x60
      0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0x70
      0x0c, 0x64, 0x0a, 0x01, 0x09, 0x01, 0x00, 0x01, 0x09, 0x00, 0x08, 0x22, 0x00, 0x01, 0x02, 0x01,  // 0x80
      0x09, 0x00, 0x08, 0x00, 0x62, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x90
      0x6a, 0x00, 0x08, 0x62, 0x08, 0x62, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xA0
      0x00, 0x00, 0x00, 0x00, 0x62, 0x01, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xB0
      0x04, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xC0
      0x01, 0x01, 0x02, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xD0
      0x01, 0x01, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xE0
      0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0xF0
  };
  return kTable;
}

std::uint64_t ThinningNeighbourMasks(const std::uint8_t* at, int width, bool plain) {
  return plain ? PlainNeighbourMasks(at, width) : FastNeighbourMasks(at, width);
}

void RunThinningStage(Codex& codex) {
  if (codex.FindWorkBuffer(kThinLevel, WorkKey::ThinningBudget) == nullptr) RunBinarisationStage(codex);
  codex.RequireWorkBuffers(0, {WorkKey::LabelPlane, WorkKey::Skeleton});
  codex.BeginStage(StageStamp::Thinning);
  const Level& g1 = codex.level(kThinLevel);
  codex.window = Window{0, 0, g1.width - 1, g1.height - 1};
  Thinner thinner(codex);
  thinner.Run();
}

}  // namespace finger6
