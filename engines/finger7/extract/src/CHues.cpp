/*
 * Stores a colour per slot as three bytes with their mean grey, and turns 256-entry grey tables
 * into three tables, one per colour byte. While hues are disabled, the builders give all three the
 * same grey values.
 */
#include "wizard77/CHues.h"

#include <algorithm>

namespace wizard77 {
namespace {

// The lowest byte goes first. Grey is kept at 1 or more because BuildTwoHueTable divides by it,
// and black would otherwise give 0.
std::uint8_t Store(HueEntry& entry, std::uint32_t value) {
  for (int k = 0; k < 3; ++k) entry.bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
  entry.grey = static_cast<std::uint8_t>(std::max((entry.bytes[0] + entry.bytes[1] + entry.bytes[2]) / 3, 1));
  return entry.grey;
}

}  // namespace

CHues::CHues() {
  SetHue(HueSlot::Default, 0xFFFFFF);
  SetHue(HueSlot::PairPositive, 0x30FFFF);
  SetInverseHue(HueSlot::PairNegative, 0xFF2040);
  SetHue(HueSlot::Element128, 0xFF9090);
  SetHue(HueSlot::Element4, 0x20FF40);
  SetHue(HueSlot::Pair35First, 0x00FF00);
  SetHue(HueSlot::Pair35Second, 0x20C0FF);
}

std::uint8_t CHues::SetInverseHue(HueSlot entry, std::uint32_t value) {
  return Store(entries_[static_cast<int>(entry)], ~value & 0xFFFFFF);
}

std::uint8_t CHues::SetHue(HueSlot entry, std::uint32_t value) { return Store(entries_[static_cast<int>(entry)], value); }

void CHues::BuildHueTable(const std::int32_t* table, HueSlot colour, std::int32_t grey,
                          std::array<std::array<std::int32_t, 256>, 3>& out) const {
  const HueEntry& entry = Entry(colour);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) out[k][i] = enabled_ && grey != 0 ? entry.bytes[k] * table[i] / grey : table[i];
}

void CHues::BuildTwoHueTable(const std::int32_t* table, std::array<std::array<std::int32_t, 256>, 3>& out) const {
  for (int i = 0; i < 256; ++i) {
    // Values become signed offsets from 127, and the index, not the sign, picks the hue. Dividing
    // by grey roughly keeps the mean: an offset of 50 with 0x30FFFF (grey 186) gives 68, 68 and
    // 12.
    const std::int32_t v = table[i] - 127;
    const HueEntry& entry = Entry(i < 128 ? HueSlot::PairNegative : HueSlot::PairPositive);
    for (int k = 0; k < 3; ++k) out[k][i] = enabled_ ? v * entry.bytes[k] / entry.grey : v;
  }
}

bool CHues::EnableHues(std::int32_t flag) {
  // Only 1 enables; any other non-zero flag disables.
  enabled_ = flag == 1;
  return enabled_;
}

void CHues::SetMarkHue(std::int32_t type, std::uint32_t a, std::uint32_t b) {
  switch (type) {
    case 0: SetHue(HueSlot::Default, a); break;
    case 4: SetHue(HueSlot::Element4, a); break;
    case 128: SetHue(HueSlot::Element128, a); break;
    case 19:
    case 20:
    case 21:
      SetHue(HueSlot::PairPositive, a);
      // The second colour of these types is stored inverted; types with one colour ignore b, and
      // unknown types change nothing.
      SetInverseHue(HueSlot::PairNegative, b);
      break;
    case 35:
      SetHue(HueSlot::Pair35First, a);
      SetHue(HueSlot::Pair35Second, b);
      break;
    default: break;
  }
}

}  // namespace wizard77
