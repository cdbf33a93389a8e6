// The face finder of the face engine as the eye locator uses it: a mode,
// numbered settings, a search over a grey image, two eye landmarks and a
// score per face. Calls return the engine's result code (0 success).
// The engine library is loaded on first use; tests install their own
// maker. One finder is used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace wtcva {

struct VoltraPoint {
  float x = 0.0f;
  float y = 0.0f;
};

class VoltraFaceFinder {
public:
  virtual ~VoltraFaceFinder() = default;
  virtual int SetMode(int modeA) = 0;
  virtual int SetSetting(int settingIdA, int valueA) = 0;
  // pixelsA: widthA x heightA grey bytes. Writes at most maxFacesA faces
  // (kept inside the finder) and their number.
  virtual int FindFaces(const unsigned char* pixelsA, int widthA, int heightA, int maxFacesA, int& countA) = 0;
  // Landmark 0: the eye on the left of the image, 1: the other eye.
  virtual int GetLandmark(int faceA, int landmarkA, VoltraPoint& pointA) = 0;
  virtual float GetFaceFindingScore(int faceA) = 0;
};

// Makes a finder or gives a non-zero result code.
using VoltraFaceFinderMaker = std::function<std::unique_ptr<VoltraFaceFinder>(int& codeA)>;

// The text of a face engine result code ("" for 0).
std::string voltraCodeText(int codeA);

// Replaces the maker (null restores the engine library's). For tests.
void setVoltraFaceFinderMaker(VoltraFaceFinderMaker makerA);

// A new finder from the current maker. Throws kqxcp::Exception naming the
// library when the engine cannot be loaded.
std::unique_ptr<VoltraFaceFinder> newVoltraFaceFinder(int& codeA);

}  // namespace wtcva
