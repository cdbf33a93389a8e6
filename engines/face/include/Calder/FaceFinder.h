// The face engine's face finder: modes, numbered settings, face finding on
// grey or colour images with roll passes and a region of interest, single
// face checks and diagnostics of the last search. Made by New, released by
// delete. One thread at a time per finder; finders share only read-only
// tables. No exception leaves a call.
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/Face2D.h"
#include "Calder/VoltraImage.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct FaceFinderState;

class CLDVOLTRA_API FaceFinder {
 public:
  // A finder in the GeneralFace mode, or null with code 5 when the detector
  // tables are not all installed, 6 when memory is short.
  static FaceFinder* New(CldVoltraCode& code);
  ~FaceFinder();
  FaceFinder(const FaceFinder&) = delete;
  FaceFinder& operator=(const FaceFinder&) = delete;
  static void operator delete(void* finder);

  // Probes the processor and sets the kernel level of detectors made later.
  static void AdjustSSE();

  CldVoltraCode SetMode(CldFaceFinderMode::Enum mode);  // 3 outside 0..6
  CldFaceFinderMode::Enum GetMode() const;
  CldVoltraCode SetSetting(CldFaceFinderSetting::Enum id, int value);
  CldVoltraCode GetSetting(CldFaceFinderSetting::Enum id, int& value) const;
  void ApplyDefaultSettings();

  // Faces of one image, best first, into faces[0..count-1] (the array holds
  // voltraMaxFacesToFind entries). 3 for no buffer, a side below 20 or above
  // 32,767, more than 2^28 pixels, a pixel size other than 1, 3 or 4, or
  // null faces; 6 when a work buffer cannot be allocated. Count is changed
  // only on success.
  CldVoltraCode FindFaces(const VoltraImage& image, int& count, Face2D* faces, const unsigned char* mask);

  // Cascade confidence 0..1024 of a 24 x 24 grey window; 0 for null.
  int WindowTestCAN(unsigned char* window);
  // 0..1024 in steps of 128 for a box on a grey image; 0 for null or bad
  // arguments.
  int CheckProposedFace(unsigned char* pixels, int width, int height, CldVoltraRectangle* box);
  // Refines the face in place and returns its score; 0 (face unchanged)
  // for an image the finder refuses.
  int CheckProposedFace2(const VoltraImage& image, Face2D& face, bool withPose);

  // 5 while diagnostics are off, 3 for ids without meaning.
  CldVoltraCode GetImageDiagnostic(CldFaceFinderDiagnostic::Enum id, CldVoltraGrayImage& out);
  CldVoltraCode GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum id, int& count, Face2D*& faces);

 private:
  friend struct FaceFinderAccess;
  explicit FaceFinder(FaceFinderState* state) : state_(state) {}
  FaceFinderState* state_;
};

}  // namespace Calder
