// Extraction entry points: an 8-bit grey image (or its DIB) through the
// engine core's extraction into a template of the requested type.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Context.h"
#include "finger7/AnsiRecordWriter.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/ImagePreparation.h"
#include "finger7/MarkupSkeleton.h"
#include "platform/common/DibLayout.h"
#include "platform/nbis/Nfiq.h"
#include "finger7/MinutiaSet.h"
#include "finger7/PngCodec.h"
#include "finger7/TemplateConversion.h"
#include "finger7/Type9Writer.h"
#include "wizard77/RidgeCounts.h"
#include "wizard77/RidgePixels.h"

using namespace finger7;
using namespace finger7::capi;

namespace {

constexpr std::size_t kVuntaBuffer = 122920;
constexpr int kNoFingerprintFound = -8;
constexpr std::uint8_t kCropPresent = 0x01;

// The caller's arguments bundled for the helpers. Width, height and resolution describe the image
// as passed in, before cropping. The quality pointer is also read back: extraction fills it, and
// the record writers then take the value from there.
struct ImageArgs {
  int width, height, resolution, fingerPosition, impressionType;
  unsigned type;
  void* out;
  int* templateLength;
  std::uint8_t* quality;
};

enum class Pipeline { kFinger, kPalm };

// Packs the codex minutiae into consecutive fixed-size records, the form MinutiaListToSet reads.
// The codex must still hold the state of the extraction.
std::vector<std::uint8_t> MinutiaList(const wizard77::Codex& codex) {
  std::vector<std::uint8_t> list(codex.minutiae.size() * kFeatureRecordSize);
  for (std::size_t k = 0; k < codex.minutiae.size(); ++k)
    WriteFeatureRecord(codex.minutiae[k], list.data() + k * kFeatureRecordSize);
  return list;
}

// Ridge-count code of a neighbour pair from the counts both ways (-1 unknown).
int NeighbourRidgeCode(int there, int back) {
  // With both counts unknown the code is 15. With one known, that count plus one is used, so 6 and
  // -1 give 7.
  if (there < 0 && back < 0) return 15;
  if (there < 0 || back < 0) return std::min(std::max(there, back) + 1, 14);
  // With both known, the code is their mean plus one, at most 14: counts 3 and 5 give a mean of 4
  // and code 5. Counts too far apart give 15 instead: 2 and 12 lie 5 from their mean of 7, and the
  // allowed distance is below 4.
  const int m = (there + back) / 2, s = std::min(std::abs(there - m), std::abs(back - m));
  return m < 32 && s < 4 ? std::min(m + 1, 14) : 15;
}

// 16 bytes per minutia: the first 8 neighbours' index and ridge-count code.
std::vector<std::uint8_t> NeighbourBlock(wizard77::Codex& codex, MinutiaSet& set) {
  std::vector<std::uint8_t> block;
  block.reserve(set.entries.size() * 16);
  for (SetEntry& e : set.entries) {
    for (std::size_t s = 0; s < 8; ++s) {
      // 0xFF marks an empty slot, and an index beyond the set is treated the same way. Such slots
      // still write two bytes, so each minutia keeps its 16 bytes.
      const int index = e.indices[s] & 0xFF;
      if (index == 0xFF || std::size_t(index) >= set.entries.size()) {
        block.insert(block.end(), {std::uint8_t(0xFF), 0});
        continue;
      }
      const SetEntry& n = set.entries[std::size_t(index)];
      // Ridges are counted in both directions because the two counts may differ;
      // NeighbourRidgeCode settles on one value.
      const int code = NeighbourRidgeCode(wizard77::CountRidgesBetween(codex, e.x, e.y, n.x, n.y),
                                          wizard77::CountRidgesBetween(codex, n.x, n.y, e.x, e.y));
      block.insert(block.end(), {std::uint8_t(index), std::uint8_t(code)});
      // The code also goes into bits 8 to 15 of the neighbour word, leaving the other bits as they
      // were. Code 5 is stored as 0x0500.
      e.words[s] = (e.words[s] & ~0xFF00u) | std::uint32_t(code) << 8;
    }
  }
  return block;
}

// The skeleton of field 9.372 at the image's resolution: the examiner's
// skeleton the extraction ran on, else the extractor's ridge map (500 ppi).
int ExtractionSkeleton(RqMContext* ctx, int resolution, GreyImage& skeleton) {
  const MarkupSkeletonInput& markup = ctx->markupSkeleton;
  if (markup.image) return RescaleSkeleton(*markup.image, markup.markupResolution, markup.imageResolution, skeleton);
  // The ridge map lives in the codex work buffers, so this has to run before the driver is
  // released.
  wizard77::Codex& codex = ctx->engine->Driver()->extractor();
  const std::uint8_t* map = codex.FindWorkBuffer(0, wizard77::kPlaneRidgePixelsCopy);
  if (!map) return kEngineFailed;
  return RescaleSkeleton(RidgeMapSkeleton(map, codex.LevelWidth(0), codex.LevelHeight(0)), 500, resolution, skeleton);
}

// Type 17: the extended-feature-set text of the enveloped template with the
// skeleton field.
int WriteEfsType(RqMContext* ctx, std::vector<std::uint8_t>& vunta, const ImageArgs& a, const TrailerFields& trailer,
                 std::vector<std::uint8_t>& out) {
  // The text converter is given a complete enveloped template, so the envelope and trailer are
  // added before the conversion.
  if (PrependFG6Envelope(vunta, 6, 3) == 0) return kEngineFailed;
  AppendFG63Trailer(vunta, trailer.width, trailer.height, trailer.resolution);
  std::string text(kType9TextBytes, '\0');
  int length = 0;
  if (const int rc = RqMconvertRqMToCDEFFSEFS(1, vunta.data(), text.data(), &length); rc != 0) return rc;
  // The buffer was allocated at full size; cutting it to the reported length removes the unused
  // zero bytes before the skeleton field is appended.
  text.resize(std::size_t(length));
  GreyImage skeleton;
  if (const int rc = ExtractionSkeleton(ctx, a.resolution, skeleton); rc != 0) return rc;
  std::vector<std::uint8_t> png;
  // The encoder signals success with 1, unlike the neighbouring calls, where 0 is success.
  if (EncodeGreyPng(skeleton.pixels.data(), png, skeleton.width, skeleton.height) != 1) return kEngineFailed;
  if (const int rc = AppendSkeletonField(text, png); rc != 0) return rc;
  out.assign(text.begin(), text.end());
  return 0;
}

// The requested type from the extracted template (header and finger part).
int WriteType(RqMContext* ctx, std::vector<std::uint8_t>& vunta, const ImageArgs& a, std::vector<std::uint8_t>& out) {
  // Types 1, 2, 7, 14 and those converted at the end use the minutiae left in the codex, not just
  // the template bytes. The function therefore depends on keepState and must run before Release.
  wizard77::Codex& codex = ctx->engine->Driver()->extractor();
  const TrailerFields trailer{a.width, std::abs(a.height), a.resolution};
  // Type 0 is the extracted template itself between an envelope and a trailer holding the image's
  // size and resolution.
  if (a.type == 0) {
    if (PrependFG6Envelope(vunta, 6, 3) == 0) return kEngineFailed;
    AppendFG63Trailer(vunta, trailer.width, trailer.height, trailer.resolution);
    out = std::move(vunta);
    return 0;
  }
  // The ANSI record is written straight from the minutiae, which is why ProcessImage can switch
  // the feature sections off for this type.
  if (a.type == 2) {
    out = WriteAnsiRecord(codex.minutiae, {a.width, std::abs(a.height), a.fingerPosition, a.impressionType, *a.quality});
    return 0;
  }
  if (a.type == 17) return WriteEfsType(ctx, vunta, a, trailer, out);
  // The remaining types start from the minutiae as a set.
  const std::vector<std::uint8_t> list = MinutiaList(codex);
  MinutiaSet set = MinutiaListToSet(list, codex.minutiae.size());
  // The comma expression adds the envelope only after a successful conversion and then yields 0.
  if (a.type == 1) return MinutiaSetToFG5(set, out) == 0 ? (PrependFG54Envelope(out), 0) : kEngineFailed;
  if (a.type == 7) return out = WriteMinutiaSet(set), 0;
  // Type 14 puts the neighbour block directly behind the template and then wraps both in one
  // envelope. It gets no trailer.
  if (a.type == 14) {
    const std::vector<std::uint8_t> block = NeighbourBlock(codex, set);
    out = std::move(vunta);
    out.insert(out.end(), block.begin(), block.end());
    return PrependFG6Envelope(out, 6, 1) == 0 ? kEngineFailed : 0;
  }
  // The other types take a detour: the set is written as a type 7 record and converted from there,
  // with the caller's position, impression, size, resolution and the measured quality as given
  // fields.
  TemplateFields given, used;
  given.Set(kPosition, a.fingerPosition);
  given.Set(kImpression, a.impressionType);
  given.Set(kWidth, a.width);
  given.Set(kHeight, std::abs(a.height));
  given.Set(kResolution, a.resolution);
  given.Set(kQuality, *a.quality);
  const std::vector<std::uint8_t> record = WriteMinutiaSet(set);
  return ConvertTemplate(record, 7, given, int(a.type), used, out) == 0 ? 0 : kEngineFailed;
}

int ProcessImage(RqMContext* ctx, std::span<const std::uint8_t> dib, const ImageArgs& a, int cropX, int cropY,
                 Pipeline pipeline) {
  if (!Ready(ctx) || a.type >= kNoType) return kBadArgument;
  if (a.type == 13) return kUnsupported;
  if (!ctx->engine->HasExtractor()) return kEngineFailed;
  ExtractionDriver& driver = *ctx->engine->Driver();
  // Set on each call, because the codex outlives the call and would otherwise keep the choice made
  // for the previous type.
  driver.extractor().featureSections = a.type != 2;
  ExtractedTemplate extracted;
  const int rc = pipeline == Pipeline::kFinger ? ctx->engine->EngineExtract(dib, extracted)
                                               : ctx->engine->EngineExtractP(dib, extracted);
  int result = 0;
  if (rc != 0) {
    // Only this one engine code is passed on as a missing fingerprint; the others are not told
    // apart for the caller.
    result = rc == kEngineAnalysisFailedTwice ? kNoFingerprintFound : kEngineFailed;
  } else {
    *a.templateLength = extracted.length;
    *a.quality = extracted.quality;
    const auto output = ctx->engine->Output();
    // The length comes from the template itself, so it is held between 0 and the size of the
    // output buffer before being used as a range.
    const std::size_t length = std::min<std::size_t>(std::size_t(std::max(extracted.length, 0)), output.size());
    // Works on a copy, since the header edits and envelopes below change the bytes. The reserve
    // leaves room for those additions; it is no limit on the size.
    std::vector<std::uint8_t> vunta(output.begin(), output.begin() + std::ptrdiff_t(length));
    vunta.reserve(kVuntaBuffer);
    // The edits below reach byte 19, so a template shorter than its header is refused first.
    if (length < kTemplateHeaderSize) {
      result = kEngineFailed;
    } else {
      // Crop offsets are counted at 500 ppi and stored at the image's own resolution, rounded to
      // the nearest pixel. An offset of 33 at 300 ppi is 19.8 and is stored as 20.
      const auto scaled = [&](int v) { return a.resolution == 500 ? v : int(v * a.resolution / 500.0 + 0.5); };
      // The flag is set even when nothing was cropped; the offsets are then simply 0.
      vunta[15] |= kCropPresent;
      WriteU16(vunta.data() + 16, std::uint16_t(scaled(cropX)));
      WriteU16(vunta.data() + 18, std::uint16_t(scaled(cropY)));
      vunta[10] = std::uint8_t(a.impressionType);
      std::vector<std::uint8_t> out;
      result = WriteType(ctx, vunta, a, out);
      // The caller's buffer has no stated length. It is expected to hold the full size of the
      // type, so a larger result is refused before the copy.
      if (result == 0 && out.size() > TemplateTypeSize(a.type)) result = kEngineFailed;
      if (result == 0) {
        std::memcpy(a.out, out.data(), out.size());
        *a.templateLength = int(out.size());
      }
    }
  }
  // The driver leaves its state in place for WriteType, so it is released here, after the
  // conversion. Failure codes from either step pass through this line as well.
  driver.Release();
  return result;
}

// Checks the pointers and the geometry only. The template type is left to the entry points, which
// answer differently for an unknown one.
bool ImageArgsValid(const std::uint8_t* image, const ImageArgs& a) {
  return image && a.out && a.templateLength && a.quality && a.width > 0 && a.height > 0 && a.resolution > 0;
}

// Pre-crop to the pipeline's frame, the DIB, then ProcessImage.
int ProcessRawImage(RqMContext* ctx, const std::uint8_t* image, const ImageArgs& a, Pipeline pipeline) {
  // A context with engine and matcher but no extractor is a valid object of the wrong mode and
  // gives kEngineFailed; an incomplete one is a bad argument.
  if (!ctx->engine || !ctx->engine->HasExtractor()) return ctx->engine && ctx->matcher ? kEngineFailed : kBadArgument;
  const CropResult crop = PrepareCrop(pipeline == Pipeline::kFinger, image, a.width, a.height, a.resolution);
  // A negative crop result means failure, 0 means a cropped copy was made, and a positive one
  // means the original image is used as it is.
  if (crop.result < 0) return kMemory;
  const bool cropped = crop.result == 0;
  const std::uint8_t* pixels = cropped ? crop.pixels.data() : image;
  const int width = cropped ? crop.width : a.width, height = cropped ? crop.height : a.height;
  // DIB rows are padded to 4 bytes, so a width of 501 takes 504 bytes per row, on top of the
  // header and palette.
  int size = int(platform::dib::kPrefixBytes + std::size_t((width + 3) / 4 * 4) * std::size_t(height));
  // RqMformatDIB writes every byte: the buffer is not cleared first.
  const std::unique_ptr<std::uint8_t[]> dib(new std::uint8_t[static_cast<std::size_t>(size)]);
  if (const int rc = RqMformatDIB(pixels, width, height, a.resolution, &size, dib.get()); rc != 0) return rc;
  // The arguments still carry the size before cropping, so the record describes the caller's image
  // and the offsets say where the cropped part lies in it.
  return ProcessImage(ctx, std::span(dib.get(), std::size_t(size)), a, cropped ? crop.xOffset : 0,
                      cropped ? crop.yOffset : 0, pipeline);
}

// The bytes of a caller's DIB: header, palette and rows as its header states.
std::span<const std::uint8_t> DibBytes(const std::uint8_t* dib) {
  // The caller gives no buffer length, so the extent is worked out from the DIB header and the
  // memory must really hold that much. The arithmetic is done in 64 bits.
  const std::int64_t width = ReadI32(dib + 4), height = std::abs(std::int64_t(ReadI32(dib + 8)));
  const std::int64_t stride = (width + 3) / 4 * 4;
  // An empty span means refused. Pixel data may take up to 36,000,000 bytes.
  if (width <= 0 || height <= 0 || stride * height > 3000LL * 3000LL * 4) return {};
  return {dib, std::size_t(platform::dib::kPrefixBytes + std::size_t(stride * height))};
}

}  // namespace

