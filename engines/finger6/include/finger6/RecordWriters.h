// Writers of the standard records from a format-7 record: INCITS 378
// (formats 2, 3), ISO/IEC 19794-2 record and card objects (10, 11, 12), the
// same behind the 12-byte prefix (4, 5, 6), bare card minutiae (8, 9), and the
// INCITS record from the extractor's minutiae. All multi-byte fields are
// big-endian. A coordinate that the target cannot hold fails the writer
// (result 1), except in the compact card form, which leaves such minutiae
// out. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

// The two-byte product owner code in front of every product type written.
inline constexpr std::uint16_t kProductOwner = 0x0000;

struct RecordTarget {
  int fingerPosition = 0;
  int impressionType = 0;
  int ppi = 500;
  int width = 0;
  int height = 0;
  int quality = 50;
};

// Resolution in pixels per centimetre: trunc(ppi / 2.54 + 0.5).
int PixelsPerCentimetre(int ppi);
// Angle of the internal direction PA + PD - offset in units of 360/256 and 360/64.
int IsoAngle(int direction);
int CompactCardAngle(int direction);
// The INCITS angle (2-degree units) of a record minutia.
int AnsiAngle(const RecordMinutia& m, int offset);

int WriteAnsiFromRecord(const MinutiaRecord& r, const RecordTarget& t, std::vector<std::uint8_t>& out);
int WriteAnsiExtFromRecord(const MinutiaRecord& r, const RecordTarget& t, std::vector<std::uint8_t>& out);
// Variant 1 ISO record, 2 normal card object, 3 compact card object.
int WriteIsoStandard(const MinutiaRecord& r, const RecordTarget& t, int variant, std::vector<std::uint8_t>& out);
int WritePrefixedStandard(const MinutiaRecord& r, const RecordTarget& t, int variant, std::vector<std::uint8_t>& out);
// Formats 8 and 9: the minutiae (at most 255) appended to out.
int WriteBareCard5(const MinutiaRecord& r, std::vector<std::uint8_t>& out);
int WriteBareCard3(const MinutiaRecord& r, std::vector<std::uint8_t>& out);

// Format 2 from the extractor's 14-byte minutiae (i32 x, i32 y, byte 8 kind
// 0 bifurcation, byte 11 direction in 2-degree units), ordered by the angle
// from each minutia to their centroid.
int WriteAnsiFromExtractor(std::span<const std::uint8_t> minutiae14, std::size_t count, std::size_t maxCount,
                           const RecordTarget& t, std::vector<std::uint8_t>& out);

}  // namespace finger6
