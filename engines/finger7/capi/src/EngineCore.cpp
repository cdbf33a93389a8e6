/*
 * Puts the extraction driver and the comparator behind one object and translates their internal
 * result codes into engine codes. The mode given at creation decides which of the two parts exist,
 * and calls that need an absent part return kEngineMissingPart. Extraction leaves its template in
 * a buffer owned by the object, which the next extraction overwrites. Matching takes two steps: a
 * gallery is loaded or borrowed first, then EngineMatch compares a probe with it under the stored
 * search parameters.
 */
#include "finger7/EngineCore.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "finger7/ByteFields.h"

namespace finger7 {

namespace {

// Matcher wrapper codes.
constexpr int kTooManyFingers = -402, kMatcherNoMemory = -404, kMatcherException = -408;
constexpr int kGalleryRefused = -410, kGalleryLoadFailed = -412, kMatchFailed = -414;
constexpr int kNoCommonFinger = -416, kComparatorMinus17 = -418, kNullTemplateList = -422, kBadSearch = -426;
constexpr int kBmpFileHeader = 14;
constexpr std::int32_t kUnsetResolution = 19685;  // pixels per metre at 500 ppi

}  // namespace

// Unlisted codes collapse into kEngineOtherFailure. The result for -216 has its own meaning
// further up: the image exports report it as no fingerprint found, and other failures as a general
// engine failure.
int ExtractionCode(int code) {
  switch (code) {
    case 0: return kEngineOk;
    case -204: return kEngineNoMemory;
    case -208: return kEngineException;
    case -210: return kEngineNotGreyDib;
    case -212: return 2020;
    case -214: return 2022;
    case -216: return kEngineAnalysisFailedTwice;
    case -218: return kEngineAnalysisError;
    case -220: return kEngineNullArgument;
    default: return kEngineOtherFailure;
  }
}

// Codes without a case, such as kNoCommonFinger, kTooManyFingers and kBadSearch, end up as
// kEngineOtherFailure.
int MatcherCode(int code) {
  switch (code) {
    case 0: return kEngineOk;
    case kMatcherNoMemory: return kEngineNoMemory;
    case kMatcherException: return kEngineException;
    case kGalleryRefused:
    case kGalleryLoadFailed: return kEngineGalleryLoadFailure;
    case kMatchFailed: return kEngineMatchFailure;
    case kComparatorMinus17: return kEngineComparatorFailure;
    case kNullTemplateList: return kEngineNullArgument;
    default: return kEngineOtherFailure;
  }
}

// Reads the fields that the extraction driver writes into the template header. The span must reach
// at least byte 14; the callers check for a whole header first.
FingerSlotRecord FillFingerSlot(int position, std::span<const std::uint8_t> header) {
  FingerSlotRecord slot;
  slot.position = std::uint8_t(position);
  slot.quality = header[14];
  slot.count = header[11];
  slot.good = header[13];
  slot.weight = FingerSlotWeight(slot.quality, slot.count, slot.good);
  return slot;
}

FingerSlotRecord MergeFingerSlots(const FingerSlotRecord& a, const FingerSlotRecord& b) {
  // Slots for different positions do not combine, and two empty slots share position 0. Either way
  // the result counts as no common finger, because MatchFingerLists looks for a nonzero position.
  if (a.position != b.position) return {};
  FingerSlotRecord merged;
  merged.position = a.position;
  merged.weight = a.weight + b.weight;
  return merged;
}

// Mode 0 builds both parts, 1 and 4 only the extractor, 2 and 3 only the comparator. Mode 4
// selects the driver's small buffers, and mode 3 is passed on to the comparator as a flag. The
// output buffer is allocated only where extraction is possible.
EngineCore::EngineCore(int mode) {
  const bool extractor = mode == 0 || mode == 1 || mode == 4;
  const bool comparator = mode == 0 || mode == 2 || mode == 3;
  mode3_ = mode == 3;
  if (extractor) driver_ = std::make_unique<ExtractionDriver>(mode == 4);
  if (comparator) compar_ = std::make_unique<CCompar>(mode == 3);
  if (extractor) output_.assign(kEngineOutputBytes, 0);
}

int CreateEngineCore(int mode, std::unique_ptr<EngineCore>& out) {
  if (mode < 0 || mode > 4) return kEngineNullArgument;
  try {
    auto core = std::make_unique<EngineCore>(mode);
    // The tag has to be set before the first member call, since ClampSearchParams refuses an
    // untagged object. The caller's pointer is replaced only once everything has succeeded.
    core->tag_ = kEngineTag;
    core->ClampSearchParams(50, 25, 0);
    out = std::move(core);
  } catch (...) {
    return kEngineNoMemory;
  }
  return kEngineOk;
}

// Stores the text for the outcome and returns the code unchanged, so callers can end with a single
// return. Success and code 3 leave the text empty.
int EngineCore::Finish(int code) {
  lastError_.clear();
  if (code != 3) lastError_ = "Error Description Unavailable.";
  if (code == kEngineOk) lastError_.clear();
  return code;
}

int EngineCore::ClampSearchParams(int angle, int displacement, int speed) {
  if (!Tagged()) return kEngineNotObject;
  search_.angle = std::int16_t(std::clamp(angle, 30, 180));
  search_.displacement = std::int16_t(std::clamp(displacement, 2, 100));
  // Converts the displacement into pixels at 500 per inch: 25 gives 492, and the upper bound of
  // 100 gives 1968, which still fits 16 bits.
  search_.displacementPixels = std::int16_t(search_.displacement * 500 / 25.4);
  // Speed ends up as 0, 1 or 2. Speed 0 makes MatchFingerLists ask for two-way matching.
  search_.speed = speed < 0 ? 0 : speed >= 3 ? 2 : speed;
  return Finish(kEngineOk);
}

// The region must hold five bytes: an on/off flag followed by four bounds, which are copied even
// when the flag is 0.
int EngineCore::SetMatcherROI(const std::uint8_t* region) {
  if (!Tagged()) return kEngineNotObject;
  if (region == nullptr) return Finish(kEngineNullArgument);
  if (!compar_) return Finish(kEngineMissingPart);
  ComparatorSwitches& sw = compar_->switches();
  sw.roiOn = region[0] != 0;
  std::copy(region + 1, region + 5, sw.roi.begin());
  return Finish(kEngineOk);
}

int EngineCore::EngineExtract(std::span<const std::uint8_t> dib, ExtractedTemplate& out) {
  return Extract(dib, true, out);
}

int EngineCore::EngineExtractP(std::span<const std::uint8_t> dib, ExtractedTemplate& out) {
  return Extract(dib, false, out);
}

int EngineCore::Extract(std::span<const std::uint8_t> dib, bool finger, ExtractedTemplate& out) {
  if (!Tagged()) return kEngineNotObject;
  if (!driver_) return Finish(kEngineMissingPart);
  if (dib.empty()) return Finish(kEngineNullArgument);
  try {
    DriverInput input{std::uint8_t(finger ? 1 : 0), dib};
    // The driver writes straight into the engine's own buffer. The out argument receives only the
    // length and quality, so the template bytes must be fetched before the next extraction.
    DriverOutput output{0, output_};
    const int rc = finger ? driver_->RunFinger(&input, &output) : driver_->RunPalm(&input, &output);
    if (rc != 0) return Finish(ExtractionCode(rc));
    // The first header field is the total length, header included. Byte 14 is the quality copied
    // from the finger part.
    out.length = std::int32_t(ReadU32(output_.data()));
    out.quality = output_[14];
  } catch (const std::bad_alloc&) {
    return Finish(kEngineNoMemory);
  } catch (...) {
    return Finish(kEngineException);
  }
  return Finish(kEngineOk);
}

namespace {

// The engine code of a comparator gallery load's result.
int GalleryLoadCode(int rc) {
  int code = 0;
  // Sorts the loader's results into wrapper codes first. For example, -21 becomes kGalleryRefused,
  // which MatcherCode reports as kEngineGalleryLoadFailure, the same as other load errors except a
  // failed allocation.
  if (rc == kAllocationFailed) code = kMatcherNoMemory;
  else if ((rc <= -1 && rc >= -9) || (rc <= -20 && rc >= -23)) code = kGalleryRefused;
  else if (rc != 0) code = kGalleryLoadFailed;
  return MatcherCode(code);
}

}  // namespace

// Shared first half of both gallery calls. It forgets a borrowed side, so a later match cannot use
// the previous one, and files the template as a single finger at position 1. Success skips Finish
// because the caller still has work to do.
int EngineCore::StartGallery(std::span<const std::uint8_t> templ) {
  gallerySide_ = nullptr;
  if (!compar_) return Finish(kEngineMissingPart);
  if (templ.size() < kTemplateHeaderBytes) return Finish(kEngineNullArgument);
  galleryFingers_ = {};
  galleryFingers_[0] = FillFingerSlot(1, templ);
  return kEngineOk;
}

int EngineCore::EngineLoadGallery(std::span<const std::uint8_t> templ) {
  if (!Tagged()) return kEngineNotObject;
  if (const int rc = StartGallery(templ); rc != kEngineOk) return rc;
  const std::array<std::span<const std::uint8_t>, 1> rows{templ};
  return Finish(GalleryLoadCode(compar_->LoadGallery(rows)));
}

// Decodes into a side the caller owns, without changing the current gallery or the stored error
// text. The result can later be passed to EngineUseGallerySide, which saves decoding the template
// again.
int EngineCore::DecodeGallery(std::span<const std::uint8_t> templ, ComparisonSide& side) {
  if (templ.size() < kTemplateHeaderBytes) return kEngineNullArgument;
  try {
    return GalleryLoadCode(LoadSide(templ, side));
  } catch (const std::bad_alloc&) {
    return GalleryLoadCode(kAllocationFailed);
  }
}

int EngineCore::EngineUseGallerySide(const ComparisonSide& side, std::span<const std::uint8_t> templ) {
  if (!Tagged()) return kEngineNotObject;
  if (const int rc = StartGallery(templ); rc != kEngineOk) return rc;
  // Only the address is kept. The side must stay alive and in place until another gallery is
  // started or the last match against it is done.
  gallerySide_ = &side;
  return Finish(kEngineOk);
}

int EngineCore::EngineMatch(std::span<const std::uint8_t> templ, int& score) {
  // Cleared first, so the early returns below report a score of 0.
  score = 0;
  if (!Tagged()) return kEngineNotObject;
  if (!compar_) return Finish(kEngineMissingPart);
  if (templ.size() < kTemplateHeaderBytes) return Finish(kEngineNullArgument);
  return Finish(MatcherCode(MatchFingerLists(templ, score)));
}

int EngineCore::MatchFingerLists(std::span<const std::uint8_t> templ, int& score) {
  if (search_.angle > 180 || search_.displacement < 0) return kBadSearch;
  FingerList probe{};
  probe[0] = FillFingerSlot(1, templ);
  FingerList merged{};
  int fingers = 0;
  // Only slot 0 is filled on both sides, each with position 1, so a started gallery gives exactly
  // one common finger here. Without a gallery no slot matches and the function stops below.
  for (std::size_t s = 0; s < merged.size(); ++s) {
    merged[s] = MergeFingerSlots(galleryFingers_[s], probe[s]);
    fingers += merged[s].position != 0;
  }
  if (fingers == 0) return kNoCommonFinger;
  if (fingers > kGalleryFingers) return kTooManyFingers;
  try {
    const int twoWay = search_.speed == 0 ? kTwoWay : 0;
    // A borrowed side takes precedence over the gallery loaded into the comparator. For the loaded
    // one, the finger position becomes an index from zero, so position 1 selects entry 0.
    const int rc = gallerySide_ ? compar_->Match(templ, *gallerySide_, search_.displacementPixels, search_.angle,
                                                 twoWay, lastResult_, score)
                                : compar_->Match(templ, search_.displacementPixels, search_.angle, twoWay,
                                                 merged[0].position - 1, lastResult_, score);
    // Zero and positive comparator results all count as success; the score travels separately.
    if (rc >= 0) return 0;
    if (rc == -18) return kNoCommonFinger;
    if (rc == -17) return kComparatorMinus17;
    return kMatchFailed;
  } catch (...) {
    return kMatcherException;
  }
}

// Reads a BMP without its 14-byte file header, so the buffer starts with the DIB header. On entry
// capacity is the room in the buffer; once a file has been read that is long enough for a DIB
// header, it becomes the number of bytes stored.
int EngineCore::ReadBmpFile(const char* path, std::uint8_t* buffer, std::uint32_t& capacity) {
  if (!Tagged()) return kEngineNotObject;
  if (path == nullptr || buffer == nullptr) return Finish(kEngineNullArgument);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Finish(kEngineOpenFailed);
  int code = kEngineOk;
  long size = 0;
  // The checks run left to right: the size is taken at the end of the file, then the position
  // moves past the file header for the read below. A failed ftell gives -1 and is caught by the
  // size test.
  if (std::fseek(file, 0, SEEK_END) != 0 || (size = std::ftell(file)) <= 0 ||
      std::fseek(file, kBmpFileHeader, SEEK_SET) != 0 || size <= kBmpFileHeader) {
    code = kEngineReadFailed;
  } else if (capacity < std::uint64_t(size - kBmpFileHeader)) {
    code = kEngineBufferTooSmall;
  } else {
    const std::size_t wanted = std::size_t(size - kBmpFileHeader);
    if (std::fread(buffer, 1, wanted, file) != wanted) {
      code = kEngineReadFailed;
    } else if (wanted < 40) {
      code = kEngineNotGreyDib;
    } else {
      capacity = std::uint32_t(wanted);
      const bool grey8 = ReadU16(buffer + 12) == 1 && ReadU16(buffer + 14) == 8 && ReadU32(buffer + 16) == 0;
      if (!grey8) code = kEngineNotGreyDib;
      // A file that states no resolution is treated as 500 ppi, because PrepareDib would reject a
      // value of 0 as out of range.
      if (ReadU32(buffer + 24) == 0) WriteU32(buffer + 24, kUnsetResolution);
      if (ReadU32(buffer + 28) == 0) WriteU32(buffer + 28, kUnsetResolution);
    }
  }
  std::fclose(file);
  return Finish(code);
}

}  // namespace finger7
