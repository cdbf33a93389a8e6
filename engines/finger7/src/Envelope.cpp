/*
 * Puts a short envelope ahead of a template or record and takes it off again: two letters, two
 * version bytes and a CRC-32 of the header that follows. Writers take the checksum before
 * inserting the envelope, and readers recompute it from the bytes behind the envelope before they
 * hand out a pointer or span into the caller's data. The FG6 form can also carry a trailer, which
 * is found through the length the template states, not from the end of the buffer.
 */
#include "finger7/Envelope.h"

#include <zlib.h>

#include <algorithm>

#include "finger7/ByteFields.h"

namespace finger7 {

std::uint32_t ChecksumFG6Header(const std::uint8_t* header21) {
  return std::uint32_t(crc32(0L, header21, kTemplateHeaderSize));
}

std::uint32_t ChecksumFG5Header(const std::uint8_t* header20) {
  return std::uint32_t(crc32(0L, header20, kFG5HeaderSize));
}

std::size_t PrependFG6Envelope(std::vector<std::uint8_t>& buffer, int version, int subVersion) {
  if (buffer.size() < kTemplateHeaderSize) return 0;
  // Must come before the insert, which moves the header away from the start of the buffer.
  const std::uint32_t checksum = ChecksumFG6Header(buffer.data());
  buffer.insert(buffer.begin(), kEnvelopeSize, 0);
  buffer[0] = 'F';
  buffer[1] = 'G';
  // A low byte of 0xFF picks the default, so passing -1 for both numbers gives 6 and 3.
  buffer[2] = (version & 0xFF) == 0xFF ? 6 : std::uint8_t(version);
  buffer[3] = (subVersion & 0xFF) == 0xFF ? 3 : std::uint8_t(subVersion);
  WriteU32(buffer.data() + 4, checksum);
  return buffer.size();
}

const std::uint8_t* FindFG6Payload(std::span<const std::uint8_t> envelope) {
  return FindFG6PayloadVersion(envelope, nullptr, nullptr);
}

const std::uint8_t* FindFG6PayloadVersion(std::span<const std::uint8_t> envelope, int* version, int* subVersion) {
  if (envelope.size() < kEnvelopeSize + kTemplateHeaderSize) return nullptr;
  const std::uint8_t* e = envelope.data();
  if (e[0] != 'F' || e[1] != 'G' || e[2] != 6) return nullptr;
  if (ReadU32(e + 4) != ChecksumFG6Header(e + kEnvelopeSize)) return nullptr;
  if (version) *version = e[2];
  if (subVersion) *subVersion = e[3];
  return e + kEnvelopeSize;
}

std::size_t AppendFG63Trailer(std::vector<std::uint8_t>& buffer, int width, int height, int resolution) {
  const std::size_t at = buffer.size();
  buffer.resize(at + kTrailerSize, 0);
  WriteU16(buffer.data() + at, 8);
  WriteU16(buffer.data() + at + 2, std::uint32_t(width));
  WriteU16(buffer.data() + at + 4, std::uint32_t(height));
  WriteU16(buffer.data() + at + 6, std::uint32_t(resolution));
  return buffer.size();
}

bool ReadFG63Trailer(std::span<const std::uint8_t> envelope, TrailerFields& out) {
  const std::uint8_t* payload = FindFG6Payload(envelope);
  if (!payload) return false;
  const std::uint32_t length = ReadU32(payload);
  if (length > kMaxTemplateLength) return false;
  // The length was capped above, before it enters this sum, and the sum is then held against the
  // real size.
  const std::size_t at = kEnvelopeSize + length;
  if (at + kTrailerSize > envelope.size()) return false;
  const std::uint8_t* t = envelope.data() + at;
  if (ReadU16(t) != 8) return false;
  out.width = ReadU16(t + 2);
  out.height = ReadU16(t + 4);
  out.resolution = ReadU16(t + 6);
  return true;
}

namespace {

// Changes byte 3 in place. The checksum covers the header behind the envelope, so it stays valid.
// A second identical call returns -3, as the byte no longer equals `from`.
int FlipSubVersion(std::span<std::uint8_t> envelope, std::uint8_t from, std::uint8_t to) {
  if (envelope.size() < 4 || envelope[0] != 'F' || envelope[1] != 'G') return -1;
  if (envelope[2] != 6) return -2;
  if (envelope[3] != from) return -3;
  envelope[3] = to;
  return 0;
}

}  // namespace

int SetFG63SubVersion(std::span<std::uint8_t> envelope) { return FlipSubVersion(envelope, 2, 3); }
int SetFG62SubVersion(std::span<std::uint8_t> envelope) { return FlipSubVersion(envelope, 3, 2); }

void PrependFG54Envelope(std::vector<std::uint8_t>& record) {
  if (record.size() < kFG5HeaderSize) return;
  const std::uint32_t checksum = ChecksumFG5Header(record.data());
  record.insert(record.begin(), kEnvelopeSize, 0);
  record[0] = 'F';
  record[1] = 'G';
  record[2] = 5;
  record[3] = 4;
  WriteU32BE(record.data() + 4, checksum);
}

std::span<const std::uint8_t> SkipFG54Envelope(std::span<const std::uint8_t> data) {
  // The cap applies even when no envelope is found, so the unchanged data may come back shortened.
  data = data.first(std::min<std::size_t>(data.size(), kMaxTemplateLength));
  if (data.size() < kEnvelopeSize + kFG5HeaderSize) return data;
  const std::uint8_t* e = data.data();
  if (e[0] != 'F' || e[1] != 'G' || e[2] < 4) return data;
  if (ReadU32BE(e + 4) != ChecksumFG5Header(e + kEnvelopeSize)) return data;
  return data.subspan(kEnvelopeSize);
}

}  // namespace finger7
