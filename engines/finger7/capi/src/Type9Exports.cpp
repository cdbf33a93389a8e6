// Templates written as extended-feature-set Type-9 text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Context.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/Type9Writer.h"

using namespace finger7;
using namespace finger7::capi;

namespace {

constexpr std::size_t kAngleOffsetByte = 8, kToleranceByte = 20;

// Gathers the template's fields through the information exports.
int GatherEfsFields(const void* templ, EfsFields& f) {
  // v receives, in order, the finger position, impression type, width, height, two values not used
  // here and the minutia count.
  int mask = 0, v[7] = {};
  char pattern = 0;
  if (const int r = RqMgetTemplateInfo(templ, 0, &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern); r != 0)
    return r;
  f.fingerPosition = (mask & RQM_INFO_FINGER_POSITION) ? v[0] : 0;
  f.impressionType = v[1], f.width = v[2], f.height = v[3];
  const int minutiaCount = v[6];
  // Checked before the count sizes the minutia vector below, so a negative or oversized count
  // never reaches the allocation.
  if (minutiaCount < 0 || std::size_t(minutiaCount) > kMaxType9Minutiae) return kMemory;

  int classCount = 0;
  char letters[8] = {};
  float confidence = 0;
  if (const int r = RqMgetRpBClass(1, templ, &classCount, letters, &confidence); r != 0) return r;
  // Clamping to 7 keeps the read within the 8-byte letters array whatever count comes back.
  f.classes.assign(letters, std::size_t(std::clamp(classCount, 0, 7)));

  // One slot more than the limit lets a template with too many integrals show up as a count above
  // kMaxType9Integrals and be refused, instead of passing as exactly full.
  RqMIntegralInfo integrals[kMaxType9Integrals + 1];
  int integralCount = int(kMaxType9Integrals + 1);
  if (const int r = RqMgetIntegralInfo(templ, 0, &integralCount, integrals); r != 0) return r;
  if (std::size_t(integralCount) > kMaxType9Integrals) return kMemory;
  for (int i = 0; i < integralCount; ++i)
    f.integrals.push_back({integrals[i].x, integrals[i].y, integrals[i].direction, integrals[i].type});

  if (minutiaCount > 0) {
    std::vector<RqMMinutiaInfo> minutiae(static_cast<std::size_t>(minutiaCount));
    int capacity = minutiaCount;
    if (const int r = RqMgetMinutiaInfo(templ, 0, &capacity, minutiae.data()); r != 0) return r;
    for (const RqMMinutiaInfo& m : minutiae) f.minutiae.push_back({m.x, m.y, m.direction, m.type, m.quality});
  }

  const auto* bytes = static_cast<const std::uint8_t*>(templ);
  const std::uint8_t* payload = FindFG6Payload(std::span(bytes, kEnvelopeSize + kTemplateHeaderSize));
  if (!payload) return kBadArgument;
  f.angleByte = payload[kAngleOffsetByte];
  f.toleranceByte = payload[kToleranceByte];
  int present = 0;
  if (RqMgetCropOffset(templ, 0, templ, &present, &f.cropX, &f.cropY) != 0) return kBadArgument;
  f.cropPresent = present != 0;
  // The first call, without a buffer, yields the cell count; the second fills the vector sized
  // from it. Zero cells is valid and leaves the map empty.
  const int cells = RqMgetQualityMap(templ, &f.qualityColumns, &f.qualityRows, nullptr);
  if (cells < 0) return kBadArgument;
  f.quality.resize(std::size_t(cells));
  if (cells > 0 && RqMgetQualityMap(templ, nullptr, nullptr, f.quality.data()) < 0) return kBadArgument;
  return 0;
}

// Shared path of both exports: gather the fields, let write build the record in a local string,
// and copy it out only when both steps returned 0. No buffer size is passed in, so text must have
// room for kType9TextBytes, the most either writer returns.
int WriteType9(int check, const void* templ, char* text, int* length, int (*write)(const EfsFields&, std::string&)) {
  if (!check || !templ || !text || !length) return kBadArgument;
  return Guarded([&] {
    EfsFields fields;
    if (const int r = GatherEfsFields(templ, fields); r != 0) return r;
    std::string record;
    if (const int r = write(fields, record); r != 0) return r;
    // No terminator is added; length is what tells the caller where the text ends.
    std::memcpy(text, record.data(), record.size());
    *length = int(record.size());
    return 0;
  });
}

}  // namespace

extern "C" {

int RqMconvertRqMToCDEFFSEFS(int check, const void* templ, char* text, int* length) {
  return WriteType9(check, templ, text, length, WriteEfsText);
}

// The caller's buffer stays the caller's on every failure.
int RqMgetCDEFFS(int check, const void* templ, char* text, int* length) {
  return WriteType9(check, templ, text, length, WriteCdText);
}

}  // extern "C"
