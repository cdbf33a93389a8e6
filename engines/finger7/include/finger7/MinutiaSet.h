// The minutia set record, the neutral form every template conversion and the
// minutia matcher work on: positions in pixels at 500 ppi, directions in codes
// of 4.5 degrees (80 per turn), each minutia placed relative to a centre with
// up to 16 neighbour slots. Builders from the extractor's minutia list, an
// FG6 template, an FG5 record and a type-13 record; readers refuse counts
// outside 0..2,550 and inputs shorter than their counts. Stateless functions;
// safe from any thread on distinct sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace finger7 {

inline constexpr std::size_t kSetHeaderSize = 20;
inline constexpr std::size_t kSetEntrySize = 108;
inline constexpr std::size_t kFG5EntrySize = 50;
inline constexpr std::size_t kType13EntrySize = 10;
inline constexpr int kNeighbourSlots = 16;
inline constexpr int kMaxSetMinutiae = 2550;
inline constexpr std::uint8_t kRidgeEndingType = 0x0F;
inline constexpr std::uint8_t kBifurcationType = 0x8F;

struct SetEntry {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t radial = 0;      // byte 4
  std::int8_t relative = 0;     // byte 5
  std::uint8_t type = 0;        // byte 6
  std::uint8_t carried7 = 0;    // byte 7
  std::uint16_t halfDistance = 0;
  std::uint8_t quality = 0;
  std::uint8_t zero11 = 0;
  std::array<std::uint32_t, kNeighbourSlots> words{};
  std::array<std::int16_t, kNeighbourSlots> indices{};

  bool operator==(const SetEntry&) const = default;
};

struct MinutiaSet {
  std::int16_t centreX = 0;
  std::int16_t centreY = 0;
  std::int16_t centreDirection = 0;
  std::array<std::uint8_t, 3> carried6{};
  std::uint8_t one9 = 1;
  std::array<std::uint8_t, 4> deltas{};
  std::array<std::uint8_t, 4> carried14{};
  std::vector<SetEntry> entries;

  bool operator==(const MinutiaSet&) const = default;
};

// Template type 7: the record as bytes (20 + 108 x count, little-endian).
std::vector<std::uint8_t> WriteMinutiaSet(const MinutiaSet& set);
// 0, or -1 for a count outside 0..2,550 or an input shorter than the count needs.
int ReadMinutiaSet(std::span<const std::uint8_t> in, MinutiaSet& out);
// One 108-byte entry; the caller checks the bounds.
SetEntry ReadSetEntry(const std::uint8_t* p);

// Signed circular difference of direction codes for -80..80; 0 outside.
int DirectionDifference(int d);
// Code 0..80 from point 1 to point 2 (tangent-ratio octants); 81 for equal points.
int DirectionCode(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
int RadialDirectionCode(std::int16_t x, std::int16_t y, std::int16_t cx, std::int16_t cy);
// Points pack x in the low and y in the high 16 bits; -39..40, 81 for equal points.
int SignedDirectionCode(std::uint32_t p1, std::uint32_t p2);
// Absolute direction of an entry: (byte 4 + byte 5 - centre direction) mod 80.
int AbsoluteDirection(const SetEntry& e, int centreDirection);

std::pair<std::int16_t, std::int16_t> EstimateCentre(std::span<const SetEntry> entries);
void PlaceRelativeToCentre(SetEntry& e, int cx, int cy, int centreDirection, int direction);
// The direction in 2-degree units, turned into a code first.
void PlaceRelativeToCentre2(SetEntry& e, int cx, int cy, int centreDirection, int angle2);

struct Box {
  int xMin, xMax, yMin, yMax;
};
void BuildSectorNeighbours(MinutiaSet& set);
void BuildSectorNeighboursInBox(MinutiaSet& set, const Box& box);
void BuildOctantNeighbours(MinutiaSet& set);

// Triples (minutia, neighbour, ridge count; 1-based indices), 8 per minutia.
// Triples naming a minutia outside the set are skipped. 0.
int ApplyISORidgeCounts(std::span<const std::uint8_t> triples, MinutiaSet& set);
// The first extended-data block: type 1 fills ridge counts (method byte must
// be 2, else -1); another type or no data builds sector neighbours. 0 or -1.
int ApplyANSIRidgeCounts(std::span<const std::uint8_t> extendedData, MinutiaSet& set);

// From the extractor's 14-byte minutia list.
MinutiaSet MinutiaListToSet(std::span<const std::uint8_t> list, std::size_t count);
MinutiaSet MinutiaListToSetInBox(std::span<const std::uint8_t> list, std::size_t count, const Box& box);
// From an enveloped template's minutia section: 0, -5 bad envelope or template.
// `directions`, when given, gets the template's own direction (2-degree
// units) of each set entry, finer than the set's 4.5-degree codes.
int TemplateToMinutiaSetInBox(std::span<const std::uint8_t> envelope, const Box& box, MinutiaSet& out,
                              std::vector<std::uint8_t>* directions = nullptr);
// As TemplateToMinutiaSetInBox over the whole plane with every neighbour
// slot left empty; BuildSectorNeighbours then gives the same set.
int TemplateToUnlinkedMinutiaSet(std::span<const std::uint8_t> envelope, MinutiaSet& out,
                                 std::vector<std::uint8_t>* directions = nullptr);

// 0, or 1 for an input shorter than its header or count, or a count outside 0..2,550.
int ReadType13Record(std::span<const std::uint8_t> in, MinutiaSet& out);
// FG5 records (big-endian); -1 for a refused count or a short input.
int FG5ToMinutiaSet(std::span<const std::uint8_t> fg5, MinutiaSet& out);
int MinutiaSetToFG5(const MinutiaSet& set, std::vector<std::uint8_t>& out);

}  // namespace finger7
