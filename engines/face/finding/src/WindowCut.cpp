#include "face/finding/WindowCut.h"

#include <cstddef>
#include <cstdlib>
#include <optional>

namespace Calder {
namespace {

// The 32-bit two's complement value of a wider result, as the finder's
// 32-bit arithmetic leaves it.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Truncating 32-bit division; empty for a zero divisor.
std::optional<int32_t> Divide(int32_t n, int32_t d) {
  if (d == 0) return std::nullopt;
  return Wrap(int64_t{n} / d);
}

struct Transform {
  int32_t c, s;    // Q16 cosine and sine times scale
  int32_t ox, oy;  // source pixel of window pixel (0, 0)
};

template <typename Out>
void Sample(const WindowCut& cut, const Transform& t) {
  auto* out = static_cast<Out*>(cut.output);
  const uint8_t* image = cut.image;
  const size_t stride = static_cast<size_t>(cut.stride);
  for (int32_t j = 0; j < cut.outHeight; ++j) {
    for (int32_t i = 0; i < cut.outWidth; ++i) {
      const int32_t offX = Wrap(int64_t{i} * t.c - int64_t{j} * t.s);
      const int32_t offY = Wrap(int64_t{i} * t.s + int64_t{j} * t.c);
      const int64_t sx = int64_t{t.ox} + (offX >> 16);
      const int64_t sy = int64_t{t.oy} + (offY >> 16);
      uint32_t value = 0;
      if (sx >= 0 && sx <= cut.stride - 2 && sy >= 0 && sy <= cut.height - 2) {
        const uint32_t fx = static_cast<uint32_t>(offX >> 8) & 255u;
        const uint32_t fy = static_cast<uint32_t>(offY >> 8) & 255u;
        const uint8_t* p = image + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx);
        value = (p[0] * (256 - fx) * (256 - fy) + p[1] * fx * (256 - fy) + p[stride] * (256 - fx) * fy +
                 p[stride + 1] * fx * fy) >> 16;
      }
      out[static_cast<size_t>(j) * static_cast<size_t>(cut.outWidth) + static_cast<size_t>(i)] =
          static_cast<Out>(value);
    }
  }
}

std::optional<Transform> RowTransform(const WindowCut& cut) {
  if (cut.b1 != cut.b2) return std::nullopt;
  const int32_t da = Wrap(int64_t{cut.a1} - cut.a2);
  const auto c = Divide(Wrap(int64_t{Wrap(int64_t{cut.x1} - cut.x2)} * 65536), da);
  const auto s = Divide(Wrap(int64_t{Wrap(int64_t{cut.y1} - cut.y2)} * 65536), da);
  if (!c || !s) return std::nullopt;
  return Transform{*c, *s, Wrap(cut.x1 - int64_t{Wrap(int64_t{cut.a1} * *c - int64_t{cut.b1} * *s) >> 16}),
                   Wrap(cut.y1 - int64_t{Wrap(int64_t{cut.a1} * *s + int64_t{cut.b1} * *c) >> 16})};
}

// N / D in Q16, the numerator scaled so that the shift cannot overflow.
std::optional<int32_t> ScaledRatio(int32_t n, int32_t d) {
  const int64_t magnitude = std::llabs(int64_t{n});
  if (magnitude <= 32766) return Divide(n * 65536, d);
  if (magnitude < 0x7FFFFE) return Divide(n * 256, d >> 8);
  return Divide(n, d >> 16);
}

}  // namespace

void CutWindowRow(const WindowCut& cut) {
  if (const auto t = RowTransform(cut)) Sample<uint8_t>(cut, *t);
}

void CutWindowRow16(const WindowCut& cut) {
  if (const auto t = RowTransform(cut)) Sample<uint16_t>(cut, *t);
}

void CutWindow(const WindowCut& cut) {
  const int64_t dx = Wrap(int64_t{cut.x1} - cut.x2), dy = Wrap(int64_t{cut.y1} - cut.y2);
  const int64_t da = Wrap(int64_t{cut.a1} - cut.a2), db = Wrap(int64_t{cut.b1} - cut.b2);
  const int32_t d = Wrap(da * da + db * db);
  const auto c = ScaledRatio(Wrap(dx * da + dy * db), d);
  const auto s = ScaledRatio(Wrap(dy * da - dx * db), d);
  if (!c || !s) return;
  const Transform t{*c, *s, Wrap(cut.x1 - int64_t{Wrap(int64_t{cut.a1} * *c - int64_t{cut.b1} * *s) >> 16}),
                    Wrap(cut.y1 - int64_t{Wrap(int64_t{cut.b1} * *c + int64_t{cut.a1} * *s) >> 16})};
  Sample<uint8_t>(cut, t);
}

}  // namespace Calder
