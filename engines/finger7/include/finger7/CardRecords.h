// ISO/IEC 19794-2 card formats (normal 5-byte and compact 3-byte minutiae in
// a BER-TLV block), the engine's 12-byte format header, and the two-finger
// ILO biometric record. Readers take spans and never read past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "finger7/FingerRecords.h"
#include "finger7/MinutiaSet.h"

namespace finger7 {

inline constexpr std::size_t kFormatHeaderSize = 12;
inline constexpr int kMaxCardMinutiae = 255;
inline constexpr int kMaxILOMinutiae = 52;

// Writer kinds of the two dispatchers.
enum class RecordKind { ISOExtended = 1, NormalCard = 2, CompactCard = 3, ISOPlain = 8 };

// Format type 2 ISO record, 4 normal card, 6 compact card.
void WriteFormatHeader(int formatType, std::uint8_t* out);

// Bare minutiae (template types 8 and 9): 5 x min(count, 255) bytes, or 3 per
// minutia whose 0.1-mm position fits a byte.
void WriteNormalCardMinutiae(const MinutiaSet& set, std::vector<std::uint8_t>& out);
void WriteCompactCardMinutiae(const MinutiaSet& set, std::vector<std::uint8_t>& out);
// Tag 7F2E holding tag 90 with the minutiae. 0.
int WriteCardBlock(const MinutiaSet& set, bool compact, std::vector<std::uint8_t>& out);

// Kinds as RecordKind; 1 for another kind. The header version adds 12 bytes.
int WriteWithFormatHeader(int kind, const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out);
int WriteWithoutFormatHeader(int kind, const MinutiaSet& set, const ViewFacts& facts, std::vector<std::uint8_t>& out);

// n minutiae of `bytes` (5n or 3n bytes at least) into `out`: 0.
void ReadNormalCardMinutiae(std::span<const std::uint8_t> bytes, int n, MinutiaSet& out);
void ReadCompactCardMinutiae(std::span<const std::uint8_t> bytes, int n, MinutiaSet& out);
// Kind 2 normal, 3 compact: 0, or 1 for a wrong tag or length.
int ReadCardBlock(int kind, std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts);
// The card block behind a format header; the header's type chooses the form.
int ReadCardWithHeader(std::span<const std::uint8_t> record, MinutiaSet& out, ReadFacts& facts);
// Kind 1 ISO (capacity as for the ISO reader), 2 normal, 3 compact: 0 or 1.
int ReadWithFormatHeader(int kind, std::span<const std::uint8_t> record, std::size_t isoCapacity, MinutiaSet& out,
                         ReadFacts& facts);

struct ILOFinger {
  const MinutiaSet* set = nullptr;
  int quality = 0;
  int position = 0;
};
int CombinedILOQuality(const ILOFinger& first, const ILOFinger& second);
void BuildILORecord(const ILOFinger& first, const ILOFinger& second, std::vector<std::uint8_t>& out);

struct ILODecoded {
  MinutiaSet set;
  int quality = 0;
  int position = 0;
};
// 0, or 1 when a fixed byte, a length or a count is refused.
int DecodeILORecord(std::span<const std::uint8_t> record, ILODecoded& first, ILODecoded& second);

}  // namespace finger7
