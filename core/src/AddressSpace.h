// The 32-bit address window of the memory bitmaps, read from the text of
// /proc/self/maps.
#pragma once

#include "core/KQtypes.h"

#include <string>

namespace kqutl::addressspace {

constexpr KQuint64 windowEndC = 0x100000000ull;
constexpr unsigned pageSizeC = 4096;
constexpr unsigned pageCountC = unsigned(windowEndC / pageSizeC);
constexpr unsigned char committedC = 0;
constexpr unsigned char freeC = 32;
constexpr unsigned char reservedC = 64;

// One state per page of the window into pixelsA (pageCountC bytes).
void pageStates(const std::string& mapsA, unsigned char* pixelsA);
// Bytes of the window that no mapping covers.
KQuint64 freeBytes(const std::string& mapsA);
// The process's maps text; false when it cannot be read.
bool readMaps(std::string& mapsA);

}  // namespace kqutl::addressspace
