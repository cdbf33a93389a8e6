// The face finding flow of one FindFaces call: roll passes over the
// detector, the merge of its candidates into the caller's faces, and the
// Challenge sequence of passes in different modes with checks and a
// clustering fallback.
#pragma once

#include <cstdint>
#include <memory>

#include "Calder/FaceFinder.h"
#include "FaceFinderState.h"
#include "platform/common/GreyView.h"

namespace Calder {

// A grey view of an image: the caller's pixels for 1 byte per pixel, else an
// owned copy. `pixels` null when the copy could not be allocated.
struct GreyPixels : platform::GreyView {
  std::unique_ptr<uint8_t[]> owned;
};
// REQUIRES: a buffer, ImageSizeAccepted and PixelSizeAccepted.
GreyPixels GreyOf(const VoltraImage& image);

// 3 unless the image has a buffer, both sides at least `minSide` and
// accepted sizes.
CldVoltraCode CheckImage(const VoltraImage& image, int32_t minSide);

// The better of two score triples by the detector's order.
bool Better(const FaceDetector& detector, const PositionDorn& a, const Face2DRecord& b);
bool Better(const FaceDetector& detector, const Face2DRecord& a, const Face2DRecord& b);

class FindingFlow {
 public:
  explicit FindingFlow(FaceFinderState& state) : s_(state) {}

  CldVoltraCode FindFaces(const VoltraImage& image, int& count, Face2D* faces, const unsigned char* mask);

  // One run over the roll angles; false when a rotated buffer cannot be
  // allocated.
  bool FindFaces2(const uint8_t* pixels, int32_t width, int32_t height, int32_t& count, Face2D* faces,
                  const uint8_t* mask);
  // Merges the detector's first n candidates; returns the number of leading
  // confident faces.
  int32_t ConvertFoundFaces(int32_t n, Face2D* faces, int32_t& count);
  void AdjustRolledFoundFaces(int32_t n, int32_t angle, int32_t cx, int32_t cy);
  int32_t ClusterFoundFaces(const uint8_t* pixels, int32_t width, int32_t height, int32_t n, Face2D* faces);

 private:
  CldVoltraCode Challenge(const VoltraImage& image, const GreyPixels& grey, int32_t& count, Face2D* faces,
                          const uint8_t* mask);
  bool PassesCheck(const VoltraImage& image, Face2D& face);

  // The Challenge passes in their order. A pass returns true when it
  // settles the result; a run short of memory sets `memoryShort`.
  struct ChallengeState;
  bool MugShotPass(ChallengeState& challenge);
  bool SmallFacePass(ChallengeState& challenge);
  bool ProgressivePass(ChallengeState& challenge);
  bool PoseTolerantPass(ChallengeState& challenge);
  // With no face found, the first of the clustered failed candidates.
  void PickClusteredCandidate(ChallengeState& challenge);
  // One run in the current mode; true when it found a face.
  bool ChallengeRun(ChallengeState& challenge);
  // Checks faces[0]; a failing face's copy joins the candidates.
  bool ChallengeCheck(ChallengeState& challenge);
  FaceFinderState& s_;
};

// CheckProposedFace2: refines the face with the detector's aligner and
// returns its score; 0 and the face unchanged for a refused image.
int32_t RefineFace(FaceFinderState& state, const VoltraImage& image, Face2D& face, bool withPose);

// Removes every face that overlaps an earlier one by more than a third;
// returns the count left.
int32_t ClusterFinal(Face2D* faces, int32_t n);

}  // namespace Calder
