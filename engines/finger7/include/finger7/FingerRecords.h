// ISO/IEC 19794-2:2005 and ANSI INCITS 378-2004 finger minutiae records with
// one finger view, written from and read into a minutia set. Multi-byte fields
// are big-endian. Readers take the record as a span and never read past it or
// past the record's own length field. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger7/MinutiaSet.h"

namespace finger7 {

// The engine's CBEFF product identifier (ANSI record); the format header
// carries the same owner and kProductType + 1.
inline constexpr std::uint16_t kProductOwner = 0x0F07;
inline constexpr std::uint16_t kProductType = 0x0701;

// Largest record each template type may hold (its reserved buffer).
inline constexpr std::size_t kANSIRecordSize = 1562;     // type 2
inline constexpr std::size_t kANSIExtRecordSize = 7698;  // type 3
inline constexpr std::size_t kISORecordSize = 1560;      // type 16
inline constexpr std::size_t kISOExtRecordSize = 7980;   // type 10
inline constexpr int kMaxANSIMinutiae = 250;
inline constexpr int kMaxISOMinutiae = 255;

// What the conversion passes to a writer besides the set.
struct ViewFacts {
  int resolution = 500;  // pixels per inch
  int fingerPosition = 0;
  int impression = 0;
  int width = 0;
  int height = 0;
  int quality = 0;
};

// What a reader reports besides the set.
struct ReadFacts {
  int resolution = 500;
  int fingerPosition = 0;
  int impression = 0;
  int width = 0, height = 0, quality = 0;  // ISO and ANSI records only
  std::size_t size = 0;  // 20 + 108 x count
};

// Direction codes wrapped into 0..79.
inline int Wrap80(int v) { return ((v % 80) + 80) % 80; }
int PixelsPerCm(int resolution);
// The set direction mirrored into 0..360 degrees, in `unit` degrees, rounded
// half up; 0 when not positive (ISO records and card minutiae).
int MirroredAngle(const SetEntry& e, int centreDirection, double unit);
int ISOAngle(const SetEntry& e, int centreDirection);
int ANSIAngle(const SetEntry& e, int centreDirection);
// The ANSI angle of a direction in 2-degree units as the extractor measures
// it (the other way round).
inline int ANSIAngleOfDirection(int direction) { return ((180 - direction) % 180 + 180) % 180; }
int ISOQuality(std::uint8_t setQuality);
std::uint8_t SetQualityFromISO(int isoQuality);

// Header bytes 0..23 of the ISO record.
void WriteFMRHeader(int height, std::uint8_t* out, int resolution, int width, std::uint32_t recordLength);
// Sets of more than 255 minutiae write their first 255. 0.
int WriteISOFingerRecord(const MinutiaSet& set, const ViewFacts& facts, bool extended, std::vector<std::uint8_t>& out);
int WriteANSIFingerRecord(const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out);
int WriteANSIFingerRecordExt(const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out);
// Either of the two; `directions`, the source's own directions in 2-degree
// units, one per set entry (or none), give the minutiae's angles in place of
// the set's coarser codes.
int WriteANSIRecord(const MinutiaSet& set, const ViewFacts& facts, bool extended,
                    std::span<const std::uint8_t> directions, std::vector<std::uint8_t>& out);

// 0; -1 for a failed header or a record longer than its input or than
// `capacity`; 1 for a 0x0102 block of another length than the count or a core
// type without angle other than 00.
int ReadISOFingerRecord(std::span<const std::uint8_t> record, std::size_t capacity, MinutiaSet& out, ReadFacts& facts);
// 0 or -1.
int ReadANSIFingerRecord(std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts);
int ReadANSIFingerRecordExt(std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts);

// Magic "FMR", version " 20" or "020", length above 29, byte 25 zero.
bool IsANSIFingerRecord(std::span<const std::uint8_t> record);

// The data of the first block of `type` in an extended-data area, or an empty
// span. `headCounted`: block lengths include the 4-byte head. The walk stops
// on a length that does not advance or overruns the area.
std::span<const std::uint8_t> FindExtendedBlock(std::span<const std::uint8_t> area, int type, bool headCounted);
// True when the area's blocks, read with lengths that include the head, end
// exactly at the area's end.
bool BlockLengthsCountHead(std::span<const std::uint8_t> area);

struct FMRViewInfo {
  int width = 0, height = 0, fingerPosition = 0, impression = 0, quality = 0, resolution = 0;
};
// From an ISO record's header and first view: 0, -1 when short, no view or no minutiae.
int ReadFMRViewInfo(std::span<const std::uint8_t> record, FMRViewInfo& info);

}  // namespace finger7
