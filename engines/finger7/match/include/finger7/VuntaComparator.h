// CCompar: the engine's comparator for templates of the neighbourhood family
// (types 0 and 14). It keeps up to 10 gallery fingers, compares a probe with
// one of them by the 35-slot neighbourhoods of their minutiae, grows sets of
// corresponding minutiae under a common rotation, scale and translation, and
// returns an integer score with the paired minutiae.
// Templates are untrusted: malformed ones are refused with the decoder's
// codes. Not safe for concurrent use; each engine context owns one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "finger7/ComparisonSide.h"

namespace finger7 {

inline constexpr int kGalleryFingers = 10;
inline constexpr int kMaxResultPairs = 2551;
inline constexpr int kTwoWay = 160;
inline constexpr int kAllocationFailed = -19;

// What Match hands back: the score, two zero words and the pairs as gallery
// minutia index then probe minutia index (0-based).
struct ComparatorResult {
  std::int32_t score = 0;
  std::int32_t reserved1 = 0, reserved2 = 0;
  std::vector<std::array<std::int16_t, 2>> pairs;
};

// CorrespondenceAlignment of the best result, from probe to gallery.
struct MatchAlignment {
  int rotation = 0;
  int probeCentroidX = 0, probeCentroidY = 0;
  int galleryCentroidX = 0, galleryCentroidY = 0;
};

struct ComparatorSwitches {
  bool roiOn = false;
  std::array<std::uint8_t, 4> roi{0, 0, 100, 100};  // left, top, right, bottom in percent
  int useAngleOffset = 0;
  int matchKind = 0;  // 1: matching types 0 and 1, 2: type 2
  int modeOneSwitch = 0;
  int latentSwitch = 0;
  bool reverseLatentSwitch = false;
};

// Weight of a gallery finger slot: 0 without minutiae, else the low byte of
// trunc(g x quality x good / count), g = good / 32 below 32 good minutiae, else 1.
std::uint8_t FingerSlotWeight(int quality, int count, int good);

class ComparatorWork;

class CCompar {
 public:
  // Capacity 256 with smallStart, else 2551 minutiae; it only grows.
  explicit CCompar(bool smallStart);
  ~CCompar();
  CCompar(const CCompar&) = delete;
  CCompar& operator=(const CCompar&) = delete;

  // Replaces the gallery: fingers[r] is the compressed template of finger
  // row r (21-byte header and finger part), empty for none. Returns 0, -19,
  // -22 or a decoder code; a failed load leaves the rows before it loaded.
  int LoadGallery(std::span<const std::span<const std::uint8_t>> fingers);
  void FreeGallery();

  // Compares the probe template with gallery row fingerRow (0..9). Returns 0
  // with the score (0 when nothing matched; result written only for a score
  // above 0), -19, or the probe's decoder code. An empty row scores 0. A probe
  // of the same bytes as the last one that loaded is not decoded again.
  int Match(std::span<const std::uint8_t> probe, int translationLimit, int rotationLimit, int twoWayFlag,
            int fingerRow, ComparatorResult& result, int& score);
  // The same against a gallery side that LoadSide decoded and the caller
  // keeps, unchanged, for the call; the loaded rows are not used. The side is
  // only read, so any number of comparators may share one.
  int Match(std::span<const std::uint8_t> probe, const ComparisonSide& gallery, int translationLimit,
            int rotationLimit, int twoWayFlag, ComparatorResult& result, int& score);

  ComparatorSwitches& switches() { return switches_; }
  const FingerDescriptor& descriptor(int row) const;
  bool hasFinger(int row) const;
  int capacity() const;
  const MatchAlignment& alignment() const { return alignment_; }
  // The decoded sides (with their quality maps); null when not loaded.
  const ComparisonSide* gallerySide(int row) const { return hasFinger(row) ? gallery_[std::size_t(row)].get() : nullptr; }
  const ComparisonSide* probeSide() const { return probe_.get(); }

 private:
  ComparatorSwitches switches_;
  std::array<std::unique_ptr<ComparisonSide>, kGalleryFingers> gallery_;
  std::array<std::vector<std::uint8_t>, kGalleryFingers> galleryBytes_;  // each loaded row's bytes
  // Whether the rows are those loaded, byte for byte, and no other row is.
  bool SameGallery(std::span<const std::span<const std::uint8_t>> fingers) const;
  bool SameProbe(std::span<const std::uint8_t> probe) const;
  // Match against `gallerySide`; null scores 0 once the probe is decoded.
  int MatchSide(std::span<const std::uint8_t> probe, const ComparisonSide* gallerySide, int translationLimit,
                int rotationLimit, int twoWayFlag, ComparatorResult& result, int& score);
  // Decodes the probe unless its bytes are those of the last one that loaded.
  int LoadProbe(std::span<const std::uint8_t> probe);
  // The roles: whether the probe takes the reference side against `gallery`.
  bool ProbeIsReference(const ComparisonSide& gallery) const;
  // One direction from the plain hypothesis; writes the result when the best
  // score rose above both the score before it and the one written.
  void MatchDirection(const ComparisonSide& gallery, bool probeIsReference, int translationLimit, int rotationLimit,
                      bool first, ComparatorResult& result);
  // The best score, pairs (gallery index first) and alignment, probe to gallery.
  void WriteResult(bool probeIsReference, ComparatorResult& result);

  std::unique_ptr<ComparisonSide> probe_;
  std::vector<std::uint8_t> probeBytes_;  // of the probe side, empty when it did not load
  std::unique_ptr<DecodedTemplate> decoded_;  // every side's decode, kept for its buffers
  std::unique_ptr<ComparatorWork> work_;
  MatchAlignment alignment_;
};

}  // namespace finger7
