// Colour entries of the extractor's mark-up rendering.
#pragma once

#include <array>
#include <cstdint>

namespace wizard77 {

struct HueEntry {
  std::array<std::uint8_t, 3> bytes{};  // low, middle and high byte of the colour
  std::uint8_t grey = 0;
};

enum class HueSlot { Default, PairPositive, PairNegative, Element128, Element4, Pair35First, Pair35Second };

// Threads: one thread at a time per object; separate objects may run at once.
class CHues {
 public:
  CHues();
  virtual ~CHues() = default;

  virtual std::uint8_t SetInverseHue(HueSlot entry, std::uint32_t value);
  virtual std::uint8_t SetHue(HueSlot entry, std::uint32_t value);
  // Three output tables from a 256-entry table scaled by colour byte / grey.
  virtual void BuildHueTable(const std::int32_t* table, HueSlot colour, std::int32_t grey,
                             std::array<std::array<std::int32_t, 256>, 3>& out) const;
  virtual void BuildTwoHueTable(const std::int32_t* table, std::array<std::array<std::int32_t, 256>, 3>& out) const;
  virtual bool EnableHues(std::int32_t flag);
  virtual void SetMarkHue(std::int32_t type, std::uint32_t a, std::uint32_t b);

  const HueEntry& Entry(HueSlot slot) const { return entries_[static_cast<int>(slot)]; }
  bool HuesEnabled() const { return enabled_; }

 private:
  bool enabled_ = true;
  std::array<HueEntry, 7> entries_{};
};

}  // namespace wizard77