extern "C" {

int RqMprocess(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution, int fingerPosition,
               int impressionType, unsigned templateType, void* out, int* templateLength, uint8_t* quality) {
  const ImageArgs a{width, height, resolution, fingerPosition, impressionType, templateType, out, templateLength, quality};
  if (!ctx || !ImageArgsValid(image, a)) return kBadArgument;
  if (templateType > 17) return kUnsupported;
  return Guarded([&] { return ProcessRawImage(ctx, image, a, Pipeline::kFinger); });
}

int RqPprocess(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution, int fingerPosition,
               int impressionType, unsigned templateType, void* out, int* templateLength, uint8_t* quality) {
  const ImageArgs a{width, height, resolution, fingerPosition, impressionType, templateType, out, templateLength, quality};
  if (!ctx || !ImageArgsValid(image, a)) return kBadArgument;
  // Here an unknown type is a bad argument, whereas the finger call reports it as unsupported.
  if (templateType > 17) return kBadArgument;
  return Guarded([&] { return ProcessRawImage(ctx, image, a, Pipeline::kPalm); });
}

int RqMprocessDIB(RqMContext* ctx, const uint8_t* dib, int width, int height, int resolution, int fingerPosition,
                  int impressionType, int templateType, void* out, int* templateLength, uint8_t* quality) {
  const ImageArgs a{width, height, resolution, fingerPosition, impressionType, unsigned(templateType), out,
                    templateLength, quality};
  // The type is signed in this signature, so negative values are turned away here rather than
  // passed on as large unsigned ones.
  if (!ctx || !ImageArgsValid(dib, a) || templateType < 0) return kBadArgument;
  const auto bytes = DibBytes(dib);
  if (bytes.empty()) return kBadArgument;
  // No cropping takes place on this route, so the offsets are 0. Extraction takes the dimensions
  // from the DIB header, while the width and height arguments only end up in the written record.
  return Guarded([&] { return ProcessImage(ctx, bytes, a, 0, 0, Pipeline::kFinger); });
}

int RqPprocessDIB(RqMContext* ctx, const uint8_t* dib, int width, int height, int resolution, void* out,
                  int* templateLength, uint8_t* quality) {
  // This call has no type argument: it always produces type 0, with position 20 and impression 10
  // filled in.
  const ImageArgs a{width, height, resolution, 20, 10, 0, out, templateLength, quality};
  if (!ctx || !ImageArgsValid(dib, a)) return kBadArgument;
  const auto bytes = DibBytes(dib);
  if (bytes.empty()) return kBadArgument;
  return Guarded([&] { return ProcessImage(ctx, bytes, a, 0, 0, Pipeline::kPalm); });
}

int RqMprocessWithROI(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                      const uint8_t* mask, int maskWidth, int maskHeight, int fingerPosition, int impressionType,
                      unsigned templateType, void* out, int* templateLength, uint8_t* quality) {
  const ImageArgs a{width, height, resolution, fingerPosition, impressionType, templateType, out, templateLength, quality};
  if (!ctx || !ImageArgsValid(image, a)) return kBadArgument;
  if (templateType > 17) return kUnsupported;
  // Tested before the codex is fetched, because an engine without an extractor has no driver to
  // ask.
  if (!ctx->engine || !ctx->engine->HasExtractor()) return ctx->engine && ctx->matcher ? kEngineFailed : kBadArgument;
  wizard77::Codex& codex = ctx->engine->Driver()->extractor();
  if (mask) {
    // The mask is copied into a fixed grid of the codex, so its area must fit there. The product
    // is formed in 64 bits so that large sides cannot wrap around.
    if (maskWidth <= 0 || maskHeight <= 0 ||
        std::int64_t(maskWidth) * maskHeight > std::int64_t(codex.scratchGrid.size()))
      return kBadArgument;
    std::memcpy(codex.scratchGrid.data(), mask, std::size_t(maskWidth) * std::size_t(maskHeight));
    codex.gridWidth = maskWidth, codex.gridHeight = maskHeight;
  }
  const int rc = Guarded([&] { return ProcessRawImage(ctx, image, a, Pipeline::kFinger); });
  // The codex is reused by later calls. Resetting the grid size keeps this mask from applying to
  // the next image.
  codex.gridWidth = codex.gridHeight = 0;
  return rc;
}

int RqMreadBmp(RqMContext* ctx, const char* path, unsigned* size, void* dib) {
  if (!Ready(ctx) || !path || !size || !dib) return kBadArgument;
  // On entry the size is the room in the buffer. It is written back whatever the outcome, so after
  // a successful read it holds the number of DIB bytes.
  std::uint32_t capacity = *size;
  const int rc = ctx->engine->ReadBmpFile(path, static_cast<std::uint8_t*>(dib), capacity);
  *size = capacity;
  return rc == 0 ? 0 : kEngineFailed;
}

int RqMcreateCropOffset(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution, int* cropX,
                        int* cropY) {
  if (!ctx || !image || !cropX || !cropY || width <= 0 || height <= 0 || resolution <= 0) return kBadArgument;
  *cropX = *cropY = 0;
  return Guarded([&] {
    // Always uses the finger frame. The offsets are returned as PrepareCrop gives them, without
    // the scaling to the image's resolution that ProcessImage applies, and stay 0 when no crop is
    // needed.
    const CropResult crop = PrepareCrop(true, image, width, height, resolution);
    if (crop.result < 0) return kMemory;
    if (crop.result == 0) *cropX = crop.xOffset, *cropY = crop.yOffset;
    return 0;
  });
}

int RqMextractNFIQ(const uint8_t* image, int width, int height, int resolution, int* nfiq, float* confidence) {
  if (!image || !nfiq || !confidence || width <= 0 || height <= 0 || resolution <= 0) return kBadArgument;
  try {
    // Needs no context. The image must be width times height bytes without row padding, and the
    // product is formed in size_t.
    const platform::nbis::NfiqRating rating = platform::nbis::RateWithNfiq(
        {image, std::size_t(width) * std::size_t(height)}, width, height, resolution);
    // A negative result leaves both outputs untouched.
    if (rating.result < 0) return rating.result;
    *nfiq = rating.nfiq;
    *confidence = rating.confidence;
    return rating.result;
  } catch (...) {
    return kNotSupported;  // no NBIS, or an image nfiq cannot rate
  }
}

}  // extern "C"
