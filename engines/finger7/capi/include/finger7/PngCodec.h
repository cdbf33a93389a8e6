// PNG in memory for the engine: any PNG read as 8-bit grey, bilevel images
// written as 1-bit grey PNG with Title, Author and Description texts, grey
// images as 8-bit grey PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace finger7 {

// Grey of any colour type and depth: 16-bit samples reduced to 8, palettes and
// low depths expanded, transparency composited on the file's background when it
// has one (else dropped), gamma corrected to a 2.2 screen, colour turned to
// trunc(0.299 R + 0.587 G + 0.114 B). False (pixels untouched) on any error.
bool ReadPngImage(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& pixels, int& width, int& height);
// The same with 16-bit samples: 16-bit files at full depth, others with their
// 8-bit values.
bool ReadPngImage16(std::span<const std::uint8_t> source, std::vector<std::uint16_t>& samples, int& width, int& height);

// 1 written (png holds exactly the file), 0 when the library failed, -2 for
// null pixels or a zero side. A non-zero byte becomes sample 1.
int WritePngImage(const std::uint8_t* pixels, std::vector<std::uint8_t>& png, int width, int height);

// The same results for an 8-bit grey PNG of the bytes as they are (no texts).
int EncodeGreyPng(const std::uint8_t* pixels, std::vector<std::uint8_t>& png, int width, int height);

}  // namespace finger7
