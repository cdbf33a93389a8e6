// Extended-feature-set Type-9 text (9.300 series) of one template. Positions
// are pixels at 500 ppi, written in 10-micrometre units; directions in degrees
// in the engine's sense.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace finger7 {

inline constexpr std::size_t kType9TextBytes = 102'400;
inline constexpr std::size_t kMaxType9Minutiae = 255;
inline constexpr std::size_t kMaxType9Integrals = 15;

struct Type9Feature {
  int x = 0, y = 0, direction = 0;
  char type = 0;  // minutia 'E' / 'B'; integral 'C', 'W' or 'D'
  int quality = 0;
};

struct EfsFields {
  int fingerPosition = 0;
  int impressionType = 0;
  int width = 0, height = 0;
  bool cropPresent = false;
  int cropX = 0, cropY = 0;
  std::uint8_t angleByte = 0;      // stored offset in 2-degree units
  std::uint8_t toleranceByte = 0;  // bit 7 present, bits 0..4 tolerance code
  std::string classes;             // pattern class letters
  int qualityColumns = 0, qualityRows = 0;
  std::vector<std::uint8_t> quality;  // cells row by row, 64 = good
  std::vector<Type9Feature> integrals, minutiae;
};

// Returns 0 and the record, or -2 when the template holds more minutiae or
// integrals than a record takes or the record would exceed kType9TextBytes.
int WriteEfsText(const EfsFields& fields, std::string& text);

// The legacy fields (9.014..9.023, 9.151..9.161, 9.901) of the same template;
// 9.001 holds the length in as many digits as it takes. Same limits as above.
int WriteCdText(const EfsFields& fields, std::string& text);

// Writes field 9.372 (Base64 of png) over the record's final FS and rewrites
// 9.001; -2 when the result would exceed kType9TextBytes (text unchanged).
int AppendSkeletonField(std::string& text, const std::vector<std::uint8_t>& png);

// 2 x (180 - a / 2), brought into 1..360.
int Type9Direction(int degrees);
int Type9Units(int pixels);

}  // namespace finger7
