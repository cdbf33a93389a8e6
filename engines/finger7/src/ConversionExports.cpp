// The conversion, information and support exports of RqM.h. Length-less
// templates are read as spans of the buffer their type reserves, and every
// reader stays inside the length its record states.
#include "RqM.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "finger7/ByteFields.h"
#include "finger7/CardRecords.h"
#include "finger7/Envelope.h"
#include "finger7/FingerRecords.h"
#include "finger7/MinutiaSet.h"
#include "finger7/TemplateConversion.h"
#include "finger7/VuntaBody.h"
#include "platform/common/DibLayout.h"

namespace {

using namespace finger7;

constexpr std::size_t kTemplateClassByte = 33;
constexpr std::uint8_t kClassStored = 0x80;

std::span<const std::uint8_t> TypeSpan(const void* p, unsigned type) {
  return {static_cast<const std::uint8_t*>(p), TemplateTypeSize(type)};
}

// The payload of a version-6 envelope whose template length is plausible, else null.
std::uint8_t* EnvelopePayload(const void* t) {
  if (!t) return nullptr;
  auto* e = static_cast<std::uint8_t*>(const_cast<void*>(t));
  std::uint8_t* payload = const_cast<std::uint8_t*>(FindFG6Payload(std::span(e, kEnvelopeSize + kTemplateHeaderSize)));
  if (!payload) return nullptr;
  const std::uint32_t length = ReadU32(payload);
  return length >= 56 && length <= kMaxTemplateLength ? payload : nullptr;
}

void Rechecksum(std::uint8_t* payload) { WriteU32(payload - kEnvelopeSize + 4, ChecksumFG6Header(payload)); }

int ReadSetRecord(const MinutiaSetRecord* record, MinutiaSet& set) {
  return ReadMinutiaSet(TypeSpan(record, 7), set);
}

void CopyOut(const std::vector<std::uint8_t>& bytes, void* out) {
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
}

char ClassLetterFromBits(int bits) {
  if (bits & 3) return 'A';
  if (bits & 12) return 'R';
  if (bits & 48) return 'L';
  if (bits & 192) return 'W';
  return 0;
}

struct Info {
  int mask = 0;
  int values[7] = {};  // position, impression, width, height, resolution, quality, count
  char pattern = 0;
};

// The engine's own templates: all but the position.
int EngineTemplateInfo(const void* t, Info& info) {
  const std::uint8_t* p = EnvelopePayload(t);
  if (!p) return -4;
  const int sub = p[-kEnvelopeSize + 3];
  info.values[2] = ReadU16(p + 52);
  info.values[3] = ReadU16(p + 54);
  info.values[4] = ReadU16(p + 27);
  info.values[5] = p[31];
  info.values[6] = ReadU16(p + 11);
  info.values[1] = sub == 3 ? p[10] : p[20];
  int count = 0;
  char letters[8] = {};
  float confidence = 0;
  RqMgetRpBClass(1, t, &count, letters, &confidence);
  info.pattern = count > 0 ? letters[0] : ClassLetterFromBits(p[kTemplateClassByte]);
  info.mask = 0x7E;
  return 0;
}

// Minutia sets in an FG54 envelope: the count only.
int SetTemplateInfo(const void* t, Info& info) {
  MinutiaSet set;
  if (FG5ToMinutiaSet(SkipFG54Envelope(TypeSpan(t, 1)), set) != 0) return -4;
  info.values[6] = int(set.entries.size());
  info.mask = 0x40;
  return 0;
}

// ANSI records: every value from the header and the first view.
int ANSITemplateInfo(const void* t, Info& info) {
  const std::uint8_t* r = static_cast<const std::uint8_t*>(t);
  info.values[0] = r[26] >= 1 && r[26] <= 10 ? r[26] : 0;
  info.values[1] = r[27] <= 2 ? r[27] : 3;
  info.values[2] = ReadU16BE(r + 16);
  info.values[3] = ReadU16BE(r + 18);
  info.values[4] = int(std::floor(ReadU16BE(r + 20) * 2.54 + 0.5));
  info.values[5] = r[28];
  info.values[6] = r[29];
  info.mask = 0x7F;
  return 0;
}

// Finger minutia records, after the format header where the type has one;
// an unreadable view leaves the mask empty.
int RecordTemplateInfo(const void* t, unsigned type, Info& info) {
  const std::size_t skip = type == 4 || type == 15 ? kFormatHeaderSize : 0;
  FMRViewInfo v;
  if (ReadFMRViewInfo(TypeSpan(t, type).subspan(skip), v) != 0) return 0;
  const int values[] = {v.fingerPosition, v.impression, v.width, v.height, v.resolution, v.quality,
                        static_cast<const std::uint8_t*>(t)[skip + 27]};
  std::copy(std::begin(values), std::end(values), info.values);
  info.mask = 0x7F;
  return 0;
}

int TemplateInfo(const void* t, unsigned type, Info& info) {
  switch (type) {
    case 0:
    case 14:
      return EngineTemplateInfo(t, info);
    case 1:
      return SetTemplateInfo(t, info);
    case 2:
    case 3:
      return ANSITemplateInfo(t, info);
    case 4:
    case 15:
    case 10:
    case 16:
      return RecordTemplateInfo(t, type, info);
    case 7:
    case 13:
      info.values[6] = ReadI16(static_cast<const std::uint8_t*>(t) + 18);
      info.mask = 0x40;
      return 0;
    default:
      return -5;
  }
}

int ConvertFG6(const void* src, unsigned length, void* dst, int* dstLength, bool toFG63) {
  if (!src || !dst || !dstLength || length <= 28) return -4;
  std::vector<std::uint8_t> t(static_cast<const std::uint8_t*>(src), static_cast<const std::uint8_t*>(src) + length);
  const std::uint8_t* payload = FindFG6Payload(t);
  if (!payload) return -4;
  const std::size_t templateLength = ReadU32(payload);
  // The finger header's size and resolution fields must lie in the template.
  if (templateLength < 56 || templateLength > kMaxTemplateLength || kEnvelopeSize + templateLength > length) return -4;
  if (!toFG63 && length < 96) return -4;
  const int flip = toFG63 ? SetFG63SubVersion(t) : SetFG62SubVersion(t);
  if (flip == -3) return -13;
  if (flip != 0) return -4;
  std::uint8_t* p = t.data() + kEnvelopeSize;
  std::swap(p[10], p[20]);
  Rechecksum(p);
  if (toFG63) {
    const bool cropped = (p[15] & 1) && (ReadU16(p + 16) != 0 || ReadU16(p + 18) != 0);
    const int grow = cropped ? 20 : 0;
    t.resize(kEnvelopeSize + templateLength);
    AppendFG63Trailer(t, ReadU16(p + 52) + grow, ReadU16(p + 54) + grow, ReadU16(p + 27));
  } else {
    t.resize(length - kTrailerSize);
  }
  CopyOut(t, dst);
  *dstLength = int(t.size());
  return 0;
}

// Decodes the finger part of a valid enveloped template: 0, or the decoder's code.
int DecodeBody(const std::uint8_t* payload, DecodedTemplate& out) {
  const std::uint32_t length = ReadU32(payload);
  try {
    return DecodeVuntaBody(std::span(payload + kTemplateHeaderSize, length - kTemplateHeaderSize), out);
  } catch (const std::bad_alloc&) {
    return -6;
  }
}

int MinutiaQuality(std::uint8_t q) {
  int v = ((q & 63) * 100 + 31) / 63 + 1;
  if (q & 0x80) v = (v / 2) & 63;
  if (q & 0x40) v /= 2;
  return v;
}

// Checks shared by the minutia and integral readers: the payload, or null with `result` set.
const std::uint8_t* InfoPayload(const void* t, int type, int* result) {
  *result = 0;
  if (type != 0 && type != 14) return *result = -5, nullptr;
  const std::uint8_t* p = EnvelopePayload(t);
  if (!p) *result = -4;
  return p;
}

}  // namespace

