/*
 * Keeps the data of one found face in a heap record that each Face2D owns alone, so copies
 * duplicate the contents and share nothing. The record is allocated without throwing, and a
 * shortage of memory shows only as a null pointer. GetStatus reports that state; the accessors
 * dereference the record untested, so it has to be called first on a new object. Landmark access
 * is bounded by the current landmark count and not by the array size, so the count is set before
 * the points.
 */
#include "Calder/Face2D.h"

#include <algorithm>
#include <new>

#include "Face2DRecord.h"

namespace Calder {
namespace {

// The limit is the face's own count: with numLandmarks 2, index 2 is refused although the array
// may have room for it. A default or cleared face has count 0 and refuses every index.
bool LandmarkIndexValid(const Face2DRecord& r, int i) { return i >= 0 && i < r.numLandmarks; }

}  // namespace

Face2D::Face2D() : record_(new (std::nothrow) Face2DRecord{}) {}

// A null score or landmark array leaves those entries at their defaults, while the count is still
// set.
Face2D::Face2D(int score, const CldVoltraRectangle& rect, int numLandmarks, const int* landmarkScores,
               const CldVoltraPoint* landmarks, const CldFacePose& pose)
    : Face2D() {
  if (record_ == nullptr) return;
  record_->faceFindingScore = score;
  record_->rectangle = rect;
  // Clamping keeps the loop inside the fixed arrays: a negative count becomes 0, and one above
  // kFaceLandmarks is cut to it.
  record_->numLandmarks = std::clamp(numLandmarks, 0, kFaceLandmarks);
  for (int i = 0; i < record_->numLandmarks; ++i) {
    if (landmarkScores != nullptr) record_->landmarkScores[i] = landmarkScores[i];
    if (landmarks != nullptr) record_->landmarks[i] = landmarks[i];
  }
  record_->estimatedPose = pose;
}

Face2D::Face2D(int score, const CldVoltraRectangle& rect, int numLandmarks, const int* landmarkScores,
               const CldVoltraPoint* landmarks, const CldFacePose& pose, int faceID)
    : Face2D(score, rect, numLandmarks, landmarkScores, landmarks, pose) {
  if (record_ != nullptr) record_->faceID = faceID;
}

// When either record is null nothing is copied, so a copy of a face without a record is a default
// face whose own status can be kVoltraOk.
Face2D::Face2D(const Face2D& other) : Face2D() {
  if (record_ != nullptr && other.record_ != nullptr) *record_ = *other.record_;
}

// Copies into the record already held, without allocating. A target that has no record stays
// without one.
Face2D& Face2D::operator=(const Face2D& other) {
  if (this != &other && record_ != nullptr && other.record_ != nullptr) *record_ = *other.record_;
  return *this;
}

Face2D::~Face2D() {
  delete record_;
  record_ = nullptr;
}

CldVoltraCode Face2D::GetStatus() const { return record_ != nullptr ? kVoltraOk : kVoltraOutOfMemory; }
void Face2D::Clear() { *record_ = Face2DRecord{}; }

int Face2D::GetFaceFindingScore() const { return record_->faceFindingScore; }
CldVoltraCode Face2D::SetFaceFindingScore(int score) {
  if (score < 0) return kVoltraInvalidArgument;
  record_->faceFindingScore = score;
  return kVoltraOk;
}
int Face2D::GetFaceTrackingScore() const { return record_->faceTrackingScore; }
CldVoltraCode Face2D::SetFaceTrackingScore(int score) {
  if (score < 0) return kVoltraInvalidArgument;
  record_->faceTrackingScore = score;
  return kVoltraOk;
}

CldVoltraRectangle Face2D::GetRectangle() const { return record_->rectangle; }
CldVoltraCode Face2D::SetRectangle(const CldVoltraRectangle& rect) {
  record_->rectangle = rect;
  return kVoltraOk;
}
CldFacePose Face2D::GetEstimatedPose() const { return record_->estimatedPose; }
CldVoltraCode Face2D::SetEstimatedPose(const CldFacePose& pose) {
  record_->estimatedPose = pose;
  return kVoltraOk;
}

int Face2D::GetNumLandmarks() const { return record_->numLandmarks; }
// Refuses 0, unlike the constructor and Clear, which can leave a count of 0. Changing the count
// does not touch the arrays, so entries kept from a larger count become readable again when it is
// raised.
CldVoltraCode Face2D::SetNumLandmarks(int n) {
  if (n < 1) return kVoltraInvalidArgument;
  if (n > kFaceLandmarks) return kVoltraOutOfRange;
  record_->numLandmarks = n;
  return kVoltraOk;
}

CldVoltraCode Face2D::GetLandmark(CldVoltraLandmark::Enum i, CldVoltraPoint& p) const {
  if (!LandmarkIndexValid(*record_, i)) return kVoltraOutOfRange;
  p = record_->landmarks[i];
  return kVoltraOk;
}
CldVoltraCode Face2D::SetLandmark(CldVoltraLandmark::Enum i, const CldVoltraPoint& p) {
  if (!LandmarkIndexValid(*record_, i)) return kVoltraOutOfRange;
  record_->landmarks[i] = p;
  return kVoltraOk;
}
CldVoltraCode Face2D::SetLandmarkScore(CldVoltraLandmark::Enum i, int score) {
  if (!LandmarkIndexValid(*record_, i)) return kVoltraOutOfRange;
  record_->landmarkScores[i] = score;
  return kVoltraOk;
}
// A bad index gives 0, which can't be told from a stored score of 0.
int Face2D::GetLandmarkScore(CldVoltraLandmark::Enum i) const {
  return LandmarkIndexValid(*record_, i) ? record_->landmarkScores[i] : 0;
}

int Face2D::GetscoreSum() const { return record_->scoreSum; }
void Face2D::SetscoreSum(int v) { record_->scoreSum = v; }
int Face2D::GeteyesScore() const { return record_->eyesScore; }
void Face2D::SeteyesScore(int v) { record_->eyesScore = v; }
int Face2D::GetcheckFaceScore() const { return record_->checkFaceScore; }
void Face2D::SetcheckFaceScore(int v) { record_->checkFaceScore = v; }

CldVoltraCode Face2D::GetFaceID(int& id) const {
  id = record_->faceID;
  return kVoltraOk;
}
CldVoltraCode Face2D::SetFaceID(int id) {
  if (id < 0) return kVoltraOutOfRange;
  record_->faceID = id;
  return kVoltraOk;
}
CldVoltraCode Face2D::GetFaceTrackerStatus() const { return record_->faceTrackerStatus; }
void Face2D::SetFaceTrackerStatus(CldVoltraCode status) { record_->faceTrackerStatus = status; }

}  // namespace Calder
