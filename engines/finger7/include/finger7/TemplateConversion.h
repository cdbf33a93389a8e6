// Conversion between the engine's template types through the minutia set
// record, and the reserved buffer size of each type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace finger7 {

struct MinutiaSet;

inline constexpr unsigned kTemplateTypes = 18;
// Bytes reserved for a type; 275,428 above 17.
std::size_t TemplateTypeSize(unsigned type);

// Finger position, impression, width, height, resolution, quality.
enum Field { kPosition, kImpression, kWidth, kHeight, kResolution, kQuality, kFieldCount };
struct TemplateFields {
  std::array<int, kFieldCount> value{};
  std::array<bool, kFieldCount> known{};
  void Set(Field f, int v) { value[f] = v, known[f] = true; }
};

// `source` holds at most the source type's buffer; readers stay inside it.
// Given fields override what the source gives; `used` receives every value
// with its known flag. 0, -3 (decoding or writing failed), -4 (position
// outside 0..36, impression outside 0..15, engine template with a bad
// envelope or trailer), -5 (type not convertible; sources 8 and 9).
int ConvertTemplate(std::span<const std::uint8_t> source, int sourceType, const TemplateFields& given, int targetType,
                    TemplateFields& used, std::vector<std::uint8_t>& out);

// A type-0 template's minutia set as ConvertTemplate reads it for type 7
// (0, -3 or -4 as it answers), the sector neighbours left out:
// BuildSectorNeighbours and WriteMinutiaSet then give its type-7 record.
int ReadUnlinkedEngineSet(std::span<const std::uint8_t> source, MinutiaSet& set);

}  // namespace finger7
