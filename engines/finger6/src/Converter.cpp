#include "finger6/Converter.h"

#include <span>

#include "Bytes.h"
#include "finger6/Envelope6.h"
#include "finger6/RecordReaders.h"
#include "finger6/RecordWriters.h"
#include "finger6/TemplateSizes.h"
#include "finger7/Envelope.h"

namespace finger6 {
namespace {

constexpr std::size_t kEnvelope = 8;
constexpr std::size_t kTrailer = 32;
constexpr std::uint32_t kTrailerKind = 8;

struct Working {
  int fingerPosition = 0;
  int impressionType = 0;
  int width = 0;
  int height = 0;
};

std::int32_t ReadNative(std::span<const std::uint8_t> source, const ConvertInputs& in, Working& w, MinutiaRecord& r) {
  int version = 0, subVersion = 0;
  const std::uint8_t* payload = OpenEnvelope6Any(source, &version, &subVersion);
  if (!payload) return -4;
  const auto rest = source.subspan(kEnvelope);
  const std::size_t length = ReadU32(payload);
  if (length > rest.size()) return -4;
  if (subVersion == 3) {
    if (length + kTrailer > rest.size() || ReadU16(payload + length) != kTrailerKind) return -4;
    if (!in.width) w.width = std::abs(std::int16_t(ReadU16(payload + length + 2)));
    if (!in.height) w.height = std::abs(std::int16_t(ReadU16(payload + length + 4)));
  } else if (rest.size() >= 56) {
    const bool cropped = (payload[15] & 1) && (ReadU16(payload + 16) != 0 || ReadU16(payload + 18) != 0);
    if (!in.width) w.width = int(ReadU16(payload + 52)) + (cropped ? 20 : 0);
    if (!in.height) w.height = int(ReadU16(payload + 54)) + (cropped ? 20 : 0);
  }
  return NativeToMinutiaRecord(rest, subVersion == 0 || subVersion == 1, r);
}

std::int32_t ReadSource(std::span<const std::uint8_t> source, std::int32_t format, const ConvertInputs& in,
                        const ConvertOutputs& outs, Working& w, MinutiaRecord& r) {
  StandardRecordInfo info;
  int code = 0;
  switch (format) {
    case 0: return ReadNative(source, in, w, r);
    case 1: return TransportToMinutiaRecord(source, r);
    case 2: code = AnsiToMinutiaRecord(source, r, info); break;
    case 3: code = AnsiExtToMinutiaRecord(source, r, info); break;
    case 4: case 5: case 6: code = ReadPrefixedStandard(source, format - 3, r, info); break;
    case 7: return ReadMinutiaRecord(source, r) ? 0 : -3;
    case 10: case 11: case 12: code = ReadIsoStandard(source, format - 9, r, info); break;
    case 13: code = CompactToMinutiaRecord(source, r); break;
    default: return -5;
  }
  if (code != 0) return -3;
  // A standard record states its finger, impression and image size: the
  // target keeps them where the caller gives none, so its minutiae stay
  // inside its image.
  if (format == 2 || format == 3 || format == 4 || format == 10) {
    if (!in.fingerPosition) w.fingerPosition = info.fingerPosition;
    if (!in.impressionType) w.impressionType = info.impressionType;
    if (!in.width) w.width = info.width;
    if (!in.height) w.height = info.height;
    if (outs.recordWidth) *outs.recordWidth = std::uint32_t(info.width);
    if (outs.recordHeight) *outs.recordHeight = std::uint32_t(info.height);
  }
  return 0;
}

std::int32_t WriteTarget(const MinutiaRecord& r, std::int32_t format, const Working& w, std::vector<std::uint8_t>& out) {
  const RecordTarget t{w.fingerPosition, w.impressionType, 500, w.width, w.height, 50};
  int code = 0;
  out.clear();
  switch (format) {
    case 1:
      out = PackTransportRecord(r);
      finger7::PrependFG54Envelope(out);
      break;
    case 2: code = WriteAnsiFromRecord(r, t, out); break;
    case 3: code = WriteAnsiExtFromRecord(r, t, out); break;
    case 4: case 5: case 6: code = WritePrefixedStandard(r, t, format - 3, out); break;
    case 7: out = WriteMinutiaRecord(r); break;
    case 8: code = WriteBareCard5(r, out); break;
    case 9: code = WriteBareCard3(r, out); break;
    case 10: case 11: case 12: code = WriteIsoStandard(r, t, format - 9, out); break;
    default: return -5;
  }
  if (code != 0 || out.size() > std::size_t(TemplateBufferSize(format))) return -3;
  return 0;
}

}  // namespace

std::int32_t ConvertTemplateCore(const std::uint8_t* source, std::int32_t sourceFormat, const ConvertInputs& in,
                                 std::int32_t targetFormat, const ConvertOutputs& outs, std::vector<std::uint8_t>& out) {
  if (sourceFormat < 0 || sourceFormat >= kFormatCount || targetFormat < 0 || targetFormat >= kFormatCount) return -5;
  if ((in.fingerPosition && (*in.fingerPosition < 0 || *in.fingerPosition > 10)) ||
      (in.impressionType && (*in.impressionType < 0 || *in.impressionType > 8)))
    return -4;
  if (targetFormat == sourceFormat || targetFormat == 0 || targetFormat == 13) return -5;
  if (sourceFormat == 8 || sourceFormat == 9) return -5;
  if (!source) return -4;
  Working w;
  if (in.fingerPosition) w.fingerPosition = *in.fingerPosition;
  if (in.impressionType) w.impressionType = *in.impressionType;
  if (in.width) w.width = int(*in.width);
  if (in.height) w.height = int(*in.height);
  MinutiaRecord record;
  const std::span<const std::uint8_t> bytes(source, std::size_t(TemplateBufferSize(sourceFormat)));
  if (const std::int32_t code = ReadSource(bytes, sourceFormat, in, outs, w, record); code != 0) return code;
  return WriteTarget(record, targetFormat, w, out);
}

std::int32_t ReadAsMinutiaRecord(const std::uint8_t* source, std::int32_t format, MinutiaRecord& out) {
  if (!source || format < 0 || format >= kFormatCount) return -4;
  const std::span<const std::uint8_t> bytes(source, std::size_t(TemplateBufferSize(format)));
  if (format == 7) return ReadMinutiaRecord(bytes, out) ? 0 : -3;
  if (format == 1) return TransportToMinutiaRecord(bytes, out);
  if (format == 8 || format == 9) return -5;
  Working w;
  return ReadSource(bytes, format, ConvertInputs{}, ConvertOutputs{}, w, out);
}

}  // namespace finger6
