// The outside face-quality library, loaded by name ("NuvxFaceQuality")
// through its two C entries. Six metrics are computed, each a score from 0
// (worst) to 10 (best) on the face square (side 2 eye distances, centred half
// an eye distance below the eyes' midpoint, clipped to the image):
//   group 1 flag 1  resolution:        eye distance / 12 (120 pixels and more: 10)
//   group 1 flag 2  grey density:      distinct grey values in the face square / 25.6
//   group 2 flag 4  exposure:          10 - |mean grey - 128| / 12.8
//   group 2 flag 16 focus:             mean absolute 4-neighbour Laplacian / 2
//   group 3 flag 32 lighting:          10 - |mean of the left half - mean of the right half| / 5
//   group 3 flag 256 background:       10 - grey standard deviation of the image's outer tenth / 5
// Scores are clamped to 0..10. Grey is (R + G + B) / 3 for colour images.
// CheckQuality returns 0 on success, 1 when a switched-on metric is not one
// of these six (its trained data is not available), 2 for an unusable image
// description. Not safe for concurrent use of one object.
#pragma once

namespace kqnuvx {

struct FaceImage {
  unsigned char* pixels = nullptr;  // borrowed, rows packed
  float reserved = 0.0f;
  int width = 0, height = 0;
  int channels = 1;  // 1 grey, 3 colour (RGB)
  float eye1X = 0, eye1Y = 0, eye2X = 0, eye2Y = 0;
};

class FaceQuality {
public:
  virtual ~FaceQuality() = default;
  virtual void ResetQualityScores() = 0;
  virtual void SetAllQualityMetrics(bool onA) = 0;
  virtual void SetQualityMetrics(int groupA, int flagA, bool onA) = 0;
  virtual float GetQualityScore(int groupA, int flagA) const = 0;
  virtual int CheckQuality() = 0;

  FaceImage image;
};

}  // namespace kqnuvx

// The library's entries.
extern "C" kqnuvx::FaceQuality* NuvxCreateFaceQuality();
extern "C" void NuvxDestroyFaceQuality(kqnuvx::FaceQuality* qualityA);
