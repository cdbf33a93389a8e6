// The calibration tables of the quality mapping: thirteen knot tables (x, y,
// slope rows), one per measure slot 5..17, kept as text files in the folder
// "orlec-quality" beside the library and read once per process.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace orlec {

inline constexpr int kQualitySlots = 20;
inline constexpr int kFirstMeasureSlot = 5;
inline constexpr int kLastMeasureSlot = 17;

struct QualityTableSet {
  // The numbers of each slot's table; empty where none was read.
  std::array<std::vector<double>, kQualitySlots> numbers;
};

// The measure a slot maps ("scanCoherence" for 5 ... "imageExposure" for 17);
// empty for other slots.
std::string QualitySlotName(int slotA);

// The table file of a slot inside a folder: "<slot>-<measure>.tab", e.g.
// "05-scanCoherence.tab".
std::string QualityTablePath(const std::string& folderA, int slotA);

// Reads every table the folder holds; a missing or unreadable file leaves
// its slot empty.
QualityTableSet LoadQualityTables(const std::string& folderA);

// The tables beside the module that holds this code, read on first use.
// Safe for concurrent use.
const QualityTableSet& SharedQualityTables();

}  // namespace orlec