extern "C" {

int RqMextractFG5CTemplate(const void* vunta, void* dst, int* dstLength) {
  if (!dstLength) return -3;
  *dstLength = 0;
  if (!vunta || !dst) return -3;
  const auto* t = static_cast<const std::uint8_t*>(vunta);
  const std::uint32_t length = ReadU32(t);
  if (length < 56 || length > kMaxTemplateLength) return -3;
  try {
    std::vector<std::uint8_t> envelope(t, t + length);
    PrependFG6Envelope(envelope);
    MinutiaSet set;
    if (TemplateToMinutiaSetInBox(envelope, Box{-32768, 32767, -32768, 32767}, set) != 0) return -3;
    const auto record = WriteMinutiaSet(set);
    CopyOut(record, dst);
    *dstLength = int(record.size());
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

int RqMgetMinutiaInfo(const void* templ, int type, int* capacity, void* records) {
  if (!records || !capacity || *capacity <= 0) return -4;
  std::memset(records, 0, sizeof(RqMMinutiaInfo) * std::size_t(*capacity));
  int result = 0;
  const std::uint8_t* p = InfoPayload(templ, type, &result);
  if (!p) return result;
  DecodedTemplate body;
  if (DecodeBody(p, body) != 0) return -4;
  const std::uint32_t length = ReadU32(p);
  auto* out = static_cast<std::uint8_t*>(records);
  const std::size_t n = std::min<std::size_t>(std::size_t(*capacity), body.minutiae.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t list[kFeatureRecordSize];
    WriteFeatureRecord(body.minutiae[i].record, list);
    std::uint8_t* o = out + sizeof(RqMMinutiaInfo) * i;
    WriteU16(o, std::uint16_t(ReadU32(list)));
    WriteU16(o + 2, std::uint16_t(ReadU32(list + 4)));
    WriteU16(o + 4, std::uint16_t(list[11] * 2));
    o[6] = list[8] ? 'E' : 'B';
    o[7] = std::uint8_t(MinutiaQuality(list[10]));
    // Type 14: the neighbour block behind the template, inside the type's buffer.
    const std::size_t block = kEnvelopeSize + length + 16 * i;
    if (type == 14 && block + 16 <= TemplateTypeSize(14)) std::memcpy(o + 8, p - kEnvelopeSize + block, 16);
  }
  return 0;
}

int RqMgetIntegralInfo(const void* templ, int type, int* count, void* records) {
  if (!records || !count || *count <= 0) return -4;
  const std::size_t room = std::size_t(*count);
  std::memset(records, 0, sizeof(RqMIntegralInfo) * room);
  int result = 0;
  const std::uint8_t* p = InfoPayload(templ, type, &result);
  if (!p) return result;
  DecodedTemplate body;
  if (DecodeBody(p, body) != 0) return -4;
  auto* out = static_cast<std::uint8_t*>(records);
  std::size_t n = 0;
  for (const FeatureRecord& r : body.integrals) {
    if (n == room) break;
    const std::uint8_t kind = r.b[0];
    const char letter = kind == 1 ? 'W' : kind == 2 ? 'C' : kind == 8 ? 'D' : 0;
    if (!letter) continue;
    std::uint8_t* o = out + sizeof(RqMIntegralInfo) * n++;
    WriteU16(o, std::uint16_t(r.x));
    WriteU16(o + 2, std::uint16_t(r.y));
    WriteU16(o + 4, std::uint16_t(r.b[3] * 2));
    o[6] = std::uint8_t(letter);
  }
  *count = int(n);
  return 0;
}

int RqMgetQualityMap(const void* templ, int* columns, int* rows, uint8_t* map) {
  if (!templ) return -1;
  const std::uint8_t* p = EnvelopePayload(templ);
  if (!p) return -2;
  const int c = (ReadU16(p + 52) + 7) / 8, r = (ReadU16(p + 54) + 7) / 8;
  if (columns) *columns = c;
  if (rows) *rows = r;
  if (map) {
    std::memset(map, 0, std::size_t(c) * std::size_t(r));
    DecodedTemplate body;
    if (DecodeBody(p, body) != 0) return -3;
    std::memcpy(map, body.qualityMap.data(), std::min(body.qualityMap.size(), std::size_t(c) * std::size_t(r)));
  }
  return c * r;
}

int RqMdecodeQualityMap(const void* templ, uint8_t* map) {
  if (!templ || !map) return -4;
  const std::uint8_t* p = EnvelopePayload(templ);
  if (!p) return -5;
  const std::size_t cells = std::size_t((ReadU16(p + 52) + 7) / 8) * std::size_t((ReadU16(p + 54) + 7) / 8);
  std::memset(map, 0, cells);
  DecodedTemplate body;
  if (DecodeBody(p, body) != 0) return -3;
  std::memcpy(map, body.qualityMap.data(), std::min(body.qualityMap.size(), cells));
  return int(cells);
}


int RqMallocateTemplateFmt(RqMContext*, void** out, unsigned type) {
  const std::size_t size = TemplateTypeSize(type);
  if (!out) return int(size);
  void* p = std::calloc(size, 1);
  if (!p) return -2;
  *out = p;
  return int(size);
}

int RqMfreeTemplate(RqMContext*, void** buffer) {
  if (!buffer) return -4;
  std::free(*buffer);
  *buffer = nullptr;
  return 0;
}

int RqMformatDIB(const uint8_t* image, int width, int height, int resolution, int* size, void* dib) {
  if (!image || !size || !dib || width <= 0 || height <= 0 || resolution <= 0) return -4;
  const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
  const std::size_t total = platform::dib::kPrefixBytes + stride * std::size_t(height);
  if (*size < 0 || std::size_t(*size) < total) return -2;
  auto* d = static_cast<std::uint8_t*>(dib);
  std::memset(d, 0, platform::dib::kHeaderBytes);
  const std::uint32_t perMetre = std::uint32_t(std::int64_t(resolution) * 10000 / 254);
  WriteU32(d, std::uint32_t(platform::dib::kHeaderBytes));
  WriteU32(d + 4, std::uint32_t(stride));
  WriteU32(d + 8, std::uint32_t(-height));
  WriteU16(d + 12, 1);
  WriteU16(d + 14, 8);
  WriteU32(d + 20, std::uint32_t(stride * std::size_t(height)));
  WriteU32(d + 24, perMetre);
  WriteU32(d + 28, perMetre);
  WriteU32(d + 32, 256);
  WriteU32(d + 36, 256);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* entry = d + platform::dib::kHeaderBytes + 4 * i;
    entry[0] = entry[1] = entry[2] = std::uint8_t(i);
    entry[3] = 0;
  }
  std::uint8_t* rows = d + platform::dib::kPrefixBytes;
  // Each row's pixels, then its padding to the stride in grey 220.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows + stride * std::size_t(y);
    std::memcpy(row, image + std::size_t(width) * std::size_t(y), std::size_t(width));
    std::memset(row + width, 220, stride - std::size_t(width));
  }
  *size = int(total);
  return 0;
}

int RqMconvertTemplate(const void* src, int srcType, int* fingerPosition, int* impressionType, int* width,
                       int* height, int* resolution, uint8_t* quality, int dstType, int* outFingerPosition,
                       int* outImpressionType, int* outWidth, int* outHeight, int* outResolution, uint8_t* outQuality,
                       void* dst, int* dstLength) {
  if (srcType < 0 || dstType < 0 || srcType >= int(kTemplateTypes) || dstType >= int(kTemplateTypes)) return -5;
  if (!src || !dst || !dstLength) return -4;
  TemplateFields given, used;
  if (fingerPosition) given.Set(kPosition, *fingerPosition);
  if (impressionType) given.Set(kImpression, *impressionType);
  if (width) given.Set(kWidth, *width);
  if (height) given.Set(kHeight, *height);
  if (resolution) given.Set(kResolution, *resolution);
  if (quality) given.Set(kQuality, *quality);
  std::vector<std::uint8_t> out;
  int r;
  try {
    r = ConvertTemplate(TypeSpan(src, unsigned(srcType)), srcType, given, dstType, used, out);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  if (r != 0) return r;
  // A list of no minutiae is no template: refused as a writer failure.
  if (out.empty()) return -3;
  CopyOut(out, dst);
  *dstLength = int(out.size());
  int* outs[] = {outFingerPosition, outImpressionType, outWidth, outHeight, outResolution};
  for (int f = 0; f < 5; ++f)
    if (outs[f] && used.known[std::size_t(f)]) *outs[f] = used.value[std::size_t(f)];
  if (outQuality && used.known[kQuality]) *outQuality = std::uint8_t(used.value[kQuality]);
  return 0;
}

int RqMbuildILOBIR(const MinutiaSetRecord* finger1, int quality1, int position1, const MinutiaSetRecord* finger2,
                   int quality2, int position2, void* bir, int* birLength) {
  if (!bir || !birLength) return -4;
  MinutiaSet a, b;
  if ((finger1 && ReadSetRecord(finger1, a) != 0) || (finger2 && ReadSetRecord(finger2, b) != 0)) return -3;
  std::vector<std::uint8_t> out;
  BuildILORecord({finger1 ? &a : nullptr, quality1 & 0xFF, position1 & 0xFF},
                 {finger2 ? &b : nullptr, quality2 & 0xFF, position2 & 0xFF}, out);
  CopyOut(out, bir);
  *birLength = int(out.size());
  return 0;
}

int RqMdecodeILOBIR(const void* bir, MinutiaSetRecord* finger1, char* quality1, char* position1,
                    MinutiaSetRecord* finger2, char* quality2, uint8_t* position2) {
  if (!bir || !finger1 || !quality1 || !position1 || !finger2 || !quality2 || !position2) return -4;
  const auto* b = static_cast<const std::uint8_t*>(bir);
  // The record states its length; at most 566 bytes are valid.
  const std::size_t total = std::min<std::size_t>(ReadU32(b), 566);
  ILODecoded first, second;
  if (DecodeILORecord(std::span(b, std::max<std::size_t>(total, 46)), first, second) != 0) return -3;
  CopyOut(WriteMinutiaSet(first.set), finger1);
  CopyOut(WriteMinutiaSet(second.set), finger2);
  *quality1 = char(first.quality);
  *position1 = char(first.position);
  *quality2 = char(second.quality);
  *position2 = std::uint8_t(second.position);
  return 0;
}

int RqMPrependRqMHeader(void* buffer, int length, int version, int subVersion) {
  if (!buffer || length < int(kTemplateHeaderSize)) return 0;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::vector<std::uint8_t> t(p, p + length);
  const std::size_t n = PrependFG6Envelope(t, version, subVersion);
  CopyOut(t, buffer);
  return int(n);
}

int RqMStripRqMHeader(const void* buffer) {
  if (!buffer) return 0;
  return FindFG6Payload(std::span(static_cast<const std::uint8_t*>(buffer), kEnvelopeSize + kTemplateHeaderSize))
             ? int(kEnvelopeSize)
             : 0;
}

int RqMconvertFG62toFG63(void*, const void* src, unsigned length, void* dst, int* dstLength) {
  return ConvertFG6(src, length, dst, dstLength, true);
}

int RqMconvertFG63toFG62(void*, const void* src, unsigned length, void* dst, int* dstLength) {
  return ConvertFG6(src, length, dst, dstLength, false);
}

int RqMconvertVersions(void*, const void* src, int from, unsigned length, void* dst, int to, int* dstLength) {
  if (!src || !dst || !dstLength || length <= 28) return -4;
  if (from == 2 && to == 3) return ConvertFG6(src, length, dst, dstLength, true);
  if (from == 3 && to == 2) return ConvertFG6(src, length, dst, dstLength, false);
  return -13;
}

int RqMgetTemplateInfo(const void* templ, unsigned type, int* mask, int* fingerPosition, int* impressionType,
                       int* width, int* height, int* resolution, int* quality, int* minutiaCount, char* patternClass) {
  if (!mask) return -4;
  *mask = 0;
  if (type == 5 || type == 6 || type == 8 || type == 9 || type == 11 || type == 12 || type >= 17) return -5;
  if (!templ) return -4;
  Info info;
  if (const int r = TemplateInfo(templ, type, info); r != 0) return r;
  *mask = info.mask;
  int* outs[] = {fingerPosition, impressionType, width, height, resolution, quality, minutiaCount};
  for (int f = 0; f < 7; ++f)
    if (outs[f] && (info.mask >> f & 1)) *outs[f] = info.values[f];
  if (patternClass && (type == 0 || type == 14)) *patternClass = info.pattern;
  return 0;
}

int RqMvalidateTemplate(const void* templ, int type, int* verdict) {
  if (!verdict) return -4;
  int mask = 0, v[7] = {};
  char pattern = 0;
  const int r = RqMgetTemplateInfo(templ, unsigned(type), &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern);
  if (r != 0) return r;
  auto valid = [&](int bit) { return (mask & bit) != 0; };
  *verdict = valid(0x04) && (v[2] < 1 || v[2] > 800)     ? -1
             : valid(0x08) && (v[3] < 1 || v[3] > 800)   ? -2
             : valid(0x10) && v[4] != 500                ? -3
             : valid(0x20) && (v[5] < 1 || v[5] > 101)   ? -4
             : valid(0x40) && (v[6] < 1 || v[6] > 255)   ? -5
                                                          : 0;
  return 0;
}

int RqMgetANSIMinutia(const void* templ, int type, void* records, int* count, int* mask, int* width, int* height,
                      int* resolution) {
  if (!mask || !templ || !records || !count || *count <= 0) return -4;
  *mask = 0;
  std::memset(records, 0, sizeof(RqMANSIMinutia) * std::size_t(*count));
  std::vector<std::uint8_t> rec(kANSIRecordSize, 0);
  if (type == 2 || type == 3) {
    const auto* t = static_cast<const std::uint8_t*>(templ);
    const int length = ReadU16BE(t + 8);
    if (length < 1 || length > int(kANSIRecordSize)) return -4;
    std::memcpy(rec.data(), t, std::size_t(length));
  } else {
    int res = type == 5 || type == 8 || type == 11 ? 2540 : type == 6 || type == 9 || type == 12 ? 254 : 500;
    int w = 0, h = 0, length = 0;
    int* wp = nullptr;
    int* hp = nullptr;
    if (type == 13) res = 340, w = 256, h = 255, wp = &w, hp = &h;
    const int r = RqMconvertTemplate(templ, type, nullptr, nullptr, wp, hp, &res, nullptr, 2, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, rec.data(), &length);
    if (r != 0) return r;
  }
  if (!IsANSIFingerRecord(rec)) return -4;
  const bool card = type == 5 || type == 6 || type == 8 || type == 9 || type == 11 || type == 12;
  *mask = card ? 0x10 : 0x1C;
  if (!card) {
    if (width) *width = ReadU16BE(rec.data() + 16);
    if (height) *height = ReadU16BE(rec.data() + 18);
  }
  if (resolution) *resolution = int(std::floor(ReadU16BE(rec.data() + 20) * 2.54 + 0.5));
  const int n = std::min<int>(*count, std::min<int>(rec[29], int((kANSIRecordSize - 32) / 6)));
  auto* out = static_cast<std::uint8_t*>(records);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = rec.data() + 30 + 6 * std::size_t(i);
    std::uint8_t* o = out + sizeof(RqMANSIMinutia) * std::size_t(i);
    WriteU16(o, ReadU16BE(m) & 0x3FFF);
    WriteU16(o + 2, ReadU16BE(m + 2) & 0x3FFF);
    WriteU16(o + 4, m[4]);
    o[6] = std::uint8_t(m[0] >> 6);
  }
  *count = n;
  return 0;
}

int RqMgetCropOffset(const void* check, unsigned type, const void* templ, int* present, int* cropX, int* cropY) {
  if (!check || !templ || !present || !cropX || !cropY) return -4;
  *present = *cropX = *cropY = 0;
  if (type > 17) return -4;
  if (type != 0 && type != 14) return -5;
  const std::uint8_t* p = EnvelopePayload(templ);
  if (!p) return -4;
  if (p[15] & 1) {
    *cropX = ReadI16(p + 16);
    *cropY = ReadI16(p + 18);
    *present = 1;
  }
  return 0;
}

int RqMgetRpBClass(int check, const void* templ, int* count, char* letters, float* confidence) {
  if (!check || !templ || !count || !letters || !confidence) return -4;
  const auto* p = static_cast<const std::uint8_t*>(templ) + kEnvelopeSize;
  if (!(p[15] & kClassStored)) {
    *count = 0;
    return 0;
  }
  const std::uint8_t c = p[kTemplateClassByte];
  if (c & 0x80) {
    static constexpr std::pair<std::uint8_t, char> kSet[] = {{0x01, 'U'}, {0x02, 'X'}, {0x04, 'S'}, {0x08, 'W'},
                                                             {0x10, 'R'}, {0x20, 'L'}, {0x40, 'A'}};
    int n = 0;
    for (auto [bit, letter] : kSet)
      if (c & bit) letters[n++] = letter;
    *count = n;
    *confidence = 1.0f;
  } else {
    letters[0] = "ARLW"[c >> 5 & 3];
    *count = 1;
    *confidence = float(2 * (c & 31) + 38) / 100.0f;
  }
  return 0;
}

int RqMsetRpBClass(RqMContext* ctx, int kind, void* templ, int count, const char* letters, float* confidence) {
  if (!ctx || !letters || !confidence) return -4;
  std::uint8_t* p = EnvelopePayload(templ);
  if (!p) return -4;
  std::uint8_t c = 0;
  int result = 0;
  if (kind == 0) {
    const int bits = p[kTemplateClassByte];
    c = (bits & 3) ? 0x1F : (bits & 12) ? 0x3F : (bits & 48) ? 0x5F : 0x7F;
  } else if (kind == 1 || kind == 2) {
    const std::uint8_t cls = letters[0] == 'R' ? 0x20 : letters[0] == 'L' ? 0x40 : letters[0] == 'W' ? 0x60 : 0;
    *confidence = std::clamp(*confidence, 0.38f, 1.0f);
    c = std::uint8_t(cls + int((*confidence * 100 - 38) / 2));
    result = count == 1 ? 0 : -4;
  } else if (kind == 3) {
    c = 0x80;
    for (int i = 0; i < count; ++i) {
      const char l = letters[i];
      c |= l == 'A' ? 0x40 : l == 'L' ? 0x20 : l == 'R' ? 0x10 : l == 'S' ? 0x04 : l == 'W' ? 0x08 : l == 'X' ? 0x02 : 0x01;
    }
  } else {
    return -5;
  }
  p[15] |= kClassStored;
  p[kTemplateClassByte] = c;
  Rechecksum(p);
  return result;
}

int RqMReadAngleOfstAndTol(void*, const void* templ, uint8_t* present, int16_t* offset, uint8_t* tolerance,
                           uint8_t* confidence) {
  const std::uint8_t* p = EnvelopePayload(templ);
  if (!p || !present || !offset || !tolerance || !confidence) return -4;
  *present = p[20] >> 7;
  *tolerance = std::uint8_t((p[20] & 31) * 6);
  *confidence = std::uint8_t(p[20] >> 5 & 3);
  *offset = std::int16_t(p[8] * 2);
  return 0;
}

int RqMStoreAngleOfstAndTol(void*, unsigned offset, uint8_t tolerance, int confidence, void* templ) {
  std::uint8_t* p = EnvelopePayload(templ);
  if (!p) return -4;
  const int code = tolerance <= 180 ? std::min(tolerance / 6, 30) : 31;
  p[8] = std::uint16_t(offset) < 360 ? std::uint8_t(std::uint16_t(offset) / 2) : 179;
  p[20] = std::uint8_t(0x80 | (confidence & 3) << 5 | code);
  Rechecksum(p);
  return 0;
}

}  // extern "C"
