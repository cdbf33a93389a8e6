// The engine core object inside every engine context: the extraction driver
// with its output buffer, the comparator of engine templates with its finger
// lists, the search parameters and the last error text. Its wrappers return
// engine result codes and throw nothing. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "finger7/ExtractionDriver.h"
#include "finger7/VuntaComparator.h"

namespace finger7 {

// Engine result codes.
inline constexpr int kEngineOk = 0;
inline constexpr int kEngineException = 1;
inline constexpr int kEngineNoMemory = 2;
inline constexpr int kEngineNotObject = 6;
inline constexpr int kEngineNullArgument = 8;
inline constexpr int kEngineBufferTooSmall = 200;
inline constexpr int kEngineMissingPart = 300;
inline constexpr int kEngineNotGreyDib = 2000;
inline constexpr int kEngineAnalysisError = 2002;
inline constexpr int kEngineAnalysisFailedTwice = 2024;
inline constexpr int kEngineMatchFailure = 10002;
inline constexpr int kEngineGalleryLoadFailure = 12000;
inline constexpr int kEngineComparatorFailure = 12004;
inline constexpr int kEngineOpenFailed = 22000;
inline constexpr int kEngineReadFailed = 22002;
inline constexpr int kEngineOtherFailure = -1;

inline constexpr std::uint32_t kEngineTag = 0x27845308;
inline constexpr std::size_t kEngineOutputBytes = 122880;

// Pipeline and matcher codes to engine codes.
int ExtractionCode(int pipelineCode);
int MatcherCode(int matcherCode);

// 8 bytes: position 1..10 (0 empty), quality, minutia count (low byte), good
// minutiae, weight.
struct FingerSlotRecord {
  std::uint8_t position = 0, quality = 0, count = 0, good = 0;
  std::uint32_t weight = 0;
};
using FingerList = std::array<FingerSlotRecord, kGalleryFingers>;

// Slot `position` (1..10) from a template header (bytes 11, 13 and 14).
FingerSlotRecord FillFingerSlot(int position, std::span<const std::uint8_t> header);
// Different positions: an empty slot; equal: the position with the weights added.
FingerSlotRecord MergeFingerSlots(const FingerSlotRecord& a, const FingerSlotRecord& b);

struct SearchParameters {
  std::int16_t angle = 180, displacement = 10;
  std::int32_t speed = 0;
  std::int16_t displacementPixels = 196;
};

struct ExtractedTemplate {
  std::int32_t length = 0;
  std::uint8_t quality = 0;
};

class EngineCore;
// 0 and the object, or 2 when it cannot be built; a mode outside 0..4 is
// refused with 8.
int CreateEngineCore(int mode, std::unique_ptr<EngineCore>& out);

class EngineCore {
 public:
  // Modes 0 extractor and comparator, 1 extractor, 2 comparator, 3
  // comparator (mode-3 set-up), 4 extractor with the small image buffers.
  explicit EngineCore(int mode);

  bool Tagged() const { return tag_ == kEngineTag; }
  bool HasExtractor() const { return driver_ != nullptr; }
  bool HasComparator() const { return compar_ != nullptr; }
  ExtractionDriver* Driver() { return driver_.get(); }
  CCompar* Comparator() { return compar_.get(); }
  const ComparatorResult& LastResult() const { return lastResult_; }
  const SearchParameters& Search() const { return search_; }
  const std::string& LastError() const { return lastError_; }

  int ClampSearchParams(int angle, int displacement, int speed);
  // Switch byte, left, top, right, bottom.
  int SetMatcherROI(const std::uint8_t* region);
  // The DIB through the finger (palm) pipeline into the output buffer.
  int EngineExtract(std::span<const std::uint8_t> dib, ExtractedTemplate& out);
  int EngineExtractP(std::span<const std::uint8_t> dib, ExtractedTemplate& out);
  std::span<const std::uint8_t> Output() const { return output_; }
  // Templates: 21-byte header and finger part.
  int EngineLoadGallery(std::span<const std::uint8_t> templ);
  // The comparator's decode of a gallery template, for EngineUseGallerySide;
  // EngineLoadGallery's codes.
  static int DecodeGallery(std::span<const std::uint8_t> templ, ComparisonSide& side);
  // Makes `side` (DecodeGallery of templ) the gallery of the following
  // matches in place of a load, until the next load or ForgetGallerySide.
  // REQUIRES: side stays alive and unchanged until then.
  int EngineUseGallerySide(const ComparisonSide& side, std::span<const std::uint8_t> templ);
  void ForgetGallerySide() { gallerySide_ = nullptr; }
  int EngineMatch(std::span<const std::uint8_t> templ, int& score);
  // The file less its 14-byte file header; capacity in, size read out.
  int ReadBmpFile(const char* path, std::uint8_t* buffer, std::uint32_t& capacity);

 private:
  friend int CreateEngineCore(int mode, std::unique_ptr<EngineCore>& out);
  int Finish(int code);
  // The checks and finger slot of a gallery to load or use: 0, else the
  // finished code.
  int StartGallery(std::span<const std::uint8_t> templ);
  int Extract(std::span<const std::uint8_t> dib, bool finger, ExtractedTemplate& out);
  int MatchFingerLists(std::span<const std::uint8_t> templ, int& score);

  std::uint32_t tag_ = 0;
  SearchParameters search_;
  std::unique_ptr<ExtractionDriver> driver_;
  std::unique_ptr<CCompar> compar_;
  FingerList galleryFingers_{};
  const ComparisonSide* gallerySide_ = nullptr;  // the caller's, in place of the loaded rows
  ComparatorResult lastResult_;
  bool mode3_ = false;
  std::vector<std::uint8_t> output_;
  std::string lastError_;
};


}  // namespace finger7
