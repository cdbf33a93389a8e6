// One found face: rectangle, up to 8 landmarks with scores, pose, detector
// scores and tracking identity. A handle on an owned record; copies are
// deep. When the record cannot be allocated GetStatus reports 6 and only
// GetStatus, assignment to the face and destruction are valid. No locking.
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct Face2DRecord;

class CLDVOLTRA_API Face2D {
 public:
  Face2D();
  // Copies at most 8 landmarks and scores (a negative count copies none).
  Face2D(int score, const CldVoltraRectangle& rect, int numLandmarks, const int* landmarkScores,
         const CldVoltraPoint* landmarks, const CldFacePose& pose);
  Face2D(int score, const CldVoltraRectangle& rect, int numLandmarks, const int* landmarkScores,
         const CldVoltraPoint* landmarks, const CldFacePose& pose, int faceID);
  Face2D(const Face2D& other);
  Face2D& operator=(const Face2D& other);
  ~Face2D();

  CldVoltraCode GetStatus() const;
  void Clear();

  int GetFaceFindingScore() const;
  CldVoltraCode SetFaceFindingScore(int score);  // 3 for a negative score
  int GetFaceTrackingScore() const;
  CldVoltraCode SetFaceTrackingScore(int score);  // 3 for a negative score

  CldVoltraRectangle GetRectangle() const;
  CldVoltraCode SetRectangle(const CldVoltraRectangle& rect);
  CldFacePose GetEstimatedPose() const;
  CldVoltraCode SetEstimatedPose(const CldFacePose& pose);

  int GetNumLandmarks() const;
  // 3 below 1, 4 above 8.
  CldVoltraCode SetNumLandmarks(int n);
  // 4 for an index outside 0 .. numLandmarks - 1.
  CldVoltraCode GetLandmark(CldVoltraLandmark::Enum i, CldVoltraPoint& p) const;
  CldVoltraCode SetLandmark(CldVoltraLandmark::Enum i, const CldVoltraPoint& p);
  CldVoltraCode SetLandmarkScore(CldVoltraLandmark::Enum i, int score);
  // 0 for an index outside 0 .. numLandmarks - 1.
  int GetLandmarkScore(CldVoltraLandmark::Enum i) const;

  int GetscoreSum() const;
  void SetscoreSum(int v);
  int GeteyesScore() const;
  void SeteyesScore(int v);
  int GetcheckFaceScore() const;
  void SetcheckFaceScore(int v);

  CldVoltraCode GetFaceID(int& id) const;  // always 0
  CldVoltraCode SetFaceID(int id);          // 4 for a negative id
  CldVoltraCode GetFaceTrackerStatus() const;
  void SetFaceTrackerStatus(CldVoltraCode status);

  // The record, for the engine's own code; null without one.
  Face2DRecord* Record() { return record_; }
  const Face2DRecord* Record() const { return record_; }

 private:
  Face2DRecord* record_ = nullptr;
};

}  // namespace Calder
