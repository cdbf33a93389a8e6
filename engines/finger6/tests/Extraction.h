// Extraction of grey images for the real-print tests and the bench.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "finger6/extract/ImageExtractor.h"

namespace finger6::test {

// A top-down 8-bit DIB of width x height grey pixels at 19685 pixels per
// metre (499 dpi).
inline std::vector<std::uint8_t> GreyDib(int width, int height, const std::vector<std::uint8_t>& pixels) {
  const int stride = (width + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(1064 + std::size_t(stride) * std::size_t(height), 0);
  auto put = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, std::uint32_t(width)), put(8, std::uint32_t(-height)), put(24, 19685), put(28, 19685);
  dib[12] = 1, dib[14] = 8;
  for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(i);
  for (int y = 0; y < height; ++y)
    std::copy_n(&pixels[std::size_t(y) * std::size_t(width)], width, &dib[1064 + std::size_t(y) * std::size_t(stride)]);
  return dib;
}

struct ExtractionResult {
  std::int32_t code = 0;
  std::vector<std::uint8_t> body;     // the packed template body
  std::vector<std::uint8_t> payload;  // the 21-byte header and the body
};

// A DIB through the extractor's whole chain: the code and the packed body
// behind the 21-byte header.
inline ExtractionResult ExtractBody(ImageExtractor& ex, const std::vector<std::uint8_t>& dib) {
  ExtractionResult out;
  std::vector<std::uint8_t> slotBytes(kTemplateHeaderBytes + kMaxBodyBytes);
  const ExtractImage image{1, dib.data()};
  TemplateSlot slot{0, slotBytes.data()};
  out.code = ex.Run(1, &image, &slot, 1024, 1024);
  if (out.code != 0) return out;
  const std::size_t total = std::size_t(slotBytes[0] | slotBytes[1] << 8 | slotBytes[2] << 16);
  out.body.assign(slotBytes.begin() + kTemplateHeaderBytes, slotBytes.begin() + std::ptrdiff_t(total));
  out.payload.assign(slotBytes.begin(), slotBytes.begin() + std::ptrdiff_t(total));
  return out;
}

inline ExtractionResult ExtractBody(const std::vector<std::uint8_t>& dib) {
  ImageExtractor ex;
  return ExtractBody(ex, dib);
}

}  // namespace finger6::test
