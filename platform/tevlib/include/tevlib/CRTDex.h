// The face detector of the eye locator: finds frontal faces and their two
// eye centres in an 8-bit grey working image of the size given to Init.
// Faces come from a trained frontal-face cascade. Each eye is sought in its
// own region of the face box by OpenCV's eye cascades in turn (plain, with
// glasses, split), the candidate nearest the expected position winning, and
// centred on the pupil by gradient voting inside its box. Where they find no
// pair, the box is turned upright by 10 degrees either way about its middle
// and searched alike, then by 15 degrees (a face may lean further than the
// eye cascades bear);
// without a pair the eyes come from fixed proportions of the face box.
// With the eye search on, the image and its mirror are both searched and
// their faces merged, so that a photo's mirror gets the photo's faces and
// eyes mirrored.
// Results are detection records of 120 bytes whose floats the eye locator
// reads (see Detection). Not safe for concurrent use: callers serialise
// Process (the eye locator holds a lock around every use).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cv {
class Mat;
}

namespace tevlib {

// One detection, 120 bytes; working-image coordinates.
struct Detection {
  float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;  // bytes 0..15
  float rightEyeX = 0, rightEyeY = 0;  // the eye on the right of the image, bytes 16..23
  float leftEyeX = 0, leftEyeY = 0;    // the eye on the left of the image, bytes 24..31
  float eyesFromCascade = 0;           // 1 when both eyes came from the eye cascade, byte 32
  float confidence = 0;                // byte 36: the number of merged cascade hits
  float reserved[20] = {};
};
static_assert(sizeof(Detection) == 120, "detection records are 120 bytes");

class DetectorError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CRTDex {
public:
  static constexpr int maxFacesC = 100;

  CRTDex();
  ~CRTDex();
  CRTDex(const CRTDex&) = delete;
  CRTDex& operator=(const CRTDex&) = delete;

  // Loads the cascades (both face cascades). Throws DetectorError naming a cascade file that
  // cannot be read, or a size below 24 x 24.
  void Init(int workingWidthA, int workingHeightA, int reservedA, bool findEyesA);
  // Detections with a confidence below the threshold are dropped (default 3);
  // when none reaches it, those one below it that two windows of the second
  // cascade (see SetConfirmation) confirm are kept.
  void SetThreshold(float thresholdA) { thresholdM = thresholdA; }
  // With confirmation on (default off), a second, independently trained
  // frontal cascade judges each face by its windows of about the face's place
  // and size: two of them confirm a face with as few as one merged hit below
  // the threshold, one only a face with at least twice the threshold, none
  // no face.
  void SetConfirmation(bool confirmA);
  int GetMaxFaces() const { return maxFacesC; }
  // pixelsA: working width x height grey bytes, rows packed. Writes at most
  // GetMaxFaces() records, best first (the most merged hits, then the largest
  // face), and their number into countA. A face whose box shares more than a
  // quarter of the smaller box with a better face's is dropped. A face found
  // on the image and on its mirror gets the mean of the two boxes and hits,
  // and the eyes either eye search found (the mean where both did); one
  // found on one side only is kept when its eyes came from the eye cascade.
  // When none is
  // found upright, the image turned by 10 degrees either way is searched for
  // faces whose two eyes the eye cascade finds, and where none is found
  // there either, the image turned by 15 degrees; the records are turned
  // back (a rolled face's eyes keep their roll).
  // Throws DetectorError before Init.
  void Process(const unsigned char* pixelsA, Detection* detectionsA, int& countA);

private:
  struct Cascades;
  // The faces of one grey image of the working size, best first, found on
  // it and on its mirror.
  std::vector<Detection> detect(const cv::Mat& imageA);
  // The faces the cascades find on the image as it is.
  std::vector<Detection> detectOneSide(const cv::Mat& imageA);
  std::unique_ptr<Cascades> cascadesM;
  int widthM = 0, heightM = 0;
  bool findEyesM = true;
  bool confirmM = false;
  float thresholdM = 3.0f;
};

}  // namespace tevlib
