// Readers that turn each source format into a format-7 record: the native
// template's minutia section, the transport form (format 1), INCITS 378
// records (2, 3), ISO/IEC 19794-2 records and card objects (4-6, 10-12), the
// compact record (13). Every reader takes the source's whole buffer and never
// reads past it or past the lengths the source states. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

// Format 7 from the extractor's 14-byte minutiae (i32 x, i32 y, byte 8 kind
// 0 bifurcation, byte 10 quality, byte 11 direction in 2-degree units); at
// most 250 are taken.
MinutiaRecord MinutiaeToRecord(std::span<const std::uint8_t> minutiae14, std::size_t count);

// The native template's payload (behind its envelope) up to the end of its
// buffer: 0; -3 for a damaged minutia section; -4 when the payload or the
// neighbour table (ownNeighbours) does not fit the buffer.
int NativeToMinutiaRecord(std::span<const std::uint8_t> payload, bool ownNeighbours, MinutiaRecord& out);

// Format 1: 0; -4 when the version-5 envelope does not open; -3 for a count
// outside 0..250 or minutiae past the buffer.
int TransportToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out);
// The 20-byte header and 50-byte big-endian minutiae without the envelope.
std::vector<std::uint8_t> PackTransportRecord(const MinutiaRecord& record);
bool UnpackTransportRecord(std::span<const std::uint8_t> in, MinutiaRecord& out);

struct StandardRecordInfo {
  int fingerPosition = 0;
  int impressionType = 0;
  int width = 0;
  int height = 0;
};

// Formats 2 and 3: 0; -1 for a refused header or minutiae past the stated
// length; -2 when the stated length exceeds 13028.
int AnsiToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info);
int AnsiExtToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out, StandardRecordInfo& info);

// Variant 1 the ISO record, 2 the normal card object, 3 the compact card
// object; 0 or 1. width and height come from an ISO record's header.
int ReadIsoStandard(std::span<const std::uint8_t> in, int variant, MinutiaRecord& out, StandardRecordInfo& info);
// The same behind the 12-byte prefix (formats 4, 5, 6).
int ReadPrefixedStandard(std::span<const std::uint8_t> in, int variant, MinutiaRecord& out, StandardRecordInfo& info);

// Card minutiae of 5 or 3 bytes each (also the ILO record's).
MinutiaRecord CardToMinutiaRecord5(std::span<const std::uint8_t> minutiae, std::size_t count);
MinutiaRecord CardToMinutiaRecord3(std::span<const std::uint8_t> minutiae, std::size_t count);

// Format 13: 0, or 1 for a count outside 0..250 or minutiae past the buffer.
int CompactToMinutiaRecord(std::span<const std::uint8_t> in, MinutiaRecord& out);

}  // namespace finger6
