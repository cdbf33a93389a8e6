// A view of an 8-bit grey image the caller owns: pixel (x, y) at
// pixels[y * stride + x]. A view made from a width alone has packed rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct GreyView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;

  constexpr GreyView() = default;
  constexpr GreyView(const std::uint8_t* pixelsA, int widthA, int heightA)
      : pixels(pixelsA), width(widthA), height(heightA), stride(widthA) {}
  constexpr GreyView(const std::uint8_t* pixelsA, int widthA, int heightA, int strideA)
      : pixels(pixelsA), width(widthA), height(heightA), stride(strideA) {}

  constexpr bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
  constexpr const std::uint8_t* row(int y) const { return pixels + std::ptrdiff_t(y) * stride; }
  constexpr std::uint8_t at(int x, int y) const { return row(y)[x]; }
};

}  // namespace platform
